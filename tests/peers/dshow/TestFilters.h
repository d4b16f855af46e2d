#pragma once
// The test filter server: a shared object with DirectShow test effects and property pages, reached
// only through its exported entry points and the COM interfaces of the objects it makes.
//
// DllRegisterServer registers every filter below (class id, friendly name, merit, an audio input and
// an audio output pin) and every page class, with this object's own path as their in-process server.
// TestFiltersLog reports what the filters received.

#include "platform/dshow/ComBase.h"

#include <cstdint>

namespace testfilters {

// Filters: class id {7E57F17x-0000-4000-8000-0000000000nn}, nn = the kind.
enum TKind : std::uint8_t {
    Gain = 1,            // 16-bit in and out, mono or stereo; multiplies by its gain (1 at start);
                         // two pages of different sizes; presets "Unity" (1) and "Half" (0.5);
                         // a persistent state of 254 bytes
    Async = 2,           // passes the samples on later from its own thread, holding the buffers it got
    MonoToStereo = 3,    // mono in only, stereo out (each sample twice)
    StereoToMono = 4,    // stereo in only, mono out (the mean of the two)
    RateHalver = 5,      // every second frame, at half the rate
    EightBit = 6,        // 8-bit unsigned out
    StereoOnly = 7,      // refuses mono; passes stereo through
    FailingDelivery = 8, // every delivery fails with E_FAIL
    FailingPage = 9,     // one page whose information and activation fail
    State255 = 10,       // a persistent state of 255 bytes
    State300 = 11,       // a persistent state of 300 bytes
    State300B = 12,      // another effect with a persistent state of 300 bytes
    ThrowingDelivery = 13,
    Hoarder = 14,        // keeps every buffer it receives until it stops
    LastKind = 14,
};

// The size of a kind's persistent state (StateBytes), 0 when it has none. The state is the gain as a
// little-endian IEEE single followed by bytes (index x 7 + kind) & 0xFF.

// Pages: "Main" 200 x 120, a 90-character title at 320 x 240, and the failing one.
enum TPage : std::uint8_t { SmallPage = 1, LargePage = 2, BrokenPage = 3 };

inline plat::CLSID FilterClass(std::uint8_t Kind)
{
    return {0x7E57F170, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, Kind}};
}

inline plat::CLSID PageClass(std::uint8_t Page)
{
    return {0x7E57F171, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, Page}};
}

inline const char16_t* FilterName(std::uint8_t Kind)
{
    switch (Kind) {
    case Gain: return u"Test Gain";
    case Async: return u"Test Async";
    case MonoToStereo: return u"Test Mono To Stereo";
    case StereoToMono: return u"Test Stereo To Mono";
    case RateHalver: return u"Test Rate Halver";
    case EightBit: return u"Test Eight Bit";
    case StereoOnly: return u"Test Stereo Only";
    case FailingDelivery: return u"Test Failing Delivery";
    case FailingPage: return u"Test Failing Page";
    case State255: return u"Test State 255";
    case State300: return u"Test State 300";
    case State300B: return u"Test State 300 B";
    case ThrowingDelivery: return u"Test Throwing Delivery";
    case Hoarder: return u"Test Hoarder";
    default: return u"";
    }
}

inline int StateBytes(std::uint8_t Kind)
{
    switch (Kind) {
    case Gain: return 254;
    case State255: return 255;
    case State300:
    case State300B: return 300;
    default: return 0;
    }
}

}  // namespace testfilters

// Entry points of the shared object, found with dlsym under these names.
#define TEST_FILTER_EXPORT __attribute__((visibility("default")))
extern "C" {
// The in-process server entry point.
TEST_FILTER_EXPORT plat::HRESULT DllGetClassObject(plat::REFCLSID Class, plat::REFIID Iid, void** Object);
// Registers every filter and page; S_OK or the first failure.
TEST_FILTER_EXPORT plat::HRESULT DllRegisterServer();
// Sample times of the samples received by filters of Kind since the object was loaded (up to Max
// pairs into Starts and Ends); returns how many there are in all.
TEST_FILTER_EXPORT int TestFiltersLog(std::uint8_t Kind, std::int64_t* Starts, std::int64_t* Ends, int Max);
// Forgets every sample time logged so far (the object may stay loaded from one test to the next).
TEST_FILTER_EXPORT void TestFiltersClearLog();
}
using DllRegisterServerProc = plat::HRESULT (*)();
using TestFiltersLogProc = int (*)(std::uint8_t, std::int64_t*, std::int64_t*, int);
using TestFiltersClearLogProc = void (*)();
