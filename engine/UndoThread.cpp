#include "engine/UndoThread.h"

#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "engine/ProgressState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/StoreSplice.h"
#include "platform/files/Files.h"
#include "platform/rtl/SysUtils.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace {

bool OneOf(quint8 Kind, std::initializer_list<quint8> Kinds)
{
    return std::find(Kinds.begin(), Kinds.end(), Kind) != Kinds.end();
}

// Kinds that change only the slice points: moved, unlocked, added, enabled, disabled, locked, re-cut,
// and the redo of an added point.
bool PointsOnly(quint8 Kind)
{
    return OneOf(Kind, {3, 4, 5, 6, 7, 8, 14, 15});
}

bool HasDataPart(quint8 Kind)
{
    if (Kind == 0 || Kind > 21 || PointsOnly(Kind) || OneOf(Kind, {9, 18}))
        return false;
    return UndoRangeEnd != 0 || OneOf(Kind, {11, 12, 20});
}

// The steps that put back what a data part changed, run in reverse order when a later step fails.
class TRollback {
public:
    void Push(std::function<void()> Step) { FSteps.push_back(std::move(Step)); }
    // Throws EStoreDamaged (with Error) when a step fails.
    void Run(const QString& Error)
    {
        try {
            for (auto Step = FSteps.rbegin(); Step != FSteps.rend(); ++Step)
                (*Step)();
        } catch (...) {
            throw EStoreDamaged(Error);
        }
    }

private:
    std::vector<std::function<void()>> FSteps;
};

void Require(bool Condition)
{
    if (!Condition)
        throw plat::EStreamError(QStringLiteral("The undo data does not match the sound"));
}

void SetBytesPerSecond()
{
    BytesPerSecond = quint32(ChannelCount) * (BitsPerSample / 8) * SampleRate;
}

// First entry from 1 to the end entry whose position satisfies Test; the end entry's index when none.
template <typename F>
qint32 FirstPoint(F Test)
{
    qint32 i = 1;
    while (i <= SlicePointCount && !Test(SlicePoints[size_t(i)].Position))
        ++i;
    return i;
}

}  // namespace

TUndoThread::TUndoThread(const QString& UndoItemCaption)
    : FUndoItemCaption(UndoItemCaption)
{
}

void TUndoThread::Work()
{
    FKind = UndoKind;
    if (FKind == 0) {
        Synchronize([this] { UpdateWindow(0); });
        FResult.Outcome = TEditOutcome::Done;
        return;
    }
    if (OneOf(FKind, {2, 11, 12, 18}))
        Synchronize([] { DocWindow->StopPlayback(); });

    FNewKind = FKind;
    FNewRangeStart = UndoRangeStart;
    FNewRangeEnd = UndoRangeEnd;
    FNewInsertLength = DocWindow->UndoInsertLength;
    const bool DataPart = HasDataPart(FKind);
    if (DataPart)
        ExchangeData(FKind);
    else
        FPeaks.emplace(0, 0, 0);  // the sound stays; the segment list is built again

    if (OneOf(FKind, {2, 11, 12, 16, 17, 19, 20, 21})) {
        std::swap(SlicePoints, UndoPoints);
        std::swap(SlicePointCount, UndoPointCount);
    }
    ExchangePointKinds(FKind);
    ExchangeFormat(FKind, DataPart);
    if (DataPart) {
        UndoKind = FNewKind;
        UndoRangeStart = FNewRangeStart;
        UndoRangeEnd = FNewRangeEnd;
        DocWindow->UndoInsertLength = FNewInsertLength;
        ExchangeStores(FKind);
        SampleDataLength = SampleStore->GetSize();
        if (FKind == 12)
            ScanPending = true;
    }
    DocWindow->LastEditPos = 0;
    Synchronize([this] { UpdateWindow(FKind); });
    FResult.Outcome = TEditOutcome::Done;
}

void TUndoThread::ExchangeData(quint8 Kind)
{
    TFileAndMemoryStream* const Sound = SampleStore;
    TFileAndMemoryStream* const Undo = UndoStore;
    const qint32 Start = qint32(UndoRangeStart);
    const qint32 End = qint32(UndoRangeEnd);
    const qint32 Inserted = DocWindow->UndoInsertLength;
    const qint32 Length = SampleDataLength;
    Require(Undo && Start >= 0 && End >= 0 && Inserted >= 0 && Length >= 0 && Length <= Sound->GetSize());
    const qint32 UndoSize = Undo->GetSize();
    const auto Hold = [this] { Pause(); };
    TBlockControl Control = Unstoppable();
    // Copies Count bytes from From's position Source to To's position Target.
    const auto Copy = [&](plat::TStream* From, qint32 Source, plat::TStream* To, qint32 Target, qint32 Count) {
        if (Count <= 0)
            return;
        From->Seek(Source, plat::soFromBeginning);
        To->Seek(Target, plat::soFromBeginning);
        CopyStoreBlocks(From, To, Count, 1, &Control);
    };

    TRollback Rollback;
    std::optional<TStoreSplice> Front;
    std::optional<TStoreSplice> Back;
    try {
        switch (Kind) {
        case 21:  // crop again: keep Start..End
            Require(Start <= End && End <= Length && UndoSize >= Start);
            FPeaks.emplace(0, Start, 0, End);
            Front.emplace(Sound, 0, Start, 0, End, Undo, 0, 50, Hold, PeakBytes());
            Front->Run();
            FNewKind = 20;
            break;
        case 20: {  // put the cropped head (Start bytes) and tail (the rest of the undo store) back
            Require(UndoSize >= Start && End == Start + qint64(Length));
            FPeaks.emplace(0, 0, Start, Length);
            Front.emplace(Sound, 0, 0, Start, Length, nullptr, 0, 30, Hold, PeakBytes());
            Front->Run();
            Rollback.Push([&] { Front->Revert(); });
            Copy(Undo, 0, Sound, 0, Start);
            const qint32 Tail = UndoSize - Start;
            if (Tail > 0) {
                Back.emplace(Sound, End, 0, Tail, End, nullptr, 30, 30, Hold);
                Back->Run();
                Rollback.Push([&] { Back->Revert(); });
                Copy(Undo, Start, Sound, End, Tail);
            }
            FNewKind = 21;
            break;
        }
        case 19:  // insert the cut bytes again
            Require(Start <= Length && UndoSize >= End);
            FPeaks.emplace(Start, Start, Start + End, Length);
            Front.emplace(Sound, Start, 0, End, Length, nullptr, 0, 20, Hold, PeakBytes());
            Front->Run();
            Rollback.Push([&] { Front->Revert(); });
            Copy(Undo, 0, Sound, Start, End);
            FNewKind = 11;
            FNewInsertLength = End;
            FNewRangeEnd = 0;
            break;
        case 11:
        case 12:  // take the inserted bytes out, put the undo bytes in their place
            Require(Start + qint64(Inserted) <= Length && UndoSize >= End);
            FRedo = MakeRedoStore();
            Copy(Sound, Start, FRedo, 0, Inserted);
            FPeaks.emplace(Start, Start + Inserted, Start + End, Length);
            Front.emplace(Sound, Start, Inserted, End, Length, FRedo, 0, 30, Hold, PeakBytes());
            Front->Run();
            Rollback.Push([&] { Front->Revert(); });
            Copy(Undo, 0, Sound, Start, End);
            FNewRangeEnd = quint32(Inserted);
            FNewInsertLength = End;
            break;
        case 2:  // the whole sound
            Require(UndoSize >= End);
            FRedo = MakeRedoStore();
            Copy(Sound, 0, FRedo, 0, Length);
            Rollback.Push([&] {
                Sound->SetSize(0);
                Copy(FRedo, 0, Sound, 0, Length);
            });
            Sound->SetSize(0);
            Copy(Undo, 0, Sound, 0, End);
            FNewRangeStart = 0;
            FNewRangeEnd = quint32(Length);
            break;
        default: {  // 1, 10, 13, 16, 17: the same length in place
            // One channel of a range that reaches the end names 2 bytes past the sound (the right
            // sample of the last frame ends there); the store is made to cover them.
            Require(Start + qint64(End) <= Length + qint64(2) && UndoSize >= End);
            if (Sound->GetSize() < Start + End) {
                const std::vector<char> Zeros(size_t(Start + End - Sound->GetSize()), 0);
                Sound->Seek(0, plat::soFromEnd);
                Sound->WriteBuffer(Zeros.data(), qint32(Zeros.size()));
            }
            FRedo = MakeRedoStore();
            Copy(Sound, Start, FRedo, 0, End);
            Rollback.Push([&] { Copy(FRedo, 0, Sound, Start, End); });
            Copy(Undo, 0, Sound, Start, End);
            // The length does not change: the 2 bytes past the sound go again.
            if (Sound->GetSize() > Length)
                Sound->SetSize(Length);
            FPeaks.emplace(Start, std::min(Start + End, Length), std::min(Start + End, Length));
            break;
        }
        }
    } catch (const EStoreDamaged&) {
        DropRedoStore();
        throw;
    } catch (...) {
        const QString Error = plat::CurrentExceptionMessage();
        try {
            Rollback.Run(Error);
        } catch (...) {
            DropRedoStore();
            throw;
        }
        DropRedoStore();
        throw;
    }
}

void TUndoThread::ExchangePointKinds(quint8 Kind)
{
    const qint32 Index = UndoPointCount;
    const bool ValidIndex = Index >= 1 && Index <= SlicePointCount;
    const qint32 Start = qint32(UndoRangeStart);
    switch (Kind) {
    case 14:
        std::swap(SlicePoints, UndoPoints);
        std::swap(SlicePointCount, UndoPointCount);
        break;
    case 5:  // a point was added: take it out
        if (!ValidIndex)
            break;
        UndoSavedPoint = SlicePoints[size_t(Index)];
        UndoKind = 15;
        RemoveSlicePoint(SlicePoints, SlicePointCount, FirstPoint([&](qint32 P) { return P >= Start; }));
        break;
    case 15: {  // put it back at its sorted place
        UndoKind = 5;
        const qint32 At = FirstPoint([&](qint32 P) { return P > Start; });
        if (InsertSlicePoint(SlicePoints, SlicePointCount, At, UndoSavedPoint))
            UndoPointCount = At;
        break;
    }
    case 3: {  // a point was moved: move it back to Start, remember where it was
        if (!ValidIndex)
            break;
        TSlicePoint Point = SlicePoints[size_t(Index)];
        const qint32 Was = Point.Position;
        RemoveSlicePoint(SlicePoints, SlicePointCount, FirstPoint([&](qint32 P) { return P >= Was; }));
        Point.Position = Start;
        const qint32 At = FirstPoint([&](qint32 P) { return P >= Start; });
        InsertSlicePoint(SlicePoints, SlicePointCount, At, Point);
        UndoRangeStart = quint32(Was);
        UndoPointCount = At;
        break;
    }
    case 6:
    case 7:
        if (ValidIndex) {
            SlicePoints[size_t(Index)].Enabled = Kind == 7;
            UndoKind = Kind == 6 ? 7 : 6;
        }
        break;
    case 4:
    case 8:
        if (ValidIndex) {
            SlicePoints[size_t(Index)].Locked = Kind == 4;
            UndoKind = Kind == 4 ? 8 : 4;
        }
        break;
    default:
        break;
    }
}

void TUndoThread::ExchangeFormat(quint8 Kind, bool DataPart)
{
    if (!OneOf(Kind, {2, 11, 12, 18}))
        UndoChannelCount = quint8(ChannelCount);
    if (Kind == 18) {
        const quint32 Rate = SampleRate;
        SampleRate = quint32(UndoSampleRate);
        UndoSampleRate = qint32(Rate);
        SetBytesPerSecond();
    } else if (!OneOf(Kind, {2, 11, 12})) {
        UndoSampleRate = qint32(SampleRate);
    }
    if (!DataPart || (UndoChannelCount == ChannelCount && UndoSampleRate == qint32(SampleRate)))
        return;
    // The whole sound came back with its own format: the channel count, the link and the rate are
    // exchanged, and the first and last channel follow from the count and the link.
    const quint8 Channels = UndoChannelCount == 2 ? 2 : 1;
    UndoChannelCount = quint8(ChannelCount);
    ChannelCount = Channels;
    std::swap(LinkedChannels, UndoLinkedChannels);
    LinkedChannels = ChannelCount == 2 && LinkedChannels;
    FirstChannel = 1;
    LastChannel = ChannelCount == 2 && !LinkedChannels ? 2 : 1;
    const quint32 Rate = SampleRate;
    SampleRate = quint32(UndoSampleRate);
    UndoSampleRate = qint32(Rate);
    SetBytesPerSecond();
}

void TUndoThread::ExchangeStores(quint8 Kind)
{
    if (FRedo) {
        TFileAndMemoryStream* const Old = UndoStore;
        UndoStore = FRedo;
        if (EditScratchStream == Old)
            EditScratchStream = FRedo;
        FRedo = nullptr;
        FreeTempStore(Old);
        delete Old;
    } else if (Kind != 20 && Kind != 21) {
        UndoStore->Clear();
    }
    UndoStore->Seek(0, plat::soFromBeginning);
    SampleStore->Seek(0, plat::soFromBeginning);
}

void TUndoThread::UpdateWindow(quint8 Kind)
{
    TDocumentWindow& Window = *DocWindow;
    Window.SetUndoItemCaption(FUndoItemCaption == QStringLiteral("&Undo") ? QStringLiteral("&Redo")
                                                                          : QStringLiteral("&Undo"));
    if (Kind == 0)
        return;
    if (Kind == 15)
        Window.EnableUndoItem(true);
    // A point edit leaves the sound and the selection alone: its undo and redo keep the selection and
    // the modified mark. The saved selection and WasUnmodified belong to the last edit of the sound,
    // whose snapshot the point edit replaced.
    if (PointsOnly(Kind))
        return;
    if (!OneOf(Kind, {1, 10, 18}))
        std::swap(Window.SelectionList, Window.SavedSelectionList);
    if (WasUnmodified) {
        Window.SetCaptionModified(false);
        WasUnmodified = false;
    } else {
        WasUnmodified = !Window.CaptionModified();
        Window.SetCaptionModified(true);
    }
}

TFileAndMemoryStream* TUndoThread::MakeRedoStore()
{
    return MakeTempStore(DocWindow->TempFolder, QStringLiteral("CVT"));
}

void TUndoThread::DropRedoStore()
{
    FreeTempStore(FRedo);
    delete FRedo;
    FRedo = nullptr;
}

void TUndoThread::Finish()
{
    try {
        if (FResult.Outcome == TEditOutcome::Damaged) {
            UndoKind = 0;
            SampleDataLength = SampleStore->GetSize();
            SampleStore->Seek(0, plat::soFromBeginning);
            RebuildPeakCache(100, 100);
        } else if (FResult.Outcome == TEditOutcome::Done && FKind != 0) {
            if (FPeaks)
                FPeaks->Finish(90, 100);
            else
                RebuildPeakCache(90, 100);
        } else if (FPeaks && FPeaks->Touched()) {
            RebuildPeakCache(100, 100);
        }
    } catch (...) {
        if (FResult.Error.isEmpty())
            FResult.Error = plat::CurrentExceptionMessage();
    }
}
