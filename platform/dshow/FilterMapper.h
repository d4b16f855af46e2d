#pragma once
// The filter mapper. Registrations live in HKEY_LOCAL_MACHINE under
// "Software\Classes\CLSID\{category}\Instance\{class id}" (values "CLSID", "FriendlyName" and the
// binary "FilterData" of FilterRegistration.h); the LADSPA adapter's filters are registered in the
// DirectShow filter category as long as their plug-ins are on $LADSPA_PATH (LadspaCatalogue.h).
//
// EnumMatchingFilters looks at the DirectShow filter category: registry registrations in the order
// of their keys, then the LADSPA filters, stably sorted by merit, highest first. A registration whose
// "FilterData" is missing or malformed matches nothing. Threads: any.

#include "platform/dshow/DshowInterfaces.h"

#include <QString>

namespace plat {

HRESULT CreateFilterMapper(REFIID Iid, void** Object);

// The registry key of a registration (from the root, no leading separator).
QString FilterInstanceKey(REFCLSID Category, const QString& Instance);

}  // namespace plat
