#pragma once
// The library's module state: one instance, made empty when the library is loaded and gone when it is
// unloaded. The set-up, page and preset exports use it from the caller's main thread; the audio
// exports read the graph objects through GraphObjects(), which hands out references of their own so a
// KillFilter on another thread cannot free what an audio call is using.

#include "hostlibs/marnex/HostSinkFilter.h"
#include "hostlibs/marnex/HostSourceFilter.h"
#include "hostlibs/marnex/MarnexInterface.h"
#include "hostlibs/marnex/PageSite.h"
#include "platform/dshow/DshowInterfaces.h"

#include <array>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

inline constexpr int NameUnits = 80;  // 79 code units and the terminating zero

struct PlugInInfo {
    plat::CLSID Class = plat::GUID_NULL;
    std::array<MarnexChar, NameUnits> Name{};
};

struct PageInfo {
    std::array<MarnexChar, NameUnits> HelpFile{};  // never filled
    std::array<MarnexChar, NameUnits> Title{};
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    CPageSite* Site = nullptr;
    plat::IPropertyPage* Page = nullptr;  // one reference, or null once released
};

struct PcmFormat {
    std::uint16_t BitsPerSample = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t Channels = 0;
};

struct TGraphObjects {
    plat::ComPtr<plat::IGraphBuilder> Graph;
    plat::ComPtr<CHostSourceFilter> Source;
    plat::ComPtr<CHostSinkFilter> Sink;
};

struct TModuleState {
    std::vector<PlugInInfo> PlugIns;
    std::string PresetFolder;
    THostDataCallback Callback = nullptr;
    PcmFormat Format;
    void* ParentWindow = nullptr;
    std::int32_t OrigX = 0;
    std::int32_t OrigY = 0;

    // Graph objects; each pointer holds one reference. Changed only under GraphLock.
    std::mutex GraphLock;
    plat::IGraphBuilder* Graph = nullptr;
    plat::IBaseFilter* Effect = nullptr;
    CHostSourceFilter* Source = nullptr;
    plat::IBaseFilter* SourceFilter = nullptr;
    CHostSinkFilter* Sink = nullptr;
    plat::IBaseFilter* SinkFilter = nullptr;
    plat::IPin* SourceOut = nullptr;
    plat::IPin* EffectIn = nullptr;
    plat::IPin* EffectOut = nullptr;
    plat::IPin* SinkIn = nullptr;
    // SetupFilter initialised COM on its thread; KillFilter releases it once.
    bool ComInitialised = false;

    std::array<char, NameUnits> ClassIdText{};

    CPageSite Site;
    std::deque<PageInfo> Pages;
    std::uint32_t PageCount = 0;
    bool HasPageRect = false;
    plat::RECT PageRect{0, 0, 0, 0};
    plat::IPropertyPage* ShownPage = nullptr;  // one of the records' pages; not a reference of its own

    std::int32_t InternalPresetCount = 0;
    std::vector<std::array<MarnexChar, 256>> InternalPresetNames;

    TGraphObjects GraphObjects();
};

TModuleState& Module();

// An empty wide text in library storage, for indexes beyond their count.
const MarnexChar* EmptyText();

// Copies Text into Target, cut to Target's size less one, with a terminating zero.
template <std::size_t N>
void CopyCut(std::array<MarnexChar, N>& Target, const char16_t* Text, std::size_t Length)
{
    const std::size_t Count = Length < N - 1 ? Length : N - 1;
    for (std::size_t I = 0; I < Count; ++I)
        Target[I] = Text[I];
    Target[Count] = 0;
}

// Runs Body; an exception becomes Fallback (no exception leaves an export).
template <typename R, typename F>
R Guarded(R Fallback, F&& Body) noexcept
{
    try {
        return Body();
    } catch (...) {
        return Fallback;
    }
}
