#pragma once
// CPageSite: the minimal property page site the library gives every page. It is stateless and lives
// as long as the library; reference counting does nothing (AddRef and Release answer 0).

#include "platform/dshow/OleInterfaces.h"

class CPageSite : public plat::IPropertyPageSite {
public:
    plat::HRESULT QueryInterface(plat::REFIID Iid, void** Object) override;
    plat::ULONG AddRef() override;
    plat::ULONG Release() override;
    plat::HRESULT OnStatusChange(plat::DWORD Flags) override;
    plat::HRESULT GetLocaleID(plat::LCID* Locale) override;
    plat::HRESULT GetPageContainer(plat::IUnknown** Container) override;
    plat::HRESULT TranslateAccelerator(plat::MSG* Message) override;

    // The locale GetLocaleID reports: the user's default.
    static constexpr plat::LCID LOCALE_USER_DEFAULT = 0x0400;
};
