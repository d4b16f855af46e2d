#pragma once
// What a LADSPA adapter filter tells its property page: its control input ports with their hints,
// and their values. A value set here reaches the port before the next block the plug-in runs.

#include "platform/dshow/ComBase.h"

namespace plat {

struct TLadspaControlInfo {
    const char* Name;  // UTF-8, valid while the filter lives
    LONG Port;         // port number in the descriptor
    // The range the value moves in: the port's bounds (multiplied by the sample rate for rate-relative
    // ports) where it has them, a range around its default where it has none.
    float Lower;
    float Upper;
    bool Logarithmic;
    bool Integer;
    bool Toggled;
};

class ILadspaControls : public IUnknown {
public:
    virtual LONG GetControlCount() = 0;
    virtual HRESULT GetControlInfo(LONG Index, TLadspaControlInfo* Info) = 0;
    virtual HRESULT GetControlValue(LONG Index, float* Value) = 0;
    // E_INVALIDARG for an index out of range or a value that is not finite; the value is not clamped.
    virtual HRESULT SetControlValue(LONG Index, float Value) = 0;
};
inline constexpr IID IID_ILadspaControls = {0x8E7D3A10, 0x2C4B, 0x4F6E, {0xA1, 0x52, 0x9B, 0x3D, 0x60, 0x4E, 0x77, 0x0C}};

// The property page class of every LADSPA adapter filter (made by the widget layer, which registers
// it with CoRegisterClassObject).
inline constexpr CLSID CLSID_LadspaPropertyPage = {0x8E7D3A11, 0x2C4B, 0x4F6E, {0xA1, 0x52, 0x9B, 0x3D, 0x60, 0x4E, 0x77, 0x0C}};

}  // namespace plat
