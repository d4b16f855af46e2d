#include "sampler/ui/ProfileNameDialog.h"

#include "platform/registry/Registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPreNameF::TPreNameF(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("PreNameF"));
    setWindowTitle(QStringLiteral("Name Profile:"));

    NameEdit = new QLineEdit;
    OKButton = new QPushButton(QStringLiteral("OK"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* NameRow = new QHBoxLayout;
    NameRow->addWidget(new QLabel(QStringLiteral("Name:")));
    NameRow->addWidget(NameEdit);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(OKButton);
    Buttons->addWidget(CancelButton);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(NameRow);
    Layout->addLayout(Buttons);
}

void TPreNameF::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    OKButton->setDefault(true);
    NameEdit->setFocus();
}

int TPreNameF::WriP(const QString& Key, const QString& Name, const TSamplerProfile& Profile, const QStringList& Names)
{
    plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
    if (!Registry.OpenKey(Key, false))
        return 0;
    int Index = static_cast<int>(Names.size());
    if (Registry.ValueExists(Name)) {
        // Value names compare without case, as the registry compares them.
        Index = 0;
        for (int I = 0; I < Names.size(); ++I)
            if (Names[I].compare(Name, Qt::CaseInsensitive) == 0) {
                Index = I;
                break;
            }
    }
    Registry.WriteBinaryData(Name, Profile.ToBytes());
    return Index;
}
