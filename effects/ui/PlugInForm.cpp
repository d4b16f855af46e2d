/*
 * Hosts one effect through the shared PlugInRun state, either a DirectX effect (Mode 0) with pages
 * drawn by its library or a VST effect (Mode 1) with its own editor or a panel of parameter rows,
 * and closes with Accepted or Rejected through done. Presets are kept per effect under a registry
 * key from PresetKey, listed after a placeholder and, for DirectX, after the effect's internal
 * presets. A preview runs on a self-freeing thread that plays through the dialog's own audio
 * driver. Process and Cancel during a preview only record a pending result in StopPreview;
 * EndPreviewThread applies it when the thread ends, and GiveUpPreview abandons a thread that has
 * not ended within PlugInResponseMs and rejects the dialog. FormShow runs once, on the first
 * non-spontaneous show, and FormClose runs once, from done.
 */
#include "effects/ui/PlugInForm.h"

#include "effects/DXPreviewThread.h"
#include "effects/DXRunEnd.h"
#include "effects/DirectXLibrary.h"
#include "effects/PlugInGiveUp.h"
#include "effects/PlugInRun.h"
#include "effects/PlugInThread.h"
#include "effects/VSTLibrary.h"
#include "effects/VSTPresetRecord.h"
#include "effects/VSTPreviewThread.h"
#include "engine/AudioDriver.h"
#include "engine/DocumentState.h"
#include "platform/messages/MessageService.h"
#include "platform/registry/Registry.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/FramePlacement.h"
#include "platform/ui/Hints.h"
#include "platform/ui/ModalDialogRunner.h"
#include "platform/ui/NamePrompt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

const char* const PresetLoadErrorText = "An error occured loading the preset.";
const char* const ProcessingErrorText = "A processing error occurred!";
// %1 is the effect's parameter count and %2 is VSTPresetMaxParams; SaveAsClick fills them in and
// stores nothing.
const char* const PresetTooLargeText = "This plugin has %1 parameters: a preset can hold at most %2, so none can be stored.";

namespace {

// Entry 0 of presetbox. SaveAsClick compares the current text with it so that the name prompt
// starts empty.
const QString NoProfileText = QStringLiteral("No profile selected");
const QString IdleCpuText = QStringLiteral("CPU: ---");
// The interval of IdleTimer, which calls AppIdle while a VST editor is open.
constexpr int EditorIdleMs = 30;
// Parameter texts: the effect decides how much it writes, so the buffer is far larger than the
// 32 characters shown.
constexpr int ParamTextBytes = 1024;
constexpr int ParamTextShown = 32;

// A VST editor panel moved to the owner window by FormClose, so it outlives the dialog. The
// QPointer turns null if something else deletes the panel.
QPointer<QWidget> HeldEditorPanel;

QPushButton* MakeButton(QWidget* Parent, const QString& Caption, const QRect& Bounds)
{
    auto* Button = new QPushButton(Caption, Parent);
    Button->setGeometry(Bounds);
    return Button;
}

// Dereferences PlugInRun.Library without a check. PlugTabChange, CancelButtonClick and FormClose
// test for null before calling it; the other Mode 0 paths assume a library is loaded.
TDLib& DXLibrary()
{
    return *PlugInRun.Library;
}

TVSTLib& VSTLibrary()
{
    return *PlugInRun.VSTLibrary;
}

}  // namespace

// Deletes the panel held from an earlier run; deleting null does nothing.
void ReleaseHeldEditorPanel()
{
    delete HeldEditorPanel.data();
    HeldEditorPanel = nullptr;
}

// Builds every widget at fixed geometry. FormShow then sizes the tab area to the effect, and
// Layout arranges everything around it.
TPlugInForm::TPlugInForm(QWidget* Owner, bool FullEdition)
    : QDialog(Owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , AudioDriver1(std::make_unique<TAudioDriver>())
    , FullEdition(FullEdition)
{
    setModal(true);
    PlugTab = new QFrame(this);
    static_cast<QFrame*>(PlugTab)->setFrameShape(QFrame::StyledPanel);
    PlugTab->setGeometry(8, 56, 300, 200);
    PageScroller = new QScrollArea(PlugTab);
    PageScroller->setFrameShape(QFrame::NoFrame);
    PageScroller->setGeometry(0, 0, 300, 200);
    // The scrolled content, resized with PlugTab in FormShow, so that effect pages larger than the
    // room left on screen scroll.
    PageHost = new QWidget;
    PageHost->resize(300, 200);
    PageScroller->setWidget(PageHost);
    // The tab bar and the CPU label are children of PlugTab rather than of the scrolled content,
    // so they stay fixed; Layout raises them above the scroller.
    PlugTabs = new QTabBar(PlugTab);
    PlugTabs->move(0, 0);
    CPUUsage = new QLabel(IdleCpuText, PlugTab);
    CPUUsage->setGeometry(240, 4, 56, 16);

    ProfileBox = new QGroupBox(QStringLiteral(" Profile: "), this);
    ProfileBox->setGeometry(8, 4, 400, 46);
    presetbox = new QComboBox(ProfileBox);
    presetbox->setGeometry(12, 16, 240, 22);
    plat::SetHint(presetbox, QStringLiteral("Select sampler profile"));
    SaveAs = MakeButton(ProfileBox, QStringLiteral("Store"), QRect(300, 15, 48, 24));
    plat::SetHint(SaveAs, QStringLiteral("Store the current plugin's settings"));
    Remove = MakeButton(ProfileBox, QStringLiteral("Delete"), QRect(352, 15, 48, 24));
    Remove->setEnabled(false);

    ProcessGroup = new QGroupBox(QStringLiteral(" Process: "), this);
    ProcessGroup->setGeometry(300, 52, 97, 200);
    SelLabel = new QLabel(QStringLiteral("Selection:"), ProcessGroup);
    SelLabel->setGeometry(10, 70, 80, 16);
    ProcessBox = new QComboBox(ProcessGroup);
    ProcessBox->setGeometry(10, 88, 78, 22);
    // With the full edition, "Selection" goes in at index 0 (0 Selection, 1 Loop, 2 All);
    // otherwise 0 is Loop and 1 is All. PlugInRun.PlugInRangeMode stores the bare index.
    ProcessBox->addItems({QStringLiteral("Loop"), QStringLiteral("All")});
    if (FullEdition)
        ProcessBox->insertItem(0, QStringLiteral("Selection"));
    BypassCheckBox = new QCheckBox(QStringLiteral("Bypass"), ProcessGroup);
    BypassCheckBox->setGeometry(10, 20, 78, 18);
    PreviewButton = MakeButton(ProcessGroup, QStringLiteral("Preview"), QRect(10, 42, 78, 25));
    plat::SetHint(PreviewButton, QStringLiteral("Preview the plugin in real time"));
    CancelButton = MakeButton(ProcessGroup, QStringLiteral("Cancel"), QRect(10, 136, 78, 25));
    ProcessButton = MakeButton(ProcessGroup, QStringLiteral("Process"), QRect(10, 167, 78, 25));
    plat::SetHint(ProcessButton, QStringLiteral("Process the sample"));
    // The process controls share one width: at least 78, and what the widest of them needs in the
    // dialog's font ("Selection" in the range box); the group and the dialog widen with it.
    const std::array<QWidget*, 6> ProcessControls{SelLabel, ProcessBox, BypassCheckBox, PreviewButton, CancelButton, ProcessButton};
    int ControlWidth = 78;
    for (QWidget* Control : ProcessControls)
        ControlWidth = std::max(ControlWidth, Control->sizeHint().width());
    for (QWidget* Control : ProcessControls)
        Control->resize(ControlWidth, Control->height());
    // Adds 19 of margin, so a control width of 78 gives a group 97 wide; Layout's SideWidth adds
    // 23 more.
    ProcessGroup->resize(ControlWidth + 19, ProcessGroup->height());

    VSTBitmapList[0] = VSTRowBackground();
    VSTBitmapList[1] = VSTSliderThumb();
    IdleTimer = new QTimer(this);
    IdleTimer->setInterval(EditorIdleMs);

    connect(PlugTabs, &QTabBar::currentChanged, this, [this](int Index) { PlugTabChange(Index); });
    connect(presetbox, &QComboBox::activated, this, [this] { presetboxChange(); });
    connect(SaveAs, &QPushButton::clicked, this, [this] { SaveAsClick(); });
    connect(Remove, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { PreviewButtonClick(); });
    connect(ProcessButton, &QPushButton::clicked, this, [this] { ProcessButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    // Written straight into PlugInRun, so a running preview picks up each toggle.
    connect(BypassCheckBox, &QCheckBox::toggled, this, [](bool Checked) { PlugInRun.Bypass = Checked; });
    connect(IdleTimer, &QTimer::timeout, this, [this] { AppIdle(); });
}

TPlugInForm::~TPlugInForm()
{
    // A preview still running writes to the output owned here: end it first, or give it up when its
    // effect keeps it from ending.
    if (PreviewThread != nullptr) {
        bool Ended = false;
        // Replaces the completion so it no longer reaches EndPreviewThread on a dialog being
        // destroyed. It only ends the run and reports back through Ended.
        PreviewThread->OnTerminate = [&Ended](plat::TThread*) {
            PlugInRun.EndRun();
            PlugInRun.PreviewRunning = false;
            Ended = true;
        };
        PreviewThread->Terminate();
        AudioDriver1->Stop();
        QElapsedTimer Waited;
        Waited.start();
        // Pumps events for up to PlugInResponseMs so the thread's completion can run before the
        // driver goes away.
        while (!Ended && Waited.elapsed() < PlugInResponseMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!Ended) {
            AbandonPreview(Mode == 0 ? TPlugInHost::DirectX : TPlugInHost::VST, static_cast<TPlugInThread&>(*PreviewThread));
            FPreviewGivenUp = true;
        }
        PreviewThread = nullptr;
    }
    // Clears the shared output only when it still points at this dialog's driver.
    if (PlugInRun.PreviewOutput == AudioDriver1.get())
        PlugInRun.PreviewOutput = nullptr;
    PlugInRun.ShowCpuText = nullptr;
    // After giving up, the driver is handed to KeepForGivenUpCall instead of being destroyed,
    // because the abandoned thread may still write to it.
    if (FPreviewGivenUp)
        KeepForGivenUpCall(std::move(AudioDriver1));
}

// Parented to PageHost so a large panel scrolls. OnChange sends each row's slider moves to
// ChangeParam.
TVSTParamPanel* TPlugInForm::CreateParamPanel()
{
    // In the scrolled area: an editor larger than the dialog can show scrolls.
    ParamPanel = new TVSTParamPanel(PageHost);
    ParamPanel->move(5, 25);
    ParamPanel->OnChange = [this](TVSTSubParamPanel& Row) { ChangeParam(Row); };
    ParamPanel->show();
    return ParamPanel;
}

// Returns a native parent window only under X11 (xcb). Elsewhere it returns null, and FormShow
// then treats the effect as having no editor.
void* TPlugInForm::EditorParentWindow() const
{
    if (ParamPanel == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return reinterpret_cast<void*>(ParamPanel->winId());
}

void TPlugInForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Spontaneous shows, such as restoring from minimized, and any show after the first do not set
    // the effect up again.
    if (Event->spontaneous() || FShown)
        return;
    FShown = true;
    try {
        FormShow();
    } catch (...) {
        // A failed setup rejects the dialog from the event loop, after showEvent has returned.
        QTimer::singleShot(0, this, [this] { done(Rejected); });
    }
}

void TPlugInForm::FormShow()
{
    Q_ASSERT(plat::IsMainThread());
    // Resets the per-show state that StopPreview, EndPreviewThread and FormClose depend on.
    PendingResult = 0;
    PreviewThread = nullptr;
    FClosed = false;
    // The preview reports CPU load through this callback; the destructor clears it.
    PlugInRun.ShowCpuText = [this](const QString& Text) { CPUUsage->setText(Text); };
    if (Mode == 0) {
        TDLib& Library = DXLibrary();
        const int Pages = Library.GetNumPages();
        // Adding tabs emits currentChanged, which would call ShowPage before SetOrig has placed
        // the page.
        const QSignalBlocker Quiet(PlugTabs);  // the first page is shown once its origin is set
        for (int I = 0; I < Pages; ++I) {
            const MarnexChar* Name = Library.GetTabName(quint16(I));
            PlugTabs->addTab(Name ? QString::fromUtf16(Name) : QString());
        }
        SheetWidth = Library.GetSheetSizeX(0);
        SheetHeight = Library.GetSheetSizeY(0);
        Library.SetOrig(PlugTab->x() + 3, PlugTab->y() - 29);
        // Width is sheet + 22. Height is sheet + 37 when sheet + 29 reaches 160, else 160: a sheet
        // 100 high gives 160, one 140 high gives 177.
        PlugTab->resize(SheetWidth + 22, SheetHeight + 29 >= 160 ? SheetHeight + 37 : 160);
        PageHost->resize(PlugTab->size());
        GetPlugPresets();
        OpenPreviewOutput();
        Library.ShowPage(0);
    } else {
        TVSTLib& Library = VSTLibrary();
        const QSignalBlocker Quiet(PlugTabs);
        PlugTabs->addTab(QStringLiteral("VST Plugin"));
        if (ParamPanel == nullptr)
            CreateParamPanel();
        ParamPanel->SetBitmaps(VSTBitmapList[0], VSTBitmapList[1]);
        // The flags and counts are read only when EditorRect has a nonzero bottom. Otherwise
        // CanMono, CanReplacing, HasEditor and the counts keep the values they already had.
        if (EditorRect.Bottom != 0) {
            CanMono = Library.checkFlag(8);
            CanReplacing = Library.checkFlag(16);
            // Without an X11 window the editor was never opened: the rows stand in for it.
            HasEditor = Library.checkFlag(1) && EditorParentWindow() != nullptr;
            ProgramCount = quint16(Library.GetSetInfo(0x2000, 0, 0, 0, nullptr));
            // The count is 16 bits wide: a larger one the effect declares is cut to the most it holds.
            ParamCount = quint16(std::clamp(Library.GetSetInfo(0x4000, 0, 0, 0, nullptr), 0, 0xFFFF));
            // Only an open editor needs idle calls.
            if (HasEditor)
                IdleTimer->start();
        }
        OpenPreviewOutput();
        int Width;
        int Height;
        if (HasEditor) {
            // What the effect reports is bounded: never narrower or lower than the parameter rows'
            // panel, never beyond what any screen shows (the rest scrolls).
            Height = std::clamp<int>(EditorRect.Bottom, 182, MaxEditorSide);
            Width = std::clamp<int>(EditorRect.Right - EditorRect.Left, 308, MaxEditorSide);
        } else {
            // Each row's texts and value come from the effect when SetParams asks for row I.
            ParamPanel->SetParams(ParamCount, [this, &Library](int I) {
                return TParamRowTexts{ParamText(8, I), ParamText(7, I), ParamText(6, I), Library.GetSetInfo(128, I, 0, 0, nullptr)};
            });
            // Rows beyond what the screen leaves room for scroll.
            Height = std::min(ParamCount > 4 ? ParamCount * VSTParamRowHeight() : 182, std::max(MaxPlugTabHeight() - ParamPanel->y() - 5, 182));
            Width = ParamCount < 11 ? 308 : 325;
        }
        ParamPanel->resize(Width, Height);
        // The tab area is the panel's origin plus its size plus a margin of 5.
        PlugTab->resize(ParamPanel->x() + Width + 5, ParamPanel->y() + Height + 5);
        PageHost->resize(PlugTab->size());
        GetPlugPresets();
    }
    Layout();
}

void TPlugInForm::OpenPreviewOutput()
{
    // The Preview button is usable only when the driver opened (Open returned 0).
    const bool Opened = AudioDriver1->Open(OutputDeviceID, 2, 16384, quint8(BitsPerSample), SampleRate) == 0;
    PreviewButton->setEnabled(Opened);
}

QRect TPlugInForm::ScreenRoom() const
{
    QScreen* Screen = screen();
    // Without a screen, a 16384-pixel square stands in, so nothing is clamped in practice.
    return Screen ? Screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
}

QMargins TPlugInForm::Frame() const
{
    return plat::FrameMargins(*this, FrameGuess);
}

int TPlugInForm::MaxPlugTabHeight() const
{
    const QMargins Margins = Frame();
    // 86 is the dialog height beyond the tab area (see Layout), so a tab area of this height keeps
    // the whole framed dialog on screen.
    return ScreenRoom().height() - Margins.top() - Margins.bottom() - 86;
}

void TPlugInForm::Place()
{
    if (QScreen* Screen = screen())
        setGeometry(plat::PlaceFrameOnScreen(size(), Frame(), Screen->geometry(), ScreenRoom()));
}

// The real frame is known only once the window manager has decorated the dialog. The first move
// that shows a frame differing from the geometry triggers one re-placement, and only when the
// frame sticks out of the available area.
void TPlugInForm::moveEvent(QMoveEvent* Event)
{
    QDialog::moveEvent(Event);
    // Once the window manager has framed the dialog, its real frame is placed on the screen.
    if (!FShown || FFramePlaced || !isVisible() || frameGeometry() == geometry())
        return;
    FFramePlaced = true;
    if (!ScreenRoom().contains(frameGeometry()))
        Place();
}

// Order matters: the tab area is shrunk to the screen first, then the dialog is sized from it and
// placed, and then the profile box and process group are laid out from the dialog's final size.
void TPlugInForm::Layout()
{
    // Whatever the effect asks for, the dialog fits the screen: what the tab area cannot show scrolls.
    const QRect Room = ScreenRoom();
    const QMargins Margins = Frame();
    // Right of the tab area: the process group with the margins around it (120 with a group 97 wide).
    const int SideWidth = ProcessGroup->width() + 23;
    // For example, with room 1280 wide, no frame and a side width of 120, the tab area is at most
    // 1160 wide.
    PlugTab->resize(std::min(PlugTab->width(), Room.width() - Margins.left() - Margins.right() - SideWidth),
                    std::min(PlugTab->height(), MaxPlugTabHeight()));
    PageScroller->resize(PlugTab->size());
    PlugTabs->raise();
    CPUUsage->raise();
    // The process group is never so short that its controls run into each other.
    resize(PlugTab->width() + SideWidth, std::max(PlugTab->height() + 86, LowestProcessGroup + 82));
    Place();
    // The profile box spans the dialog less 20. Delete sits at its right edge, Store 51 to its
    // left, and the preset list takes the width that remains.
    ProfileBox->resize(width() - 20, ProfileBox->height());
    Remove->move(ProfileBox->width() - 48, Remove->y());
    SaveAs->move(Remove->x() - 51, SaveAs->y());
    presetbox->resize(SaveAs->x() - 31, presetbox->height());
    ProcessGroup->setGeometry(ProfileBox->x() + ProfileBox->width() - ProcessGroup->width(), ProcessGroup->y(),
                              ProcessGroup->width(), height() - 82);
    ProcessButton->move(ProcessButton->x(), ProcessGroup->height() - 33);
    CPUUsage->move(PlugTab->width() - CPUUsage->width(), CPUUsage->y());
    PlugTabs->resize(PlugTab->width() - CPUUsage->width(), PlugTabs->sizeHint().height());
    // Deleting needs an entry beyond the placeholder.
    Remove->setEnabled(presetbox->count() > 1);
    // The range label, 18 above the box, stays below Preview.
    ProcessBox->move(ProcessBox->x(), std::max(int(std::lround(ProcessGroup->height() * 0.437)),
                                               PreviewButton->y() + PreviewButton->height() + 20));
    SelLabel->move(SelLabel->x(), ProcessBox->y() - 18);
    CancelButton->move(CancelButton->x(), ProcessButton->y() - 31);
    // Restores the range last used, whichever edition's index order stored it.
    ProcessBox->setCurrentIndex(PlugInRun.PlugInRangeMode);
}

QString TPlugInForm::PresetKey() const
{
    if (Mode == 0) {
        const char* Id = DXLibrary().GetCLSID();
        // A null CLSID adds nothing to the prefix.
        return QStringLiteral("Software\\DirectShow\\Presets\\") + QString::fromLatin1(Id ? Id : "");
    }
    return VSTPresetKey(PlugInPath);
}

QString TPlugInForm::ParamText(int Selector, int Index) const
{
    // The buffer is zeroed, and its last byte is forced to NUL below, so text from an effect that
    // fills it without a terminator still ends.
    std::array<char, ParamTextBytes> Text{};
    VSTLibrary().GetSetInfo(Selector, Index, 0, 0, Text.data());
    Text.back() = '\0';
    return QString::fromUtf8(Text.data()).left(ParamTextShown);
}

void TPlugInForm::GetPlugPresets()
{
    // The old selection survives the reload only when stored presets exist and the index is still
    // in range; otherwise the placeholder is selected.
    const int Remembered = std::max(presetbox->currentIndex(), 0);
    presetbox->clear();
    presetbox->addItem(NoProfileText);
    CPUUsage->setText(IdleCpuText);
    if (Mode == 0) {
        TDLib& Library = DXLibrary();
        // Internal presets occupy indices 1..InternalPresetCount, right after the placeholder;
        // stored presets follow them.
        InternalPresetCount = Library.GetNumInternalPresets();
        for (int I = 0; I < InternalPresetCount; ++I) {
            const MarnexChar* Name = Library.GetInternalPresetName(quint16(I));
            presetbox->addItem(Name ? QString::fromUtf16(Name) : QString());
        }
    }
    plat::TRegistry Key(plat::HKEY_CURRENT_USER);
    QStringList Names;
    if (Key.OpenKey(PresetKey(), true))
        Names = Key.GetValueNames();
    presetbox->addItems(Names);
    const int Index = Names.isEmpty() ? 0 : Remembered;
    presetbox->setCurrentIndex(Index < presetbox->count() ? Index : 0);
}

void TPlugInForm::SaveAsClick()
{
    // A record cannot hold more than VSTPresetMaxParams values, so such an effect can store no
    // preset at all.
    if (Mode == 1 && ParamCount > VSTPresetMaxParams) {
        plat::MessageDlg(QString::fromLatin1(PresetTooLargeText).arg(ParamCount).arg(VSTPresetMaxParams), plat::mtWarning, plat::mbOK);
        return;
    }
    // Raised for the whole save and lowered at the end; no path after this point returns early.
    PlugInRun.PresetChanging = true;
    TPreNameF Prompt(this);
    Prompt.NameEdit->setText(presetbox->currentText() == NoProfileText ? QString() : presetbox->currentText());
    // A cancelled prompt gives an empty name, so nothing is stored, but the repaint and the Delete
    // state below still run.
    const QString Name = RunModalDialog(Prompt) == Accepted ? Prompt.NameEdit->text() : QString();
    plat::TRegistry Key(plat::HKEY_CURRENT_USER);
    if (!Name.isEmpty() && Key.OpenKey(PresetKey(), false)) {
        // A new name takes the index after the current entries. An existing one keeps the index a
        // case-insensitive search finds, or 0 when none matches.
        int NewIndex = presetbox->count();
        if (Key.ValueExists(Name))
            NewIndex = std::max(presetbox->findText(Name, Qt::MatchFixedString), 0);
        presetbox->setCurrentIndex(-1);
        if (Mode == 0) {
            // A DirectX effect stores its own data under the name, encoded as a file name.
            DXLibrary().SavePersistData(QFile::encodeName(Name).constData());
        } else {
            TVSTLib& Library = VSTLibrary();
            // The record holds every parameter's current value. When no record is built, nothing
            // is written.
            const auto Record = BuildVSTPresetRecord(ParamCount, [&Library](int Index) { return Library.GetSetInfo(128, Index, 0, 0, nullptr); });
            if (Record)
                Key.WriteBinaryData(Name, *Record);
        }
        GetPlugPresets();
        presetbox->setCurrentIndex(NewIndex);
    }
    if (Mode == 0)
        DXLibrary().Repaint();
    Remove->setEnabled(presetbox->count() > 1);
    PlugInRun.PresetChanging = false;
}

void TPlugInForm::presetboxChange()
{
    const int Index = presetbox->currentIndex();
    // The placeholder applies nothing.
    if (Index <= 0)
        return;
    PlugInRun.PresetChanging = true;
    struct TClear {
        ~TClear() { PlugInRun.PresetChanging = false; }
    } Clear;
    if (Mode == 0) {
        TDLib& Library = DXLibrary();
        // Index − 1 is the effect's own preset number: with 5 internal presets, index 3 is preset
        // 2.
        if (Index <= InternalPresetCount)
            Library.SetInternalPreset(quint16(Index - 1));
        else
            Library.LoadPersistData(QFile::encodeName(presetbox->currentText()).constData());
        return;
    }
    TVSTLib& Library = VSTLibrary();
    std::optional<std::vector<quint8>> Values;
    plat::TRegistry Key(plat::HKEY_CURRENT_USER);
    try {
        // Only binary values are VST preset records. A registry error is caught and reported like
        // a bad record.
        if (Key.OpenKey(PresetKey(), true) && Key.GetDataType(presetbox->currentText()) == plat::TRegDataType::rdBinary)
            Values = ParseVSTPresetRecord(Key.ReadBinaryData(presetbox->currentText()), ParamCount);
    } catch (const plat::Exception&) {
        Values.reset();
    }
    if (!Values) {
        plat::MessageDlg(QString::fromLatin1(PresetLoadErrorText), plat::mtWarning, plat::mbOK);
        return;
    }
    // Each value goes in through the same selector ChangeParam uses for a slider move.
    for (int I = 0; I < int(Values->size()); ++I)
        Library.GetSetInfo(64, I, (*Values)[I], 0, nullptr);
    // The parameter rows exist only without an editor, and they must show the loaded values.
    if (!HasEditor && ParamPanel != nullptr)
        ParamPanel->RefreshRows();
    Library.GetSetInfo(16, 0, 0, 0, nullptr);
}

void TPlugInForm::RemoveClick()
{
    const int Index = presetbox->currentIndex();
    // The placeholder and the effect's own presets cannot be deleted.
    if (Index <= 0 || (Mode == 0 && Index <= InternalPresetCount))
        return;
    const QString Name = presetbox->currentText();
    plat::TRegistry Key(plat::HKEY_CURRENT_USER);
    if (Key.OpenKey(PresetKey(), false)) {
        // A string value names a file that is deleted along with the entry.
        if (Key.GetDataType(Name) == plat::TRegDataType::rdString)
            QFile::remove(Key.ReadString(Name));
        Key.DeleteValue(Name);
    }
    GetPlugPresets();
    // Selects the previous entry and applies it. When that entry is the placeholder,
    // presetboxChange applies nothing.
    presetbox->setCurrentIndex(std::max(Index - 1, 0));
    Remove->setEnabled(presetbox->count() > 1);
    presetboxChange();
}

void TPlugInForm::ChangeParam(TVSTSubParamPanel& Row)
{
    // Row.Tag is the parameter index; the level label is refreshed with the effect's text for the
    // new value.
    VSTLibrary().GetSetInfo(64, Row.Tag, Row.Slider->value(), 0, nullptr);
    Row.LevelLabel->setText(ParamText(7, Row.Tag));
}

void TPlugInForm::AppIdle()
{
    // Guarded because the timer may fire when no VST library is loaded.
    if (PlugInRun.VSTLibrary != nullptr && PlugInRun.VSTLibrary->GetSetInfo != nullptr)
        PlugInRun.VSTLibrary->GetSetInfo(19, 0, 0, 0, nullptr);
}

void TPlugInForm::PlugTabChange(int Index)
{
    if (Mode == 0 && Index >= 0 && PlugInRun.Library != nullptr)
        DXLibrary().ShowPage(quint16(Index));
}

void TPlugInForm::StopPreview(quint8 Pending)
{
    // 0 leaves the dialog open, 1 accepts it and 2 rejects it once EndPreviewThread runs.
    PendingResult = Pending;
    PreviewThread->Terminate();
    // Only one give-up timer is armed per preview. The serial check makes a timer left from an
    // earlier preview do nothing.
    if (std::exchange(FGiveUpArmed, true))
        return;
    QTimer::singleShot(PlugInResponseMs, this, [this, Preview = FPreviewSerial] {
        if (Preview == FPreviewSerial && PreviewThread != nullptr)
            GiveUpPreview();
    });
}

void TPlugInForm::GiveUpPreview()
{
    // Abandons the thread without waiting for it and closes the dialog as rejected;
    // FPreviewGivenUp later keeps the driver alive.
    AbandonPreview(Mode == 0 ? TPlugInHost::DirectX : TPlugInHost::VST, static_cast<TPlugInThread&>(*PreviewThread));
    PreviewThread = nullptr;
    FPreviewGivenUp = true;
    PreviewButton->setText(QStringLiteral("Preview"));
    CPUUsage->setText(IdleCpuText);
    CloseGivenUp();
}

void TPlugInForm::CloseGivenUp()
{
    // Any pending result is dropped and the error flag cleared, so no error box follows the
    // notice.
    ShowPlugInsGivenUp(Mode == 0 ? TPlugInHost::DirectX : TPlugInHost::VST, false);
    PendingResult = 0;
    if (DocWindow != nullptr)
        DocWindow->PlugInError = false;
    done(Rejected);
}

void TPlugInForm::PreviewButtonClick()
{
    // While a preview runs, the button stops it and leaves the dialog open.
    if (PreviewThread != nullptr) {
        AudioDriver1->Stop();
        AudioDriver1->Flush();
        StopPreview(0);
        if (Mode == 0)
            PreviewButton->setText(QStringLiteral("Preview"));
        return;
    }
    const qint32 LoopBytes = PreviewLoopBytes();
    // An empty loop gives the preview nothing to play.
    if (LoopBytes <= 0)
        return;
    if (Mode == 0)
        PlugInRun.BlockCounter = 0;
    CPUUsage->setText(QStringLiteral("CPU: 0%"));
    PreviewButton->setText(QStringLiteral("Stop"));
    PlugInRun.PlugInRemaining = LoopBytes;
    PlugInRun.PreviewOutput = AudioDriver1.get();
    PlugInRun.Bypass = BypassCheckBox->isChecked();
    // Invalidates give-up timers armed for earlier previews, and FGiveUpArmed lets this preview
    // arm its own.
    ++FPreviewSerial;
    FGiveUpArmed = false;
    // The run begins before the thread starts and ends in EndPreviewThread, or in the destructor.
    PlugInRun.BeginRun(Mode == 0 ? TPlugInHost::DirectX : TPlugInHost::VST);
    plat::TThread* Thread = Mode == 0 ? static_cast<plat::TThread*>(new TPreviewThread)
                                      : static_cast<plat::TThread*>(new TVSTPreviewThread);
    Thread->Priority = plat::tpNormal;
    // The thread deletes itself, so PreviewThread is only a non-owning pointer, cleared at
    // completion.
    Thread->FreeOnTerminate = true;
    Thread->OnTerminate = [this](plat::TThread* Sender) { EndPreviewThread(Sender); };
    PreviewThread = Thread;
    Thread->Start();
}

void TPlugInForm::ProcessButtonClick()
{
    // For a DirectX effect, a selection list of this size (3 with the full edition, else 2) makes
    // the selection the whole sample.
    const std::size_t NothingSelected = FullEdition ? 3 : 2;
    if (Mode == 0 && DocWindow != nullptr && DocWindow->SelectionList.size() == NothingSelected) {
        DocWindow->SelStart = 0;
        DocWindow->SelEnd = SampleDataLength;
    }
    if (PreviewThread != nullptr) {
        // During a preview, Process only stops it; the dialog accepts once the thread has ended.
        StopPreview(1);
        AudioDriver1->Stop();
        return;
    }
    done(Accepted);
}

void TPlugInForm::CancelButtonClick()
{
    if (PreviewThread != nullptr) {
        // During a preview, Cancel only stops it; the dialog rejects once the thread has ended.
        StopPreview(2);
        AudioDriver1->Stop();
        return;
    }
    if (Mode == 0 && PlugInRun.Library != nullptr && !DXLibrary().Disabled)
        DXLibrary().StopGraph();
    done(Rejected);
}

// Runs as the preview thread's completion set in PreviewButtonClick.
void TPlugInForm::EndPreviewThread(plat::TThread*)
{
    PlugInRun.EndRun();
    PreviewThread = nullptr;
    PlugInRun.PreviewRunning = false;
    PreviewButton->setText(QStringLiteral("Preview"));
    CPUUsage->setText(IdleCpuText);
    // A DirectX effect that cannot be released closes the dialog as given up, and any pending
    // result is dropped.
    if (Mode == 0 && !ReleaseDXEffect(DXLibrary())) {
        CloseGivenUp();
        return;
    }
    const quint8 Pending = PendingResult;
    PendingResult = 0;
    if (DocWindow != nullptr && DocWindow->PlugInError) {
        plat::MessageDlg(QString::fromLatin1(ProcessingErrorText), plat::mtError, plat::mbOK);
        DocWindow->PlugInError = false;
    }
    // Applies the result recorded by StopPreview; 0 keeps the dialog open.
    if (Pending == 1)
        done(Accepted);
    else if (Pending == 2)
        done(Rejected);
}

void TPlugInForm::reject()
{
    // Escape goes through Cancel, so a running preview is stopped before the dialog closes.
    CancelButtonClick();
}

void TPlugInForm::closeEvent(QCloseEvent* Event)
{
    // The window closes only through done, after Cancel has handled a running preview.
    Event->ignore();
    CancelButtonClick();
}

void TPlugInForm::done(int Result)
{
    // FormClose runs before the base class ends the dialog, so the effect's page and panel are
    // released first.
    FormClose();
    QDialog::done(Result);
}

void TPlugInForm::FormClose()
{
    // Runs once per show; FormShow clears FClosed.
    if (FClosed)
        return;
    FClosed = true;
    PlugInRun.PlugInRangeMode = quint8(std::max(ProcessBox->currentIndex(), 0));
    if (Mode == 0) {
        if (PlugInRun.Library != nullptr)
            DXLibrary().KillPage();
    } else {
        IdleTimer->stop();
        // A VST editor's panel is hidden and moved to the owner window, replacing any panel held
        // before. A panel without an editor is deleted; an editor panel with no owner stays in
        // PageHost. ParamPanel is cleared in every case, so the next FormShow creates a new panel.
        if (ParamPanel != nullptr && HasEditor && parentWidget() != nullptr) {
            // The editor's window lives in the panel until RemovePlugin closes it.
            ReleaseHeldEditorPanel();
            ParamPanel->hide();
            ParamPanel->setParent(parentWidget());
            HeldEditorPanel = ParamPanel;
        } else if (!HasEditor) {
            delete ParamPanel;
        }
        ParamPanel = nullptr;
    }
    // Signals are blocked so that removing tabs does not call ShowPage after KillPage.
    const QSignalBlocker Quiet(PlugTabs);
    while (PlugTabs->count() > 0)
        PlugTabs->removeTab(0);
}
