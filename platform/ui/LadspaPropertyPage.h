#pragma once
// The property page of the LADSPA adapter filters: one row per control input port (its name, a slider
// over the port's range and the value; a check box for a toggled port). Integer ports move in whole
// steps; logarithmic ports with a positive range move along a logarithmic slider. Every change goes to
// the filter at once (ILadspaControls::SetControlValue).
//
// Main thread: the page is made, activated and shown from the thread that owns the parent window, and
// activation fails (E_FAIL) in a process without a QApplication.

#include "platform/dshow/OleInterfaces.h"

namespace plat {

// Registers the page class (CLSID_LadspaPropertyPage) with CoRegisterClassObject in this module;
// later calls do nothing.
void RegisterLadspaPropertyPage();

// Page size in pixels for Rows control rows.
SIZE LadspaPageSize(int Rows);

}  // namespace plat
