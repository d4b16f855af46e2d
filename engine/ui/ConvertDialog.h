#pragma once
// The channel dialog: one choice from ChannelBox. Convert Channels uses it as built here; the paste
// commands fill the caption, the group and the list themselves.
//
// Main thread. The command creates it with the main window as owner, sets RestoreCursorColumn (and,
// for a prepared list, ListPrepared, the captions, the items and the selection), shows it modally,
// reads ChannelBox's index after OK and deletes it.

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QPushButton;

class TConvertForm : public QDialog {
    Q_OBJECT

public:
    explicit TConvertForm(QWidget* Owner);

    QGroupBox* ChannelGroup;  // "Select channel:"
    QComboBox* ChannelBox;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    // The item selected for a stereo document when the list is built here.
    int ChannelChoice = 2;
    // The caller has filled the list; showing leaves caption and list alone.
    bool ListPrepared = false;

    // Set by the command: copies the wave view's pixel column under the play cursor back from the clean
    // view image, rows Margin to the view's height - Margin. Run when the dialog is shown.
    std::function<void(int Margin)> RestoreCursorColumn;

    // Builds the list for the document's channel count unless ListPrepared; restores the cursor column
    // and focuses OK.
    void FormShow();

protected:
    void showEvent(QShowEvent* Event) override;
};
