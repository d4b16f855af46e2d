#pragma once
// Result codes of the wave device calls and their texts for the user.

#include <QString>

#include <cstdint>

namespace plat {

using MMResult = std::uint32_t;

constexpr MMResult MMSYSERR_NOERROR = 0;
constexpr MMResult MMSYSERR_ERROR = 1;
constexpr MMResult MMSYSERR_BADDEVICEID = 2;
constexpr MMResult MMSYSERR_ALLOCATED = 4;
constexpr MMResult MMSYSERR_INVALHANDLE = 5;
constexpr MMResult MMSYSERR_NODRIVER = 6;
constexpr MMResult MMSYSERR_NOMEM = 7;
constexpr MMResult MMSYSERR_INVALPARAM = 11;
constexpr MMResult WAVERR_BADFORMAT = 32;
constexpr MMResult WAVERR_STILLPLAYING = 33;
constexpr MMResult WAVERR_UNPREPARED = 34;

// One line describing Code, for a message box; a code the layer never returns gets a generic text.
QString WaveGetErrorText(MMResult Code);

}  // namespace plat
