// The batch of the "Batch sample transfer" dialog: Batch Send, the sequencer that sends one file per
// step, the end stage with its keymap, the error step, Abort and the batch end. Main thread: the
// driver's next and error steps and its map's done are handed to the main thread before they run here.
//
// A run keeps its own counters: the first number (position + profile offset), the number of the file
// in progress, the 1-based file counter and the files whose send completed. A keymap covers only
// completed sends; a driver failure ends the run with the driver's text and no keymap; every end closes
// the open file and runs the batch end once.

#include "engine/WaveSmoother.h"
#include "platform/messages/MessageService.h"
#include "platform/streams/Streams.h"
#include "platform/threads/MainThread.h"
#include "sampler/BatchFileProbe.h"
#include "sampler/KeymapRule.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/SamplerOperation.h"
#include "sampler/StatusPanel.h"
#include "sampler/ui/BatchTransferDialog.h"
#include "sampler/ui/KeymapSettingsDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "sampler/ui/ProfileList.h"
#include "sampler/ui/SamplerHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr quint8 SmdiEmuType = 4;
constexpr quint8 AkaiType = 5;

// Runs Step on the main thread once the caller (a driver, on any thread) has handed it over; dropped
// when the dialog is gone.
TContinuation OnMainThread(TBatchTrans* Dialog, void (TBatchTrans::*Step)())
{
    return [Dialog, Step] { plat::PostToMainThread(Dialog, [Dialog, Step] { (Dialog->*Step)(); }); };
}

// The name a sample goes out with: the file name less its folder and extension, cut to what the
// sampler type keeps.
QString BatchSampleName(const QString& Path, quint8 Type)
{
    const QString Name = QFileInfo(Path).completeBaseName();
    if (Type == 2)
        return Name.left(12);
    if (Type == AkaiType)
        return Name.left(9);
    return Name;
}

quint8 KeyByte(int Key)
{
    return quint8(std::clamp(Key, 0, HighestMidiKey));
}

}  // namespace

// ---- starting ----------------------------------------------------------------------------------------------

void TBatchTrans::BatchSendClick()
{
    if (FSending || SamplerHost == nullptr || FileList->topLevelItemCount() == 0)
        return;
    StopAudition();
    if (!TransferProfileCheck(*ProfileList))
        return;
    TWaveSmoother& Reader = SamplerHost->SegmentReader();
    Reader.SmoothPercent = quint8(std::clamp(SamplerHost->KeymapSettings().SmoothingLevel, 0, 255));
    Reader.SmoothingOn = SamplerHost->KeymapSettings().SmoothBatch;
    FDriver = CurrentDriver;
    FSending = true;
    SetControlsWhileSending();
    BeginSamplerOperation(*FDriver, OnMainThread(this, &TBatchTrans::StartStep));
}

void TBatchTrans::SetControlsWhileSending()
{
    AbortButton->setEnabled(true);
    OKButton->setEnabled(false);
    for (QWidget* Control : std::initializer_list<QWidget*>{
             ProfileList, ClearAllButton, PlayButton, SetMappingButton, AutoMapBox, PositionSpin, SortButton,
             AddButton, RemoveButton, BatchSendButton, EditButton})
        Control->setEnabled(false);
}

// The link is ready, or failed, or the user aborted meanwhile.
void TBatchTrans::StartStep()
{
    QString Text;
    if (TransferAbort || SamplerOperationFailed(*FDriver, Text)) {
        FSending = false;
        TransferAbort = false;
        SamplerHost->StatusPanel().SetText(InactiveText);
        BatchControlsOn();
        if (!Text.isEmpty())
            plat::MessageDlg(Text, plat::mtInformation, plat::mbOK);
        return;
    }
    FSentNames.clear();
    FileList->clearSelection();
    TransferAbort = false;
    FFirstNumber = PositionSpin->value() + CurrentProfile.SampleNumberOffset;
    FSampleNumber = FFirstNumber - 1;
    FFileCounter = 0;
    FSentCount = 0;
    BatchSendNext();
}

// ---- the sequencer -----------------------------------------------------------------------------------------

void TBatchTrans::BatchSendNext()
{
    if (!FSending)
        return;
    ++FFileCounter;
    if (FFileCounter == 1) {
        FSentCount = 0;
    } else if (!FDriver->HasFailed()) {
        ++FSentCount;
    } else if (!TransferAbort) {
        // The driver failed without the user's abort: the run stops here, with no keymap.
        QString Text;
        FDriver->GetErrorText(Text);
        StopBatch(Text, int(plat::mtInformation));
        return;
    }
    if (TransferAbort || FFileCounter > FileList->topLevelItemCount()) {
        EndStage();
        return;
    }
    SendStep();
}

// Stops the run after a message (none when Text is empty): the open file is closed, no keymap is
// written, and the batch ends.
void TBatchTrans::StopBatch(const QString& Text, int Type)
{
    CloseBatchStream();
    if (!Text.isEmpty())
        plat::MessageDlg(Text, plat::TMsgDlgType(Type), plat::mbOK);
    BatchEnd();
}

void TBatchTrans::CloseBatchStream()
{
    FBatchStream.reset();
    if (FDriver != nullptr)
        FDriver->SetSourceStream(nullptr);
}

// Sends the file of the counter.
void TBatchTrans::SendStep()
{
    ++FSampleNumber;
    CloseBatchStream();
    QTreeWidgetItem* Entry = FileList->topLevelItem(FFileCounter - 1);
    const QString Path = Entry->text(0);
    const TBatchFile File = ProbeBatchFile(Path);
    const quint8 Type = CurrentProfile.SamplerType;
    if (File.Kind == TBatchFileKind::Missing) {
        StopBatch(QStringLiteral("File not found - file may have been moved or deleted"), int(plat::mtWarning));
        return;
    }
    if (File.Kind == TBatchFileKind::Unreadable) {
        StopBatch(QStringLiteral("Wave File Corrupted!\r\n"), int(plat::mtWarning));
        return;
    }
    if (Type == AkaiType && File.Layout.Format.Channels == 2) {
        StopBatch(QStringLiteral("Akai driver cannot handle stereo at this time!"), int(plat::mtError));
        return;
    }
    if (!IsSendableBatchFile(File)) {
        StopBatch(QStringLiteral("File type is unrecognised;\r\nMust be 16bit uncompressed format"),
                  int(plat::mtWarning));
        return;
    }
    try {
        FBatchStream = std::make_unique<plat::TFileStream>(Path, plat::fmOpenRead | plat::fmShareDenyNone);
        FBatchStream->SetPosition(File.Layout.DataOffset);
    } catch (const std::exception&) {
        StopBatch(QStringLiteral("File not found - file may have been moved or deleted"), int(plat::mtWarning));
        return;
    }
    FDriver->SetSourceStream(FBatchStream.get());
    FileList->setCurrentItem(Entry);

    const qint32 Ordinal = FSampleNumber - FFirstNumber + 1;
    TSendSampleArgs Args;
    if (Type == SmdiEmuType && AutoMapBox->isChecked()) {
        const TKeymapKeys Keys = KeymapKeys(Ordinal, MapBaseNote, MapNoteStep, SamplerHost->KeymapSettings().WhiteKeysOnly);
        Args.RootKey = KeyByte(Keys.Root);
        Args.LowKey = KeyByte(Keys.Low);
        Args.HighKey = KeyByte(Keys.High);
    }
    Args.SampleName = BatchSampleName(Path, Type);
    FSentNames << Args.SampleName;
    Args.SampleNumber = FSampleNumber;
    Args.BlockStart = File.Layout.DataOffset;
    Args.BlockLength = BatchChannelBytes(File);
    Args.SourceChannels = quint8(File.Layout.Format.Channels);
    Args.SampleRate = File.Layout.Format.SamplesPerSec;
    Args.BitsPerSample = quint8(File.Layout.Format.BitsPerSample);
    Args.ChannelsLinked = true;
    Args.WholeBlock = true;
    Args.ChannelsToSend = Args.SourceChannels;
    Args.Ordinal = Ordinal;
    Args.Batch = true;
    Args.Next = OnMainThread(this, &TBatchTrans::BatchSendNext);
    Args.OnError = OnMainThread(this, &TBatchTrans::ErrorStep);
    Args.SwapBytes = !Path.toLower().endsWith(QStringLiteral(".wav"));
    FDriver->SendSample(Args);
}

// After the last file, or at the first file boundary after an abort: the keymap over the samples sent.
void TBatchTrans::EndStage()
{
    CloseBatchStream();
    if (MapNameLetter > 'z')
        MapNameLetter = 'a';
    const quint8 Type = CurrentProfile.SamplerType;
    const bool Maps = Type == 2 || Type == 3 || Type == 5 || Type == 6 || Type == 7;
    if (!AutoMapBox->isChecked() || !Maps) {
        BatchEnd();
        return;
    }
    if (FSentCount == 0) {
        BatchComplete();
        return;
    }
    FSentNames = FSentNames.mid(0, FSentCount);
    if (Type != 3)
        FDriver->SetSampleNames(&FSentNames);
    const TKeymapSettings& Keymap = SamplerHost->KeymapSettings();
    TMapSamplesArgs Args;
    Args.MapName = Keymap.Name;
    Args.BaseNote = MapBaseNote;
    Args.NoteStep = MapNoteStep;
    Args.WhiteKeysOnly = Keymap.WhiteKeysOnly;
    Args.Count = quint16(FSentCount);
    Args.FirstNumber = FFirstNumber;
    Args.Done = OnMainThread(this, &TBatchTrans::BatchComplete);
    // The abort that ended the run applies to the send only; the keymap of what was sent still goes.
    FDriver->ClearAbort();
    FDriver->MapSamples(Args);
}

void TBatchTrans::BatchComplete()
{
    QString Text;
    if (TransferAbort) {
        plat::MessageDlg(QStringLiteral("Transfer aborted!"), plat::mtInformation, plat::mbOK);
    } else if (FSentCount > 0 && SamplerOperationFailed(*FDriver, Text)) {
        if (!Text.isEmpty())
            plat::MessageDlg(Text, plat::mtInformation, plat::mbOK);
    } else {
        plat::MessageDlg(QStringLiteral("Batch transfer complete!"), plat::mtInformation, plat::mbOK);
    }
    ++MapNameLetter;
    BatchEnd();
}

// The driver's error step: a user's abort still ends through the end stage, any other failure stops
// the run with the driver's text.
void TBatchTrans::ErrorStep()
{
    if (!FSending)
        return;
    if (TransferAbort) {
        EndStage();
        return;
    }
    QString Text;
    FDriver->GetErrorText(Text);
    StopBatch(Text, int(plat::mtInformation));
}

void TBatchTrans::BatchEnd()
{
    CloseBatchStream();
    FSending = false;
    TransferAbort = false;
    SamplerHost->StatusPanel().SetText(InactiveText);
    FileList->clear();
    SamplerHost->SetBusy(false);
    BatchControlsOn();
}

// ---- abort and the controls ----------------------------------------------------------------------------

// Asks the driver to stop; the controls come back when the driver has ended the send.
void TBatchTrans::AbortClick()
{
    if (!FSending)
        return;
    TransferAbort = true;
    AbortButton->setEnabled(false);
    if (FDriver != nullptr)
        FDriver->Abort();
    if (SamplerHost != nullptr)
        SamplerHost->StatusPanel().SetText(InactiveText);
}

void TBatchTrans::BatchControlsOn()
{
    for (QWidget* Control : std::initializer_list<QWidget*>{ProfileList, FileList, SetMappingButton, AutoMapBox,
                                                            PositionSpin, AddButton, OKButton, EditButton})
        Control->setEnabled(true);
    AbortButton->setEnabled(false);
    EnableListButtons(FileList->topLevelItemCount() > 0);
}
