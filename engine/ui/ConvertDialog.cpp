/*
 * Builds the channel dialog, a group holding one combo box above OK and Cancel. Each show fills
 * the list for the document's channel count unless the caller marked it prepared, then restores
 * the cursor column with margin 1 and focuses OK.
 */
#include "engine/ui/ConvertDialog.h"

#include "engine/DocumentState.h"
#include "engine/ui/OkCancelFrame.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

TConvertForm::TConvertForm(QWidget* Owner)
    : QDialog(Owner, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Convert"));
    // F1 asks for the help topic of the processing dialogs.
    setProperty("HelpContext", 35);

    ChannelGroup = new QGroupBox(QStringLiteral("Select channel:"), this);
    ChannelBox = new QComboBox(ChannelGroup);
    auto* List = new QVBoxLayout(ChannelGroup);
    List->addWidget(ChannelBox);

    LayOutOkCancelFrame(*this, ChannelGroup, OKButton, CancelButton);
}

void TConvertForm::FormShow()
{
    if (!ListPrepared) {
        ChannelBox->clear();
        // One channel offers only the mono-to-stereo item. Any other count offers the three
        // stereo-to-mono choices and preselects ChannelChoice, whose default 2 is "Mix Channels".
        if (ChannelCount == 1) {
            setWindowTitle(QStringLiteral("Convert to stereo"));
            ChannelBox->addItem(QStringLiteral("Mono to stereo"));
            ChannelBox->setCurrentIndex(0);
        } else {
            setWindowTitle(QStringLiteral("Convert to mono"));
            ChannelBox->addItems({QStringLiteral("Use Left Channel"), QStringLiteral("Use Right Channel"),
                                 QStringLiteral("Mix Channels")});
            ChannelBox->setCurrentIndex(ChannelChoice);
        }
    }
    if (RestoreCursorColumn)
        RestoreCursorColumn(1);
    OKButton->setFocus();
}

void TConvertForm::showEvent(QShowEvent* Event)
{
    FormShow();
    QDialog::showEvent(Event);
}
