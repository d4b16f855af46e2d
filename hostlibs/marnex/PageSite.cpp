/*
 * Implements a stateless page site. It answers only IPropertyPageSite, reports the user's default
 * locale, has no container and translates no accelerators.
 */
#include "hostlibs/marnex/PageSite.h"

using namespace plat;

HRESULT CPageSite::QueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    if (IsEqualGUID(Iid, IID_IPropertyPageSite)) {
        *Object = static_cast<IPropertyPageSite*>(this);
        return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
}

ULONG CPageSite::AddRef()
{
    // The site is a member of the module state, not a heap object, so counting does nothing.
    return 0;
}

ULONG CPageSite::Release()
{
    return 0;
}

HRESULT CPageSite::OnStatusChange(DWORD)
{
    return S_OK;
}

HRESULT CPageSite::GetLocaleID(LCID* Locale)
{
    if (!Locale)
        return E_POINTER;
    *Locale = LOCALE_USER_DEFAULT;
    return S_OK;
}

HRESULT CPageSite::GetPageContainer(IUnknown** Container)
{
    if (Container)
        *Container = nullptr;
    return E_NOTIMPL;
}

HRESULT CPageSite::TranslateAccelerator(MSG*)
{
    // S_FALSE means the message was not translated, so the page handles it itself.
    return S_FALSE;
}
