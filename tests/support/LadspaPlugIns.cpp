/*
 * Fills Folder with symbolic links to the given LADSPA libraries and points LADSPA_PATH at it.
 * Returns false and adds a test failure for any library that is missing or cannot be linked.
 */
#include "tests/support/LadspaPlugIns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

bool UseLadspaPlugIns(const QString& Folder, const QStringList& Libraries)
{
    bool AllThere = QDir().mkpath(Folder);
    EXPECT_TRUE(AllThere) << "cannot make " << Folder.toStdString();
    for (const QString& Library : Libraries) {
        // A name with a slash is taken as a path. A bare name such as "amp.so" is looked for in
        // SystemLadspaFolder.
        const QString Source = Library.contains(QLatin1Char('/')) ? Library : QDir(QString::fromLatin1(SystemLadspaFolder)).filePath(Library);
        if (!QFileInfo::exists(Source)) {
            ADD_FAILURE() << "the LADSPA library " << Source.toStdString() << " is missing (scripts/setup installs it)";
            AllThere = false;
            continue;
        }
        const QString Link = QDir(Folder).filePath(QFileInfo(Source).fileName());
        // A link of the same name left from an earlier run would make QFile::link fail, so it is
        // removed first.
        QFile::remove(Link);
        if (!QFile::link(Source, Link)) {
            ADD_FAILURE() << "cannot link " << Source.toStdString() << " into " << Folder.toStdString();
            AllThere = false;
        }
    }
    qputenv("LADSPA_PATH", QFile::encodeName(Folder));
    return AllThere;
}
