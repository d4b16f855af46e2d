#include "engine/LoopPieceSaver.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "engine/WaveWriter.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int SecondChannelSizes = 8192;  // SegmentSizes index of channel 2's first piece
constexpr int PieceCountEntry = 16384;    // SegmentSizes index of channel 1's piece count

// What the cut changes while it runs, put back when it ends (also when it ends by an exception).
class TKeptState {
public:
    explicit TKeptState(bool KeepList)
        : FLoopStart(LoopStart)
        , FLoopEnd(LoopEnd)
        , FKeepList(KeepList)
        , FCount(SegmentListCount)
    {
        if (KeepList)
            FList.assign(SegmentList.begin(), SegmentList.begin() + SegmentListEndEntry() + 1);
    }
    ~TKeptState()
    {
        RestoreLoop();
        if (FKeepList) {
            std::copy(FList.begin(), FList.end(), SegmentList.begin());
            SegmentListCount = FCount;
        }
    }
    TKeptState(const TKeptState&) = delete;
    TKeptState& operator=(const TKeptState&) = delete;

    void RestoreLoop()
    {
        LoopStart = FLoopStart;
        LoopEnd = FLoopEnd;
    }
    // Entries 0 to SegmentListCount + 1 as they were.
    const std::vector<TSlicePoint>& List() const { return FList; }

private:
    quint32 FLoopStart;
    quint32 FLoopEnd;
    bool FKeepList;
    quint32 FCount;
    std::vector<TSlicePoint> FList;
};

// SegmentList made of the kept boundaries whose channel byte is Tag, renumbered from 1.
void KeepChannelBoundaries(const std::vector<TSlicePoint>& Kept, quint8 Tag)
{
    quint32 Count = 0;
    for (size_t Entry = 1; Entry + 1 < Kept.size(); ++Entry) {
        if (Kept[Entry].Channel == Tag)
            SegmentList[++Count] = Kept[Entry];
    }
    SegmentListCount = Count;
}

}  // namespace

void TCutWave::Save()
{
    const bool Stereo = ChannelCount == 2;
    const bool Separate = Stereo && !LinkedChannels;
    quint32 Passes = CountSegments(ChannelCount, FirstChannel, qint32(LoopStart), LinkedChannels, qint32(LoopEnd));
    if (Separate && FirstChannel != LastChannel)
        Passes += CountSegments(ChannelCount, LastChannel, qint32(LoopStart), LinkedChannels, qint32(LoopEnd));
    BeginPasses(Passes);

    // Separate channels: the distances between boundaries count both channels' bytes.
    const int Divisor = Separate ? 2 : 1;
    const int ChannelSel = Stereo && !Separate ? 3 : 1;
    // The last piece ends at the R locator: with separate channels LoopEnd names the channel's last
    // sample position before the locator's frame, so the piece reaches one sample further.
    const qint64 LastPieceReach = Separate ? 2 : 0;
    TKeptState Kept(Separate);

    for (int Channel = FirstChannel; Channel <= LastChannel; ++Channel) {
        const int SizeBase = Channel == 1 ? 0 : SecondChannelSizes;
        quint8 Tag = 1;  // SegmentList's channel byte: 2 left, 1 right (and mono, and linked stereo)
        QString Suffix;
        if (Separate) {
            Tag = quint8(3 - Channel);
            KeepChannelBoundaries(Kept.List(), Tag);
            if (Channel == 1) {
                SetSegmentListEnds(Tag, 0, SampleDataLength - 2);
                Suffix = QStringLiteral("L");
                LoopStart &= ~3u;
                LoopEnd = (LoopEnd & ~3u) - 2;
            } else {
                SetSegmentListEnds(Tag, 2, SampleDataLength);
                Suffix = QStringLiteral("R");
                LoopStart = (LoopStart & ~3u) + 2;
                LoopEnd &= ~3u;
            }
        } else if (Stereo) {
            LoopStart &= ~3u;
            LoopEnd &= ~3u;
        }

        const qint32 EndEntry = SegmentListEndEntry();
        qint32 Entry = 1;
        while (Entry < EndEntry
               && !(qint64(SegmentList[Entry].Position) > qint64(LoopStart) && SegmentList[Entry].Channel == Tag))
            ++Entry;
        qint64 Start = LoopStart;
        int Number = 1;
        for (; Entry <= EndEntry && quint32(SegmentList[Entry].Position) < LoopEnd; ++Entry, ++Number) {
            WritePiece(Number, Suffix, SizeBase, Start, (SegmentList[Entry].Position - Start) / Divisor, ChannelSel);
            Start = SegmentList[Entry].Position;
        }
        WritePiece(Number, Suffix, SizeBase, Start, (qint64(LoopEnd) + LastPieceReach - Start) / Divisor, ChannelSel);
        SegmentSizes[PieceCountEntry + Channel - 1] = Number;
        Kept.RestoreLoop();
    }
}

void TCutWave::WritePiece(int Number, const QString& Suffix, int SizeBase, qint64 Start, qint64 Length, int ChannelSel)
{
    QString Digits;
    ZeroPadInt(Number, int(QString::number(SegmentListCount + 1).size()), Digits);
    const qint32 Bytes = qint32(std::clamp<qint64>(Length, 0, plat::MaxStreamSize));
    if (Number - 1 < SecondChannelSizes)
        SegmentSizes[SizeBase + Number - 1] = qint32(SmoothedSegmentLength(quint32(Bytes)));
    WriteFile(WithoutExtension(FileName) + Digits + Suffix + TargetExtension(), qint32(Start), Bytes, ChannelSel);
    ProcessProgress.PassIndex.fetch_add(1);
}
