#pragma once
// The "Sampler Transfer" dialog: sends the sound to a sampler and receives samples from one.
// One long-lived instance, created by the program body and reached through SMDIForm; owned by the
// program body, used on the main thread only.

#include <QDialog>
#include <QtGlobal>

#include <atomic>

class TSMDIForm : public QDialog {
    Q_OBJECT
public:
    explicit TSMDIForm(QWidget* Parent = nullptr);

    // Selects profile Index of the list and chooses that profile.
    void SelectProfile(int Index);
};

extern TSMDIForm* SMDIForm;

// Shared with the batch transfer. TransferAbort is set on the main thread and read by the senders.
extern std::atomic<bool> TransferAbort;
extern qint32 ProfileIndex;  // the profile chosen last (setting "PNo")
extern char MapNameLetter;   // letter of the next keymap's sample names
