#include "platform/midi/MidiOutput.h"

#include "platform/midi/MidiBackend.h"
#include "platform/threads/MainThread.h"
#include "platform/threads/MainThreadQueue.h"
#include "platform/threads/NoticeThread.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One byte on a MIDI wire: 10 bits at 31,250 baud.
constexpr auto WireTimePerByte = std::chrono::microseconds(320);
constexpr auto CloseDrainLimit = std::chrono::seconds(2);

}  // namespace

// The line to the port, shared by the senders and the notice thread. Lives as long as the component.
struct TMidiOutput::TLine {
    struct TBlock {
        quint64 End = 0;  // the block's last byte + 1, counted in the bytes handed to PutLong since Open
        quint16 Length = 0;
        bool Sent = false;  // every byte of it has gone to the port
        Clock::time_point Due;  // when its last byte has left the wire (once sent)
    };

    std::mutex Mutex;  // guards everything below
    std::unique_ptr<plat::MidiOutputConnection> Connection;
    Clock::time_point LineFree;  // when the bytes sent so far have left the wire
    std::deque<TBlock> Blocks;  // blocks not yet reported, oldest first
    std::vector<quint8> Gather; // bytes of messages not yet complete
    quint64 Accepted = 0;       // bytes handed to PutLong since Open
    quint64 Through = 0;        // of those, bytes sent or dropped

    std::atomic<int> PendingBlocks{0};
    std::atomic<quint32> PendingBytes{0};

    std::unique_ptr<plat::NoticeThread> Notices;

    plat::MidiResult Emit(const quint8* Bytes, std::size_t Length);
    plat::MidiResult SendComplete();
    void Reset();
};

// Sends one whole message and books its time on the wire. Mutex held.
plat::MidiResult TMidiOutput::TLine::Emit(const quint8* Bytes, std::size_t Length)
{
    const plat::MidiResult result = Connection->Send(Bytes, Length);
    if (result == plat::MIDI_NOERROR)
        LineFree = std::max(LineFree, Clock::now()) + WireTimePerByte * Length;
    return result;
}

// Sends every complete message gathered so far and dates the blocks whose bytes have all gone. A
// block whose bytes the port refused is dropped without a notice. Mutex held.
plat::MidiResult TMidiOutput::TLine::SendComplete()
{
    plat::MidiResult failed = plat::MIDI_NOERROR;
    std::size_t pos = 0;
    while (pos < Gather.size()) {
        const quint8 status = Gather[pos];
        std::size_t length = 0;
        if (status == 0xF0) {
            const auto end = std::find(Gather.begin() + std::ptrdiff_t(pos) + 1, Gather.end(), quint8(0xF7));
            if (end == Gather.end())
                break;  // the rest comes in a later block
            length = std::size_t(end - Gather.begin()) + 1 - pos;
        } else {
            length = plat::MidiMessageLength(status);
            if (length == 0) {  // a data byte without a status: nothing a port can take
                ++pos;
                ++Through;
                continue;
            }
            if (pos + length > Gather.size())
                break;
        }
        const plat::MidiResult result = Emit(&Gather[pos], length);
        if (result != plat::MIDI_NOERROR && failed == plat::MIDI_NOERROR)
            failed = result;
        pos += length;
        Through += length;
    }
    Gather.erase(Gather.begin(), Gather.begin() + std::ptrdiff_t(pos));

    for (auto block = Blocks.begin(); block != Blocks.end();) {
        if (block->Sent || block->End > Through) {
            ++block;
        } else if (failed != plat::MIDI_NOERROR) {
            PendingBlocks.fetch_sub(1);
            PendingBytes.fetch_sub(block->Length);
            block = Blocks.erase(block);
        } else {
            block->Sent = true;
            block->Due = std::max(LineFree, Clock::now());
            ++block;
        }
    }
    return failed;
}

// Mutex held.
void TMidiOutput::TLine::Reset()
{
    Blocks.clear();
    Gather.clear();
    Accepted = 0;
    Through = 0;
    PendingBlocks = 0;
    PendingBytes = 0;
    LineFree = Clock::now();
}

TMidiOutput::TMidiOutput(QObject* Owner)
    : QObject(Owner),
      FLine(std::make_shared<TLine>())
{
    TLine& line = *FLine;
    line.Notices = std::make_unique<plat::NoticeThread>(
        [this] { Report(); }, plat::NoticeTarget::MainThread, [&line] {
            std::lock_guard lock(line.Mutex);
            if (line.Blocks.empty() || !line.Blocks.front().Sent)
                return Clock::time_point::max();
            return line.Blocks.front().Due;
        });
}

TMidiOutput::~TMidiOutput()
{
    Close();
    FLine->Notices.reset();
}

QStringList TMidiOutput::DeviceNames()
{
    return plat::ActiveMidiBackend().OutputNames();
}

int TMidiOutput::NumDevs()
{
    return int(DeviceNames().size());
}

void TMidiOutput::SetDeviceID(int Value)
{
    if (FOpen)
        return;
    const QStringList names = DeviceNames();
    const int index = std::max(Value, 0);
    FDeviceID = Value;
    FProductName = Value >= -1 && index < names.size() ? names[index] : QString();
}

void TMidiOutput::SetProductName(const QString& Value)
{
    if (FOpen)
        throw EmidioutputError(QStringLiteral("Change to ProductName while device was open"));
    const QStringList names = DeviceNames();
    const qsizetype found = names.indexOf(Value);
    if (found < 0)
        throw EmidioutputError(QStringLiteral("MIDI output Device ") + Value + QStringLiteral(" not installed"));
    FDeviceID = int(found);
    FProductName = Value;
}

bool TMidiOutput::Open()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (FOpen)
        return true;
    plat::MidiBackend& backend = plat::ActiveMidiBackend();
    const QStringList names = backend.OutputNames();
    const int index = std::max(FDeviceID, 0);
    if (FDeviceID < -1 || index >= names.size()) {
        FError = plat::MIDI_BADDEVICEID;
        return false;
    }
    FProductName = names[index];
    std::lock_guard lock(FLine->Mutex);
    FError = backend.OpenOutput(FProductName, FLine->Connection);
    if (FError != plat::MIDI_NOERROR) {
        FLine->Connection.reset();
        return false;
    }
    FLine->Reset();
    FOpen = true;
    return true;
}

void TMidiOutput::Close()
{
    if (!FOpen)
        return;
    try {
        const Clock::time_point limit = Clock::now() + CloseDrainLimit;
        const auto drained = [&] { return FLine->PendingBlocks.load() == 0 || Clock::now() >= limit; };
        if (plat::IsMainThread()) {
            plat::detail::PumpUntil(drained);
        } else {
            while (!drained())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (...) {
        // A notice handler that threw while we waited; the port closes all the same.
    }
    std::lock_guard lock(FLine->Mutex);
    FOpen = false;
    FLine->Connection.reset();
    FLine->Reset();
}

void TMidiOutput::PutMidiEvent(const TMyMidiEvent& Event)
{
    if (!FOpen)
        throw EmidioutputError(QStringLiteral("MIDI Output device not open"));
    if (Event.SysexLength > 0)
        PutLong(Event.Sysex.data(), quint16(std::min<std::size_t>(Event.SysexLength, Event.Sysex.size())));
    else
        PutShort(Event.MidiMessage, Event.Data1, Event.Data2);
}

void TMidiOutput::PutShort(quint8 MidiMessage, quint8 Data1, quint8 Data2)
{
    plat::MidiResult result = plat::MIDI_NOERROR;
    {
        std::lock_guard lock(FLine->Mutex);
        const std::size_t length = plat::MidiMessageLength(MidiMessage);
        if (!FLine->Connection)
            result = plat::MIDI_INVALHANDLE;
        else if (length == 0 || MidiMessage == 0xF0 || MidiMessage == 0xF7)
            result = plat::MIDI_INVALPARAM;
        else {
            const quint8 bytes[3] = {MidiMessage, Data1, Data2};
            result = FLine->Emit(bytes, length);
        }
    }
    if (result != plat::MIDI_NOERROR)
        throw EmidioutputError(plat::MidiGetErrorText(result));
}

void TMidiOutput::PutLong(const void* Data, quint16 Length)
{
    plat::MidiResult result = plat::MIDI_NOERROR;
    {
        TLine& line = *FLine;
        std::lock_guard lock(line.Mutex);
        if (!line.Connection) {
            result = plat::MIDI_INVALHANDLE;
        } else {
            const auto* bytes = static_cast<const quint8*>(Data);
            line.Gather.insert(line.Gather.end(), bytes, bytes + Length);
            line.Accepted += Length;
            line.Blocks.push_back({line.Accepted, Length, false, {}});
            line.PendingBlocks.fetch_add(1);
            line.PendingBytes.fetch_add(Length);
            result = line.SendComplete();
        }
    }
    FLine->Notices->Wake();
    if (result != plat::MIDI_NOERROR)
        throw EmidioutputError(plat::MidiGetErrorText(result));
}

std::chrono::microseconds TMidiOutput::WireTime(std::size_t Bytes)
{
    return WireTimePerByte * Bytes;
}

std::chrono::microseconds TMidiOutput::Latency() const
{
    std::lock_guard lock(FLine->Mutex);
    return FLine->Connection ? FLine->Connection->Latency() : std::chrono::microseconds{};
}

plat::MidiOutputConnection* TMidiOutput::Connection() const
{
    std::lock_guard lock(FLine->Mutex);
    return FLine->Connection.get();
}

int TMidiOutput::PendingBlocks() const
{
    return FLine->PendingBlocks.load();
}

quint32 TMidiOutput::PendingBytes() const
{
    return FLine->PendingBytes.load();
}

// Main thread: reports, in order, every block whose time on the wire has passed.
void TMidiOutput::Report()
{
    for (;;) {
        {
            std::lock_guard lock(FLine->Mutex);
            if (FLine->Blocks.empty())
                return;
            const TLine::TBlock& block = FLine->Blocks.front();
            if (!block.Sent || block.Due > Clock::now())
                return;
            FLine->PendingBlocks.fetch_sub(1);
            FLine->PendingBytes.fetch_sub(block.Length);
            FLine->Blocks.pop_front();
        }
        if (FOpen && Onmidioutput)
            Onmidioutput(this);
    }
}
