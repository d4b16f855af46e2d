#include "sampler/SampleDumpLink.h"

#include "platform/midi/MidiOutput.h"
#include "sampler/StatusPanel.h"

#include <utility>

void TSampleDumpLink::Abort()
{
    Answers.Stop();
    {
        std::lock_guard lock(FMutex);
        FAborted = true;
    }
    FChanged.notify_all();
}

void TSampleDumpLink::Fail(const QString& Text)
{
    Answers.Stop();
    {
        std::lock_guard lock(FMutex);
        if (!FFailed.exchange(true))
            FErrorText = Text;
        FAborted = true;
    }
    FChanged.notify_all();
}

QString TSampleDumpLink::ErrorText() const
{
    std::lock_guard lock(FMutex);
    return FErrorText;
}

void TSampleDumpLink::Notice(const QString& Text)
{
    std::lock_guard lock(FMutex);
    if (FNoticeText.isEmpty())
        FNoticeText = Text;
}

QString TSampleDumpLink::NoticeText() const
{
    std::lock_guard lock(FMutex);
    return FNoticeText;
}

void TSampleDumpLink::Clear()
{
    std::lock_guard lock(FMutex);
    FAborted = false;
    FFailed = false;
    FErrorText.clear();
    FNoticeText.clear();
    FReplies.clear();
}

void TSampleDumpLink::ClearReplies()
{
    std::lock_guard lock(FMutex);
    FReplies.clear();
    FBlocksLeft = 0;
}

void TSampleDumpLink::Reply(sds::TSubId Kind, quint8 Packet, quint64 Ordinal)
{
    {
        std::lock_guard lock(FMutex);
        if (FReplies.size() >= MaxQueuedReplies)
            FReplies.pop_front();
        FReplies.push_back({Kind, Packet, Ordinal});
    }
    FChanged.notify_all();
}

bool TSampleDumpLink::NextReply(TReply& Reply)
{
    std::lock_guard lock(FMutex);
    if (FAborted || FReplies.empty())
        return false;
    Reply = FReplies.front();
    FReplies.pop_front();
    return true;
}

void TSampleDumpLink::BlockLeft()
{
    {
        std::lock_guard lock(FMutex);
        ++FBlocksLeft;
    }
    FChanged.notify_all();
}

quint64 TSampleDumpLink::BlocksGone() const
{
    std::lock_guard lock(FMutex);
    return FBlocksLeft;
}

void TSampleDumpLink::AwaitSenderEvent(quint64 Gone, TClock::time_point Deadline)
{
    std::unique_lock lock(FMutex);
    FChanged.wait_until(lock, Deadline, [&] { return FAborted || !FReplies.empty() || FBlocksLeft > Gone; });
}

void TSampleDumpLink::PacketTaken(quint32 WordsSoFar, int Packet)
{
    {
        std::lock_guard lock(FMutex);
        FWordsTaken = WordsSoFar;
        FLastPacket = Packet;
        ++FPacketsTaken;
        ++FEvents;
        FProgressAt = TClock::now();
        FWaitsSincePacket = 0;
    }
    FChanged.notify_all();
}

void TSampleDumpLink::Heard()
{
    {
        std::lock_guard lock(FMutex);
        ++FEvents;
        FHeardAt = TClock::now();
    }
    FChanged.notify_all();
}

void TSampleDumpLink::Progress()
{
    std::lock_guard lock(FMutex);
    FProgressAt = TClock::now();
}

TSampleDumpLink::TClock::time_point TSampleDumpLink::LastHeard() const
{
    std::lock_guard lock(FMutex);
    return FHeardAt;
}

TSampleDumpLink::TClock::time_point TSampleDumpLink::LastProgress() const
{
    std::lock_guard lock(FMutex);
    return FProgressAt;
}

bool TSampleDumpLink::AwaitPacket(quint64& Seen, std::chrono::milliseconds Timeout)
{
    std::unique_lock lock(FMutex);
    const bool arrived = FChanged.wait_for(lock, Timeout, [&] { return FAborted || FEvents > Seen || FDumpWanted >= 0; });
    Seen = FEvents;
    return arrived;
}

void TSampleDumpLink::AwaitHeard(quint64& Seen, std::chrono::milliseconds Timeout)
{
    std::unique_lock lock(FMutex);
    FChanged.wait_for(lock, Timeout, [&] { return FEvents > Seen; });
    Seen = FEvents;
}

bool TSampleDumpLink::Answer(const sds::TMessage& Handshake, bool Sent)
{
    {
        std::lock_guard lock(FMutex);
        FLastAnswer = Handshake;
    }
    return Sent || Send(Handshake);
}

void TSampleDumpLink::RepeatAnswer()
{
    sds::TMessage answer;
    {
        std::lock_guard lock(FMutex);
        answer = FLastAnswer;
    }
    if (!answer.empty())
        Send(answer);
}

void TSampleDumpLink::WantDumpAgain(int Missing)
{
    Answers.Disarm();  // the handlers take nothing now
    {
        std::lock_guard lock(FMutex);
        FDumpWanted = Missing;
    }
    FChanged.notify_all();
}

void TSampleDumpLink::ClearDumpWanted()
{
    std::lock_guard lock(FMutex);
    FDumpWanted = -1;
}

void TSampleDumpLink::ResetPackets()
{
    std::lock_guard lock(FMutex);
    FPacketsTaken = 0;
    FHeardAt = {};
    FProgressAt = TClock::now();
    FLastAnswer.clear();
    FWordsTaken = 0;
    FLastPacket = -1;
    FWaitsSincePacket = 0;
    FForeignChannel = -1;
}

bool TSampleDumpLink::Send(const sds::TMessage& Message)
{
    try {
        Output->PutLong(Message.data(), quint16(Message.size()));
        return true;
    } catch (...) {
        Fail(QStringLiteral("Error opening midi devices!"));
        return false;
    }
}

void TSampleDumpLink::Status(const QString& Text)
{
    if (Panel)
        Panel->SetText(Text);
}
