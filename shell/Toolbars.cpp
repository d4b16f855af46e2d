// The main window's toolbars: the buttons of the File, View and Play toolbars (the Edit toolbar's own
// buttons are the edit commands'), the toolbars' visibility toggles, the point-icon toggles and the
// plug-in menu entries' visibility. Main thread only.

#include "shell/MainWindow.h"

#include "effects/ui/PlugInMenus.h"

#include "platform/threads/MainThread.h"
#include "platform/ui/GdiDraw.h"
#include "platform/ui/Hints.h"
#include "shell/PointIcons.h"
#include "shell/ToolbarIcons.h"
#include "shell/Transport.h"
#include "shell/ViewMenu.h"
#include "shell/WaveView.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QHBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Hint "Short|Long": the short part as tooltip, the long part for status panel 0.
QToolButton* MakeButton(TMainForm& F, const char* Name, const QString& Hint)
{
    auto* Button = new QToolButton(&F);
    Button->setObjectName(QString::fromLatin1(Name));
    plat::SetHint(Button, Hint);
    return Button;
}

// A button on Bar that runs Click; without a command (one that another part of the window has not
// got yet) it shows its short hint as caption and stays disabled.
QToolButton* AddCommandButton(TMainForm& F, QToolBar* Bar, const char* Name, const QString& Hint,
                              std::function<void(QToolButton*)> Click, const QIcon& Icon = QIcon())
{
    QToolButton* Button = MakeButton(F, Name, Hint);
    if (Icon.isNull())
        Button->setText(plat::GetShortHint(Hint));
    else
        Button->setIcon(Icon);
    if (Click)
        QObject::connect(Button, &QToolButton::clicked, &F, [Button, Click = std::move(Click)] { Click(Button); });
    else
        Button->setEnabled(false);
    Bar->addWidget(Button);
    return Button;
}

QToolButton* AddIconToggle(TMainForm& F, QToolBar* Bar, const char* Name, const QString& Hint, const QImage& Icon,
                           void (TMainForm::*Click)(QObject*))
{
    QToolButton* Button = MakeButton(F, Name, Hint);
    Button->setIcon(QIcon(QPixmap::fromImage(Icon)));
    Button->setCheckable(true);
    QObject::connect(Button, &QToolButton::clicked, &F, [&F, Button, Click] { (F.*Click)(Button); });
    Bar->addWidget(Button);
    return Button;
}

void SetChecked(QAction* Item, bool Checked)
{
    if (Item != nullptr)
        Item->setChecked(Checked);
}

QAction* ViewMenuItem(QAction* TCoolViewPopup::*Item)
{
    return CoolViewPopup != nullptr ? CoolViewPopup->*Item : nullptr;
}

// The toolbar shown when hidden and hidden when shown; its two check marks follow; the view is laid out.
void ToggleToolbar(TMainForm& F, QToolBar* Bar, QAction* PopItem, QAction* ViewItem)
{
    Bar->setVisible(Bar->isHidden());
    SetChecked(PopItem, !Bar->isHidden());
    SetChecked(ViewItem, !Bar->isHidden());
    F.epImagePanel1Resize();
}

// A toolbar was hidden or shown by anything but its check marks: the marks follow it.
void ToolbarHidden(TMainForm& F, QToolBar* Bar, QAction* PopItem, QAction* ViewItem)
{
    SetChecked(PopItem, !Bar->isHidden());
    SetChecked(ViewItem, !Bar->isHidden());
    F.epImagePanel1Resize();
}

// A hidden toolbar runs its close handler; a shown one (a restored layout) checks its marks.
void WatchToolbar(TMainForm& F, QToolBar* Bar, QAction* TMainForm::*PopItem, QAction* TCoolViewPopup::*ViewItem,
                  void (TMainForm::*Close)(QObject*))
{
    QObject::connect(Bar, &QToolBar::visibilityChanged, &F.MemberScope,
                     [&F, Bar, PopItem, ViewItem, Close](bool Visible) {
                         if (MainFormClosing)
                             return;
                         if (!Visible) {
                             (F.*Close)(Bar);
                             return;
                         }
                         SetChecked(F.*PopItem, true);
                         SetChecked(ViewMenuItem(ViewItem), true);
                     });
}

// The add-point tool's guide line taken off the view (the tools keep the column under it).
void EraseAddPointLine(TMainForm& F)
{
    const auto* AddPoint = F.findChild<QAbstractButton*>(QStringLiteral("AddPointToolButton"));
    if (AddPoint == nullptr || !AddPoint->isChecked() || F.WaveView == nullptr || F.CursorColumnBitmap.isNull())
        return;
    plat::TGdiCanvas(F.WaveView->Canvas())
        .CopyRect(QPoint(LastMouseX, 0), F.CursorColumnBitmap, F.CursorColumnBitmap.rect());
    F.WaveView->Flush();
}

// An icon toggle: the flag flips, the button shows it, the view is rendered with the icons it asks for.
void ToggleIcons(TMainForm& F, bool& Flag, QToolButton* Button)
{
    Flag = !Flag;
    if (Button != nullptr)
        Button->setChecked(Flag);
    F.PaintWave();
}

void AddFileToolbar(TMainForm& F)
{
    QToolBar* Bar = F.FileToolbar;
    F.OpenButton = AddCommandButton(
        F, Bar, "OpenButton", QStringLiteral("Open|Open a sound file"), [&F](QToolButton* B) { F.OpenFile(B); },
        ToolbarGlyph(TToolbarGlyph::Open));
    F.SaveWaveB = AddCommandButton(
        F, Bar, "SaveWaveB", QStringLiteral("Save segments|Save the segments in the loop"),
        [&F](QToolButton* B) { F.SplitMenuItemClick(B); }, ToolbarGlyph(TToolbarGlyph::SaveSegments));
    F.SaveMidB = AddCommandButton(F, Bar, "SaveMidB", QStringLiteral("Mid|Save midi file"), nullptr);
    F.SaveSFB = AddCommandButton(F, Bar, "SaveSFB", QStringLiteral("SF|Save sound bank file"), nullptr);
    F.SaveSFMB = AddCommandButton(F, Bar, "SaveSFMB", QStringLiteral("SF+M|Save sound bank and midi file"), nullptr);
    Bar->addSeparator();
    F.ToolbarButton971 = AddCommandButton(
        F, Bar, "ToolbarButton971", QStringLiteral("Sample Transfer|Show the sample transfer dialog"),
        [&F](QToolButton* B) { F.ToolbarButton971Click(B); }, ToolbarGlyph(TToolbarGlyph::Transfer));
}

void AddViewToolbar(TMainForm& F)
{
    QToolBar* Bar = F.ViewToolbar;
    F.ToolbarButton973 = AddCommandButton(
        F, Bar, "ToolbarButton973", QStringLiteral("Zoom (1:1)|Show the whole sound"),
        [&F](QToolButton*) { F.ToolbarButton973Click(); }, ToolbarGlyph(TToolbarGlyph::ZoomAll));

    // In a box of its own, so that hiding the button (a mono sound) closes its gap in the toolbar.
    auto* ChannelBox = new QWidget(&F);
    auto* BoxLayout = new QHBoxLayout(ChannelBox);
    BoxLayout->setContentsMargins(0, 0, 0, 0);
    F.CButton = MakeButton(F, "CButton", QStringLiteral("Choose channel to save / process"));
    F.CButton->setParent(ChannelBox);
    BoxLayout->addWidget(F.CButton);
    F.CButton->setText(QStringLiteral("L + R"));
    auto* Channels = new QMenu(F.CButton);
    F.LR1 = Channels->addAction(QStringLiteral("L / R"));
    F.LR1->setObjectName(QStringLiteral("LR1"));
    F.LR2 = Channels->addAction(QStringLiteral("L + R"));
    F.LR2->setObjectName(QStringLiteral("LR2"));
    for (QAction* Item : {F.LR1, F.LR2})
        Item->setCheckable(true);
    F.LR2->setChecked(true);
    QObject::connect(F.LR1, &QAction::triggered, &F, [&F] { F.LR1Click(F.LR1); });
    QObject::connect(F.LR2, &QAction::triggered, &F, [&F] { F.LR2Click(F.LR2); });
    F.CButton->setMenu(Channels);
    F.CButton->setPopupMode(QToolButton::MenuButtonPopup);
    QObject::connect(F.CButton, &QToolButton::clicked, &F, [&F] { F.CButtonClick(F.CButton); });
    F.CButton->hide();
    Bar->addWidget(ChannelBox);

    F.SampleIconsButton = AddIconToggle(F, Bar, "SampleIconsButton", QStringLiteral("Sample icons|Show/hide sample icons"),
                                   SegmentBoundaryIcon(), &TMainForm::SampleIconsButtonClick);
    F.LockIconsButton = AddIconToggle(F, Bar, "LockIconsButton", QStringLiteral("Lock icons|Show/hide lock icons"),
                                   LockedPointIcon(), &TMainForm::LockIconsButtonClick);
    F.DisabledIconsButton =
        AddIconToggle(F, Bar, "DisabledIconsButton", QStringLiteral("Disabled icons|Show/hide sample disabled icons"),
                      DisabledPointIcon(), &TMainForm::DisabledIconsButtonClick);
    F.ControlPanelButton = AddCommandButton(
        F, Bar, "ControlPanelButton", QStringLiteral("Control panel|Show the sound card control panel"),
        [&F](QToolButton* B) { F.ControlPanel1Click(B); }, ToolbarGlyph(TToolbarGlyph::ControlPanel));
}

void AddStripSilenceButton(TMainForm& F)
{
    if (F.EditToolbar == nullptr)
        return;
    F.chopbut = AddCommandButton(
        F, F.EditToolbar, "chopbut", QStringLiteral("Strip silence|Remove the silence from the sound"),
        [&F](QToolButton* B) { F.chopbutClick(B); }, ToolbarGlyph(TToolbarGlyph::StripSilence));
}

}  // namespace

// Defined with the controls they belong to.
void AddSensitivityControls(TMainForm& F, QToolBar* Bar);
void AddTempoControls(TMainForm& F, QToolBar* Bar);
void InstallLocatorHandlers(TMainForm& F);

void TMainForm::CreateToolbarButtons()
{
    Q_ASSERT(plat::IsMainThread());
    AddFileToolbar(*this);
    AddStripSilenceButton(*this);
    AddViewToolbar(*this);
    AddTransportButtons(*this, PlayToolbar);
    PlayToolbar->addSeparator();
    AddSensitivityControls(*this, PlayToolbar);
    PlayToolbar->addSeparator();
    AddTempoControls(*this, PlayToolbar);
    InstallLocatorHandlers(*this);
}

void TMainForm::ConnectToolbarButtons()
{
    Q_ASSERT(plat::IsMainThread());
    ConnectRunTimeTransportButtons(*this);
    if (CDExtractButton != nullptr) {
        CDExtractButton->setIcon(ToolbarGlyph(TToolbarGlyph::CDExtract));
        connect(CDExtractButton, &QToolButton::clicked, this, [this] { CDExtractButtonClick(CDExtractButton); });
    }
    if (SelectRegionButton != nullptr)
        SelectRegionButton->setIcon(ToolbarGlyph(TToolbarGlyph::SelectRegion));
    // The time signature's caption and drop-down mark need a little more than its design width in
    // some fonts.
    if (TimeSignatureButton != nullptr)
        TimeSignatureButton->setFixedWidth(std::max(TimeSignatureButton->width(), TimeSignatureButton->sizeHint().width()));
    if (TimeSignatureMenu != nullptr)
        for (QAction* Item : TimeSignatureMenu->actions())
            connect(Item, &QAction::triggered, this, [this, Item] { n341click(Item); });
    WatchToolbar(*this, FileToolbar, &TMainForm::FilePop, &TCoolViewPopup::ViewFTItem, &TMainForm::FileToolbarClose);
    WatchToolbar(*this, EditToolbar, &TMainForm::EditPop, &TCoolViewPopup::ViewETItem, &TMainForm::EditToolbarClose);
    WatchToolbar(*this, ViewToolbar, &TMainForm::ViewPop, &TCoolViewPopup::ViewVTItem, &TMainForm::ViewToolbarClose);
    SampleIconsButton->setChecked(ShowPointIcons);
    LockIconsButton->setChecked(ShowLockIcons);
    DisabledIconsButton->setChecked(ShowEnableIcons);
}

// ---- toolbar visibility ---------------------------------------------------------------------------------

void TMainForm::ViewFTItemClick(QObject*)
{
    ToggleToolbar(*this, FileToolbar, FilePop, ViewMenuItem(&TCoolViewPopup::ViewFTItem));
}

void TMainForm::ViewETItemClick(QObject*)
{
    ToggleToolbar(*this, EditToolbar, EditPop, ViewMenuItem(&TCoolViewPopup::ViewETItem));
}

void TMainForm::FileToolbarClose(QObject*)
{
    ToolbarHidden(*this, FileToolbar, FilePop, ViewMenuItem(&TCoolViewPopup::ViewFTItem));
}

void TMainForm::EditToolbarClose(QObject*)
{
    ToolbarHidden(*this, EditToolbar, EditPop, ViewMenuItem(&TCoolViewPopup::ViewETItem));
}

void TMainForm::ViewToolbarClose(QObject*)
{
    SetChecked(ViewMenuItem(&TCoolViewPopup::ViewVTItem), false);
    SetChecked(ViewPop, false);
    epImagePanel1Resize();
}

// ---- icon toggles, transfer button, plug-in entries -------------------------------------------------------

void TMainForm::SampleIconsButtonClick(QObject*)
{
    ToggleIcons(*this, ShowPointIcons, SampleIconsButton);
}

void TMainForm::LockIconsButtonClick(QObject*)
{
    EraseAddPointLine(*this);
    ToggleIcons(*this, ShowLockIcons, LockIconsButton);
}

void TMainForm::DisabledIconsButtonClick(QObject*)
{
    EraseAddPointLine(*this);
    ToggleIcons(*this, ShowEnableIcons, DisabledIconsButton);
}

void TMainForm::ToolbarButton971Click(QObject*)
{
    SMIDITransfer1Click();
}

void TMainForm::SetPluginVisible(bool Value)
{
    if (PlugInMenus != nullptr)
        PlugInMenus->SetVisible(Value);
}
