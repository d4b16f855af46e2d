#pragma once
// The audio path: SetupFilter builds a graph in which the host source feeds the chosen effect and the
// effect feeds the host sink; the caller connects, runs, fills and delivers blocks, reads back the
// format the effect produced, and tears everything down with KillFilter. Exports: SetCallback,
// SetSampleParams, SetupFilter, Connect, Disconnect, StartGraph, StopGraph, ReConnectSink, GetDevBuf,
// GetBufferSize, Deliver, GetNumOutChans, GetOutRate, GetBlockAlign, KillFilter.
//
// A SetupFilter that fails tears down what it built before it returns its status, and one that finds
// an earlier build still standing tears that down first, so no failed or forgotten build is leaked.
// KillFilter may be called at any time, also twice.

#include "hostlibs/marnex/ModuleState.h"

// SetupFilter's result when no filter graph can be made.
inline constexpr std::int32_t NoFilterGraph = -808;

// KillFilter's work.
void TearDown(TModuleState& State);
