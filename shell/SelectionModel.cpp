// The selection boundary list and the status readout of the selection. Main thread only.
//
// SelectionList holds three entries (0, the cursor, SampleDataLength) when nothing is selected and
// four (0, start, end, SampleDataLength) for a selection; SelStart and SelEnd mirror entries 1 and 2.
// No boundary ever lies past the sound's end.
// Every change of the selection made here shows in the status bar and in the enabling of the edit
// items, so that the readout is always the range the next edit uses and the keys act on it.

#include "engine/DocumentState.h"
#include "platform/threads/MainThread.h"
#include "shell/Edition.h"
#include "shell/MainWindow.h"
#include "shell/StatusReadouts.h"
#include "shell/WaveView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

TSelectionBoundary MakeBoundary(qint32 Position, bool Selected, bool OneColumn)
{
    TSelectionBoundary Boundary;
    Boundary.Position = quint32(Position);
    Boundary.Selected = Selected ? 1 : 0;
    Boundary.OneColumn = OneColumn ? 1 : 0;
    return Boundary;
}

// The display units chosen in the View menu; bytes when the setting is not a number.
int DisplayUnits(const TMainForm& F)
{
    bool Number = false;
    const int Units = F.RecentDirList[8].toInt(&Number);
    return Number ? Units : 4;
}

QString PositionText(const TMainForm& F, qint64 Bytes)
{
    QString Text;
    FormatPosition(Bytes, DisplayUnits(F), BitsPerSample, Text, SampleRate, ChannelCount);
    return Text;
}

}  // namespace

void TMainForm::FreeList()
{
    SelectionList.clear();
}

void TMainForm::SetupList()
{
    FreeList();
    SelectionList.push_back(MakeBoundary(0, false, false));
    SelectionList.push_back(MakeBoundary(SampleDataLength, false, false));
}

void TMainForm::SetupSelections(qint32 A, qint32 B)
{
    A = std::clamp(A, 0, std::max(SampleDataLength, 0));
    B = std::clamp(B, 0, std::max(SampleDataLength, 0));
    if (A == B)
        B = 0;
    SetupList();
    SelectionList.insert(SelectionList.begin() + 1, MakeBoundary(A, true, B == 0));
    if (B > 0)
        SelectionList.insert(SelectionList.begin() + 2, MakeBoundary(B, false, false));
    SelStart = A;
    SelEnd = B > 0 ? B : A;
    SelectionChanged();
}

void TMainForm::InsertOneOff()
{
    SelectionList.insert(SelectionList.begin() + std::min<size_t>(1, SelectionList.size()),
                         MakeBoundary(0, true, true));
}

void TMainForm::SaveSelectionsForUndo()
{
    SavedSelectionList = SelectionList;
}

void TMainForm::RestoreSelections()
{
    std::swap(SelectionList, SavedSelectionList);
    TakeSelectionFromList();
}

void TMainForm::TakeSelectionFromList()
{
    if (SelectionList.size() < 3)
        return;
    // A list saved for undo may describe a longer sound: no boundary stays past this one's end.
    const quint32 End = quint32(std::max(SampleDataLength, 0));
    for (TSelectionBoundary& Boundary : SelectionList)
        Boundary.Position = std::min(Boundary.Position, End);
    SelectionList.back().Position = End;
    SelStart = qint32(SelectionList[1].Position);
    SelEnd = SelectionList.size() == 4 ? qint32(SelectionList[2].Position) : SelStart;
    SelectionChanged();
}

void TMainForm::SelectionChanged()
{
    SegmentPickedLast = false;
    ShowSelectionInStatus();
    UpdateEditItems();
}

void TMainForm::ShowSelectionInStatus()
{
    Q_ASSERT(plat::IsMainThread());
    if (!CurrentEdition().SelectionStatusPanels) {
        // One readout: the position under the mouse.
        if (FileLoaded) {
            const int Width = WaveView != nullptr ? std::max(1, WaveView->width()) : 1;
            const qint64 Position = std::llround(double(SegmentPickX) / Width * ViewLength + ViewStart);
            SetStatusText(2, MousePositionPrefix + PositionText(*this, Position));
        } else {
            SetStatusText(2, QString());
        }
        return;
    }
    QString Start;
    QString End;
    QString Length;
    if (FileLoaded && SelectionList.size() >= 3) {
        Start = PositionText(*this, SelStart);
        if (SelectionList.size() == 4) {
            End = PositionText(*this, SelEnd);
            Length = PositionText(*this, std::llabs(qint64(SelEnd) - SelStart));
        }
    }
    SetStatusText(2, Start);
    SetStatusText(3, End);
    SetStatusText(4, Length);
}
