// Cut Loop To: an even grid of locked slice points over the loop, in 8ths, 16ths or 32nds of the bars and
// beats it holds; and the Edit menu's sensitivity and tempo dialogs. Main thread only.

#include "shell/BarsAndBeatsFields.h"
#include "shell/LocatorButtons.h"
#include "shell/MainWindow.h"

#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"
#include "shell/HostDialogRunner.h"
#include "shell/EditMenu.h"
#include "shell/ProcessMenu.h"
#include "shell/SensitivityDialog.h"
#include "shell/BarsAndBeatsDialog.h"

#include <QAction>
#include <QCoreApplication>

#include <array>
#include <cmath>
#include <memory>

namespace {

struct TGridSteps {
    qint64 PerBar;
    qint64 PerBeat;
};

TGridSteps StepsOfTag(int Tag)
{
    switch (Tag) {
    case 1:
        return {16, 4};
    case 2:
        return {32, 8};
    default:
        return {8, 2};
    }
}

TSlicePoint EdgeEntry(qint32 Position)
{
    TSlicePoint Entry;
    Entry.Position = Position;
    Entry.Channel = 1;
    return Entry;
}

// Replaces the points with Divisions + 1 grid steps per channel from FirstChannel to LastChannel over the
// loop, each Level. A channel's range starts 2 bytes before the loop's frame for the first channel, so
// that with the 50-byte offset its points fall on left samples and the second channel's on right ones.
// False when the point array filled before the grid was complete.
bool LayGrid(qint64 Divisions, qint32 Level)
{
    SlicePoints[0] = EdgeEntry(0);
    SlicePointCount = 0;
    const bool Mono = ChannelCount == 1;
    const bool Separate = ChannelCount == 2 && !LinkedChannels;
    const qint64 FrameBytes = 2 * ChannelCount;
    bool Complete = true;
    // More steps than frames round several steps to one frame: it gets one point per channel.
    std::array<qint64, 3> LastStep{-1, -1, -1};
    for (qint64 K = 0; K <= Divisions && Complete; ++K) {
        for (int C = FirstChannel; C <= LastChannel; ++C) {
            const qint64 S = Mono ? qint64(LoopStart) : qint64(LoopStart & ~3u) - 2 * (2 - C);
            const qint64 E = Mono ? qint64(LoopEnd) : qint64(LoopEnd & ~3u) + 2 * (C - 1);
            const quint32 Span = quint32(E - S);
            qint64 G = Divisions > 0 ? qint64(std::nearbyint(static_cast<long double>(K) / Divisions * Span)) : 0;
            G = G / FrameBytes * FrameBytes;
            if (G == LastStep[size_t(C)])
                continue;
            LastStep[size_t(C)] = G;
            const qint64 Candidate = G + S + 50 * ChannelCount;
            if (Candidate <= 100 || Candidate >= qint64(SampleDataLength) - 2)
                continue;
            if (SlicePointCount == MaxSlicePoints) {
                Complete = false;
                break;
            }
            TSlicePoint& Point = SlicePoints[size_t(++SlicePointCount)];
            Point = TSlicePoint();
            Point.Position = qint32(G + S + 50);
            Point.Level = Level;
            Point.Enabled = 1;
            Point.Locked = 1;
            Point.Channel = quint8(Separate ? 3 - C : C);
        }
    }
    SlicePoints[size_t(SlicePointCount + 1)] = EdgeEntry(SampleDataLength);
    return Complete;
}

}  // namespace

void TMainForm::N8ths1Click(QObject* Sender)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    if (!CheckTempo())
        return;
    CancelRequested = false;
    if (EnableUndo) {
        ResetUndoItem();
        SetupNoDataUndo(14);
    }

    const auto* Item = qobject_cast<const QAction*>(Sender);
    const TGridSteps Steps = StepsOfTag(Item != nullptr ? Item->data().toInt() : -1);
    PointsChanged = true;
    const qint64 Bars = BarsText(*this).toLongLong();
    const qint64 Beats = BeatsText(*this).toLongLong();
    // The levels are in place before the paint below builds the segments from them.
    const bool AddAtCurrentLength = CoolEditOstrelPopup != nullptr && CoolEditOstrelPopup->popupaddcur != nullptr
                                    && CoolEditOstrelPopup->popupaddcur->isChecked();
    const bool Complete =
        LayGrid(Steps.PerBar * Bars + Steps.PerBeat * Beats,
                HandSetPointLevel(AddAtCurrentLength));

    if (CoolProcessPopup != nullptr && CoolProcessPopup->Smooth1->isChecked()) {
        ScanPending = true;
        KeepPoints = true;
    }
    if (!Complete)
        ReportPointLimit();
    WaveNeedsRedraw = true;
    WaveViewPaint();
    TakeLocatorsFromButtons(*this);
    QCoreApplication::processEvents();
}

void TMainForm::ReportPointLimit()
{
    // The marker painter gives the same warning when it finds the array full; once is enough.
    PointCapacityWarned = true;
    plat::MessageDlg(QStringLiteral("Found points may exceed 8192;\r\nTry cutting the file into smaller pieces!"),
                     plat::mtWarning, plat::mbOK);
}

void TMainForm::SensItemClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    const auto Dialog = std::make_unique<TSForm>(*this, this);
    RunHostDialog(*Dialog);
}

void TMainForm::TempoItemClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    const auto Dialog = std::make_unique<TTpoForm>(*this, this);
    RunHostDialog(*Dialog);
}
