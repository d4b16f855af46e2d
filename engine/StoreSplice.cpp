/*
 * Replaces OldLength bytes at Start with room for NewLength bytes by moving the tail between Start
 * + OldLength and End up or down. The store then ends at End - OldLength + NewLength. If a move
 * fails, the moved bytes go back and overwritten ones come from Backup, whose offset 0 matches
 * Start. If that repair fails too, EStoreDamaged replaces the error. Revert undoes a finished
 * splice with an inverse splice followed by a restore from Backup.
 */
#include "engine/StoreSplice.h"

#include "engine/BlockRoutines.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

namespace {

// Runs Repair inside a catch block of the error that struck; when Repair fails as well the store is
// beyond repair and EStoreDamaged replaces the original error.
template <typename F>
void RepairOrDamaged(const QString& Error, F&& Repair)
{
    try {
        Repair();
    } catch (...) {
        throw EStoreDamaged(Error);
    }
}

}  // namespace

TStoreSplice::TStoreSplice(plat::TStream* Store, qint32 Start, qint32 OldLength, qint32 NewLength, qint32 End,
                           plat::TStream* Backup, int GaugeFrom, int GaugeTo, std::function<void()> BetweenPieces,
                           TWrittenBytes Moved)
    : FStore(Store)
    , FStart(Start)
    , FOld(OldLength)
    , FNew(NewLength)
    , FEnd(End)
    , FBackup(Backup)
    , FGaugeFrom(GaugeFrom)
    , FGaugeTo(GaugeTo)
    , FBetweenPieces(std::move(BetweenPieces))
    , FMoved(std::move(Moved))
{
}

void TStoreSplice::Run()
{
    FOriginalSize = FStore->GetSize();
    // The sum is taken in 64 bits to avoid overflow. For example, Start 100 with Old 50 against
    // End 120 throws, since 150 > 120.
    if (FStart < 0 || FOld < 0 || FNew < 0 || FStart + qint64(FOld) > FEnd || FEnd > FOriginalSize
        || qint64(FEnd) - FOld + FNew > plat::MaxStreamSize)
        throw plat::EStreamError(QStringLiteral("The edit range lies outside the sound"));
    // With equal lengths nothing moves; the store is only cut or set to End.
    if (FNew > FOld)
        Grow();
    else if (FNew < FOld)
        Shrink();
    else if (FEnd != FOriginalSize)
        FStore->SetSize(FEnd);
}

void TStoreSplice::Grow()
{
    const qint32 NewSize = FEnd - FOld + FNew;
    // The store first grows with zeros so the tail has room to move up. For example, size 1000,
    // End 1000, Old 10 and New 30 give zeros from 1000 to 1020.
    if (NewSize > FOriginalSize) {
        try {
            WriteZeros(FOriginalSize, NewSize);
        } catch (...) {
            const QString Error = plat::CurrentExceptionMessage();
            // If writing the zeros fails, the store goes back to its original size, and the first
            // error is then rethrown.
            RepairOrDamaged(Error, [&] { FStore->SetSize(FOriginalSize); });
            throw;
        }
    }
    TBlockControl Control;
    // The move never stops, because this always returns false. The hook only gives FBetweenPieces
    // a turn between pieces.
    Control.StopRequested = [this] {
        if (FBetweenPieces)
            FBetweenPieces();
        return false;
    };
    Control.Written = FMoved;
    try {
        MoveStoreRange(FStore, FStart + FOld, FStart + FNew, FEnd - FStart - FOld, FGaugeTo, FGaugeFrom, &Control);
        // When End lay below the original size, no zeros were written and the store is cut after
        // the move.
        if (NewSize < FOriginalSize)
            FStore->SetSize(NewSize);
    } catch (...) {
        const QString Error = plat::CurrentExceptionMessage();
        // Control.Done counts the bytes moved before the failure, and the undo moves back exactly
        // those.
        RepairOrDamaged(Error, [&] { UndoPartialMove(Control.Done, false); });
        throw;
    }
}

void TStoreSplice::Shrink()
{
    TBlockControl Control;
    Control.StopRequested = [this] {
        if (FBetweenPieces)
            FBetweenPieces();
        return false;
    };
    Control.Written = FMoved;
    try {
        MoveStoreRange(FStore, FStart + FOld, FStart + FNew, FEnd - FStart - FOld, FGaugeTo, FGaugeFrom, &Control);
        // The store is cut only after the move, so the tail is copied before the bytes it came
        // from are dropped.
        FStore->SetSize(FEnd - FOld + FNew);
    } catch (...) {
        const QString Error = plat::CurrentExceptionMessage();
        RepairOrDamaged(Error, [&] { UndoPartialMove(Control.Done, true); });
        throw;
    }
}

void TStoreSplice::UndoPartialMove(qint32 Moved, bool Down)
{
    TBlockControl Control;
    Control.StopRequested = [] { return false; };
    const int Gauge = FGaugeTo;
    if (Down) {
        // The first Moved bytes went down over the old range; the piece that failed may have written
        // part of its bytes as well.
        MoveStoreRange(FStore, FStart + FNew, FStart + FOld, Moved, Gauge, Gauge, &Control);
        // The failing piece may have written up to MovePieceBytes more, but never past the old
        // range. For example, Old 100, New 40 and Moved 30 restore min(60, 30 + MovePieceBytes)
        // bytes from offset 40.
        const qint32 Overwritten = std::min<qint64>(FOld - FNew, qint64(Moved) + MovePieceBytes);
        RestoreFromBackup(FNew, Overwritten);
    } else {
        // The last Moved bytes went up, into the zeros written past the old end.
        const qint32 Shift = FNew - FOld;
        // The last Moved bytes of the tail went up by Shift. For example, End 1000, Shift 20 and
        // Moved 300 move bytes from 720 back to 700.
        MoveStoreRange(FStore, FEnd - Moved + Shift, FEnd - Moved, Moved, Gauge, Gauge, &Control);
        FStore->SetSize(FOriginalSize);
    }
}

void TStoreSplice::RestoreFromBackup(qint32 Offset, qint32 Count)
{
    if (Count <= 0)
        return;
    // Without a backup long enough, the overwritten bytes cannot come back, so this throws
    // EStoreDamaged directly.
    if (!FBackup || FBackup->GetSize() < qint64(Offset) + Count)
        throw EStoreDamaged(QStringLiteral("No copy of the overwritten sound is left"));
    TBlockControl Control;
    Control.StopRequested = [] { return false; };
    FBackup->Seek(Offset, plat::soFromBeginning);
    FStore->Seek(FStart + Offset, plat::soFromBeginning);
    CopyStoreBlocks(FBackup, FStore, Count, 1, &Control);
}

void TStoreSplice::WriteZeros(qint32 From, qint32 To)
{
    // One buffer of at most CopyPieceBytes zeros is reused for every piece.
    const std::vector<char> Zeros(size_t(std::min(To - From, CopyPieceBytes)), 0);
    FStore->Seek(From, plat::soFromBeginning);
    for (qint32 Position = From; Position < To;) {
        const qint32 n = std::min(CopyPieceBytes, To - Position);
        FStore->WriteBuffer(Zeros.data(), n);
        Position += n;
    }
}

void TStoreSplice::Revert()
{
    const QString Error = QStringLiteral("The sound could not be put back after a failed edit");
    try {
        // The inverse swaps the lengths and starts from this splice's new end. It has no backup,
        // so a failing shrink inside it ends in EStoreDamaged.
        TStoreSplice Inverse(FStore, FStart, FNew, FOld, FEnd - FOld + FNew, nullptr, FGaugeTo, FGaugeTo,
                             FBetweenPieces);
        Inverse.Run();
        // After the inverse, the old range holds zeros or leftovers, and its FOld bytes are copied
        // back from Backup.
        RestoreFromBackup(0, FOld);
    } catch (const EStoreDamaged&) {
        throw;
    } catch (...) {
        throw EStoreDamaged(Error);
    }
}
