/*
 * Defines the keymap dialog's shared instance pointer and the derived base note and step, and
 * gives the dialog its object name and title.
 */
#include "sampler/ui/Unit6.h"

// Null until the program body creates the one dialog.
TForm6* Form6 = nullptr;
quint8 MapBaseNote = 48;
quint8 MapNoteStep = 0;

TForm6::TForm6(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Keymap settings"));
}
