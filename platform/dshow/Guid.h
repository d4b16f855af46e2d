#pragma once
// GUID texts and name-based GUIDs. Pure functions; any thread.

#include "platform/dshow/ComBase.h"

#include <QByteArray>
#include <QString>

namespace plat {

// Registry form: "{" 8-4-4-4-12 upper-case hexadecimal digits "}" (38 characters).
QString GuidToString(REFGUID Guid);
// StringFromGUID2: the registry form into Buffer as UTF-16 with its terminating zero; returns the
// units written including the zero, or 0 when Size (in units) is below 39.
int StringFromGUID2(REFGUID Guid, LPOLESTR Buffer, int Size);
// CLSIDFromString: accepts exactly the registry form (either case); E_INVALIDARG for anything else
// (Guid is then GUID_NULL).
HRESULT CLSIDFromString(LPCOLESTR Text, CLSID* Guid);
bool StringToGuid(const QString& Text, GUID& Guid);

// A version-5 (SHA-1) name-based GUID of Name in the name space Space (RFC 4122): the same inputs give
// the same GUID on every machine.
GUID NameBasedGuid(REFGUID Space, const QByteArray& Name);

}  // namespace plat
