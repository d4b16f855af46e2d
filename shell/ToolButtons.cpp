// The nine tool buttons of the Edit toolbar: which tool is down, its cursor on the wave view and the
// status readout that follows a choice. Main thread; the buttons belong to the window.

#include "shell/MouseTools.h"

#include "engine/DocumentState.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/Hints.h"
#include "shell/ToolCursors.h"
#include "shell/MainWindow.h"

#include <QButtonGroup>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

// ToolEntry indexes this table by TMouseTool's value, so the rows must stay in that enum's order.
// Each row holds the tool, the button's object name, a cursor number (standard negatives or custom
// 1 to 7), a "short|long" hint and the click handler.
const TToolEntry ToolTable[9] = {
    {TMouseTool::Select, "SelectToolButton", crArrow, "Select|Select tool", &TMainForm::SelectToolButtonClick},
    {TMouseTool::SelectRegion, "SelectRegionButton", crIBeam, "Select region|Select audio region process tool",
     &TMainForm::spd_SelectClick},
    {TMouseTool::AddPoint, "AddPointToolButton", 1, "Add|Add slice point tool", &TMainForm::AddPointToolButtonClick},
    {TMouseTool::EnablePoint, "EnablePointToolButton", 2, "Enable/disable|Enable/disable slice point tool",
     &TMainForm::EnablePointToolButtonClick},
    {TMouseTool::LockPoint, "spdis", 3, "Lock/unlock|Lock/unlock slice point tool", &TMainForm::spdisClick},
    {TMouseTool::Zoom, "bzoom", 4, "Zoom|Zoom tool (LMB zoom in, RMB zoom out)", &TMainForm::bzoomClick},
    {TMouseTool::SilenceReverse, "breverse", 5,
     "Silence/reverse|Silence/reverse segment tool (LMB silence segment, RMB reverse segment, Space auditions)",
     &TMainForm::breverseClick},
    {TMouseTool::CopyPaste, "bcopy", 6,
     "Copy/paste|Copy/paste segment tool (LMB copy segment, RMB paste segment; spc auditions)",
     &TMainForm::bcopyClick},
    {TMouseTool::SaveSegment, "bsseg", 7, "Save segment|Save segment tool (LMB audition, RMB save)",
     &TMainForm::bssegClick},
};

namespace {

// Sets the tool's cursor, then refreshes the selection read-out in the status bar.
void ChooseTool(TMainForm& Form, TMouseTool Tool)
{
    Q_ASSERT(plat::IsMainThread());
    SetToolCursor(Form, ToolEntry(Tool).Cursor);
    Form.ShowSelectionInStatus();
}

}  // namespace

const TToolEntry& ToolEntry(TMouseTool Tool)
{
    return ToolTable[static_cast<int>(Tool)];
}

QAbstractButton* ToolButton(const TMainForm& Form, TMouseTool Tool)
{
    // Finds the button by its object name among the window's children; it is null until the button
    // exists.
    return Form.findChild<QAbstractButton*>(QString::fromLatin1(ToolEntry(Tool).ButtonName));
}

// Maps the group's checked button back to a tool by object name. No group, no checked button or an
// unknown name gives Select.
TMouseTool ChosenTool(const TMainForm& Form)
{
    if (Form.ToolGroup != nullptr) {
        const QAbstractButton* Down = Form.ToolGroup->checkedButton();
        for (const TToolEntry& Entry : ToolTable) {
            if (Down != nullptr && Down->objectName() == QLatin1String(Entry.ButtonName))
                return Entry.Tool;
        }
    }
    return TMouseTool::Select;
}

void ShowViewCursor(TMainForm& Form, int Cursor)
{
    if (Form.WaveView != nullptr)
        Form.WaveView->setCursor(ScreenCursor(Cursor));
    // ViewCursor is recorded even when there is no wave view yet.
    ViewCursor = Cursor;
}

void SetToolCursor(TMainForm& Form, int Cursor)
{
    // Only the positive custom numbers go through ToolCursors; ShowViewCursor then sets the view's
    // cursor for every number, standard ones included.
    if (Cursor > 0 && ToolCursors != nullptr)
        ToolCursors->start(static_cast<quint8>(Cursor));
    ToolCursor = Cursor;
    ShowViewCursor(Form, Cursor);
}

void MakeToolButtons(TMainForm& Form)
{
    Q_ASSERT(plat::IsMainThread());
    Form.ToolGroup = new QButtonGroup(&Form);
    Form.ToolGroup->setExclusive(true);
    for (const TToolEntry& Entry : ToolTable) {
        // The region tool's button is made with the other run-time buttons (JoinSelectRegionTool).
        if (Entry.Tool == TMouseTool::SelectRegion)
            continue;
        // An existing child of that name is reused; only a missing button is built and added to
        // the Edit toolbar.
        QAbstractButton* Button = ToolButton(Form, Entry.Tool);
        if (Button == nullptr) {
            auto* Made = new QToolButton(&Form);
            const QString Hint = QString::fromLatin1(Entry.Hint);
            Made->setObjectName(QString::fromLatin1(Entry.ButtonName));
            Made->setText(plat::GetShortHint(Hint));
            plat::SetHint(Made, Hint);
            Made->setCheckable(true);
            // The table's handler is copied into the lambda, so each button calls its own row's
            // method.
            QObject::connect(Made, &QToolButton::clicked, &Form, [&Form, Click = Entry.Click] { (Form.*Click)(); });
            if (Form.EditToolbar != nullptr)
                Form.EditToolbar->addWidget(Made);
            Button = Made;
        }
        Form.ToolGroup->addButton(Button);
    }
    // setChecked emits no clicked signal, so no tool handler runs and no cursor is set here.
    if (QAbstractButton* Select = ToolButton(Form, TMouseTool::Select))
        Select->setChecked(true);
}

void PressDefaultTool(TMainForm& Form)
{
    // ToolDefault 1 chooses the region tool; any other value chooses Select.
    const TMouseTool Tool = Form.ToolDefault == 1 ? TMouseTool::SelectRegion : TMouseTool::Select;
    // click() emits clicked, so the tool's handler sets the cursor and the status read-out.
    if (QAbstractButton* Button = ToolButton(Form, Tool))
        Button->click();
}

void TMainForm::JoinSelectRegionTool()
{
    if (SelectRegionButton == nullptr || ToolGroup == nullptr)
        return;
    // The region button joins the exclusive group here, after it has been made, and gets its click
    // handler the same way the table's buttons do.
    ToolGroup->addButton(SelectRegionButton);
    connect(SelectRegionButton, &QToolButton::clicked, this, [this] { spd_SelectClick(); });
}

void TMainForm::SelectToolButtonClick()
{
    ChooseTool(*this, TMouseTool::Select);
}

void TMainForm::spd_SelectClick()
{
    ChooseTool(*this, TMouseTool::SelectRegion);
}

void TMainForm::EnablePointToolButtonClick()
{
    ChooseTool(*this, TMouseTool::EnablePoint);
}

void TMainForm::spdisClick()
{
    ChooseTool(*this, TMouseTool::LockPoint);
}

void TMainForm::bzoomClick()
{
    ChooseTool(*this, TMouseTool::Zoom);
}

void TMainForm::breverseClick()
{
    ChooseTool(*this, TMouseTool::SilenceReverse);
}

void TMainForm::bcopyClick()
{
    ChooseTool(*this, TMouseTool::CopyPaste);
}

void TMainForm::bssegClick()
{
    ChooseTool(*this, TMouseTool::SaveSegment);
}

void TMainForm::AddPointToolButtonClick()
{
    Q_ASSERT(plat::IsMainThread());
    // The add-point tool does not go through ChooseTool: it also saves the guide column under
    // SegmentPickX and marks a line as pending.
    SetToolCursor(*this, ToolEntry(TMouseTool::AddPoint).Cursor);
    SaveGuideColumn(*this, WaveImage, SegmentPickX);
    AddLinePending = true;
    // No line is drawn yet: the first erase puts the saved column outside the view.
    LastMouseX = WaveView != nullptr ? WaveView->width() + 1 : 0;
    // Without a file the point read-out is emptied; otherwise it shows the position of the picked
    // column.
    ShowPointReadout(*this, FileLoaded ? PositionReadout(*this, ColumnPosition(*this, SegmentPickX)) : QString(),
                     QString());
}
