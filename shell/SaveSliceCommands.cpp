// Saving one segment under a name chosen in the wave save dialog: the selected segment and the
// segment under the wave view's popup menu. Main thread; the writing runs in ttseg and tsaveselseg,
// whose completions the callers give.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "engine/SegmentSaver.h"
#include "engine/SelectedSegmentSaver.h"
#include "platform/messages/MessageService.h"
#include "shell/FileCommandSupport.h"
#include "shell/SaveDialogHost.h"

#include <algorithm>
#include <optional>

using namespace filecmd;

namespace {

// Runs the wave save dialog; on OK locks the window, stops playback and shows "Saving...". False when
// the dialog was cancelled.
bool ChooseSegmentFile()
{
    if (!RunWaveSaveDialog())
        return false;
    MainForm->LockUI();
    MainForm->StopPlayback();
    MainForm->SetStatusText(1, QStringLiteral("Saving..."));
    return true;
}

bool SegmentPicked()
{
    return SegmentSelected && SegmentEnd > SegmentStart;
}

// What Save Selected Segment writes: the range highlighted in the view, which the user sees; none
// when only a cursor stands there, or when a segment was picked after the range was made (the picked
// segment is written then).
std::optional<ttseg::TRange> HighlightedRange(const TMainForm& Form)
{
    if (Form.SelectionList.size() < 4 || (Form.SegmentPickedLast && SegmentPicked()))
        return std::nullopt;
    ttseg::TRange Range;
    Range.Start = std::clamp(std::min(Form.SelStart, Form.SelEnd), 0, SampleDataLength);
    Range.End = std::clamp(std::max(Form.SelStart, Form.SelEnd), 0, SampleDataLength);
    Range.ChannelMode = Form.ChannelMode;
    if (Range.End <= Range.Start)
        return std::nullopt;
    return Range;
}

template <class TWorker>
void StartSegmentSave(TWorker* Thread, TMainForm::TSaveDone Done)
{
    Thread->FileName = SaveForm->SaveDialog->FileName;
    Thread->SaveExtension = ExtensionOf(Thread->FileName);
    StartWorker<TWorker>(Thread, [Done = std::move(Done)](TWorker* Finished) {
        if (Done)
            Done(Finished);
    });
}

}  // namespace

void TMainForm::SaveSlice(TSaveDone Done)
{
    if (WindowBusy())
        return;
    const std::optional<ttseg::TRange> Range = HighlightedRange(*this);
    if (!Range && !SegmentPicked()) {
        plat::MessageDlg(QStringLiteral("There is no selected segment to save.\r\n\r\nClick a segment or select a "
                                        "range first."),
                         plat::mtWarning, plat::mbOK);
        return;
    }
    if (!ChooseSegmentFile())
        return;
    EndPointSmoothing = 0;
    ShowProgress(ProgressOperation::Saving);
    auto* Thread = new ttseg;
    Thread->Range = Range;
    StartSegmentSave(Thread, std::move(Done));
}

void TMainForm::SaveSelSeg(TSaveDone Done)
{
    if (WindowBusy())
        return;
    SaveForm->SaveDialog->FileName.clear();
    if (!ChooseSegmentFile())
        return;
    auto* Thread = new tsaveselseg;
    Thread->SaveSegmentIndex = SaveSegmentIndex;
    Thread->ViewWidth = WaveView != nullptr ? WaveView->width() : 0;
    StartSegmentSave(Thread, std::move(Done));
}
