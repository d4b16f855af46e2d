#pragma once
// What a driver's receive keeps in the store of its own it makes beside the document's file.

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

// Bytes of every file in the test's folder but the document's own (Document).
inline qint64 BytesBesideDocument(const QString& Document = QStringLiteral("doc.tmp"))
{
    qint64 Size = 0;
    for (const QFileInfo& File : QDir(TestDir()).entryInfoList(QDir::Files))
        if (File.fileName() != Document)
            Size += File.size();
    return Size;
}
