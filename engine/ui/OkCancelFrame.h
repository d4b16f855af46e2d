#pragma once
// The frame of the small dialogs that ask for one setting held in a group (Convert, Sample rate,
// Quantise): the group above a row of OK and Cancel.

class QDialog;
class QPushButton;
class QWidget;

// Lays out Group (a child of Dialog) above a row of OK, the default button, which accepts Dialog, and
// Cancel, which rejects it; sets OKButton and CancelButton to them. Then sizes Dialog to its contents
// and centres it on its screen, so Group must be filled first.
void LayOutOkCancelFrame(QDialog& Dialog, QWidget* Group, QPushButton*& OKButton, QPushButton*& CancelButton);
