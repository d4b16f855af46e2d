#pragma once
// The LADSPA plug-ins a test names, and no others: a folder of links to the named libraries, put on
// $LADSPA_PATH, so a package the machine happens to have can neither add an effect to a list nor run
// its code inside the test process.

#include <QString>
#include <QStringList>

// Debian's LADSPA folder, where the packages that scripts/setup installs put their libraries.
inline constexpr const char* SystemLadspaFolder = "/usr/lib/ladspa";

// Makes Folder hold a link to each of Libraries and points $LADSPA_PATH at it (the effect host reads
// it again when it next lists its effects). A name without a '/' is a file of SystemLadspaFolder. A
// library that does not exist fails the test, and the answer is then false.
bool UseLadspaPlugIns(const QString& Folder, const QStringList& Libraries);
