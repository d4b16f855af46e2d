#pragma once
// The about box: a picture, the product's name, the program's version and build, the maker, and an
// OK button. A fixed-size tool window, centred on the screen and kept on top. The Help menu's About
// command creates it, runs it modally and frees it. Main thread.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The version and build texts of a file version "a.b.c.d" (decimal numbers): "a.b.c" and "d"; parts
// left out count as 0 ("1.0.0" gives "1.0.0" and "0"). Both empty when FileVersion is no such number.
void SplitFileVersion(const QString& FileVersion, QString& Version, QString& Build);

class TOstrelAboutForm : public QDialog {
public:
    // Runs the creation handler: caption "About <product>" and the version line of the running program.
    explicit TOstrelAboutForm(QWidget* Owner = nullptr);

    // The version and build of program file FileName, both empty when the file carries none. The
    // programs of this build carry the build's version (the project version CMake was given); other
    // files carry none.
    void GetVersionStrings(const QString& FileName, QString& Version, QString& Build) const;

    QLabel* ProgramIcon = nullptr;  // the picture
    QLabel* ProductName = nullptr;
    QLabel* VersionLabel = nullptr;  // "Version <version> / Build <build>"
    QLabel* Copyright = nullptr;
    QPushButton* OKButton = nullptr;

private:
    void FormCreate();
};
