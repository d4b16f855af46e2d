#pragma once
// The VST folder as the VST menu shows it: every plug-in library (".so") under the folder, in a tree of
// the sub-folders that hold one. Main thread; reads the file system only.

#include <QString>

#include <vector>

// One entry of a scanned folder: a plug-in file (IsFolder false, SubList empty) or a sub-folder that
// holds at least one plug-in somewhere below it.
struct FileInfo {
    QString Name;  // the file or folder name as the file system spells it
    bool IsFolder = false;
    std::vector<FileInfo> SubList;
};

// The plug-ins and non-empty sub-folders of Folder, in the file system's order; empty when the folder
// cannot be read. A file is a plug-in when the first ".so" of its lower-cased name ends the name and it
// is neither "ActiveMovie.so" nor "VSTDynamics.so" (any case). Symbolic links are followed, but a
// folder reached a second time (a link loop, or two links to one folder) is not scanned again.
std::vector<FileInfo> ScanVSTFolder(const QString& Folder);

// The order of the VST menu's top level: names compared without case.
int CompareFileInfoNames(const FileInfo& A, const FileInfo& B);

// Whether a file of this name is listed as a plug-in (the rule above).
bool IsVSTPlugInFileName(const QString& Name);
