#include "sampler/SampleDumpLink.h"

#include "platform/midi/MidiOutput.h"
#include "sampler/StatusPanel.h"

#include <utility>

namespace {

// How long a WAIT lets the sender hold on for the next reply.
constexpr std::chrono::seconds HoldTimeout{60};

}  // namespace

void TSampleDumpLink::Abort()
{
    {
        std::lock_guard lock(FMutex);
        FAborted = true;
    }
    FChanged.notify_all();
}

void TSampleDumpLink::Fail(const QString& Text)
{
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

void TSampleDumpLink::Clear()
{
    std::lock_guard lock(FMutex);
    FAborted = false;
    FFailed = false;
    FErrorText.clear();
    FReply = TReply::None;
    FHeld = false;
}

void TSampleDumpLink::ExpectReply(int Packet)
{
    std::lock_guard lock(FMutex);
    FReply = TReply::None;
    FExpected = Packet;
    FHeld = false;
}

TSampleDumpLink::TReply TSampleDumpLink::AwaitReply(std::chrono::milliseconds Timeout)
{
    std::unique_lock lock(FMutex);
    auto deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        if (FAborted)
            return TReply::None;
        if (FReply != TReply::None)
            return std::exchange(FReply, TReply::None);
        if (FHeld) {  // a WAIT: the receiver needs time; each one starts the longer wait again
            FHeld = false;
            deadline = std::chrono::steady_clock::now() + HoldTimeout;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return TReply::None;
        FChanged.wait_until(lock, deadline);
    }
}

void TSampleDumpLink::Acknowledge(int Packet)
{
    {
        std::lock_guard lock(FMutex);
        if (FExpected >= 0 && Packet != FExpected)
            return;  // a late ACK of an earlier message
        FReply = TReply::Ack;
    }
    FChanged.notify_all();
}

void TSampleDumpLink::Hold()
{
    {
        std::lock_guard lock(FMutex);
        FHeld = true;
    }
    FChanged.notify_all();
}

void TSampleDumpLink::AskResend()
{
    {
        std::lock_guard lock(FMutex);
        FReply = TReply::Resend;
    }
    FChanged.notify_all();
}

void TSampleDumpLink::PacketTaken(quint32 WordsSoFar, int Packet)
{
    {
        std::lock_guard lock(FMutex);
        FWordsTaken = WordsSoFar;
        FLastPacket = Packet;
        ++FPacketsTaken;
    }
    FChanged.notify_all();
}

bool TSampleDumpLink::AwaitPacket(quint64& Seen, std::chrono::milliseconds Timeout)
{
    std::unique_lock lock(FMutex);
    const bool arrived = FChanged.wait_for(lock, Timeout, [&] { return FAborted || FPacketsTaken > Seen; });
    Seen = FPacketsTaken;
    return arrived;
}

void TSampleDumpLink::ResetPackets()
{
    std::lock_guard lock(FMutex);
    FPacketsTaken = 0;
    FWordsTaken = 0;
    FLastPacket = -1;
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
