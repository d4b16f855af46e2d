#pragma once
// The "Name Profile:" prompt of the profile manager: asks for the name a profile is stored under, and
// writes a profile. Made for one Store by the profile manager, which owns it. Main thread.

#include "sampler/SamplerProfile.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QPushButton;

class TPreNameF : public QDialog {
    Q_OBJECT

public:
    explicit TPreNameF(QWidget* Parent = nullptr);

    QLineEdit* NameEdit;
    QPushButton* OKButton;      // default, closes with Accepted
    QPushButton* CancelButton;  // closes with Rejected

    // Writes Profile's 16 bytes as the value Name under Key (HKEY_LOCAL_MACHINE, opened without being
    // created). Returns Name's index in Names when the value existed (0 when Names lacks it), else the
    // count of Names; 0 and nothing written when the key cannot be opened.
    static int WriP(const QString& Key, const QString& Name, const TSamplerProfile& Profile, const QStringList& Names);

protected:
    void showEvent(QShowEvent* Event) override;
};
