#pragma once
// The plug-in list: every registered filter with enough merit and an audio input and output pin,
// except the excluded system filters, sorted by lower-cased friendly name (a new name equal to an
// existing one goes before it; duplicates stay). Exports: InitPlugins, GetNumPlugs, GetNextPlugInName.

#include "hostlibs/marnex/ModuleState.h"

// Inserts Entry into List at its sorted place.
void InsertSorted(std::vector<PlugInInfo>& List, const PlugInInfo& Entry);
// Whether Class is one of the fifteen system filters that are not effects.
bool IsExcludedFilter(const plat::CLSID& Class);
