#include "platform/midi/MidiInput.h"

#include "platform/midi/MidiBackend.h"
#include "platform/midi/MidiOutput.h"
#include "platform/midi/MidiRing.h"
#include "platform/threads/NoticeThread.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

// What the delivery thread feeds while the port is open. Made by Open and destroyed by Close, after
// the connection is gone, so the delivery thread never sees it half made or half freed.
struct TMidiInput::TFeed final : plat::MidiInputSink {
    using Clock = std::chrono::steady_clock;

    TFeed(std::size_t Capacity, quint16 BufferSize, quint16 BufferCount, bool OnlySysex)
        : Ring(Capacity),
          SysexSize(BufferCount ? BufferSize : 0),
          SysexCount(BufferSize ? BufferCount : 0),
          SysexData(std::make_unique<quint8[]>(std::size_t(SysexSize) * SysexCount + 1)),
          SysexBusy(std::make_unique<std::atomic<bool>[]>(SysexCount + 1)),
          SysexOnly(OnlySysex)
    {
    }

    void MidiReceived(const quint8* Bytes, std::size_t Length) override { Queue(Bytes, Length, nullptr); }
    void MidiArrived(const quint8* Bytes, std::size_t Length, plat::MidiImmediateOutput& Output) override
    {
        Queue(Bytes, Length, &Output);
    }
    // Queues one message, which the rule may answer through Output first (not when Output is null).
    void Queue(const quint8* Bytes, std::size_t Length, plat::MidiImmediateOutput* Output);
    // Whether the rule may answer a message of Pieces events: all of them will be queued.
    bool Room(std::size_t Pieces, bool Sysex) const;
    bool Answer(const quint8* Bytes, std::size_t Length, std::size_t Pieces, bool Sysex, plat::MidiImmediateOutput& Output);
    // Takes the rule away; returns once the delivery thread has left it.
    void DropRule();
    qint32 ClaimBuffer();
    void Lost() { Overflows.fetch_add(1, std::memory_order_relaxed); }

    plat::MidiRing Ring;
    const quint16 SysexSize;
    const quint16 SysexCount;
    // Buffer i holds SysexData[i * SysexSize ...]; busy from the delivery thread's claim until the
    // reader has copied it (or the ring refused its item).
    std::unique_ptr<quint8[]> SysexData;
    std::unique_ptr<std::atomic<bool>[]> SysexBusy;
    std::atomic<bool> SysexOnly;
    std::atomic<bool> Started{false};
    Clock::time_point StartTime;  // written before Started is set
    // Events queued and messages lost since the last announcement.
    std::atomic<quint32> Arrivals{0};
    std::atomic<quint32> Overflows{0};
    // The answer rule, and the delivery thread's calls into it now.
    std::atomic<plat::MidiAnswerRule*> Rule{nullptr};
    std::atomic<int> RuleUsers{0};
    quint64 Ordinal = 0;  // delivery thread: the messages queued so far

    std::unique_ptr<plat::NoticeThread> Notices;
    std::unique_ptr<plat::MidiInputConnection> Connection;
};

qint32 TMidiInput::TFeed::ClaimBuffer()
{
    for (quint16 i = 0; i < SysexCount; ++i) {
        // Only this thread sets a buffer busy, so a free one seen here stays free until claimed.
        if (!SysexBusy[i].load(std::memory_order_acquire)) {
            SysexBusy[i].store(true, std::memory_order_relaxed);
            return i;
        }
    }
    return -1;
}

bool TMidiInput::TFeed::Room(std::size_t Pieces, bool Sysex) const
{
    if (Ring.Capacity() - std::min(Ring.Count(), Ring.Capacity()) < Pieces)
        return false;
    std::size_t free = 0;
    for (quint16 i = 0; Sysex && i < SysexCount && free < Pieces; ++i)
        free += SysexBusy[i].load(std::memory_order_acquire) ? 0 : 1;
    return !Sysex || free >= Pieces;
}

// The delivery thread: the rule is asked only about a message that will be queued whole.
bool TMidiInput::TFeed::Answer(const quint8* Bytes, std::size_t Length, std::size_t Pieces, bool Sysex,
                               plat::MidiImmediateOutput& Output)
{
    bool answered = false;
    RuleUsers.fetch_add(1);
    if (plat::MidiAnswerRule* rule = Rule.load(); rule && Room(Pieces, Sysex))
        answered = rule->Answer(Bytes, Length, Ordinal, Output);
    RuleUsers.fetch_sub(1);
    return answered;
}

void TMidiInput::TFeed::DropRule()
{
    Rule.store(nullptr);
    while (RuleUsers.load() > 0)
        std::this_thread::yield();
}

// The delivery thread. No lock, no allocation: copies into the ring and the buffers made at Open.
void TMidiInput::TFeed::Queue(const quint8* Bytes, std::size_t Length, plat::MidiImmediateOutput* Output)
{
    if (Length == 0 || !Started.load(std::memory_order_acquire))
        return;
    const quint8 status = Bytes[0];
    if (status == 0xF8 || status == 0xFE)
        return;
    const bool sysex = status == 0xF0;
    if ((sysex && SysexCount == 0) || (!sysex && SysexOnly.load(std::memory_order_relaxed)))
        return;  // a block without buffers given to the port, or a short message not wanted
    plat::MidiRingItem item;
    item.Time = quint32(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - StartTime).count());
    item.Ordinal = Ordinal;
    if (Output)
        item.Answered = Answer(Bytes, Length, sysex ? (Length + SysexSize - 1) / SysexSize : 1, sysex, *Output);
    bool queued = false;
    if (sysex) {
        for (std::size_t done = 0; done < Length;) {
            const std::size_t piece = std::min<std::size_t>(SysexSize, Length - done);
            const qint32 buffer = ClaimBuffer();
            if (buffer < 0) {
                Lost();
                break;
            }
            std::memcpy(&SysexData[std::size_t(buffer) * SysexSize], Bytes + done, piece);
            item.SysexBuffer = buffer;
            item.SysexLength = quint16(piece);
            if (!Ring.Push(item)) {
                // The buffer goes back at once; only its data are lost.
                SysexBusy[buffer].store(false, std::memory_order_release);
                Lost();
                break;
            }
            Arrivals.fetch_add(1, std::memory_order_relaxed);
            queued = true;
            done += piece;
        }
    } else {
        item.ShortMsg = status | (Length > 1 ? quint32(Bytes[1]) << 8 : 0) | (Length > 2 ? quint32(Bytes[2]) << 16 : 0);
        queued = Ring.Push(item);
        if (queued)
            Arrivals.fetch_add(1, std::memory_order_relaxed);
        else
            Lost();
    }
    if (queued)
        ++Ordinal;
    Notices->Wake();
}

TMidiInput::TMidiInput(QObject* Owner)
    : QObject(Owner)
{
}

TMidiInput::~TMidiInput()
{
    Close();
}

QStringList TMidiInput::DeviceNames()
{
    return plat::ActiveMidiBackend().InputNames();
}

int TMidiInput::NumDevs()
{
    return int(DeviceNames().size());
}

void TMidiInput::SetDeviceID(quint16 Value)
{
    if (FOpen)
        return;
    const QStringList names = DeviceNames();
    FDeviceID = Value;
    FProductName = Value < names.size() ? names[Value] : QString();
}

void TMidiInput::SetProductName(const QString& Value)
{
    if (FOpen)
        throw EMidiInputError(QStringLiteral("Change to ProductName while device was open"));
    const QStringList names = DeviceNames();
    const qsizetype found = names.indexOf(Value);
    if (found < 0)
        throw EMidiInputError(QStringLiteral("MIDI Input Device ") + Value + QStringLiteral(" not installed "));
    FDeviceID = quint16(found);
    FProductName = Value;
}

void TMidiInput::SetCapacity(quint16 Value)
{
    FCapacity = Value;
}

void TMidiInput::SetSysexBufferSize(quint16 Value)
{
    if (FOpen)
        throw EMidiInputError(QStringLiteral("Change to SysexBufferSize while device was open"));
    FSysexBufferSize = Value;
}

void TMidiInput::SetSysexBufferCount(quint16 Value)
{
    if (FOpen)
        throw EMidiInputError(QStringLiteral("Change to SysexBuffercount while device was open"));
    FSysexBufferCount = Value;
}

bool TMidiInput::SysexOnly() const
{
    return FSysexOnly;
}

void TMidiInput::SetSysexOnly(bool Value)
{
    FSysexOnly = Value;
    if (FFeed)
        FFeed->SysexOnly.store(Value, std::memory_order_relaxed);
}

bool TMidiInput::Open()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (FOpen)
        return true;
    plat::MidiBackend& backend = plat::ActiveMidiBackend();
    const QStringList names = backend.InputNames();
    if (FDeviceID >= names.size()) {
        FError = plat::MIDI_BADDEVICEID;
        return false;
    }
    FProductName = names[FDeviceID];
    std::shared_ptr<TFeed> feed;
    try {
        feed = std::make_shared<TFeed>(FCapacity, FSysexBufferSize, FSysexBufferCount, FSysexOnly);
    } catch (const std::bad_alloc&) {
        FError = plat::MIDI_NOMEM;
        return false;
    }
    feed->Notices = std::make_unique<plat::NoticeThread>([this] { Announce(); }, plat::NoticeTarget::MainThread);
    const plat::MidiResult result = backend.OpenInput(FProductName, *feed, feed->Connection);
    FError = result;
    if (result != plat::MIDI_NOERROR) {
        feed->Connection.reset();
        return false;
    }
    FFeed = std::move(feed);
    FOpen = true;
    return true;
}

void TMidiInput::Start()
{
    if (!FOpen || FFeed->Started.load(std::memory_order_relaxed))
        return;
    FFeed->StartTime = TFeed::Clock::now();
    FFeed->Started.store(true, std::memory_order_release);
}

std::unique_ptr<TMyMidiEvent> TMidiInput::GetMidiEvent()
{
    if (!FOpen)
        return nullptr;
    plat::MidiRingItem item;
    if (!FFeed->Ring.Peek(item))
        return nullptr;
    auto event = std::make_unique<TMyMidiEvent>();
    event->Time = item.Time;
    event->Ordinal = item.Ordinal;
    event->Answered = item.Answered;
    if (item.SysexBuffer >= 0) {
        event->MidiMessage = 0xF0;
        event->SysexLength = item.SysexLength;
        const quint8* data = &FFeed->SysexData[std::size_t(item.SysexBuffer) * FFeed->SysexSize];
        event->Sysex.assign(data, data + item.SysexLength);
        FFeed->SysexBusy[item.SysexBuffer].store(false, std::memory_order_release);
    } else {
        event->MidiMessage = quint8(item.ShortMsg);
        event->Data1 = quint8(item.ShortMsg >> 8);
        event->Data2 = quint8(item.ShortMsg >> 16);
    }
    FFeed->Ring.Pop();
    return event;
}

int TMidiInput::MessageCount() const
{
    return FOpen ? int(FFeed->Ring.Count()) : 0;
}

bool TMidiInput::SetAnswerRule(plat::MidiAnswerRule* Rule, TMidiOutput* Output)
{
    if (!FOpen)
        return false;
    FFeed->DropRule();
    FFeed->Connection->AnswerThrough(nullptr);
    if (!Rule || !Output || !Output->IsOpen())
        return !Rule;
    plat::MidiOutputConnection* output = Output->Connection();
    if (!output || !FFeed->Connection->AnswerThrough(output))
        return false;
    FFeed->Rule.store(Rule);
    return true;
}

void TMidiInput::Close()
{
    if (!FOpen)
        return;
    FOpen = false;
    // The connection goes first: after it the delivery thread no longer touches the feed.
    std::shared_ptr<TFeed> feed = std::move(FFeed);
    feed->Connection.reset();
    feed->Notices.reset();
}

// Main thread, from the notice thread's posted call. One OnOverflow per lost message, then one
// OnMidiInput per event that arrived, as long as events are queued. A handler may close the port.
void TMidiInput::Announce()
{
    const std::shared_ptr<TFeed> feed = FFeed;
    if (!feed)
        return;
    const auto stillOpen = [&] { return FOpen && FFeed == feed; };
    for (quint32 lost = feed->Overflows.exchange(0); lost > 0 && stillOpen(); --lost) {
        if (OnOverflow)
            OnOverflow(this);
    }
    for (quint32 arrived = feed->Arrivals.exchange(0); arrived > 0 && stillOpen() && feed->Ring.Count() > 0; --arrived) {
        if (OnMidiInput)
            OnMidiInput(this);
    }
}
