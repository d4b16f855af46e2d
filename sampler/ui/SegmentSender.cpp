/*
 * Runs a region or segment send on a worker thread from a job copied at its start. Execute takes
 * either the whole-region path or the per-channel segment run, and both hand blocks to the driver
 * through SendBlock, which waits on the completion event shared with the driver at construction.
 * FNumber climbs from position plus offset, and FSent keeps the last ordinal sent, which the
 * keymap step uses as its count. The question between samples and the keymap step run on the main
 * thread through blocking calls. TransferAbort or a failed driver stops the run between blocks.
 */
#include "sampler/ui/SegmentSender.h"

#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"
#include "sampler/KeymapRule.h"
#include "sampler/ui/SampleTransferDialog.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// Counts the decimal characters of Number as printed: 12 gives 2, and a minus sign counts too.
int Digits(int Number)
{
    return static_cast<int>(QString::number(Number).size());
}

// Clamps a computed key into 0..HighestMidiKey before it is stored in a quint8 key field.
int ClampKey(int Key)
{
    return std::clamp(Key, 0, HighestMidiKey);
}

}  // namespace

TSMDISend::TSMDISend(TSegmentSendJob Job)
    : FJob(std::move(Job))
    , FEvent(std::make_shared<TCompletionEvent>())
{
    // The driver signals this shared event at the end of each operation and WaitForEvent blocks on
    // it, so Job.Driver must be set.
    FJob.Driver->SetCompletionEvent(FEvent);
}

QString TSMDISend::BaseName(const QString& Path)
{
    const QString Name = QFileInfo(Path).fileName();
    // Cuts at the first dot, so "drum.loop.wav" gives "drum" and ".wav" gives an empty name.
    const qsizetype Dot = Name.indexOf(QLatin1Char('.'));
    return Dot >= 0 ? Name.left(Dot) : Name;
}

bool TSMDISend::Stopped() const
{
    return TransferAbort || FJob.Driver->HasFailed();
}

// Waits for the driver's end of one send. Every driver signals it exactly once, also after Abort (the
// Akai driver only at the end of the sample's data), so there is no time limit.
void TSMDISend::WaitForEvent()
{
    FEvent->WaitFor();
}

void TSMDISend::Keys(TSendSampleArgs& Args)
{
    // Keys are set only for segment runs with auto map ticked; otherwise Args keeps its defaults.
    if (FJob.WholeRegion || !FJob.AutoMap)
        return;
    const int Type = FJob.SamplerType;
    // White-keys mode on types 4 and 5 takes the key from the keymap rule by ordinal and uses it
    // as root, low and high. For example, position 10, offset 0 and number 12 give sample 3.
    if ((Type == 4 || Type == 5) && FJob.WhiteKeysOnly) {
        // The keymap rule counts samples from 1.
        const int Sample = FNumber - FJob.Position - FJob.Offset + 1;
        const int Key = ClampKey(KeymapKeys(Sample, FJob.BaseNote, FJob.NoteStep, true).Root);
        Args.RootKey = Args.LowKey = Args.HighKey = quint8(Key);
        return;
    }
    // Otherwise keys advance by NoteStep + 1 from BaseNote. With BaseNote 48 and step 4, the first
    // sample gets root 48 and, on type 4, the range 46..50; the next starts at 53. Other types get
    // only a root key.
    const int Key = FNextMapKey;
    Args.RootKey = quint8(ClampKey(Key));
    if (Type == 5) {
        Args.LowKey = Args.HighKey = Args.RootKey;
    } else if (Type == 4) {
        Args.LowKey = quint8(ClampKey(Key - FJob.NoteStep / 2));
        Args.HighKey = quint8(ClampKey(Key + FJob.NoteStep / 2));
    }
    FNextMapKey = Key + FJob.NoteStep + 1;
}

QString TSMDISend::SegmentSampleName() const
{
    const int Type = FJob.SamplerType;
    if (Type == 0)
        return {};
    const int Ordinal = FNumber - FJob.Position - FJob.Offset + 1;
    QString Name = BaseName(FJob.DocumentName);
    if (Type == 1) {
        // Type 1 leaves room for the ordinal's digits: with 12 segments the base keeps 12
        // characters, and ordinal 3 is appended unpadded.
        Name.truncate(std::max(0, 16 - 2 - Digits(FSegmentCount)));
        return Name + QString::number(Ordinal);
    }
    // Other types keep 10 characters (9 on type 5) plus a zero-padded three-digit ordinal, so
    // "drumloop" and 3 give "drumloop003"; ordinals past 999 get more digits.
    Name.truncate(Type == 5 ? 9 : 10);
    return Name + QStringLiteral("%1").arg(Ordinal, 3, 10, QLatin1Char('0'));
}

void TSMDISend::SendBlock(quint32 Start, qint64 Length, quint8 ChannelsToSend)
{
    TSendSampleArgs Args;
    Args.SampleName = FJob.WholeRegion ? BaseName(FJob.DocumentName) : SegmentSampleName();
    // The whole-region name comes from BaseName, so type 0 is cleared here as well.
    if (FJob.SamplerType == 0)
        Args.SampleName.clear();
    Args.SampleNumber = FNumber;
    Args.BlockStart = Start;
    Args.BlockLength = quint32(std::max<qint64>(0, Length));
    Args.SourceChannels = quint8(FJob.ChannelCount);
    Args.SampleRate = FJob.SampleRate;
    Args.BitsPerSample = quint8(FJob.BitsPerSample);
    Args.ChannelsLinked = FJob.LinkedChannels;
    Args.WholeBlock = FJob.WholeRegion;
    Args.ChannelsToSend = ChannelsToSend;
    Args.Ordinal = FNumber - FJob.Position - FJob.Offset + 1;
    Keys(Args);
    FJob.Driver->SendSample(Args);
    // Blocks until the driver has ended this sample, also after an abort; FSent then takes this
    // block's ordinal.
    WaitForEvent();
    FSent = Args.Ordinal;
}

// The region between the locators as one sample: a mono sound byte for byte; a stereo sound from the
// frame the left locator lies in, every whole frame up to the right locator (both channels, or the
// chosen one of a sound whose channels are handled separately). The block never reaches past the
// sound.
void TSMDISend::SendWholeRegion()
{
    const qint64 Sound = FJob.SampleDataLength;
    const qint64 End = std::min<qint64>(FJob.LoopEnd, Sound);
    qint64 Start = FJob.LoopStart;
    qint64 Length = End - Start;
    quint8 ChannelsToSend = 1;
    if (FJob.ChannelCount == 2) {
        // Locators 10 and 30 give frame start 8 and (30 - 8) / 4 * 2 = 10 bytes per channel; a
        // right channel sent alone starts 2 bytes later, at 10.
        const qint64 FrameStart = Start / 4 * 4;
        Length = (End - FrameStart) / 4 * 2;  // bytes of one channel
        Start = FrameStart;
        if (FJob.LinkedChannels)
            ChannelsToSend = 2;
        else if (FJob.RightChannel)
            Start += 2;
    }
    // Nothing is sent, and the reason is left for Refusal().
    if (Length <= 0) {
        FRefusal = QStringLiteral("The region is too short to send!");
        return;
    }
    FNumber = FJob.Position + FJob.Offset;
    if (!Stopped())
        SendBlock(quint32(Start), Length, ChannelsToSend);
}

void TSMDISend::RunSegments()
{
    const bool Stereo = FJob.ChannelCount == 2;
    // A stereo sound whose channels are handled separately sends only the channel shown in the
    // list: 1 for left, 2 for right.
    const bool Separate = Stereo && !FJob.LinkedChannels;
    const qint64 Sound = FJob.SampleDataLength;
    quint8 First = FJob.FirstChannel;
    quint8 Last = FJob.LastChannel;
    if (Separate)
        First = Last = FJob.RightChannel ? 2 : 1;
    FNumber = FJob.Position + FJob.Offset;

    const TSlicePointArray& Original = *FJob.SegmentList;
    for (int Channel = First; Channel <= Last && !Stopped(); ++Channel) {
        // This channel's boundaries, with the start and end entries.
        std::vector<TSlicePoint> List(Original.begin(), Original.begin() + FJob.SegmentListCount + 2);
        // A separate channel's boundaries carry the other channel's tag: channel 1 uses code 2 and
        // channel 2 uses code 1, matching Keep below. Otherwise every search uses code 1.
        int Code = Stereo && !FJob.LinkedChannels ? 3 - Channel : 1;
        qint64 LoopStart = FJob.LoopStart;
        qint64 LoopEnd = FJob.LoopEnd;
        if (Separate) {
            const quint8 Keep = Channel == 1 ? 2 : 1;
            std::vector<TSlicePoint> Kept{List.front()};
            for (std::size_t I = 1; I + 1 < List.size(); ++I)
                if (List[I].Channel == Keep)
                    Kept.push_back(List[I]);
            Kept.push_back(List.back());
            List = std::move(Kept);
            // The sentinels move to the channel's first and last sample bytes, and the loop bounds
            // snap to frames: locators 10 and 30 become 8..26 on the left and 10..28 on the right.
            List.front().Position = Channel == 1 ? 0 : 2;
            List.back().Position = qint32(Channel == 1 ? Sound - 2 : Sound);
            LoopStart = LoopStart / 4 * 4 + (Channel == 1 ? 0 : 2);
            LoopEnd = LoopEnd / 4 * 4 - (Channel == 1 ? 2 : 0);
        } else if (Stereo) {
            LoopStart = LoopStart / 4 * 4;
            LoopEnd = LoopEnd / 4 * 4;
        }
        List.front().Channel = quint8(Code);
        List.back().Channel = quint8(Code);
        LoopEnd = std::min(LoopEnd, Sound);
        // A channel whose region is empty after snapping and clamping is skipped.
        if (LoopEnd <= LoopStart)
            continue;

        const int EndEntry = static_cast<int>(List.size()) - 1;
        // An index past the end reads the end sentinel, so the walk below stays inside the list.
        auto Position = [&](int Entry) { return qint64(List[std::min(Entry, EndEntry)].Position); };
        // The segments of the run: from the first boundary of this channel after the loop start up to
        // the first one at or after the loop end.
        int G = EndEntry;
        for (int I = 1; I <= EndEntry; ++I)
            if (List[I].Channel == Code && List[I].Position > LoopStart) {
                G = I;
                break;
            }
        // Counts this channel's boundaries from G through the first one at or past the loop end;
        // the count only sizes type 1 names.
        FSegmentCount = 0;
        for (int I = G; I <= EndEntry; ++I)
            if (List[I].Channel == Code) {
                ++FSegmentCount;
                if (List[I].Position >= LoopEnd)
                    break;
            }

        // Stereo lengths in interleaved bytes are halved to the bytes of one channel for the
        // driver.
        const qint64 Halve = Stereo ? 2 : 1;
        const quint8 ChannelsToSend = Stereo && FJob.LinkedChannels ? 2 : 1;
        qint64 U = LoopStart;
        qint64 Length = Position(G) - U;
        int K = 1;
        // Mono example with loop 0..1000, boundaries 300 and 700 and end sentinel 1000: blocks
        // 0+300 and 300+400 go out here. The walk then stops at 1000, and the last block, 700+300,
        // goes out after the loop.
        while (Position(G + K - 1) < LoopEnd && G + K - 1 < EndEntry) {
            if (Stopped())
                return;
            SendBlock(quint32(U), Length / Halve, ChannelsToSend);
            ++FNumber;
            if (Stopped())
                return;
            // The question follows every block except the last, on the main thread and blocking;
            // "No" aborts the whole transfer.
            if (!FJob.DontPrompt) {
                plat::TModalResult Answer = plat::mrNone;
                plat::RunOnMainThread([&Answer] {
                    Answer = plat::MessageDlg(QStringLiteral("Send next sample?"), plat::mtConfirmation, plat::mbYesNo);
                });
                if (Answer == plat::mrNo) {
                    TransferAbort = true;
                    FJob.Driver->Abort();
                    return;
                }
            }
            U += Length;
            Length = Position(G + K) - U;
            ++K;
        }
        if (Stopped())
            return;
        // The last segment runs to the end of the loop's last frame, in whole frames of a stereo sound.
        const qint64 FrameEnd = std::min<qint64>(FJob.LoopEnd, Sound) / 4 * 4;
        SendBlock(quint32(U), Stereo ? (FrameEnd - U / 4 * 4) / 2 : LoopEnd - U, ChannelsToSend);
        ++FNumber;
    }
}

void TSMDISend::MapStep()
{
    // The letter wraps from past 'z' back to 'a' before use and advances after each keymap.
    if (MapNameLetter > 'z')
        MapNameLetter = 'a';
    TMapSamplesArgs Args;
    Args.MapName = FJob.MapName;
    const int Type = FJob.SamplerType;
    // Types 2, 6 and 7 name samples by the base cut to 10 characters; the other types use the full
    // file name with its extension.
    Args.SampleBaseName = Type == 2 || Type == 6 || Type == 7 ? FMapBaseName : QFileInfo(FJob.DocumentName).fileName();
    Args.BaseNote = FJob.BaseNote;
    Args.NoteStep = FJob.NoteStep;
    Args.WhiteKeysOnly = FJob.WhiteKeysOnly;
    // FSent is the last ordinal, which equals the number of samples sent because ordinals start at
    // 1.
    Args.Count = quint16(FSent);
    Args.FirstNumber = FJob.Position + FJob.Offset;
    FJob.Driver->MapSamples(Args);
    ++MapNameLetter;
}

void TSMDISend::Execute()
{
    FNextMapKey = FJob.BaseNote;
    FMapBaseName = BaseName(FJob.DocumentName).left(10);

    if (FJob.WholeRegion)
        SendWholeRegion();
    else
        RunSegments();

    const int Type = FJob.SamplerType;
    // The keymap follows only a segment run that sent something with auto map ticked and enabled,
    // and with no refusal or abort. It never runs on type 0 or type 4.
    const bool Map = Type != 0 && FJob.AutoMap && FJob.AutoMapEnabled && !FJob.WholeRegion && FRefusal.isEmpty()
                     && FSent > 0 && !Stopped() && !FJob.MapRefused && Type != 4;
    if (!Map)
        return;
    // MapStep runs on the main thread while this call waits. The completion wait then covers the
    // driver's keymap work, except on type 3, where the run ends without waiting.
    plat::RunOnMainThread([this] { MapStep(); });
    if (Type != 3)
        WaitForEvent();
}
