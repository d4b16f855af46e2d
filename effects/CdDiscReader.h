#pragma once
// What the CD extractor reads from a drive: the disc's table of contents in both address forms, its
// CDDB identifier and the drive whose CD-audio device plays the same disc (the preview drive).
//
// Every call here may take as long as a drive does (a real drive spinning up or retrying a damaged
// disc, an image on a slow or hung file system). None touches a widget, so the extractor makes them
// on TDriveChangeThread when the user picks another drive, and never inside the drive list's own
// handling while its popup may still hold the pointer.

#include "platform/cdrom/CdExtraction.h"
#include "platform/threads/Thread.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The disc of an opened drive.
struct TCdDisc {
    int Result = plat::SS_ERR;  // of the read of the minute/second/frame table (after one retry)
    quint32 FramesPerSecond = 75;
    plat::TCDToc Msf;           // addresses in minute/second/frame form
    plat::TCDToc Blocks;        // the same table with block numbers; read only when Msf holds tracks
    quint32 DiscId = 0;         // word 0 of the CDDB identification
    QString PreviewLetter;      // the preview drive; empty when none
};

// Reads the disc of Handle (0 reads nothing). The preview drive is looked for among Letters, in order,
// until one gives the disc's identifier or one cannot be opened.
TCdDisc ReadCdDisc(plat::HCDROM Handle, const QStringList& Letters);

// The CDDB disc identifier of the disc in drive Letter, computed from its tracks' positions and lengths
// as a CD-audio device reports them; 0 when the drive cannot be opened or holds no disc.
quint32 MciDiscId(const QString& Letter);


// A change of drive: closes OldHandle, opens the drive Params choose (none when Open is false) and reads
// its disc. The owner reads Handle and Disc in the completion and owns Handle from then on.
class TDriveChangeThread : public plat::TThread {
public:
    TDriveChangeThread(plat::HCDROM OldHandle, bool Open, const plat::TCDHandleParams& Params, QStringList Letters);

    plat::HCDROM Handle = 0;
    TCdDisc Disc;

protected:
    void Execute() override;

private:
    plat::HCDROM FOldHandle;
    bool FOpen;
    plat::TCDHandleParams FParams;
    QStringList FLetters;
};
