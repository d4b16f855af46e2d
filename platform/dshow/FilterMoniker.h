#pragma once
// Monikers of registered filters, their property bags and the moniker enumerator the mapper hands
// out. A property bag answers texts (VT_BSTR) by value name: "CLSID" and "FriendlyName" for every
// filter. A bag over a registry key reads the key's REG_SZ values when asked; a value stored with
// another type is a damaged registration, and reading it raises the registry's ERegistryException
// through Read (callers of the bag guard against it).

#include "platform/dshow/DshowInterfaces.h"

#include <QString>

#include <vector>

namespace plat {

// A moniker whose bag reads the registry key KeyPath of HKEY_LOCAL_MACHINE.
HRESULT CreateRegistryFilterMoniker(REFCLSID Class, const QString& KeyPath, IMoniker** Moniker);
// A moniker whose bag holds the two values given (the LADSPA adapter's filters).
HRESULT CreateFixedFilterMoniker(REFCLSID Class, const QString& FriendlyName, IMoniker** Moniker);
// An enumerator over Monikers (each gets a reference of the enumerator's own).
HRESULT CreateMonikerEnumerator(const std::vector<IMoniker*>& Monikers, IEnumMoniker** Enum);

}  // namespace plat
