#pragma once
// The bars and beats fields of the main window (labels BarsLabel and BeatsLabel, up-downs BarsUpDown
// and BeatsUpDown) and the tempo display that follows them. Main thread only.

#include <QString>
#include <QtGlobal>

class TMainForm;

QString BarsText(const TMainForm& Window);
QString BeatsText(const TMainForm& Window);
// The up-downs take Bars and Beats, each kept to 0..32767; the labels show their positions; the tempo
// display follows.
void SetBarsAndBeats(TMainForm& Window, qint64 Bars, qint64 Beats);
// The tempo display computed again from the bars and beats and the loop (UpdateTempo).
void UpdateTempoDisplay(TMainForm& Window);
