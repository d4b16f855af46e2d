#pragma once
// The plug-in columns of the main window's menu bar: one or more "DirectX" columns listing
// libMarnex.so's effects, 30 to a column, then (full edition) one "VST" column whose sub-menus mirror
// the VST folder. The columns stand after the first four menu-bar items, DirectX first; column n
// (from 1) is at menu-bar position n + 3. A column or sub-menu taller than the screen is split
// (platform/ui/TallMenuSplit.h).
//
// What is built is bounded: at most MaxDXColumns DirectX columns (captions "DirectX" to "DirectX - Z")
// and at most MaxShownItems plug-in items in the VST column's tree; what is left out is counted by a
// disabled item at the end ("N more effects not shown").
//
// Main thread only. The main window owns the object and builds the columns once when it is first
// shown (AddDXPlugsToMenus, then FirstVSTColumn, then AddVSTPlugsToMenus); a new VST folder rebuilds
// only the VST column. The effects are listed on a worker: the DirectX columns come when the list
// arrives, before any VST column, while the window goes on. The columns belong to the menu bar's owner
// and go with the object, which waits for a listing still on its way and drops its list.

#include "effects/VSTFolderScan.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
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

    // Starts listing the library's effects and returns (nothing when Library is disabled). When the
    // list has arrived: the DirectX columns are built from it (an initialisation failure is reported
    // and disables the library instead), then the library is pointed at its preset folder DataFolder
    // + "/Presets/", which is made when missing. The columns are shown as SetVisible last said
    // (hidden at first). Library must outlive the object.
    void AddDXPlugsToMenus(TDLib& Library, const QString& DataFolder);
    // The effects are being listed: the DirectX columns are not built yet.
    bool DXListPending() const { return FDXList != nullptr; }
    // Adds the next DirectX column after the DirectX columns so far: "D&irectX", "Di&rectX - B", ...
    void AddDXMenuColumn();
    // Removes the VST column of an earlier build and builds it again from VSTPath: nothing when
    // LibraryFile is missing (reported) or the folder does not exist; "No plugins available" when it
    // holds no plug-in. Visible: whether the new column shows (a document is open).
    void AddVSTPlugsToMenus(const QString& VSTPath, const QString& LibraryFile, bool Visible);
    // Shows or hides every plug-in column.
    void SetVisible(bool Value);

    // DirectX columns at most: their captions' letters run from A to Z.
    static constexpr int MaxDXColumns = 26;
    // Plug-in items the VST column's tree holds at most.
    static constexpr int MaxShownItems = 780;

    // The plug-in columns in the menu bar, DirectX and VST together.
    quint8 PlugInColumnCount = 0;
    // Number of the first VST column: the DirectX column count + 1, set once the DirectX columns exist.
    quint8 FirstVSTColumn = 0;
    // Column n's menu-bar item at index n - 1.
    QList<QAction*> MenuBarItems;

private:
    // Main thread: the listing's result made into the DirectX columns.
    void DXListDone(int32_t Result, int32_t Count, const QStringList& Names);
    // Adds a column as column Number (from 1), before the columns from Number on.
    QMenu* AddColumn(const QString& Caption, bool Visible, int Number);
    void RemoveColumn(int Number);
    // Returns the plug-in items it left out for want of Budget (which it uses up).
    int AddVSTMenuItems(QMenu* Window, std::vector<FileInfo>& List, const QString& Folder, int& Budget);
    QAction* AddItem(QMenu* Window, const QString& Caption, const QString& Hint);
    // The disabled item at the end of Window that counts the effects left out.
    void AddLeftOutItem(QMenu* Window, int LeftOut);

    QMenuBar* FBar;
    TPlugInClick FDXClick;
    TPlugInClick FVSTClick;
    QFont FFont;
    // The listing on its way, and what its completion needs; the token tells the completion whether
    // the object still exists.
    class TDXListThread* FDXList = nullptr;
    TDLib* FDXLibrary = nullptr;
    QString FDataFolder;
    std::shared_ptr<TPlugInMenus*> FAlive;
    int FDXColumns = 0;
    bool FVisible = false;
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
