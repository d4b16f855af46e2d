/*
 * Keeps a sample being received in a store separate from the receive stream, made in memory or as
 * a temporary file. Begin makes the empty store, Prepare empties it again, and CommitTo copies its
 * first bytes into the target and then frees it.
 */
#include "sampler/ReceiveStaging.h"

#include "engine/FileAndMemoryStream.h"
#include "platform/files/Files.h"

#include <QFileInfo>

TReceiveStaging::~TReceiveStaging()
{
    Free();
}

void TReceiveStaging::Begin(const TFileAndMemoryStream& Target)
{
    // Frees any earlier store first, so calling Begin again does not leak it.
    Free();
    if (Target.InMemory()) {
        FStore = new TFileAndMemoryStream(true, 0, QString());
        return;
    }
    // The temporary file goes in the target's own folder; an empty name means none could be made.
    const QString Name = plat::GetTempFileName(QFileInfo(Target.FileName()).absolutePath(), QStringLiteral("CVT"));
    if (Name.isEmpty())
        throw plat::EFCreateError(QStringLiteral("Cannot create a temporary file"));
    FStore = new TFileAndMemoryStream(false, plat::fmCreate, Name);
}

void TReceiveStaging::Prepare()
{
    FStore->SetPosition(0);
    FStore->Clear();
    FStore->SetPosition(0);
}

void TReceiveStaging::CommitTo(TFileAndMemoryStream& Target, qint32 Length)
{
    Target.SetPosition(0);
    Target.Clear();
    Target.SetSize(Length);
    Target.SetPosition(0);
    FStore->SetPosition(0);
    Target.CopyFrom(*FStore, Length);
    Target.SetPosition(0);
    // The store is freed only after the copy succeeded; a throw above leaves it for Free or the
    // destructor.
    Free();
}

void TReceiveStaging::Free()
{
    if (!FStore)
        return;
    FreeTempStore(FStore);
    delete FStore;
    FStore = nullptr;
}
