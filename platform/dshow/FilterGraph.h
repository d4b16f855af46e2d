#pragma once
// The filter graph manager: holds the filters added to it, connects pins directly, and changes the
// state of every filter, downstream filters first (a filter is stopped, paused or run only after
// every filter its output pins feed). Connection calls need a stopped graph.
//
// Threads: one caller at a time changes the graph; a state change may come from another thread than
// the one that built the graph.

#include "platform/dshow/DshowInterfaces.h"

namespace plat {

// How long StopWhenReady waits for the filters to settle before stopping them anyway.
inline constexpr int StopWhenReadyTimeoutMs = 10000;

HRESULT CreateFilterGraph(REFIID Iid, void** Object);

}  // namespace plat
