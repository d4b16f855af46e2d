#include "effects/ui/PlugInMenus.h"

#include "effects/DirectXLibrary.h"
#include "platform/messages/MessageService.h"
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

constexpr int ItemsPerColumn = 30;
// The first four menu-bar items (File, Edit, View, Process) stand before the plug-in columns.
constexpr int FirstColumnPosition = 4;

const char* const CaptionProperty = "PlugInCaption";
const char* const PathProperty = "PlugInPath";

const QString NoPlugInsText = QStringLiteral("No plugins available");

QString ColumnCaption(const QString& Base, quint8 ExistingColumns)
{
    if (ExistingColumns == 0)
        return Base;
    return Base + QStringLiteral(" - ") + QChar(char16_t(ExistingColumns + 65));
}

}  // namespace

QString ShownName(const QString& Name)
{
    QString Shown = Name;
    for (QChar& C : Shown) {
        if (C.category() == QChar::Other_Control)
            C = QLatin1Char(' ');
    }
    return Shown;
}

QString MenuCaption(const QString& Text)
{
    QString Caption = ShownName(Text);
    return Caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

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
{
}

TPlugInMenus::~TPlugInMenus()
{
    while (!MenuBarItems.isEmpty())
        RemoveColumn(int(MenuBarItems.size()));
}

void TPlugInMenus::AddDXPlugsToMenus(TDLib& Library, const QString& DataFolder)
{
    if (Library.Disabled)
        return;
    const int32_t Result = Library.InitPlugins();
    if (Result != 0) {
        Library.Disabled = true;
        plat::MessageDlg(QStringLiteral("An error occured (code %1) while initializing the Marnex.dll library.\r\n\r\n"
                                        "DirectX plugins will be unavailable.")
                             .arg(Result),
                         plat::mtError, plat::mbOK);
        return;
    }
    PlugInColumnCount = 0;
    FInsertPosition = FirstColumnPosition;
    AddDXMenuColumn();
    QMenu* Column = MenuBarItems.last()->menu();
    const int32_t Count = Library.GetNumPlugs();
    for (int32_t I = 0; I < Count; ++I) {
        const MarnexChar* Name = Library.GetNextPlugInName(uint16_t(I));
        const QString Caption = Name ? QString::fromUtf16(Name) : QString();
        QAction* Item = AddItem(Column, Caption, QStringLiteral("Show ") + Caption);
        Item->setData(I);
        QObject::connect(Item, &QAction::triggered, Item, [this, Item] { FDXClick(Item); });
        if ((I + 1) % ItemsPerColumn == 0) {
            AddDXMenuColumn();
            Column = MenuBarItems.last()->menu();
        }
    }
    if (Count <= 0)
        AddItem(Column, NoPlugInsText, NoPlugInsText)->setEnabled(false);
    for (QAction* Each : MenuBarItems)
        SplitTallMenu(*Each->menu());

    const QString PresetFolder = DataFolder + QStringLiteral("/Presets/");
    Library.SetPath(QFile::encodeName(PresetFolder).constData());
    if (!QDir(PresetFolder).exists())
        QDir().mkpath(PresetFolder);
}

void TPlugInMenus::AddDXMenuColumn()
{
    QString Caption = ColumnCaption(QStringLiteral("DirectX"), PlugInColumnCount);
    Caption.insert(PlugInColumnCount + 1, QLatin1Char('&'));
    AddColumn(Caption, false);
}

void TPlugInMenus::AddVSTPlugsToMenus(const QString& VSTPath, const QString& LibraryFile, bool Visible)
{
    if (!QFileInfo(LibraryFile).isFile()) {
        plat::MessageDlg(QStringLiteral("The VST support dll (Quillet.dll) could not be found.\r\n\r\n"
                                        "VST plugins will be unavailable."),
                         plat::mtError, plat::mbOK);
        return;
    }
    if (FirstVSTColumn == 0)
        FirstVSTColumn = quint8(PlugInColumnCount + 1);
    for (int Number = PlugInColumnCount; Number >= FirstVSTColumn; --Number)
        RemoveColumn(Number);
    PlugInColumnCount = quint8(FirstVSTColumn - 1);
    FInsertPosition = PlugInColumnCount + FirstColumnPosition;

    if (VSTPath.isEmpty() || !QFileInfo(VSTPath).isDir())
        return;
    std::vector<FileInfo> List = ScanVSTFolder(VSTPath);
    QMenu* Column = AddColumn(ColumnCaption(QStringLiteral("VST"), PlugInColumnCount - (FirstVSTColumn - 1)),
                              Visible);
    if (List.empty()) {
        AddItem(Column, NoPlugInsText, NoPlugInsText)->setEnabled(false);
        return;
    }
    std::stable_sort(List.begin(), List.end(),
                     [](const FileInfo& A, const FileInfo& B) { return CompareFileInfoNames(A, B) < 0; });
    AddVSTMenuItems(Column, List, QString());
}

void TPlugInMenus::SetVisible(bool Value)
{
    for (QAction* Column : MenuBarItems)
        Column->setVisible(Value);
}

QMenu* TPlugInMenus::AddColumn(const QString& Caption, bool Visible)
{
    auto* Window = new QMenu(Caption, FBar);
    Window->setFont(FFont);
    const QList<QAction*> Items = FBar->actions();
    QAction* Before = FInsertPosition < Items.size() ? Items.at(FInsertPosition) : nullptr;
    QAction* Column = FBar->insertMenu(Before, Window);
    Column->setVisible(Visible);
    Column->setFont(FFont);
    ++FInsertPosition;
    MenuBarItems.append(Column);
    ++PlugInColumnCount;
    return Window;
}

void TPlugInMenus::RemoveColumn(int Number)
{
    if (Number < 1 || Number > MenuBarItems.size())
        return;
    QAction* Column = MenuBarItems.takeAt(Number - 1);
    QMenu* Window = Column->menu();
    FBar->removeAction(Column);
    delete Window;  // its items and sub-menus, and the menu-bar item it made
}

QAction* TPlugInMenus::AddItem(QMenu* Window, const QString& Caption, const QString& Hint)
{
    QAction* Item = Window->addAction(MenuCaption(Caption));
    Item->setFont(FFont);
    Item->setProperty(CaptionProperty, ShownName(Caption));
    plat::SetHint(Item, ShownName(Hint));
    return Item;
}

void TPlugInMenus::AddVSTMenuItems(QMenu* Window, std::vector<FileInfo>& List, const QString& Folder)
{
    for (FileInfo& Entry : List) {
        const QString Path = Folder + Entry.Name;
        if (Entry.IsFolder) {
            auto* Sub = new QMenu(MenuCaption(Entry.Name), Window);
            Sub->setFont(FFont);
            Sub->menuAction()->setProperty(CaptionProperty, ShownName(Entry.Name));
            Window->addMenu(Sub);
            AddVSTMenuItems(Sub, Entry.SubList, Path + QLatin1Char('/'));
        } else {
            const QString Caption = Entry.Name.left(Entry.Name.size() - 3);
            QAction* Item = AddItem(Window, Caption, QStringLiteral("Show ") + Caption);
            Item->setProperty(PathProperty, Path);
            QObject::connect(Item, &QAction::triggered, Item, [this, Item] { FVSTClick(Item); });
        }
    }
    SplitTallMenu(*Window);
    List.clear();
}
