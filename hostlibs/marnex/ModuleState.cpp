/*
 * Holds the single module state as a function-local static. GraphObjects hands out the graph
 * objects under GraphLock.
 */
#include "hostlibs/marnex/ModuleState.h"

TModuleState& Module()
{
    static TModuleState State;
    return State;
}

TGraphObjects TModuleState::GraphObjects()
{
    std::lock_guard<std::mutex> Guard(GraphLock);
    TGraphObjects Objects;
    // Each Share gives the caller a reference of its own, taken while the fields cannot change.
    Objects.Graph = plat::ComPtr<plat::IGraphBuilder>::Share(Graph);
    Objects.Source = plat::ComPtr<CHostSourceFilter>::Share(Source);
    Objects.Sink = plat::ComPtr<CHostSinkFilter>::Share(Sink);
    return Objects;
}

const MarnexChar* EmptyText()
{
    static const MarnexChar Empty[1] = {0};
    return Empty;
}
