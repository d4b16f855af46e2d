/*
 * Holds the one OdForm pointer and builds the "Open Waveform" dialog: a titled box with a single
 * "Auto Play" check box, checked at start.
 */
#include "shell/EasyOpenDialog.h"

#include <QCheckBox>
#include <QVBoxLayout>

// Stays null until an instance is assigned; the constructor below does not set it.
TOdForm* OdForm = nullptr;

TOdForm::TOdForm(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("OdForm"));
    setWindowTitle(QStringLiteral("Open Waveform"));
    Chek = new QCheckBox(QStringLiteral("Auto Play"), this);
    Chek->setObjectName(QStringLiteral("Chek"));
    Chek->setChecked(true);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Chek);
}
