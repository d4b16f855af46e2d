#pragma once
// The test pages: a labelled widget of the page's own size, made by Activate in the parent window.
// The broken page fails GetPageInfo and Activate.

#include "tests/peers/dshow/TestFilters.h"

#include "platform/dshow/OleInterfaces.h"

namespace testfilters {

plat::HRESULT CreateTestPage(std::uint8_t Page, plat::REFIID Iid, void** Object);

}  // namespace testfilters
