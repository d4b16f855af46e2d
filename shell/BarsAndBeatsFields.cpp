/*
 * Reads and writes the main window's bars and beats: their labels, their up-downs, and the tempo
 * display that follows them.
 */
#include "shell/BarsAndBeatsFields.h"

#include "shell/MainWindow.h"
#include "shell/UpDownControl.h"

#include <QLabel>

#include <algorithm>

QString BarsText(const TMainForm& Window)
{
    return Window.BarsLabel->text();
}

QString BeatsText(const TMainForm& Window)
{
    return Window.BeatsLabel->text();
}

void SetBarsAndBeats(TMainForm& Window, qint64 Bars, qint64 Beats)
{
    // The clamp is done in 64 bits before narrowing to int: -3 becomes 0, and any value above
    // Max() becomes Max().
    Window.BarsUpDown->SetPosition(static_cast<int>(std::clamp<qint64>(Bars, 0, Window.BarsUpDown->Max())));
    Window.BeatsUpDown->SetPosition(static_cast<int>(std::clamp<qint64>(Beats, 0, Window.BeatsUpDown->Max())));
    // The labels show the positions read back from the up-downs, so they match what the controls
    // hold.
    Window.BarsLabel->setText(QString::number(Window.BarsUpDown->Position()));
    Window.BeatsLabel->setText(QString::number(Window.BeatsUpDown->Position()));
    Window.UpdateTempo();
}

void UpdateTempoDisplay(TMainForm& Window)
{
    Window.UpdateTempo();
}
