#pragma once
// TPlugInForm: the modal dialog in which the user sets up an effect before processing. Mode 0 shows a
// DirectX effect's property pages (one tab each), mode 1 a VST effect's own editor or, without one (or
// without an X11 window system), its parameter panel. It stores, recalls and deletes presets, previews
// the effect over the loop region, and leaves the user's range (PlugInRun.PlugInRangeMode) and Process
// (Accepted) or Cancel (Rejected) for its creator.
//
// Main thread only. The plug-in command creates it per use and, before showing it:
//   mode 0: PlugInRun.Library set, Mode 0, caption, PlugInIndex; the effect set up in the library with
//           PageHost as the property pages' parent window;
//   mode 1: PlugInRun.VSTLibrary set, Mode 1, caption, PlugInIndex, PlugInPath; CreateParamPanel();
//           OpenPlugin with EditorParentWindow(); EditorRect := the rectangle it handed back.
// Then it shows the dialog modally (FormShow runs on showing; FormClose when it closes). A VST editor
// lives inside the parameter panel, so after a VST run the command calls RemovePlugin before it frees
// the dialog, or, when the dialog is freed first, before it calls ReleaseHeldEditorPanel().
//
// A preview asked to stop (Stop, Process, Cancel, Esc, the close box) that has not ended
// PlugInResponseMs later is given up with its effect's host (PlugInGiveUp.h): the dialog says so and
// closes as cancelled, and the command then calls nothing more of the effect. So is an effect whose
// clean-up after a preview does not return and that the user gives up (CallPlugIns).

#include "effects/ui/VSTParamPanel.h"
#include "hostlibs/quillet/QuilletProcs.h"

#include <QDialog>
#include <QScrollArea>
#include <QImage>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabBar;
class QTimer;
class TAudioDriver;

namespace plat {
class TThread;
}

class TPlugInForm : public QDialog {
    Q_OBJECT
public:
    // FullEdition: the range box offers "Selection" before "Loop" and "All" (the cut edition's offers
    // only the last two, and its Process treats a two-entry selection list as nothing selected).
    explicit TPlugInForm(QWidget* Owner, bool FullEdition = true);
    ~TPlugInForm() override;

    // Mode 1: makes the parameter panel inside PageHost (left 5, top 25), shown, its changes going to
    // ChangeParam; it becomes ParamPanel.
    TVSTParamPanel* CreateParamPanel();
    // The X11 window the VST editor opens in (the parameter panel's); null without the panel or when
    // the window system is not X11, in which case the editor stays closed and the panel shows the rows.
    void* EditorParentWindow() const;

    void FormShow();
    void FormClose();
    void PlugTabChange(int Index);
    void presetboxChange();
    void SaveAsClick();
    void RemoveClick();
    void PreviewButtonClick();
    void ProcessButtonClick();
    void CancelButtonClick();
    // Completion of the preview threads.
    void EndPreviewThread(plat::TThread* Sender);
    void GetPlugPresets();
    void ChangeParam(TVSTSubParamPanel& Row);
    // Editor idle, every 30 ms while a VST editor is open.
    void AppIdle();

    // A preview runs.
    bool Previewing() const { return PreviewThread != nullptr; }

    // Controls.
    QWidget* PlugTab;
    // The property pages' parent window (mode 0) or the parameter panel's (mode 1), the size of PlugTab
    // as the pages or the editor ask for it, inside a scroll area that fills PlugTab (which the screen
    // may make smaller).
    QScrollArea* PageScroller;
    QWidget* PageHost;
    QTabBar* PlugTabs;
    QLabel* CPUUsage;
    QGroupBox* ProfileBox;
    QComboBox* presetbox;
    QPushButton* SaveAs;
    QPushButton* Remove;
    QGroupBox* ProcessGroup;
    QLabel* SelLabel;
    QComboBox* ProcessBox;
    QCheckBox* BypassCheckBox;
    QPushButton* PreviewButton;
    QPushButton* CancelButton;
    QPushButton* ProcessButton;
    std::unique_ptr<TAudioDriver> AudioDriver1;
    // Item 0 the background of a parameter row, item 1 the slider thumb.
    QImage VSTBitmapList[2];

    quint8 Mode = 0;  // 0 DirectX, 1 VST
    quint16 PlugInIndex = 0;
    QString PlugInPath;
    ::EditorRect EditorRect = {0, 0, 400, 400};
    bool CanMono = false;
    bool HasEditor = false;
    bool CanReplacing = false;
    quint16 ProgramCount = 0;
    quint16 ParamCount = 0;
    int SheetWidth = 0;
    int SheetHeight = 0;
    int InternalPresetCount = 0;
    QTimer* IdleTimer;
    plat::TThread* PreviewThread = nullptr;
    // 0 none, 1 Process, 2 Cancel: applied when the running preview ends.
    quint8 PendingResult = 0;
    TVSTParamPanel* ParamPanel = nullptr;
    // The wave output device the preview plays on (-1 the default).
    int OutputDeviceID = -1;

protected:
    void showEvent(QShowEvent* Event) override;
    // Cancel, Escape and the close box act as the Cancel button.
    void reject() override;
    void done(int Result) override;
    void closeEvent(QCloseEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;

private:
    // Asks the running preview to stop; Pending (0 none, 1 Process, 2 Cancel) is applied once it has
    // ended. A preview that has not ended PlugInResponseMs later is given up.
    void StopPreview(quint8 Pending);
    void GiveUpPreview();
    // The dialog's effect was given up: the message, then the dialog closes as cancelled.
    void CloseGivenUp();
    void OpenPreviewOutput();
    void Layout();
    // The free area of the dialog's screen, and the tallest tab area the dialog may have within it.
    QRect ScreenRoom() const;
    int MaxPlugTabHeight() const;
    // The frame the window manager draws around the dialog: FrameGuess until it is known.
    QMargins Frame() const;
    static constexpr QMargins FrameGuess{8, 32, 8, 8};
    // Puts the whole frame on the screen's free area.
    void Place();
    // An editor's reported width and height are bounded by this.
    static constexpr int MaxEditorSide = 8192;
    bool FFramePlaced = false;
    // The process group's least height: Bypass, Preview, the range label and box, Cancel and Process,
    // one below the other.
    static constexpr int LowestProcessGroup = 175;
    QString PresetKey() const;
    QString ParamText(int Selector, int Index) const;
    bool FullEdition;
    bool FShown = false;
    bool FClosed = false;
    // Counts the previews, so that a give-up meant for one never reaches a later one.
    quint32 FPreviewSerial = 0;
    bool FGiveUpArmed = false;
    // A preview was left behind: it may still write to the preview output, which is then kept.
    bool FPreviewGivenUp = false;
};

// Frees the parameter panel a closed dialog kept because a VST editor was open in it. The VST run
// calls it after RemovePlugin has closed the editor; a later dialog's close also frees it.
void ReleaseHeldEditorPanel();

// The texts of the dialog's messages.
extern const char* const PresetLoadErrorText;   // "An error occured loading the preset."
extern const char* const ProcessingErrorText;   // "A processing error occurred!"
// %1 the effect's parameter count, %2 the most a VST preset holds.
extern const char* const PresetTooLargeText;
