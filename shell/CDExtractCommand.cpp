// The CD Extract command: the CD extractor over the main window, with the remembered reading mode,
// drive and rip folder, and an imported track taken over as a new document. Main thread only.

#include "shell/MainWindow.h"

#include "effects/ui/CDExtractForm.h"
#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/WaveDevice.h"
#include "platform/threads/MainThread.h"
#include "shell/ApplicationHelp.h"
#include "shell/FileCommandSupport.h"
#include "shell/FolderBrowser.h"
#include "shell/HostDialogRunner.h"
#include "shell/MemoryDocument.h"
#include "shell/SaveDialogHost.h"
#include "shell/WaveFileProbe.h"

#include <memory>

namespace {

constexpr quint32 CdRate = 44100;

TCDExtractSteps ExtractorSteps(TMainForm& F)
{
    TCDExtractSteps Steps;
    Steps.CDHandle = &F.CDHandle;
    Steps.QuerySaveThen = [&F](std::function<void()> Continuation) {
        // The question refuses while a command holds the busy flag, and this one does until the
        // extractor closes; a save it starts takes the flag and its completion gives it back.
        F.SetBusy(false);
        F.QuerySaveThen(&F, [&F, Continuation](QObject*) {
            F.SetBusy(true);
            Continuation();
        });
        if (F.CurrentThread == nullptr)
            F.SetBusy(true);
    };
    Steps.RunSaveDialog = [](QString& FileName, quint8& Bits) {
        if (!filecmd::RunWaveSaveDialogWith(16, qint32(CdRate), Bits))
            return false;
        FileName = SaveForm->SaveDialog->FileName;
        return true;
    };
    Steps.BrowseForFolder = [](const QString& Title, QString& Folder) { return BrowseForFolder(MainForm, Title, Folder); };
    Steps.ShowHelp = [](int Context) { ApplicationHelpContext(Context); };
    Steps.WaveOutputDevice = F.WaveDeviceID;
    return Steps;
}

// The imported track in its own store becomes the document "Track n.wav", whatever document it
// replaces: that one's name, file and undo data do not carry over.
void ImportAsNewDocument(TMainForm& F, TFileAndMemoryStream* Track, const QString& Name)
{
    if (F.waveAudio1->OutputOpen)
        F.waveAudio1->CloseOutput();
    ScanPending = false;
    PointsChanged = false;
    F.NewRate = qint32(CdRate);
    SampleRate = CdRate;
    BitsPerSample = 16;
    F.NewChannels = 2;
    ChannelCount = 2;
    F.NewLength = Track->GetSize();
    SampleDataLength = F.NewLength;
    F.DocumentName = Name;
    F.LoadFileName = Name;
    FileReadOnly = false;
    F.LockUI();
    AdoptSampleStore(F, Track);
    StartMemoryDocument(F, Name);
}

}  // namespace

void TMainForm::CDExtractButtonClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (WorkerRunning() || waveAudio1 == nullptr)
        return;
    if (waveAudio1->Playing)
        StopButtonClick(this);
    SetBusy(true);
    auto Form = std::make_unique<TCDExtractForm>(this, quint8(CDJitter), quint8(CDDriveNumber), CDExtractPath,
                                                 ExtractorSteps(*this));
    RunHostDialog(*Form);
    CDExtractPath = Form->GetRipPath();
    CDDriveNumber = Form->GetDriveIndex();
    CDJitter = Form->GetDeJitterIndex();
    if (!Form->Imported) {
        Form.reset();
        SetBusy(false);
        return;
    }
    TFileAndMemoryStream* Track = Form->TakeImport().release();
    const QString Name = Form->ImportName;
    Form.reset();
    ImportAsNewDocument(*this, Track, Name);
}
