#include "shell/ReopenMenu.h"

#include "shell/FileMenu.h"
#include "shell/MainWindow.h"

TCoolReopenPopup* CoolReopenPopup = nullptr;

namespace {

using TReopenRow = TCoolItem<TCoolReopenPopup>;
using TReopenMenu = TCoolReopenPopup;

// The save question first, with the clicked item as the sender that the reopen takes its file from.
void Reopen(TReopenMenu&, QAction* Item)
{
    MainForm->QuerySaveThen(Item, [](QObject* Sender) { MainForm->SubOpenItem1Click(Sender); });
}

// Five spaces until the Reopen list gives the captions.
const TReopenRow ReopenRows[] = {
    {&TReopenMenu::SubOpenItem1, "SubOpenItem1", "     ", NoShortcut, ciBusyGuard, Reopen, 0},
    {&TReopenMenu::SubOpenItem2, "SubOpenItem2", "     ", NoShortcut, ciBusyGuard, Reopen, 1},
    {&TReopenMenu::SubOpenItem3, "SubOpenItem3", "     ", NoShortcut, ciBusyGuard, Reopen, 2},
    {&TReopenMenu::SubOpenItem4, "SubOpenItem4", "     ", NoShortcut, ciBusyGuard, Reopen, 3},
};

}  // namespace

TCoolReopenPopup::TCoolReopenPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolReopenPopup"))
{
    AddItems<TReopenMenu>(*this, ReopenRows);
    if (CoolFilePopup != nullptr && CoolFilePopup->ReOpen1 != nullptr)
        CoolFilePopup->ReOpen1->setMenu(this);
    if (MainForm != nullptr)
        MainForm->ReopenListChanged = [this] { ShowCaptions(MainForm->ReopenCaptions); };
}

void TCoolReopenPopup::ShowCaptions(const std::array<QString, 4>& Captions)
{
    const std::array<QAction*, 4> Items = {SubOpenItem1, SubOpenItem2, SubOpenItem3, SubOpenItem4};
    for (std::size_t N = 0; N < Items.size(); ++N) {
        // A file name's "&" is no mnemonic.
        Items[N]->setText(QString(Captions[N]).replace(QLatin1Char('&'), QStringLiteral("&&")));
        Items[N]->setVisible(!Captions[N].isEmpty());
    }
}
