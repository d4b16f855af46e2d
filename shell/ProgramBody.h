#pragma once
// The program body shared by both editions: the application object, the ten long-lived forms in their
// fixed order, and the message loop. Main thread.

#include <QStringList>

struct TEdition;

// Runs one program to its end and returns the process's exit status: 0 after the main window closed,
// non-zero when the main window could not be created.
int RunProgram(const TEdition& Edition, int& argc, char** argv);

// Creates the ten long-lived forms in their order, each reached through its global, and hands the
// main window Arguments (the command line after the program name). False when the main window could
// not be created; what was made is then freed again. Needs the edition set and an application object.
bool CreateApplicationForms(const QStringList& Arguments);
// Frees the forms made by CreateApplicationForms, the last made first, and clears their globals.
void DestroyApplicationForms();
