/*
 * Fills the menu bar with columns of plug-in items: DirectX effects named by a listing thread, and
 * VST effects found by scanning a folder tree. Each column is a menu-bar item inserted after the
 * first four and kept, in bar order, in MenuBarItems, with the DirectX columns before the VST ones
 * (FirstVSTColumn numbers the first VST column, 0 until one is placed). Items carry their shown
 * caption and, for VST, their path as properties that PlugInItemCaption and VSTItemPath read back;
 * a click hands the item to the DirectX or VST callback. The listing thread reaches the menus only
 * through the shared FAlive token, which the destructor clears.
 */
#include "effects/ui/PlugInMenus.h"

#include "effects/DXListThread.h"
#include "effects/DirectXLibrary.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/Hints.h"
#include "platform/ui/TallMenuSplit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

// After every 30th DirectX item a new column opens, and the listing asks for at most MaxDXColumns
// times this many names.
constexpr int ItemsPerColumn = 30;
// The first four menu-bar items (File, Edit, View, Process) stand before the plug-in columns.
constexpr int FirstColumnPosition = 4;

// Property names under which AddItem and AddVSTMenuItems store an item's caption and path.
const char* const CaptionProperty = "PlugInCaption";
const char* const PathProperty = "PlugInPath";

const QString NoPlugInsText = QStringLiteral("No plugins available");

// The first column keeps Base; later ones get a letter, 65 being 'A': with one column already
// there, "DirectX - B".
QString ColumnCaption(const QString& Base, quint8 ExistingColumns)
{
    if (ExistingColumns == 0)
        return Base;
    return Base + QStringLiteral(" - ") + QChar(char16_t(ExistingColumns + 65));
}

// The plug-in files of a scanned tree.
int PlugInFiles(const std::vector<FileInfo>& List)
{
    // Counts only files, at any depth; an empty folder counts 0.
    int Count = 0;
    for (const FileInfo& Entry : List)
        Count += Entry.IsFolder ? PlugInFiles(Entry.SubList) : 1;
    return Count;
}

}  // namespace

// Control characters become spaces, so a name holding a tab or line break shows on one line at the
// same length.
QString ShownName(const QString& Name)
{
    QString Shown = Name;
    for (QChar& C : Shown) {
        if (C.category() == QChar::Other_Control)
            C = QLatin1Char(' ');
    }
    return Shown;
}

// A doubled '&' shows as itself instead of marking a shortcut: "A&B" becomes "A&&B".
QString MenuCaption(const QString& Text)
{
    QString Caption = ShownName(Text);
    return Caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A null item, or one without the property, gives an empty string.
QString PlugInItemCaption(const QObject* Item)
{
    return Item ? Item->property(CaptionProperty).toString() : QString();
}

QString VSTItemPath(const QObject* Item)
{
    return Item ? Item->property(PathProperty).toString() : QString();
}

TPlugInMenus::TPlugInMenus(QMenuBar* Bar, TPlugInClick DXClick, TPlugInClick VSTClick)
    : FBar(Bar)
    , FDXClick(std::move(DXClick))
    , FVSTClick(std::move(VSTClick))
    , FFont(QStringLiteral("Arial"), 8)
    , FAlive(std::make_shared<TPlugInMenus*>(this))
{
}

TPlugInMenus::~TPlugInMenus()
{
    // A listing still on its way is waited for (the library's state is not to be left to a worker
    // nobody waits for); its completion finds the token cleared and builds nothing.
    *FAlive = nullptr;
    if (FDXList != nullptr) {
        FDXList->WaitFor();
        delete FDXList;
    }
    // Always removes the last column, so the numbers of the others stay valid.
    while (!MenuBarItems.isEmpty())
        RemoveColumn(int(MenuBarItems.size()));
}

void TPlugInMenus::AddDXPlugsToMenus(TDLib& Library, const QString& DataFolder)
{
    // A second call while a listing runs, or after the library was disabled, is dropped.
    if (Library.Disabled || FDXList != nullptr)
        return;
    FDXLibrary = &Library;
    FDataFolder = DataFolder;
    FDXList = new TDXListThread(Library, MaxDXColumns * ItemsPerColumn);
    FDXList->OnTerminate = [Alive = FAlive](plat::TThread* Sender) {
        TPlugInMenus* Menus = *Alive;
        if (Menus == nullptr)
            return;  // the destructor waits for the thread and deletes it
        const std::unique_ptr<TDXListThread> List(static_cast<TDXListThread*>(Sender));
        // Cleared before the columns are built, so a later call may start another listing.
        Menus->FDXList = nullptr;
        Menus->DXListDone(List->Result, List->Count, List->Names);
    };
    FDXList->Start();
}

void TPlugInMenus::DXListDone(int32_t Result, int32_t Count, const QStringList& Names)
{
    Q_ASSERT(plat::IsMainThread());
    TDLib& Library = *FDXLibrary;
    // A failed listing disables the library, so later AddDXPlugsToMenus calls return at once.
    if (Result != 0) {
        Library.Disabled = true;
        plat::MessageDlg(QStringLiteral("An error occured (code %1) while initializing the Marnex.dll library.\r\n\r\n"
                                        "DirectX plugins will be unavailable.")
                             .arg(Result),
                         plat::mtError, plat::mbOK);
        return;
    }
    FDXColumns = 0;
    AddDXMenuColumn();
    QMenu* Column = MenuBarItems[FDXColumns - 1]->menu();
    // Shows no more names than both the reported count and the list hold.
    const int Shown = std::min<int>(Count, int(Names.size()));
    for (int I = 0; I < Shown; ++I) {
        const QString& Caption = Names[I];
        QAction* Item = AddItem(Column, Caption, QStringLiteral("Show ") + Caption);
        Item->setData(I);
        // The item is the connection's context, so the connection ends with the item; its data is
        // its index in the listing.
        QObject::connect(Item, &QAction::triggered, Item, [this, Item] { FDXClick(Item); });
        // With 65 names and room for 3 columns, items 0-29 go in column 1, 30-59 in column 2,
        // 60-64 in column 3; once the last column allowed is open, further items stay in it.
        if ((I + 1) % ItemsPerColumn == 0 && FDXColumns < MaxDXColumns) {
            AddDXMenuColumn();
            Column = MenuBarItems[FDXColumns - 1]->menu();
        }
    }
    if (Count <= 0)
        AddItem(Column, NoPlugInsText, NoPlugInsText)->setEnabled(false);
    else if (Count > Shown)
        AddLeftOutItem(Column, Count - Shown);
    for (QAction* Each : MenuBarItems)
        SplitTallMenu(*Each->menu());

    // The library gets the preset folder in the file system's encoding; the folder is made if
    // missing.
    const QString PresetFolder = FDataFolder + QStringLiteral("/Presets/");
    Library.SetPath(QFile::encodeName(PresetFolder).constData());
    if (!QDir(PresetFolder).exists())
        QDir().mkpath(PresetFolder);
}

void TPlugInMenus::AddDXMenuColumn()
{
    QString Caption = ColumnCaption(QStringLiteral("DirectX"), quint8(FDXColumns));
    // Past the caption's end the mark goes last, where it marks nothing.
    Caption.insert(std::min<qsizetype>(FDXColumns + 1, Caption.size()), QLatin1Char('&'));
    // Inserted right after the existing DirectX columns, which shifts any VST columns one place
    // right.
    AddColumn(Caption, FVisible, FDXColumns + 1);
    ++FDXColumns;
    // The VST columns stand after the DirectX columns.
    if (FirstVSTColumn != 0)
        ++FirstVSTColumn;
}

void TPlugInMenus::AddVSTPlugsToMenus(const QString& VSTPath, const QString& LibraryFile, bool Visible)
{
    if (!QFileInfo(LibraryFile).isFile()) {
        plat::MessageDlg(QStringLiteral("The VST support dll (Quillet.dll) could not be found.\r\n\r\n"
                                        "VST plugins will be unavailable."),
                         plat::mtError, plat::mbOK);
        return;
    }
    // On the first call the VST columns start after every column present.
    if (FirstVSTColumn == 0)
        FirstVSTColumn = quint8(PlugInColumnCount + 1);
    // Earlier VST columns are removed, last first, so each call rebuilds them.
    for (int Number = PlugInColumnCount; Number >= FirstVSTColumn; --Number)
        RemoveColumn(Number);

    if (VSTPath.isEmpty() || !QFileInfo(VSTPath).isDir())
        return;
    std::vector<FileInfo> List = ScanVSTFolder(VSTPath);
    // After the removal no VST column is left, so this caption is plain "VST", placed after all
    // columns.
    QMenu* Column = AddColumn(ColumnCaption(QStringLiteral("VST"), PlugInColumnCount - (FirstVSTColumn - 1)), Visible,
                              PlugInColumnCount + 1);
    if (List.empty()) {
        AddItem(Column, NoPlugInsText, NoPlugInsText)->setEnabled(false);
        return;
    }
    // A stable sort keeps the scan order of names that compare equal.
    std::stable_sort(List.begin(), List.end(),
                     [](const FileInfo& A, const FileInfo& B) { return CompareFileInfoNames(A, B) < 0; });
    // One budget covers the whole tree, subfolders included.
    int Budget = MaxShownItems;
    if (const int LeftOut = AddVSTMenuItems(Column, List, QString(), Budget))
        AddLeftOutItem(Column, LeftOut);
    SplitTallMenu(*Column);
}

void TPlugInMenus::SetVisible(bool Value)
{
    // Remembered for DirectX columns made later; VST columns take their own Visible argument.
    FVisible = Value;
    for (QAction* Column : MenuBarItems)
        Column->setVisible(Value);
}

QMenu* TPlugInMenus::AddColumn(const QString& Caption, bool Visible, int Number)
{
    auto* Window = new QMenu(Caption, FBar);
    Window->setFont(FFont);
    // Before the column now numbered Number, or, after the last column, where it would stand.
    const QList<QAction*> Items = FBar->actions();
    const int Position = FirstColumnPosition + Number - 1;
    // Number counts plug-in columns from 1. Inside the list it goes before that column; otherwise
    // before the bar item where it would stand, or last. With no plug-in columns, Number 1 goes
    // before the fifth bar item.
    QAction* Before = Number <= MenuBarItems.size() ? MenuBarItems[Number - 1] : (Position < Items.size() ? Items.at(Position) : nullptr);
    QAction* Column = FBar->insertMenu(Before, Window);
    Column->setVisible(Visible);
    Column->setFont(FFont);
    MenuBarItems.insert(Number - 1, Column);
    ++PlugInColumnCount;
    return Window;
}

void TPlugInMenus::RemoveColumn(int Number)
{
    // Numbers outside 1..count are ignored.
    if (Number < 1 || Number > MenuBarItems.size())
        return;
    QAction* Column = MenuBarItems.takeAt(Number - 1);
    QMenu* Window = Column->menu();
    FBar->removeAction(Column);
    delete Window;  // its items and sub-menus, and the menu-bar item it made
    --PlugInColumnCount;
}

void TPlugInMenus::AddLeftOutItem(QMenu* Window, int LeftOut)
{
    // Singular for one effect, otherwise the count: "3 more effects not shown".
    const QString Text = LeftOut == 1 ? QStringLiteral("1 more effect not shown") : QStringLiteral("%1 more effects not shown").arg(LeftOut);
    AddItem(Window, Text, Text)->setEnabled(false);
}

QAction* TPlugInMenus::AddItem(QMenu* Window, const QString& Caption, const QString& Hint)
{
    // The shown text has '&' doubled; the stored caption keeps it single.
    QAction* Item = Window->addAction(MenuCaption(Caption));
    Item->setFont(FFont);
    Item->setProperty(CaptionProperty, ShownName(Caption));
    plat::SetHint(Item, ShownName(Hint));
    return Item;
}

int TPlugInMenus::AddVSTMenuItems(QMenu* Window, std::vector<FileInfo>& List, const QString& Folder, int& Budget)
{
    int LeftOut = 0;
    for (FileInfo& Entry : List) {
        const QString Path = Folder + Entry.Name;
        if (Budget <= 0) {
            // Once the budget is spent, each later file, also those inside folders, is only
            // counted.
            LeftOut += Entry.IsFolder ? PlugInFiles(Entry.SubList) : 1;
        } else if (Entry.IsFolder) {
            auto* Sub = new QMenu(MenuCaption(Entry.Name), Window);
            Sub->setFont(FFont);
            Sub->menuAction()->setProperty(CaptionProperty, ShownName(Entry.Name));
            Window->addMenu(Sub);
            LeftOut += AddVSTMenuItems(Sub, Entry.SubList, Path + QLatin1Char('/'), Budget);
            SplitTallMenu(*Sub);
        } else {
            // Drops the last three characters of the file name.
            const QString Caption = Entry.Name.left(Entry.Name.size() - 3);
            QAction* Item = AddItem(Window, Caption, QStringLiteral("Show ") + Caption);
            // The path is relative to the scanned folder, folders joined by '/'.
            Item->setProperty(PathProperty, Path);
            QObject::connect(Item, &QAction::triggered, Item, [this, Item] { FVSTClick(Item); });
            --Budget;
        }
    }
    // The scanned tree is used up once it is in the menu.
    List.clear();
    return LeftOut;
}
