#pragma once
// The effect's property pages: built with the graph, shown one at a time inside the caller's window
// at the origin it chose. Exports: GetNumPages, GetTabName, GetSheetSizeX, GetSheetSizeY, GetHelpFile,
// SetOrig, ShowPage, KillPage. Main thread (the one owning the parent window).

#include "hostlibs/marnex/ModuleState.h"

// Step of SetupFilter: asks the effect for its pages and makes one record per page (the page object,
// given the site and the effect). A failure to create a page, set its site or set its object ends the
// build with that status; a failing page-information call leaves the record with size 0 x 0 and an
// empty title.
plat::HRESULT BuildPageList(TModuleState& State);
// Step of KillFilter: releases every page object still held, empties the list, forgets the shown page.
void ReleasePageList(TModuleState& State);
