// Save Point File and Open Point File: the slice points written to and read from ".cvp" files chosen in
// the point-file dialogs, which open in the folders the settings keep. Main thread only.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "platform/messages/MessageService.h"
#include "platform/streams/Streams.h"
#include "shell/HostDialogRunner.h"
#include "shell/PointFiles.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

const QString PointFilter = QStringLiteral("CV / Ostrel point files (*.cvp)");

// A point-file dialog opening in Folder (when it exists) with the file name "*.cvp". Runs it and
// returns the chosen file, or an empty name on Cancel.
QString RunPointDialog(QFileDialog::AcceptMode Mode, const QString& Title, const QStringList& Filters,
                       const QString& Folder)
{
    QFileDialog Dialog(MainForm, Title);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setAcceptMode(Mode);
    Dialog.setFileMode(Mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    Dialog.setDefaultSuffix(QStringLiteral("cvp"));
    Dialog.setNameFilters(Filters);
    if (!Folder.isEmpty() && QDir(Folder).exists())
        Dialog.setDirectory(Folder);
    Dialog.selectFile(QStringLiteral("*.cvp"));
    if (!RunHostDialog(Dialog))
        return QString();
    return Dialog.selectedFiles().value(0);
}

void RefusePointFile()
{
    plat::MessageDlg(QStringLiteral("Unable to load point file;\r\n\r\nFile is corrupted or is not a point file."),
                     plat::mtError, plat::mbOK);
}

}  // namespace

void TMainForm::SavePointClick(QObject*)
{
    if (IsBusy() || !FileLoaded)
        return;
    const QString Name = RunPointDialog(QFileDialog::AcceptSave, QStringLiteral("Save point file"), {PointFilter},
                                        SavePointDir);
    if (Name.isEmpty())
        return;
    const QByteArray Bytes = PointFileBytes(SlicePointCount, SlicePoints);
    plat::TMemoryStream File;
    File.WriteBuffer(Bytes.constData(), qint32(Bytes.size()));
    try {
        File.SaveToFile(Name);
    } catch (const plat::EStreamError&) {
        plat::MessageDlg(QStringLiteral("Error saving point file!\r\n\r\nA file of that name may be open in another "
                                        "program, or its read only file attribute set."),
                         plat::mtError, plat::mbOK);
        return;
    }
    SavePointDir = QFileInfo(Name).absolutePath();
}

void TMainForm::OpenPointClick(QObject*)
{
    if (IsBusy() || !FileLoaded)
        return;
    const QString Name =
        RunPointDialog(QFileDialog::AcceptOpen, QStringLiteral("Load point file"),
                       {PointFilter, QStringLiteral("All files (*)")}, OpenPointDir);
    if (Name.isEmpty())
        return;
    QFile File(Name);
    TPointFileContent Read;
    // Read one byte past the size of a point file, so that a longer file is refused too.
    const TPointSound Sound{SampleDataLength, ChannelCount, LinkedChannels};
    if (!File.open(QIODevice::ReadOnly) || !ReadPointFile(File.read(PointFileSize + 1), Sound, Read)) {
        RefusePointFile();
        return;
    }
    SlicePointCount = Read.Count;
    SlicePoints = Read.Points;
    PointsChanged = true;
    WaveNeedsRedraw = true;
    SensitivityBarChange();
    OpenPointDir = QFileInfo(Name).absolutePath();
}
