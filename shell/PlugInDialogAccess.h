#pragma once
// What the plug-in commands do with the plug-in dialog, the seam through which the window tests
// script it. The command makes the dialog through TMainForm::PlugInDialogFactory when an item is
// clicked, sets the effect up inside it, shows it modally and, when the user chose Process, keeps
// it hidden while the run goes (a VST editor inside it must outlive the effect), then deletes it.
// Main thread only.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QWidget;
class TMainForm;

class TPlugInDialogAccess {
public:
    virtual ~TPlugInDialogAccess() = default;

    // DirectX: the widget the effect's property pages are made in.
    virtual QWidget* PageParent() = 0;
    // VST: the plug-in's file, then the window its editor opens in (an X11 window id; null where
    // there is none, and the dialog shows its parameter panel instead).
    virtual void SetPlugInPath(const QString& Path) = 0;
    virtual void* EditorParent() = 0;
    // The editor's rectangle as the effect reported it (or the default one).
    virtual void SetEditorRect(int Top, int Left, int Bottom, int Right) = 0;
    // Shows the dialog modally; true when the user chose Process. The dialog leaves the range it
    // offers in PlugInRun.PlugInRangeMode when it closes.
    virtual bool ShowModal() = 0;
    // Hides the dialog for the length of the run.
    virtual void Hide() = 0;
};

// Makes the dialog of a click: Mode 0 DirectX, 1 VST; Caption "Plugin: " + the item's caption; Index
// the item's tag.
using TPlugInDialogFactory
    = std::function<std::unique_ptr<TPlugInDialogAccess>(TMainForm& Window, quint8 Mode, const QString& Caption, int Index)>;

// The plug-in dialog itself, shown through the host dialog runner.
std::unique_ptr<TPlugInDialogAccess> MakePlugInForm(TMainForm& Window, quint8 Mode, const QString& Caption, int Index);
