#pragma once
// The structural half of a cut, crop, paste or undo: one range of a store changes its length and the
// bytes after it move (MoveStoreRange) so that they follow it. A splice runs on the worker to its end (a
// cancel cannot stop it half-way, which would leave a half-moved tail); when a store error strikes it
// puts the store back as it was and throws the error again. Growth first writes the store's new bytes
// (zeros) at its end, so a full disk is met before any byte of the sound has moved.
//
// Putting the store back needs the bytes a downward move overwrites: the old range's bytes, which the
// caller names as a backup store holding them from its position 0 (the undo copy, the redo store).
// Without one, or when putting back fails too, the splice throws EStoreDamaged: the store then holds
// the sound only as far as the work got.

#include "engine/BlockRoutines.h"
#include "platform/streams/Streams.h"

#include <QtGlobal>

#include <functional>

class EStoreDamaged : public plat::EStreamError {
public:
    using plat::EStreamError::EStreamError;
};

class TStoreSplice {
public:
    // The range [Start, Start + OldLength) of Store becomes NewLength bytes long; the bytes from its end
    // up to End follow it, and the store's size becomes End - OldLength + NewLength (bytes past End are
    // dropped). The new range holds what happens to lie there (the old range's first bytes, then
    // zeros or stale bytes); the caller writes it. Backup may be null when OldLength is 0 or no backup
    // exists. Gauge GaugeFrom..GaugeTo over the move. BetweenPieces, when given, runs between pieces
    // (the worker's hold). Moved, when given, sees each piece of the following bytes once it has been
    // written at its new place (not the pieces of putting the store back).
    TStoreSplice(plat::TStream* Store, qint32 Start, qint32 OldLength, qint32 NewLength, qint32 End,
                 plat::TStream* Backup, int GaugeFrom, int GaugeTo, std::function<void()> BetweenPieces = {},
                 TWrittenBytes Moved = {});

    // Throws the store's error after putting the store back, or EStoreDamaged.
    void Run();
    // After a successful Run, when a later step fails: the old layout and the old range's bytes (from
    // the backup) come back. Throws EStoreDamaged when that is not possible.
    void Revert();

private:
    void Grow();
    void Shrink();
    // Puts back a move of Moved bytes that stopped on an error.
    void UndoPartialMove(qint32 Moved, bool Down);
    void RestoreFromBackup(qint32 Offset, qint32 Count);
    void WriteZeros(qint32 From, qint32 To);

    plat::TStream* FStore;
    qint32 FStart;
    qint32 FOld;
    qint32 FNew;
    qint32 FEnd;
    plat::TStream* FBackup;
    int FGaugeFrom;
    int FGaugeTo;
    std::function<void()> FBetweenPieces;
    TWrittenBytes FMoved;
    qint32 FOriginalSize = 0;
};
