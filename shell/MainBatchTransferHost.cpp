/*
 * Gives the batch transfer its way into the main window. It covers waveform choice through the
 * shared open dialog, the save question, document loading, reopening of the document output, and
 * auditions on a wave device of its own. The host installs itself as the global BatchTransferHost
 * when it is built and withdraws when it is destroyed. The end of an audition reaches the caller
 * through a one-shot callback, held until the device reports that output is done.
 */
#include "shell/MainBatchTransferHost.h"

#include "engine/WaveDevice.h"
#include "sampler/ui/BatchTransferHost.h"
#include "shell/MainWindow.h"
#include "shell/OpenDialogHost.h"
#include "shell/RecentFolderList.h"

#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace {

class TMainBatchTransferHost : public QObject, public TBatchTransferHost {
public:
    explicit TMainBatchTransferHost(TMainForm& Window)
        : QObject(&Window)
        , FWindow(Window)
        , FAudition(new TWaveDevice(this))
    {
        FAudition->OnWaveoutput = [this](QObject*) {
            // The callback is taken out before it runs, so each audition reports at most once and
            // a Finished that starts a new audition is not erased afterwards.
            if (const std::function<void()> Finished = std::exchange(FFinished, nullptr))
                Finished();
        };
        BatchTransferHost = this;
    }
    ~TMainBatchTransferHost() override
    {
        FAudition->OnWaveoutput = nullptr;
        // Cleared only while it still points here, so a host installed later stays in place.
        if (BatchTransferHost == this)
            BatchTransferHost = nullptr;
    }

    QStringList ChooseWaveforms() override
    {
        if (OdForm == nullptr)
            return {};
        TOdForm& Dialog = *OdForm;
        Dialog.clearmrd();
        // Recent folders are copied in until the first empty entry or RecentFolderCount, whichever
        // comes first.
        for (int N = 0; N < RecentFolderCount && !FWindow.RecentDirList[std::size_t(N)].isEmpty(); ++N)
            Dialog.addmrditem(N, FWindow.RecentDirList[std::size_t(N)]);
        Dialog.setWindowTitle(QStringLiteral("Select Waveforms"));
        Dialog.OpenDialog->setLabelText(QFileDialog::Accept, QStringLiteral("&Add"));
        Dialog.MultiSelect = true;
        QStringList Chosen;
        if (Dialog.Execute()) {
            Chosen = Dialog.Files;
            TRecentFolders Folders;
            Dialog.GetRecentDirs(Folders);
            std::copy(Folders.begin(), Folders.end(), FWindow.RecentDirList.begin());
        }
        // The shared dialog is put back to its single-file Open settings whether or not the user
        // accepted.
        Dialog.FileName.clear();
        Dialog.OpenDialog->setLabelText(QFileDialog::Accept, QStringLiteral("&Open"));
        Dialog.setWindowTitle(QStringLiteral("Open Waveform"));
        Dialog.MultiSelect = false;
        return Chosen;
    }

    void QuerySaveThen(std::function<void()> Continuation) override
    {
        FWindow.QuerySaveThen(&FWindow, [Continuation](QObject*) { Continuation(); });
    }

    void LoadDocument(const QString& File) override
    {
        FWindow.LoadFile(File);
        if (OdForm != nullptr)
            OdForm->SetInitialDir(QFileInfo(File).absolutePath());
    }

    bool AuditionFile(const QString& File, std::function<void()> Finished) override
    {
        StopAudition();
        FAudition->SetDeviceID(FWindow.WaveDeviceID);
        FAudition->CloseOutput();
        // Stored before PlayFile so that an output-done report during the start finds it; it is
        // cleared again when the start fails.
        FFinished = std::move(Finished);
        // PlayFile answers false when the playback started.
        if (!FAudition->PlayFile(File))
            return true;
        FFinished = nullptr;
        return false;
    }

    void StopAudition() override
    {
        // Cleared first, so an output-done report raised by the stop calls nothing.
        FFinished = nullptr;
        FAudition->StopPlayback();
        FAudition->CloseOutput();
    }

    void ReopenDocumentOutput() override { FWindow.OpenDocumentOutput(); }

private:
    TMainForm& FWindow;
    TWaveDevice* FAudition;
    std::function<void()> FFinished;
};

}  // namespace

void InstallMainBatchTransferHost(TMainForm& Window)
{
    new TMainBatchTransferHost(Window);
}
