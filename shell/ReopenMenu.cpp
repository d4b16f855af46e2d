#include "shell/ReopenMenu.h"

#include "shell/FileMenu.h"
#include "shell/MainWindow.h"

TCoolReopenPopup* CoolReopenPopup = nullptr;

namespace {

using TRow = TCoolItem<TCoolReopenPopup>;
using P = TCoolReopenPopup;

// The save question first, with the clicked item as the sender that the reopen takes its file from.
void Reopen(P&, QAction* Item)
{
    MainForm->QuerySaveThen(Item, [](QObject* Sender) { MainForm->SubOpenItem1Click(Sender); });
}

// Five spaces until the Reopen list gives the captions.
const TRow Rows[] = {
    {&P::SubOpenItem1, "SubOpenItem1", "     ", NoShortcut, ciBusyGuard, Reopen, 0},
    {&P::SubOpenItem2, "SubOpenItem2", "     ", NoShortcut, ciBusyGuard, Reopen, 1},
    {&P::SubOpenItem3, "SubOpenItem3", "     ", NoShortcut, ciBusyGuard, Reopen, 2},
    {&P::SubOpenItem4, "SubOpenItem4", "     ", NoShortcut, ciBusyGuard, Reopen, 3},
};

}  // namespace

TCoolReopenPopup::TCoolReopenPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolReopenPopup"))
{
    AddItems<P>(*this, Rows);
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
