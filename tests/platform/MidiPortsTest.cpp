// The MIDI input and output components on the loopback back end: port lists, the input ring and its
// announcements, output pacing and gathering, and the bounded close.

#include "platform/midi/LoopbackMidi.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "platform/threads/MainThread.h"
#include "tests/peers/midi/RecordingMidiPeer.h"
#include "tests/platform/MidiBytes.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// An open, started input on the port of Peer that keeps every event it reads on the main thread.
struct TInputProbe {
    // Announcements may carry several events, so the handler drains the ring until GetMidiEvent
    // yields nothing. It also checks that it runs on the main thread for this input.
    explicit TInputProbe(const QString& Port)
    {
        Input.SetProductName(Port);
        Input.OnMidiInput = [this](QObject* Sender) {
            EXPECT_EQ(Sender, &Input);
            EXPECT_TRUE(plat::IsMainThread());
            while (auto Event = Input.GetMidiEvent())
                Events.push_back(std::move(*Event));
        };
        Input.OnOverflow = [this](QObject*) { ++Overflows; };
    }
    // When Open fails, Start is not called and false is returned.
    bool OpenAndStart()
    {
        if (!Input.Open())
            return false;
        Input.Start();
        return true;
    }

    TMidiInput Input;
    std::vector<TMyMidiEvent> Events;
    int Overflows = 0;
};

TEST(MidiPorts, ListsArePeersSortedByNameAndNamesSelectPorts)
{
    // The peers are added out of order, and one name is lower case.
    auto Zeta = TRecordingMidiPeer::Add(QStringLiteral("Zeta"));
    auto Alpha = TRecordingMidiPeer::Add(QStringLiteral("alpha"));
    auto Beta = TRecordingMidiPeer::Add(QStringLiteral("Beta"));
    const QStringList Sorted{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Zeta")};
    // The order is case-insensitive: "alpha" comes before "Beta", whereas plain code-point order
    // would put it last.
    EXPECT_EQ(TMidiInput::DeviceNames(), Sorted);
    EXPECT_EQ(TMidiOutput::DeviceNames(), Sorted);

    TMidiInput Input;
    Input.SetProductName(QStringLiteral("Zeta"));
    // A port number is its index in the sorted list, so "Zeta" is 2 and "Beta" is 1.
    EXPECT_EQ(Input.DeviceID(), 2);
    Input.SetDeviceID(1);
    EXPECT_EQ(Input.ProductName(), QStringLiteral("Beta"));
    TMidiOutput Output;
    Output.SetProductName(QStringLiteral("Beta"));
    EXPECT_EQ(Output.DeviceID(), 1);
    Output.SetDeviceID(-1);
    EXPECT_EQ(Output.ProductName(), QStringLiteral("alpha")) << "-1 is the first port";

    try {
        Input.SetProductName(QStringLiteral("Gone"));
        ADD_FAILURE() << "no exception";
    } catch (const EMidiInputError& Error) {
        // Input and output errors are different types, and their messages differ in case and
        // trailing space. The checks compare them exactly.
        EXPECT_EQ(Error.Message(), QStringLiteral("MIDI Input Device Gone not installed "));
    }
    try {
        Output.SetProductName(QStringLiteral("Gone"));
        ADD_FAILURE() << "no exception";
    } catch (const EmidioutputError& Error) {
        EXPECT_EQ(Error.Message(), QStringLiteral("MIDI output Device Gone not installed"));
    }

    // The list is read afresh: a port that went away no longer opens under its old number.
    Zeta.reset();
    // With Zeta gone the list is "alpha", "Beta", so index 2 no longer exists and Open fails with
    // MIDI_BADDEVICEID instead of opening another port.
    Input.SetDeviceID(2);
    EXPECT_FALSE(Input.Open());
    EXPECT_EQ(Input.Error(), plat::MIDI_BADDEVICEID);
    EXPECT_FALSE(Input.IsOpen());
}

TEST(MidiPorts, WithoutABackEndThereAreNoPortsAndNothingOpens)
{
    // "none" in QUORVEL_MIDI chooses no back end, leaving empty port lists and an Open that fails.
    qputenv("QUORVEL_MIDI", "none");
    EXPECT_TRUE(TMidiInput::DeviceNames().isEmpty());
    EXPECT_EQ(TMidiOutput::NumDevs(), 0);
    TMidiOutput Output;
    EXPECT_FALSE(Output.Open());
    TMidiInput Input;
    EXPECT_FALSE(Input.Open());
    EXPECT_EQ(Input.Error(), plat::MIDI_BADDEVICEID);
}

TEST(MidiInput, EventsArriveInOrderOnTheMainThreadWithoutClockAndSensing)
{
    auto Peer = TRecordingMidiPeer::Add(QStringLiteral("Keys"));
    TInputProbe Probe(QStringLiteral("Keys"));
    ASSERT_TRUE(Probe.Input.Open());
    // Sent while the port is open but not started, this note is not taken; the Flush makes sure it
    // has passed before Start.
    Peer->Send({0x90, 60, 100});  // before Start: not taken
    Peer->Flush();
    Probe.Input.Start();

    // 125 data bytes plus F0 and F7 make a 127-byte block.
    const MidiBytes Block = Sysex(125, 3);
    Peer->Send({0x90, 60, 100});
    Peer->Send({0xF8});
    Peer->Send(Block);
    Peer->Send({0xFE});
    Peer->Send({0xC0, 5});
    Peer->Send({0x80, 60, 0});
    // Once all that was sent is in the ring or taken from it, an empty ring means nothing more comes.
    Peer->Flush();
    ASSERT_TRUE(WaitUntil([&] { return Probe.Input.MessageCount() == 0; }));
    // Six messages were sent. The clock (F8) and active sensing (FE) are dropped, leaving the note
    // on, the block, the program change and the note off.
    ASSERT_EQ(Probe.Events.size(), 4u);

    const TMyMidiEvent& Note = Probe.Events[0];
    EXPECT_EQ(Note.MidiMessage, 0x90);
    EXPECT_EQ(Note.Data1, 60);
    EXPECT_EQ(Note.Data2, 100);
    EXPECT_EQ(Note.SysexLength, 0);
    const TMyMidiEvent& Dump = Probe.Events[1];
    EXPECT_EQ(Dump.MidiMessage, 0xF0);
    EXPECT_EQ(Dump.Data1, 0);
    // The event keeps the whole block with F0 and F7, so SysexLength is 127 and Data1 stays 0.
    EXPECT_EQ(Dump.SysexLength, Block.size());
    EXPECT_EQ(Dump.Sysex, Block);
    EXPECT_EQ(Probe.Events[2].MidiMessage, 0xC0);
    EXPECT_EQ(Probe.Events[2].Data1, 5);
    EXPECT_EQ(Probe.Events[3].MidiMessage, 0x80);
    // Each event's time is no earlier than the one before it.
    for (std::size_t i = 1; i < Probe.Events.size(); ++i)
        EXPECT_GE(Probe.Events[i].Time, Probe.Events[i - 1].Time);
    EXPECT_EQ(Probe.Overflows, 0);

    Probe.Input.Close();
    // Close empties the ring: nothing more can be taken and the count is zero.
    EXPECT_EQ(Probe.Input.GetMidiEvent(), nullptr);
    EXPECT_EQ(Probe.Input.MessageCount(), 0);
}

TEST(MidiInput, SysexOnlyKeepsBlocksAndDropsShortMessages)
{
    auto Peer = TRecordingMidiPeer::Add(QStringLiteral("Sampler"));
    TInputProbe Probe(QStringLiteral("Sampler"));
    // Set before Open, so the setting applies to the opened port.
    Probe.Input.SetSysexOnly(true);
    ASSERT_TRUE(Probe.OpenAndStart());
    Peer->Send({0x90, 1, 2});
    Peer->Send(Sysex(4, 1));
    Peer->Send({0xB0, 7, 100});
    // Sysex(0, 0) is just F0 F7, and even an empty block is kept.
    Peer->Send(Sysex(0, 0));
    Peer->Flush();
    ASSERT_TRUE(WaitUntil([&] { return Probe.Input.MessageCount() == 0; }));
    ASSERT_EQ(Probe.Events.size(), 2u);
    EXPECT_EQ(Probe.Events[0].Sysex, Sysex(4, 1));
    EXPECT_EQ(Probe.Events[1].Sysex, Sysex(0, 0));
}

// Events that find the ring full are lost one by one with an overflow each; the system-exclusive
// buffer of a lost block comes back at once, so blocks arrive again as soon as there is room.
TEST(MidiInput, AFullRingLosesTheItemAndGivesItsBufferBack)
{
    auto Peer = TRecordingMidiPeer::Add(QStringLiteral("Flood"));
    TMidiInput Input;
    Input.SetProductName(QStringLiteral("Flood"));
    // The three notes fill a ring of 3, so each of the 20 blocks after them finds it full.
    Input.SetCapacity(3);
    Input.SetSysexBufferCount(2);
    Input.SetSysexBufferSize(64);
    int Overflows = 0;
    int Notices = 0;
    Input.OnOverflow = [&](QObject*) { ++Overflows; };
    // Reading nothing keeps the ring full, so every later event overflows.
    Input.OnMidiInput = [&](QObject*) { ++Notices; };  // reads nothing
    ASSERT_TRUE(Input.Open());
    Input.Start();

    for (int i = 0; i < 3; ++i)
        Peer->Send({0x90, quint8(i), 1});
    for (int i = 0; i < 20; ++i)
        Peer->Send(Sysex(10, quint8(i)));
    Peer->Flush();
    ASSERT_TRUE(WaitUntil([&] { return Overflows == 20; }));
    // The overflows leave the three notes in place.
    EXPECT_EQ(Input.MessageCount(), 3);
    // At least one notice is checked, not one per event.
    EXPECT_GE(Notices, 1);

    // The notes come out first in, first out, with Data1 0, 1, 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Input.GetMidiEvent()->Data1, i);
    // Both buffers are free again: a block longer than one buffer arrives in buffer-sized pieces.
    const MidiBytes Long = Sysex(100, 9);
    Peer->Send(Long);
    Peer->Flush();
    ASSERT_TRUE(WaitUntil([&] { return Input.MessageCount() == 2; }));
    auto First = Input.GetMidiEvent();
    auto Second = Input.GetMidiEvent();
    ASSERT_TRUE(First && Second);
    EXPECT_EQ(First->SysexLength, 64);
    EXPECT_EQ(Second->SysexLength, Long.size() - 64);
    MidiBytes Joined = First->Sysex;
    Joined.insert(Joined.end(), Second->Sysex.begin(), Second->Sysex.end());
    EXPECT_EQ(Joined, Long);
    // The two pieces used both buffers and nothing else is queued.
    EXPECT_EQ(Input.GetMidiEvent(), nullptr);
    // The pieces fit, so no new overflow was counted.
    EXPECT_EQ(Overflows, 20);
}

TEST(MidiInput, OpenTwiceChangesNothingAndSettingsRefuseWhileOpen)
{
    auto Peer = TRecordingMidiPeer::Add(QStringLiteral("One"));
    auto Other = TRecordingMidiPeer::Add(QStringLiteral("Two"));
    TInputProbe Probe(QStringLiteral("One"));
    ASSERT_TRUE(Probe.OpenAndStart());
    Probe.Input.SetDeviceID(1);
    // SetDeviceID on an open input is ignored without an exception, and the port number stays 0.
    EXPECT_EQ(Probe.Input.DeviceID(), 0);
    EXPECT_TRUE(Probe.Input.Open());
    // The second Open reports success but does not connect again; the other peer stays
    // unconnected.
    EXPECT_EQ(Peer->ConnectedInputs(), 1);
    EXPECT_EQ(Other->ConnectedInputs(), 0);

    // Each of these setters throws while the input is open. The expected messages, including their
    // odd capitalisation, must match exactly.
    const struct {
        std::function<void()> Change;
        const char* Text;
    } Refused[] = {
        {[&] { Probe.Input.SetProductName(QStringLiteral("Two")); }, "Change to ProductName while device was open"},
        {[&] { Probe.Input.SetSysexBufferSize(10); }, "Change to SysexBufferSize while device was open"},
        {[&] { Probe.Input.SetSysexBufferCount(1); }, "Change to SysexBuffercount while device was open"},
    };
    for (const auto& Row : Refused) {
        try {
            Row.Change();
            ADD_FAILURE() << "no exception for " << Row.Text;
        } catch (const EMidiInputError& Error) {
            EXPECT_EQ(Error.Message(), QString::fromLatin1(Row.Text));
        }
    }

    // The refused changes left the port working.
    Peer->Send({0x90, 1, 1});
    ASSERT_TRUE(WaitUntil([&] { return Probe.Events.size() == 1; }));
    Probe.Input.Close();
    EXPECT_EQ(Peer->ConnectedInputs(), 0);
    // A second Close on a closed input must return quietly.
    Probe.Input.Close();
}

TEST(MidiInput, AHandlerMayCloseThePort)
{
    auto Peer = TRecordingMidiPeer::Add(QStringLiteral("Closer"));
    TMidiInput Input;
    Input.SetProductName(QStringLiteral("Closer"));
    int Calls = 0;
    Input.OnMidiInput = [&](QObject*) {
        ++Calls;
        EXPECT_NE(Input.GetMidiEvent(), nullptr);
        // Closing from inside the handler is allowed while more announcements are still queued.
        Input.Close();
    };
    ASSERT_TRUE(Input.Open());
    Input.Start();
    for (int i = 0; i < 5; ++i)
        Peer->Send({0x90, quint8(i), 1});
    Peer->Flush();
    ASSERT_TRUE(WaitUntil([&] { return Calls > 0; }));
    // The port is closed: an announcement still on its way has to be dropped.
    ASSERT_FALSE(Input.IsOpen());
    // Runs the announcements still posted to the main thread. Because the port is closed they are
    // dropped and the handler is not called again.
    DeliverPostedEvents();
    EXPECT_EQ(Calls, 1);
}

TEST(MidiOutput, BlocksGoOutWholeAndAreReportedNoEarlierThanTheWireAllows)
{
    auto Peer = TRecordingMidiPeer::Add(QStringLiteral("Synth"));
    TMidiOutput Output;
    Output.SetProductName(QStringLiteral("Synth"));
    std::vector<std::chrono::steady_clock::time_point> Reported;
    // Notices for sent output arrive on the main thread with this output as sender.
    Output.Onmidioutput = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &Output);
        EXPECT_TRUE(plat::IsMainThread());
        Reported.push_back(std::chrono::steady_clock::now());
    };
    ASSERT_TRUE(Output.Open());
    // A second Open reports success and keeps the single connection.
    EXPECT_TRUE(Output.Open());
    EXPECT_EQ(Peer->ConnectedOutputs(), 1);

    const auto Start = std::chrono::steady_clock::now();
    const MidiBytes Packet = Sysex(125, 7);  // 127 bytes: 40.64 ms on the wire
    for (int i = 0; i < 4; ++i)
        Output.PutLong(Packet.data(), quint16(Packet.size()));
    // Right after queueing, all four blocks and their 4 × 127 = 508 bytes are pending.
    EXPECT_EQ(Output.PendingBlocks(), 4);
    EXPECT_EQ(Output.PendingBytes(), 4u * 127u);
    // Short messages get no notice, which is why the wait below is for 4 and not 5.
    Output.PutShort(0x90, 60, 100);
    ASSERT_TRUE(WaitUntil([&] { return Reported.size() == 4; }));
    EXPECT_EQ(Output.PendingBlocks(), 0);
    EXPECT_EQ(Output.PendingBytes(), 0u);
    for (std::size_t i = 0; i < Reported.size(); ++i)
        EXPECT_GE(Reported[i] - Start, (i + 1) * 127 * 320us) << "notice " << i;

    Peer->Flush();
    const auto Messages = Peer->Messages();
    ASSERT_EQ(Messages.size(), 5u);
    EXPECT_EQ(Messages[0], Packet);
    // The note, put after the four blocks, is recorded after them.
    EXPECT_EQ(Messages[4], (MidiBytes{0x90, 60, 100}));
    Output.Close();
    EXPECT_EQ(Peer->ConnectedOutputs(), 0);
}

TEST(MidiOutput, ASysexInPiecesIsGatheredAndSentWholeAtItsEnd)
{
    auto Peer = TRecordingMidiPeer::Add(QStringLiteral("Gatherer"));
    TMidiOutput Output;
    Output.SetProductName(QStringLiteral("Gatherer"));
    int Reported = 0;
    Output.Onmidioutput = [&](QObject*) { ++Reported; };
    ASSERT_TRUE(Output.Open());

    const MidiBytes Whole = Sysex(40, 2);
    // This piece starts with F0 but has no F7, so it is held back until the end of the block
    // arrives.
    Output.PutLong(Whole.data(), 10);
    Output.PutShort(0xC0, 3, 0);  // goes out at once, in the middle of the gathered block
    Output.PutLong(Whole.data() + 10, 20);
    Peer->Flush();
    // A program change has a single data byte, so the third argument is not sent.
    EXPECT_EQ(Peer->Messages(), (std::vector<MidiBytes>{{0xC0, 3}}));
    Output.PutLong(Whole.data() + 30, quint16(Whole.size() - 30));
    // Each PutLong piece is reported, three here, even though only one block goes out.
    ASSERT_TRUE(WaitUntil([&] { return Reported == 3; }));
    Peer->Flush();
    EXPECT_EQ(Peer->Messages(), (std::vector<MidiBytes>{{0xC0, 3}, Whole}));

    // Two whole messages in one block arrive as two messages.
    MidiBytes Two = Sysex(3, 1);
    const MidiBytes Second = Sysex(5, 2);
    Two.insert(Two.end(), Second.begin(), Second.end());
    // One call carries 5 + 7 = 12 bytes, and each F0…F7 inside it goes out as its own message.
    Output.PutLong(Two.data(), quint16(Two.size()));
    Peer->Flush();
    const auto Messages = Peer->Messages();
    ASSERT_EQ(Messages.size(), 4u);
    EXPECT_EQ(Messages[2], Sysex(3, 1));
    EXPECT_EQ(Messages[3], Second);
    Output.Close();
}

TEST(MidiOutput, ClosedOrVanishedPortsRaiseAndCloseNeverDoes)
{
    auto Peer = TRecordingMidiPeer::Add(QStringLiteral("Leaving"));
    TMidiOutput Output;
    Output.SetProductName(QStringLiteral("Leaving"));
    const MidiBytes Block = Sysex(2, 0);
    TMyMidiEvent Event;
    try {
        // A default event on an output that was never opened throws "MIDI Output device not open",
        // and PutLong and PutShort throw the same type.
        Output.PutMidiEvent(Event);
        ADD_FAILURE() << "no exception";
    } catch (const EmidioutputError& Error) {
        EXPECT_EQ(Error.Message(), QStringLiteral("MIDI Output device not open"));
    }
    EXPECT_THROW(Output.PutLong(Block.data(), quint16(Block.size())), EmidioutputError);
    EXPECT_THROW(Output.PutShort(0x90, 1, 1), EmidioutputError);

    ASSERT_TRUE(Output.Open());
    // Like on input, SetDeviceID while open is ignored without an exception.
    Output.SetDeviceID(5);
    EXPECT_EQ(Output.DeviceID(), 0) << "refused while open";
    Peer.reset();
    // Once the peer is gone, PutLong throws and the block is not queued.
    EXPECT_THROW(Output.PutLong(Block.data(), quint16(Block.size())), EmidioutputError);
    EXPECT_EQ(Output.PendingBlocks(), 0) << "a refused block is not left pending";
    QElapsedTimer Timer;
    Timer.start();
    EXPECT_NO_THROW(Output.Close());
    // Close on a vanished port still returns quickly, within 500 ms.
    EXPECT_LT(Timer.elapsed(), 500);
    EXPECT_FALSE(Output.IsOpen());
}

// Close waits for the notices of what was sent, up to 2 s, and drops a block still waiting for F7.
TEST(MidiOutput, CloseDrainsWithABound)
{
    auto Peer = TRecordingMidiPeer::Add(QStringLiteral("Drain"));
    TMidiOutput Output;
    Output.SetProductName(QStringLiteral("Drain"));
    int Reported = 0;
    Output.Onmidioutput = [&](QObject*) { ++Reported; };

    ASSERT_TRUE(Output.Open());
    const MidiBytes Packet = Sysex(125, 1);
    for (int i = 0; i < 3; ++i)
        Output.PutLong(Packet.data(), quint16(Packet.size()));
    QElapsedTimer Timer;
    Timer.start();
    Output.Close();
    EXPECT_EQ(Reported, 3);
    // Three 127-byte blocks need 3 × 127 × 320 µs; in whole ms that is 121920 / 1000 = 121, less 5
    // for slack, which gives 116.
    EXPECT_GE(Timer.elapsed(), 3 * 127 * 320 / 1000 - 5);
    EXPECT_LT(Timer.elapsed(), 1900) << "well before the bound";

    ASSERT_TRUE(Output.Open());
    EXPECT_EQ(Output.PendingBlocks(), 0);
    // Only 20 bytes of the block: it starts with F0 but holds no F7, so it never completes. Close
    // then waits out the full 2 s bound and discards it.
    Output.PutLong(Packet.data(), 20);  // F0 and no F7: never complete
    Timer.restart();
    Output.Close();
    EXPECT_GE(Timer.elapsed(), 1990);
    EXPECT_LT(Timer.elapsed(), 3000);
    EXPECT_EQ(Reported, 3);
    EXPECT_EQ(Output.PendingBlocks(), 0);
    Peer->Flush();
    EXPECT_EQ(Peer->Messages().size(), 3u) << "the unfinished block never went out";
}

// A sender thread paced by the notices cannot get ahead of the wire.
TEST(MidiOutput, ASenderThreadPacedByNoticesKeepsTheWireRate)
{
    auto Peer = TRecordingMidiPeer::Add(QStringLiteral("Paced"));
    TMidiOutput Output;
    Output.SetProductName(QStringLiteral("Paced"));
    std::atomic<int> Reported{0};
    Output.Onmidioutput = [&](QObject*) { ++Reported; };
    ASSERT_TRUE(Output.Open());
    const MidiBytes Packet = Sysex(125, 4);
    constexpr int Packets = 8;
    std::atomic<bool> Done{false};
    std::vector<std::chrono::steady_clock::time_point> Puts;
    std::thread Sender([&] {
        for (int i = 0; i < Packets; ++i) {
            Puts.push_back(std::chrono::steady_clock::now());
            Output.PutLong(Packet.data(), quint16(Packet.size()));
            // Each put waits until its own notice has arrived, so the sender can only get as far
            // ahead as the wire allows.
            while (Reported.load() <= i)
                std::this_thread::sleep_for(200us);
        }
        Done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return Done.load(); }));
    Sender.join();
    Peer->Flush();
    EXPECT_EQ(Peer->Messages().size(), std::size_t(Packets));
    for (int i = 1; i < Packets; ++i)
        EXPECT_GE(Puts[i] - Puts[i - 1], 127 * 320us) << "packet " << i;
    Output.Close();
}

}  // namespace
