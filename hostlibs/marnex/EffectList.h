#pragma once
// The plug-in list: every registered filter with enough merit and an audio input and output pin,
// except the excluded system filters, sorted by lower-cased friendly name (a new name equal to an
// existing one goes before it; duplicates stay). Exports: InitPlugins, GetNumPlugs, GetNextPlugInName.

#include "hostlibs/marnex/ModuleState.h"

// Puts each of Met (in the order the filters were met) into the sorted List at its place: before the
// first entry whose lower-cased name is equal to or greater than its own, so that among equal names
// the entry met last stands first. Costs n log n in the entries, however many share a name.
void AddSorted(std::vector<PlugInInfo>& List, const std::vector<PlugInInfo>& Met);
// Whether Class is one of the fifteen system filters that are not effects.
bool IsExcludedFilter(const plat::CLSID& Class);
