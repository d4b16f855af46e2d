// The Preferences dialog and the main window's Options command that runs it. Main thread.

#include "shell/PreferencesDialog.h"

#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "engine/ProgressState.h"
#include "engine/WaveDevice.h"
#include "engine/ui/ProgressWindow.h"
#include "platform/files/Files.h"
#include "platform/messages/MessageService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/GdiDraw.h"
#include "platform/ui/QtColors.h"
#include "platform/wavedev/WaveDevices.h"
#include "shell/ApplicationHelp.h"
#include "shell/Edition.h"
#include "shell/FolderBrowser.h"
#include "shell/HostDialogRunner.h"
#include "shell/MainWindow.h"
#include "shell/MouseTools.h"
#include "shell/WaveBox.h"
#include "shell/WaveDeviceList.h"
#include "shell/WaveOutputControl.h"
#include "shell/WavePopupMenu.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

// Used both as the dialog's help-context property and by the Help button.
constexpr int PreferencesHelpContext = 2;
// Every bar MakeBar builds runs from 1 to 10.
constexpr int MinBufferSetting = 1;
constexpr int MaxBufferSetting = 10;
// Free bytes are divided by this to show megabytes: 1572864 bytes shows as "1.5".
constexpr double BytesPerMegabyte = 1048576.0;
// Columns of the preview's four cut lines.
constexpr int PreviewCutColumns[] = {39, 165, 291, 417};

// DisplayColours slots the preview and the disabled-channel column use.
constexpr int BackgroundSlot = 1;
// These are 1-based indexes into WorkingColours and DisplayColours; item N of the colour list
// edits slot N + 1.
constexpr int ZeroLineSlot = 2;
constexpr int WaveformSlot = 3;
constexpr int CutLineSlot = 4;

// The colour list, in the order of DisplayColours; the cut edition has the first nine.
const char* const ColourNames[DisplayColourCount] = {
    "Background",       "Zero line",   "Waveform",         "Cut Line", "Disabled Channel",  "Segment Bar",
    "Selected Segment", "Region Bar",  "Region",           "Selected Waveform", "Selected Background",
};
// The cut edition lists only the first nine names, so its user cannot pick the last two slots. OK
// still copies every slot.
constexpr int CutEditionColourCount = 9;

// Compares object addresses, so only the OstrelEdition object itself counts as the full edition.
bool FullEdition()
{
    return &CurrentEdition() == &OstrelEdition;
}

QRgb Rgb(plat::TColor Colour)
{
    return plat::ToQColor(Colour).rgb();
}

QLabel* MakeLabel(QWidget* Page, const QString& Caption, int Left, int Top, int Width)
{
    // The page is the parent and owns the label, so the label goes with the dialog.
    auto* Label = new QLabel(Caption, Page);
    Label->setGeometry(Left, Top, Width, 16);
    return Label;
}

QCheckBox* MakeCheckBox(QWidget* Page, const QString& Caption, int Top)
{
    auto* Box = new QCheckBox(Caption, Page);
    // Every check box sits at x 12 with width 400; only its top varies.
    Box->setGeometry(12, Top, 400, 19);
    return Box;
}

QSlider* MakeBar(QWidget* Page, int Top)
{
    auto* Bar = new QSlider(Qt::Horizontal, Page);
    Bar->setGeometry(110, Top, 220, 26);
    // One tick and one page step per value, so a bar value is a whole setting from 1 to 10.
    Bar->setRange(MinBufferSetting, MaxBufferSetting);
    Bar->setPageStep(1);
    Bar->setTickPosition(QSlider::TicksBelow);
    Bar->setTickInterval(1);
    return Bar;
}

QPushButton* MakeBrowseButton(QWidget* Page, int Top)
{
    auto* Button = new QPushButton(QStringLiteral("Browse..."), Page);
    Button->setGeometry(352, Top, 75, 23);
    return Button;
}

QLineEdit* MakeEdit(QWidget* Page, int Top)
{
    auto* Edit = new QLineEdit(Page);
    Edit->setGeometry(12, Top, 332, 21);
    return Edit;
}

// A folder the stores and scratch files can be made in: it exists and a new file can be created there.
bool FolderTakesFiles(const QString& Folder)
{
    // An empty name or a missing folder fails before any probe.
    if (Folder.isEmpty() || !plat::DirectoryExists(Folder))
        return false;
    // Creating a real temporary file proves that files can be made there; an empty name means the
    // creation failed.
    const QString Probe = plat::GetTempFileName(Folder, QStringLiteral("CVT"));
    if (Probe.isEmpty())
        return false;
    // The probe is removed at once, because only its creation mattered.
    QFile::remove(Probe);
    return true;
}

void FillDeviceList(QComboBox* List, int Count, const std::function<QString(int)>& ProductName, int Current)
{
    List->clear();
    List->addItems(DeviceListItems(Count, ProductName));
    // List item N stands for device N − 1, so a device ID of −1 selects item 0. With no devices,
    // item 0 is chosen whatever Current is. OKButtonClick undoes the same offset.
    List->setCurrentIndex(Count > 0 ? Current + 1 : 0);
}

// ---- main-window parts that the window does not have yet ------------------------------------------------
//
// Seams: each function below is where the dialog reaches a part of the main window that other units
// add. Until the part is there the function does nothing; its comment names what it becomes.

// waveAudio1's input closed when it is open; the next recording opens the device now chosen.
void CloseWaveInput(TMainForm& Main)
{
    // Only an open input is closed; a closed one is left alone.
    if (Main.waveAudio1 != nullptr && Main.waveAudio1->InputOpen)
        Main.waveAudio1->CloseInput();
}

// The transport's captions from ShowButtonText, as the first showing sets them.
void RefreshTransportCaptions(TMainForm& Main)
{
    Main.SetTransportCaptions();
}

void RebuildVSTMenus(TMainForm& Main)
{
    Main.AddVSTPlugsToMenus();
}

// The output's settings change while it is closed: it is closed when open, playback stops, Change runs,
// and the output opens again when a document is loaded.
void ChangeOutput(TMainForm& Main, const std::function<void()>& Change)
{
    // The order matters: the device is closed and playback stopped before Change alters its
    // settings. It is reopened only when a document is loaded.
    CloseWaveOutput(Main);
    Main.StopPlayback();
    Change();
    if (FileLoaded)
        OpenWaveOutput(Main);
}

}  // namespace

// ---- the form -------------------------------------------------------------------------------------------

TPreferencesDialog::TPreferencesDialog(QWidget* Owner)
    : QDialog(Owner)
{
    // Every control below is placed at fixed pixel positions in a fixed-size form, so the 11-pixel
    // font keeps the captions inside their boxes.
    setWindowTitle(QStringLiteral("Preferences"));
    setProperty(HelpContextProperty, PreferencesHelpContext);
    QFont FormFont(QStringLiteral("Tahoma"));
    FormFont.setPixelSize(11);
    setFont(FormFont);
    setFixedSize(470, 400);

    Pages = new QTabWidget(this);
    Pages->setGeometry(8, 8, 454, 346);
    // The pages are made without a parent; addTab reparents them to the tab widget, which then
    // owns them.
    GeneralPage = new QWidget;
    LocationsPage = new QWidget;
    ColoursPage = new QWidget;
    DevicesPage = new QWidget;
    Pages->addTab(GeneralPage, QStringLiteral("General"));
    Pages->addTab(LocationsPage, QStringLiteral("File Locations"));
    Pages->addTab(ColoursPage, QStringLiteral("Colours"));
    Pages->addTab(DevicesPage, QStringLiteral("Devices"));

    // General.
    MakeLabel(GeneralPage, QStringLiteral("Peak sample block size:"), 12, 15, 140);
    combocachesize = new QComboBox(GeneralPage);
    combocachesize->setGeometry(160, 12, 90, 21);
    // These are the block sizes on offer. FormShow selects one by its text.
    combocachesize->addItems({QStringLiteral("64"), QStringLiteral("128"), QStringLiteral("256"), QStringLiteral("512")});
    DefToolLabel = MakeLabel(GeneralPage, QStringLiteral("Default selection tool:"), 12, 45, 140);
    DefToolCombo = new QComboBox(GeneralPage);
    DefToolCombo->setGeometry(160, 42, 90, 21);
    // Index 0 is Segment and 1 is Region; this index is the Tool value of SetOptions and
    // GetOptions.
    DefToolCombo->addItems({QStringLiteral("Segment"), QStringLiteral("Region")});
    SoundFontFilterBox = MakeCheckBox(GeneralPage, QStringLiteral("Save SoundFont filter enable in *.mid"), 80);
    UndoBox = MakeCheckBox(GeneralPage, QStringLiteral("Enable undo buffer"), 104);
    OldRightMenuBox = MakeCheckBox(GeneralPage, QStringLiteral("Use old right mouse menu"), 128);
    PromptBox = MakeCheckBox(GeneralPage, QStringLiteral("Prompt when closing unsaved file"), 152);
    ButtonTextBox = MakeCheckBox(GeneralPage, QStringLiteral("Show legend on transport controls"), 176);
    OpenDialogBox = MakeCheckBox(GeneralPage, QStringLiteral("Show open dialog on startup"), 200);
    OneBarBox = MakeCheckBox(GeneralPage, QStringLiteral("Default to 1 bar on loading"), 224);
    ScanCheckBox = MakeCheckBox(GeneralPage, QStringLiteral("Scan sample when loading"), 248);

    // File locations.
    MakeLabel(LocationsPage, QStringLiteral("Soundcard control panel location:"), 12, 12, 330);
    ControlPanelEdit = MakeEdit(LocationsPage, 30);
    ControlPanelBrowseButton = MakeBrowseButton(LocationsPage, 29);
    MakeLabel(LocationsPage, QStringLiteral("Sample editor location:"), 12, 66, 330);
    EditorEdit = MakeEdit(LocationsPage, 84);
    EditorBrowseButton = MakeBrowseButton(LocationsPage, 83);
    VSTPathLabel = MakeLabel(LocationsPage, QStringLiteral("VST Plugin path:"), 12, 120, 330);
    VSTPathEdit = MakeEdit(LocationsPage, 138);
    VSTPathBrowseButton = MakeBrowseButton(LocationsPage, 137);
    // The caption starts empty; ShowFreeSpace writes it in FormShow and after each
    // temporary-folder browse.
    TempPathCapLabel = MakeLabel(LocationsPage, QString(), 12, 174, 330);
    PathEdit = MakeEdit(LocationsPage, 192);
    CoolBtn2 = MakeBrowseButton(LocationsPage, 191);

    // Colours.
    MakeLabel(ColoursPage, QStringLiteral("Select:"), 12, 15, 40);
    ColourNameBox = new QComboBox(ColoursPage);
    ColourNameBox->setGeometry(56, 12, 150, 21);
    ColourPanel = new QFrame(ColoursPage);
    ColourPanel->setGeometry(214, 12, 42, 21);
    ColourPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ColourPanel->setAutoFillBackground(true);
    ChangeColourButton = new QPushButton(QStringLiteral("&Change"), ColoursPage);
    ChangeColourButton->setGeometry(264, 11, 75, 23);
    PreviewBox = new TWaveBox(ColoursPage);
    PreviewBox->setGeometry(8, 48, 433, 240);

    // Devices.
    MakeLabel(DevicesPage, QStringLiteral(" Wave output:"), 12, 15, 94);
    ComboWave = new QComboBox(DevicesPage);
    ComboWave->setGeometry(110, 12, 320, 21);
    MakeLabel(DevicesPage, QStringLiteral(" Buffer size:"), 12, 49, 94);
    BlockSecondsBar = MakeBar(DevicesPage, 44);
    MakeLabel(DevicesPage, QStringLiteral(" Buffers:"), 12, 83, 94);
    BlockCountBar = MakeBar(DevicesPage, 78);
    InputLabel = MakeLabel(DevicesPage, QStringLiteral(" Wave input:"), 12, 133, 94);
    InputCombo = new QComboBox(DevicesPage);
    InputCombo->setGeometry(110, 130, 320, 21);
    // These two labels are kept only in FInputControls, so they hide and show with the input
    // controls.
    QLabel* InputSizeLabel = MakeLabel(DevicesPage, QStringLiteral(" Buffer size:"), 12, 167, 94);
    MinInBufferSizeTrackBar = MakeBar(DevicesPage, 162);
    QLabel* InputBuffersLabel = MakeLabel(DevicesPage, QStringLiteral(" Buffers:"), 12, 201, 94);
    MinInBufferNumbersTrackBar = MakeBar(DevicesPage, 196);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(227, 364, 75, 25);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(307, 364, 75, 25);
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    HelpButton->setGeometry(387, 364, 75, 25);

    // Each group is shown or hidden as a whole by FormCreate, according to the edition.
    FVSTControls = {VSTPathLabel, VSTPathEdit, VSTPathBrowseButton};
    FToolControls = {DefToolLabel, DefToolCombo};
    FInputControls = {InputLabel, InputCombo, InputSizeLabel, MinInBufferSizeTrackBar, InputBuffersLabel,
                      MinInBufferNumbersTrackBar};

    // A page change redraws the colour preview.
    connect(Pages, &QTabWidget::currentChanged, this, [this] { PagesChange(); });
    connect(ColourNameBox, &QComboBox::currentIndexChanged, this, [this] { ColourNameBoxChange(); });
    connect(ChangeColourButton, &QPushButton::clicked, this, [this] { ChangeColourButtonClick(); });
    connect(ControlPanelBrowseButton, &QPushButton::clicked, this, [this] { ControlPanelBrowseButtonClick(); });
    connect(EditorBrowseButton, &QPushButton::clicked, this, [this] { EditorBrowseButtonClick(); });
    connect(VSTPathBrowseButton, &QPushButton::clicked, this, [this] { VSTPathBrowseButtonClick(); });
    connect(CoolBtn2, &QPushButton::clicked, this, [this] { CoolBtn2Click(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });

    // FormCreate runs last because it needs the colour list, the preview box and the three control
    // groups already built.
    FormCreate();
}

void TPreferencesDialog::FormCreate()
{
    const TEdition& Edition = CurrentEdition();
    // The list has 11 names in the full edition and 9 in the cut one.
    const int ColourCount = FullEdition() ? DisplayColourCount : CutEditionColourCount;
    for (int N = 0; N < ColourCount; ++N)
        ColourNameBox->addItem(QString::fromLatin1(ColourNames[N]));
    ColourNameBox->setCurrentIndex(0);

    for (QWidget* Control : FVSTControls)
        Control->setVisible(Edition.VSTPlugins);
    for (QWidget* Control : FToolControls)
        Control->setVisible(Edition.DefaultToolSetting);
    for (QWidget* Control : FInputControls)
        Control->setVisible(Edition.ChoosesWaveInput);
    // WorkingColours is filled from DisplayColours only in FormShow, so this first drawing is done
    // again there.
    updcol();
}

bool TPreferencesDialog::ShowModal()
{
    Q_ASSERT(plat::IsMainThread());
    // Centres the dialog on its screen's free area before it shows.
    if (const QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
    // The controls are filled before the modal run so that they open showing the current settings.
    FormShow();
    RunHostDialog(*this);
    // OKButtonClick sets this true once the temporary folder passes its check; CancelButtonClick
    // sets it false.
    return FAccepted;
}

void TPreferencesDialog::FormShow()
{
    Q_ASSERT(MainForm != nullptr);
    TMainForm& Main = *MainForm;

    // A cache size the list does not offer makes findText return −1, so the list shows nothing.
    combocachesize->setCurrentIndex(combocachesize->findText(plat::IntToStr(Main.WaveCacheSize)));

    BlockSecondsBar->setValue(Main.WaveSeconds);
    BlockCountBar->setValue(Main.WaveBuffers);
    // Edits go to this working copy; DisplayColours changes only on OK.
    for (int Slot = 1; Slot <= DisplayColourCount; ++Slot)
        WorkingColours[Slot] = DisplayColours[Slot];
    updcol();

    SoundFontFilterBox->setChecked(FilterEnable);
    // Undo cannot be switched on without the undo store, which is made only at start.
    UndoBox->setEnabled(UndoStore != nullptr);
    UndoBox->setChecked(Main.EnableUndo && UndoStore != nullptr);
    OldRightMenuBox->setChecked(OldRightButton);
    PromptBox->setChecked(PromptSave);
    ButtonTextBox->setChecked(ShowButtonText);
    OpenDialogBox->setChecked(Main.ShowOpenDialog);
    OneBarBox->setChecked(Main.SetOneBar);
    ControlPanelEdit->setText(ControlPanelPath);
    EditorEdit->setText(WaveEditorPath);
    VSTPathEdit->setText(Main.VSTPath);
    PathEdit->setText(Main.TempFolder);

    // Each list takes its current device through the +1 offset of FillDeviceList.
    FillDeviceList(ComboWave, plat::WaveOutGetNumDevs(), WaveOutputProductName, Main.WaveDeviceID);
    FillDeviceList(InputCombo, plat::WaveInGetNumDevs(), WaveInputProductName, Main.WaveInputDeviceID);

    ShowFreeSpace(Main.TempFolder);
}

void TPreferencesDialog::ShowFreeSpace(const QString& Folder)
{
    // A negative result from the free-space query shows as 0.0MB.
    const qint64 Free = std::max<qint64>(plat::DiskFreeSpace(Folder), 0);
    TempPathCapLabel->setText(QStringLiteral("Temporary File Path (%1MB Free):")
                                  .arg(QString::number(double(Free) / BytesPerMegabyte, 'f', 1)));
}

void TPreferencesDialog::SetOptions(bool ScanOnLoad, qint32 Tool)
{
    // SetOptions must come before ShowModal; FormShow does not touch these two controls.
    ScanCheckBox->setChecked(ScanOnLoad);
    DefToolCombo->setCurrentIndex(Tool);
}

void TPreferencesDialog::GetOptions(bool& ScanOnLoad, qint32& Tool) const
{
    // After Cancel the caller's variables keep their values, so Options1Click's own fields stay as
    // they were.
    if (!FAccepted)
        return;
    ScanOnLoad = ScanCheckBox->isChecked();
    Tool = DefToolCombo->currentIndex();
}

// ---- colours --------------------------------------------------------------------------------------------

void TPreferencesDialog::updcol()
{
    const int Width = PreviewBox->width();
    const int Height = PreviewBox->height();
    // The preview is drawn off screen into an image and then handed to the wave box in one piece.
    QImage Image(Width, Height, QImage::Format_RGB32);
    plat::TGdiCanvas Canvas(Image);

    Canvas.BrushColor = Rgb(WorkingColours[BackgroundSlot]);
    Canvas.FillRect(0, 0, Width, Height);

    const int Middle = Height / 2;
    Canvas.PenColor = Rgb(WorkingColours[WaveformSlot]);
    // One vertical stroke per column, from the middle to a sine. With Height 240 the amplitude is
    // about 109 pixels around row 120; dividing by 20 gives a period of about 126 columns, and the
    // +23 shifts its phase.
    for (int X = 1; X <= Width; ++X) {
        Canvas.MoveTo(X, Middle);
        Canvas.LineTo(X, plat::Round(std::sin((X + 23) / 20.0) * (Height / 2.2) + Height / 2.0));
    }

    // Cut lines are drawn after the waveform so they lie over it, and the zero line is drawn last
    // over both.
    Canvas.PenColor = Rgb(WorkingColours[CutLineSlot]);
    for (int X : PreviewCutColumns) {
        Canvas.MoveTo(X, 0);
        Canvas.LineTo(X, Height);
    }

    Canvas.PenColor = Rgb(WorkingColours[ZeroLineSlot]);
    Canvas.MoveTo(0, Middle);
    Canvas.LineTo(Width, Middle);

    PreviewImage = Image;
    PreviewBox->Canvas() = Image;
    PreviewBox->Flush();
    // The swatch is refreshed too, because the colour it shows may just have changed.
    ColourNameBoxChange();
}

void TPreferencesDialog::ColourNameBoxChange()
{
    const int Item = ColourNameBox->currentIndex();
    // −1 means the list is empty or nothing is selected; nothing is shown then.
    if (Item < 0)
        return;
    QPalette Colours = ColourPanel->palette();
    Colours.setColor(QPalette::Window, plat::ToQColor(WorkingColours[Item + 1]));
    ColourPanel->setPalette(Colours);
}

void TPreferencesDialog::ChangeColourButtonClick()
{
    const int Item = ColourNameBox->currentIndex();
    if (Item < 0)
        return;
    // The colour dialog starts at the working colour. Cancelling it leaves that colour and the
    // preview as they are.
    QColorDialog Dialog(plat::ToQColor(WorkingColours[Item + 1]), this);
    Dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (!RunHostDialog(Dialog))
        return;
    WorkingColours[Item + 1] = plat::FromQColor(Dialog.currentColor());
    updcol();
}

void TPreferencesDialog::FormPaint()
{
    // Every paint of the dialog redraws the preview from WorkingColours.
    updcol();
}

void TPreferencesDialog::paintEvent(QPaintEvent* Event)
{
    QDialog::paintEvent(Event);
    FormPaint();
}

void TPreferencesDialog::PagesChange()
{
    updcol();
}

// ---- file locations -------------------------------------------------------------------------------------

void TPreferencesDialog::BrowseForFile(QLineEdit* Edit)
{
    QFileDialog Dialog(this, QStringLiteral("Browse for file"));
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setNameFilter(QStringLiteral("Executable files (*)"));
    // Folders are listed so the user can move between them; among files, only executable ones are
    // listed.
    Dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    const QFileInfo Current(Edit->text());
    // The dialog starts in the folder of the current entry only when the entry is not empty and
    // that folder exists.
    if (!Edit->text().isEmpty() && Current.dir().exists())
        Dialog.setDirectory(Current.dir());
    if (!RunHostDialog(Dialog))
        return;
    const QStringList Chosen = Dialog.selectedFiles();
    if (!Chosen.isEmpty())
        Edit->setText(Chosen.first());
}

void TPreferencesDialog::BrowseForFolder(QLineEdit* Edit, const QString& Caption)
{
    // The folder dialog is modal to this form, which takes no input meanwhile.
    QString Folder;
    // The edit changes only when the browser reports a choice.
    if (::BrowseForFolder(this, Caption, Folder))
        Edit->setText(Folder);
}

void TPreferencesDialog::ControlPanelBrowseButtonClick()
{
    BrowseForFile(ControlPanelEdit);
}

void TPreferencesDialog::EditorBrowseButtonClick()
{
    BrowseForFile(EditorEdit);
}

void TPreferencesDialog::VSTPathBrowseButtonClick()
{
    BrowseForFolder(VSTPathEdit, QStringLiteral("Select VST path:"));
}

void TPreferencesDialog::CoolBtn2Click()
{
    BrowseForFolder(PathEdit, QStringLiteral("Select temporary path:"));
    // The free space is shown again for whatever the edit now holds, even when the browse was
    // cancelled.
    ShowFreeSpace(PathEdit->text());
}

// ---- OK, Cancel, Help -----------------------------------------------------------------------------------

void TPreferencesDialog::OKButtonClick()
{
    Q_ASSERT(MainForm != nullptr);
    TMainForm& Main = *MainForm;

    // A temporary folder that cannot take files is refused before anything is applied; the dialog stays.
    const QString NewTempFolder = PathEdit->text();
    // An unchanged folder is not probed again.
    const bool TempFolderChanged = NewTempFolder != Main.TempFolder;
    if (TempFolderChanged && !FolderTakesFiles(NewTempFolder)) {
        plat::MessageDlg(QStringLiteral("Cannot create files in the temporary folder\r\n\r\n%1\r\n\r\nChoose a folder "
                                        "that exists and is writable.")
                             .arg(NewTempFolder),
                         plat::mtError, plat::mbOK);
        // Switches to the page holding the refused folder, so the user sees the field.
        Pages->setCurrentWidget(LocationsPage);
        PathEdit->setFocus();
        return;
    }

    // From here on every setting is applied; nothing below turns back the acceptance.
    FAccepted = true;
    for (int Slot = 1; Slot <= DisplayColourCount; ++Slot)
        DisplayColours[Slot] = WorkingColours[Slot];

    ControlPanelPath = ControlPanelEdit->text();
    WaveEditorPath = EditorEdit->text();

    // The VST path is taken only in editions with VST plugins, and the menus are rebuilt only when
    // the path differs.
    if (CurrentEdition().VSTPlugins && VSTPathEdit->text() != Main.VSTPath) {
        Main.VSTPath = VSTPathEdit->text();
        RebuildVSTMenus(Main);
    }

    if (TempFolderChanged) {
        plat::MessageDlg(QStringLiteral("You have changed the temporary directory path;\r\n\r\nOstrel will only "
                                        "recognise the new path on restart."),
                         plat::mtWarning, plat::mbOK);
        // The new path is stored after the warning.
        Main.TempFolder = NewTempFolder;
    }

    // A block size the list does not offer (a setting of 192, say) leaves the list empty and the size as
    // it is.
    int CacheSize = 0;
    if (plat::TryStrToInt(combocachesize->currentText(), CacheSize))
        Main.WaveCacheSize = CacheSize;

    ShowButtonText = ButtonTextBox->isChecked();
    Main.SetOneBar = OneBarBox->isChecked();
    // Runs after ShowButtonText is stored, because the captions depend on it.
    RefreshTransportCaptions(Main);
    Main.ShowOpenDialog = OpenDialogBox->isChecked();
    WaveNeedsRedraw = true;

    // Both values change inside one ChangeOutput, so the output closes and reopens once rather
    // than once per value.
    if (BlockSecondsBar->value() != Main.WaveSeconds || BlockCountBar->value() != Main.WaveBuffers)
        ChangeOutput(Main, [&] {
            Main.WaveSeconds = BlockSecondsBar->value();
            Main.WaveBuffers = BlockCountBar->value();
        });

    const int Output = ComboWave->currentIndex();
    // Item N is device N − 1. A −1 index (an empty list) changes nothing. When the buffers and the
    // device both change, the output is cycled twice.
    if (Output >= 0 && Output != Main.WaveDeviceID + 1)
        ChangeOutput(Main, [&] { Main.WaveDeviceID = Output - 1; });

    const int Input = InputCombo->currentIndex();
    if (Input >= 0 && Input != Main.WaveInputDeviceID + 1) {
        // The input is closed before its ID changes and is not reopened here.
        CloseWaveInput(Main);
        Main.WaveInputDeviceID = Input - 1;
    }

    // The disabled-channel column is refilled in the newly stored colour.
    Main.DisabledColumnBitmap.fill(plat::ToQColor(DisplayColours[dcDisabled]));

    FilterEnable = SoundFontFilterBox->isChecked();
    PromptSave = PromptBox->isChecked();

    if (UndoBox->isChecked()) {
        // A ticked box still cannot switch undo on without the undo store.
        Main.EnableUndo = UndoStore != nullptr;
    } else {
        // Switching undo off drops any pending undo: its kind and range are zeroed and the store
        // is emptied.
        Main.EnableUndo = false;
        UndoKind = 0;
        UndoRangeStart = 0;
        UndoRangeEnd = 0;
        if (UndoStore != nullptr)
            UndoStore->Clear();
    }

    OldRightButton = OldRightMenuBox->isChecked();
    // The right-button menu is switched to match the stored choice.
    ApplyRightButtonMenu(Main, OldRightButton);

    // accept ends the modal run that ShowModal started.
    accept();
}

void TPreferencesDialog::CancelButtonClick()
{
    FAccepted = false;
    reject();
}

void TPreferencesDialog::HelpButtonClick()
{
    ApplicationHelpContext(PreferencesHelpContext);
}

// ---- the command ----------------------------------------------------------------------------------------

void TMainForm::Options1Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    auto PreferencesDialog = std::make_unique<TPreferencesDialog>(this);
    // Cleared so that only an accepted OK raises it again.
    WaveNeedsRedraw = false;
    // Kept so that a changed cache size can be detected after the dialog closes.
    const qint32 CacheSizeBefore = WaveCacheSize;
    PreferencesDialog->SetOptions(ScanWaveOnLoad, ToolDefault);
    PreferencesDialog->ShowModal();
    PreferencesDialog->GetOptions(ScanWaveOnLoad, ToolDefault);
    // The dialog is destroyed before any rebuild or repaint begins.
    PreferencesDialog.reset();

    if (CurrentEdition().DefaultToolSetting)
        PressDefaultTool(*this);

    // With the same size or no document there is nothing to rebuild, only a repaint.
    if (WaveCacheSize == CacheSizeBefore || !FileLoaded) {
        WaveViewPaint();
        return;
    }

    // The cache is read by the wave view; it is rebuilt while the window is locked.
    ProgressForm = new TProcessForm(this);
    ProgressForm->SetOperation(ProgressOperation::CreatingPeakFile);
    ProgressForm->show();
    LockUI();
    try {
        // The callback runs when the scan ends: it removes the progress window, unlocks the window
        // and repaints with the new cache.
        StartCommandWorker(new TScanWaveThread, [this](plat::TThread*) {
            delete ProgressForm;
            ProgressForm = nullptr;
            UnlockUI();
            WaveNeedsRedraw = true;
            WaveViewPaint();
        });
    } catch (...) {
        // If the worker cannot be started, the progress window and the lock are undone before
        // rethrowing, so the window is not left locked.
        delete ProgressForm;
        ProgressForm = nullptr;
        UnlockUI();
        throw;
    }
}
