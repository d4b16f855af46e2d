/*
 * Saves the whole document under the file name given at construction.
 */
#include "engine/DocumentSaver.h"

tmainsave::tmainsave(const QString& FileName)
{
    this->FileName = FileName;
}

void tmainsave::Save()
{
    SaveDocument(FileName);
}
