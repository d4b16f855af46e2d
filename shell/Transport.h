#pragma once
// The transport's buttons as the toolbars make them. Main thread only.

class QToolBar;
class TMainForm;

// Play, Selected, the play-selection button, Loop and Stop, added to Bar in that order and wired to
// their handlers; part of the window's construction.
void AddTransportButtons(TMainForm& Window, QToolBar* Bar);
// The loop-selection and Record buttons that FormCreate makes: wired, drawn, the first one put into
// the transport group.
void ConnectRunTimeTransportButtons(TMainForm& Window);
