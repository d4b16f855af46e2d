#pragma once
// The plug-in columns of the main window's menu bar: one or more "DirectX" columns listing
// libMarnex.so's effects, 30 to a column, then (full edition) one "VST" column whose sub-menus mirror
// the VST folder. The columns stand after the first four menu-bar items, DirectX first; column n
// (from 1) is at menu-bar position n + 3. A column or sub-menu taller than the screen is split
// (platform/ui/TallMenuSplit.h).
//
// Main thread only. The main window owns the object and builds the columns once when it is first
// shown (AddDXPlugsToMenus, then FirstVSTColumn, then AddVSTPlugsToMenus); a new VST folder rebuilds
// only the VST column. The columns belong to the menu bar's owner and go with the object.

#include "effects/VSTFolderScan.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class TDLib;

// What a click on a plug-in item runs; Item is the clicked item.
using TPlugInClick = std::function<void(QAction* Item)>;

class TPlugInMenus {
public:
    // Bar: the main window's menu bar. The click handlers run on the items' triggered signals.
    TPlugInMenus(QMenuBar* Bar, TPlugInClick DXClick, TPlugInClick VSTClick);
    ~TPlugInMenus();
    TPlugInMenus(const TPlugInMenus&) = delete;
    TPlugInMenus& operator=(const TPlugInMenus&) = delete;

    // Builds the DirectX columns from the library's effect list (nothing when Library is disabled; an
    // initialisation failure is reported and disables it), then points the library at its preset
    // folder DataFolder + "/Presets/", which is made when missing. The columns start hidden.
    void AddDXPlugsToMenus(TDLib& Library, const QString& DataFolder);
    // Adds one DirectX column at the insertion position: "D&irectX", "Di&rectX - B", ...
    void AddDXMenuColumn();
    // Removes the VST column of an earlier build and builds it again from VSTPath: nothing when
    // LibraryFile is missing (reported) or the folder does not exist; "No plugins available" when it
    // holds no plug-in. Visible: whether the new column shows (a document is open).
    void AddVSTPlugsToMenus(const QString& VSTPath, const QString& LibraryFile, bool Visible);
    // Shows or hides every plug-in column.
    void SetVisible(bool Value);

    // The plug-in columns in the menu bar, DirectX and VST together.
    quint8 PlugInColumnCount = 0;
    // Number of the first VST column: the DirectX column count + 1, set once the DirectX columns exist.
    quint8 FirstVSTColumn = 0;
    // Column n's menu-bar item at index n - 1.
    QList<QAction*> MenuBarItems;

private:
    QMenu* AddColumn(const QString& Caption, bool Visible);
    void RemoveColumn(int Number);
    void AddVSTMenuItems(QMenu* Window, std::vector<FileInfo>& List, const QString& Folder);
    QAction* AddItem(QMenu* Window, const QString& Caption, const QString& Hint);

    QMenuBar* FBar;
    TPlugInClick FDXClick;
    TPlugInClick FVSTClick;
    QFont FFont;
    int FInsertPosition = 4;
};

// The caption of a plug-in item as the user reads it (the effect's name, or the file name less ".so").
QString PlugInItemCaption(const QObject* Item);
// The path, relative to the VST folder, of the plug-in a VST item stands for ("Delay/Echo.so");
// empty for any other item.
QString VSTItemPath(const QObject* Item);
// Name as it is shown: every control character (a tab would open a shortcut column) becomes a space.
QString ShownName(const QString& Name);
// The caption a menu shows for Text: ShownName, and "&" stays "&" rather than marking an accelerator.
QString MenuCaption(const QString& Text);
