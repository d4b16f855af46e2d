/*
 * Keeps a file name and hands it to SaveDocument when Save runs.
 */
#include "engine/mainsave.h"

tmainsave::tmainsave(const QString& FileName)
{
    this->FileName = FileName;
}

void tmainsave::Save()
{
    SaveDocument(FileName);
}
