// The SCSI command layer over the simulated bus and over a made-up sysfs tree.

#include "platform/aspi/AspiLayer.h"
#include "platform/aspi/ScsiGenericBackend.h"
#include "platform/aspi/SimulatedScsiBus.h"
#include "tests/peers/scsi/BusyTarget.h"
#include "tests/peers/scsi/RecordingDisk.h"
#include "tests/peers/scsi/SilentTarget.h"
#include "tests/peers/scsi/SpcInquiry.h"
#include "tests/peers/scsi/StandardTarget.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// One command with its own buffer, counting the post procedure's calls.
struct TCommand {
    // This block is handed to the layer; the tests reuse one TCommand for many sends.
    plat::TAspiExecuteBlock Block;
    // 96 zero bytes, which matches the length Inquiry asks for and the one-past limit in the
    // malformed test.
    std::vector<quint8> Buffer = std::vector<quint8>(96, 0);
    // This is atomic because the post procedure runs on the layer's thread while the test thread
    // reads the count.
    std::atomic<int> Posts{0};
    std::thread::id PostThread;

    // Fills the block as the programs do: adapter, target, flags, the 6-byte CDB, Length bytes.
    void Fill(int Adapter, int Target, quint8 Flags, std::array<quint8, 6> Cdb, quint32 Length)
    {
        // Reset comes first, so a block changed by an earlier send or by a Spoil lambda is
        // refilled from scratch.
        Block.Reset();
        Block.AdapterId = static_cast<quint8>(Adapter);
        Block.Target = static_cast<quint8>(Target);
        Block.Flags = Flags;
        std::copy(Cdb.begin(), Cdb.end(), Block.Cdb.begin());
        Block.DataLength = Length;
        // Data is taken from Buffer here, so after Buffer is replaced, Fill has to run again
        // before the next send.
        Block.Data = Buffer;
        Block.PostProc = [this] {
            PostThread = std::this_thread::get_id();
            ++Posts;
        };
    }
    void Inquiry(int Adapter, int Target)
    {
        // Flags 0x09 mean data in with posting. As the tests use them, 0x01 asks for a post, 0x08
        // is data in and 0x10 is data out.
        Fill(Adapter, Target, 0x09, {}, 96);
        plat::SetInquiryCdb(Block, 96);
    }
};

class AspiLayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The environment picks the simulated back end before binding; BackEndFromTheEnvironment
        // checks the other choices.
        qputenv("QUORVEL_SCSI", "sim");
        // A short time-out keeps the silent target's test well under a second; TearDown restores
        // 30 s.
        plat::SetAspiCommandTimeout(300ms);
        Adapter = plat::SimulatedScsiBus::AddAdapter("SIM ADAPTER");
        // Targets are a processor at 1, a disk at 2, a busy target at 4 and a silent one at 5,
        // with 3 left empty so selection times out.
        plat::SimulatedScsiBus::Attach(Adapter, 1, Processor);
        plat::SimulatedScsiBus::Attach(Adapter, 2, Disk);
        plat::SimulatedScsiBus::Attach(Adapter, 4, Busy);
        plat::SimulatedScsiBus::Attach(Adapter, 5, Silent);
        Aspi = plat::BindAspiLayer();
        ASSERT_TRUE(Aspi.Bound());
    }
    void TearDown() override
    {
        // Unbinding also ends any commands a test left queued, before the timeout is set back.
        plat::UnbindAspiLayer(Aspi);
        plat::SetAspiCommandTimeout(30s);
    }

    // This returns the immediate status, which is pending for a posted command.
    quint8 Send(TCommand& Command) { return Aspi.SendASPI32Command(&Command.Block); }
    // Sends and waits for the post procedure.
    void Run(TCommand& Command)
    {
        // Taking the count before sending lets Run wait on a reused command whose count is already
        // above zero.
        const int Before = Command.Posts;
        Send(Command);
        ASSERT_TRUE(WaitUntil([&] { return Command.Posts > Before; }));
    }

    std::shared_ptr<ScsiPeers::TStandardTarget> Processor = std::make_shared<ScsiPeers::TStandardTarget>(
        ScsiPeers::ProcessorDevice, "QUORVEL", "SAMPLER ONE", "2.10");
    std::shared_ptr<ScsiPeers::TRecordingDisk> Disk = std::make_shared<ScsiPeers::TRecordingDisk>();
    std::shared_ptr<ScsiPeers::TBusyTarget> Busy = std::make_shared<ScsiPeers::TBusyTarget>();
    std::shared_ptr<ScsiPeers::TSilentTarget> Silent = std::make_shared<ScsiPeers::TSilentTarget>();
    int Adapter = 0;
    plat::TAspiBinding Aspi;
};

TEST_F(AspiLayerTest, HostAdapterInquiryAnswersKnownAdaptersOnly)
{
    // The second adapter gets id 1, and its name is longer than the 16-byte identifier.
    plat::SimulatedScsiBus::AddAdapter("A VERY LONG ADAPTER NAME");
    plat::TAspiHostAdapterInquiry Inquiry;
    EXPECT_EQ(Aspi.SendASPI32Command(&Inquiry), plat::AspiStatusCompleted);
    EXPECT_EQ(Inquiry.AdapterCount, 2);
    // The identifier is 16 bytes, padded with zeros after the name.
    EXPECT_EQ(std::string(Inquiry.Identifier.begin(), Inquiry.Identifier.end()), std::string("SIM ADAPTER\0\0\0\0\0", 16));
    Inquiry.AdapterId = 1;
    EXPECT_EQ(Aspi.SendASPI32Command(&Inquiry), plat::AspiStatusCompleted);
    EXPECT_EQ(std::string(Inquiry.Identifier.begin(), Inquiry.Identifier.end()), "A VERY LONG ADAP");
    Inquiry.AdapterId = 2;
    // Id 2 is past the two adapters, so the status must not be a success.
    EXPECT_GE(Aspi.SendASPI32Command(&Inquiry), 8);
    // The low byte of the support info is the adapter count.
    EXPECT_EQ(Aspi.GetASPI32SupportInfo() & 0xFF, 2u);

    // After the bus reset no adapter is left, so even id 0 has to fail.
    plat::SimulatedScsiBus::Reset();
    Inquiry.AdapterId = 0;
    EXPECT_GE(Aspi.SendASPI32Command(&Inquiry), 8) << "no adapter: the first inquiry must not answer";
}

TEST_F(AspiLayerTest, InquiryOutcomeByTarget)
{
    TCommand Command;
    Command.Inquiry(Adapter, 1);
    // A posted command returns pending at once, and its result comes with the post.
    EXPECT_EQ(Send(Command), plat::AspiStatusPending);
    ASSERT_TRUE(WaitUntil([&] { return Command.Posts == 1; }));
    EXPECT_NE(Command.PostThread, std::this_thread::get_id()) << "posts run on the layer's thread";
    EXPECT_EQ(Command.Block.Status, plat::AspiStatusCompleted);
    // Only 36 of the 96 offered bytes come back.
    EXPECT_EQ(Command.Block.Transferred, 36u);
    // Peripheral device type 3, a processor, in the standard INQUIRY data.
    EXPECT_EQ(Command.Buffer[0], 3);
    // Bytes 8..35 hold the space-padded vendor (8), product (16) and revision (4): "QUORVEL " +
    // "SAMPLER ONE     " + "2.10".
    EXPECT_EQ(std::string(Command.Buffer.begin() + 8, Command.Buffer.begin() + 36),
              "QUORVEL SAMPLER ONE     2.10");

    struct TCase {
        int Target;
        quint8 Status;
        quint8 AdapterStatus;
    };
    // Target 3 has nothing attached. The disk and the busy target still complete INQUIRY.
    for (const TCase& Case : {TCase{3, plat::AspiStatusError, plat::AspiAdapterSelectionTimeout},  // absent
                              TCase{2, plat::AspiStatusCompleted, 0}, TCase{4, plat::AspiStatusCompleted, 0}}) {
        SCOPED_TRACE(Case.Target);
        Command.Inquiry(Adapter, Case.Target);
        Run(Command);
        EXPECT_EQ(Command.Block.Status, Case.Status);
        EXPECT_EQ(Command.Block.AdapterStatus, Case.AdapterStatus);
    }

    // An unknown adapter fails too, and its post still comes.
    Command.Inquiry(7, 1);
    Run(Command);
    EXPECT_EQ(Command.Block.Status, plat::AspiStatusInvalidAdapter);
}

TEST_F(AspiLayerTest, CheckConditionAndBusyReachTheBlock)
{
    TCommand Command;
    // READ(6)/RECEIVE for 14 bytes; the processor answers it with a check condition.
    Command.Fill(Adapter, 1, 0x09, {0x08, 0, 0, 0, 14, 0}, 14);  // a processor that knows no RECEIVE
    Run(Command);
    EXPECT_EQ(Command.Block.Status, plat::AspiStatusError);
    EXPECT_EQ(Command.Block.TargetStatus, plat::ScsiStatusCheckCondition);
    // 0x70 is fixed-format current sense, and byte 2 carries the sense key.
    EXPECT_EQ(Command.Block.Sense[0], 0x70);
    EXPECT_EQ(Command.Block.Sense[2], ScsiPeers::IllegalRequest);
    EXPECT_EQ(Command.Block.Sense[14], 0) << "sense is cut to the sense length";

    // A posted SEND of 4 bytes to the busy target brings back BUSY as the target status.
    Command.Fill(Adapter, 4, 0x11, {0x0A, 0, 0, 0, 4, 0}, 4);
    Run(Command);
    EXPECT_EQ(Command.Block.Status, plat::AspiStatusError);
    EXPECT_EQ(Command.Block.TargetStatus, plat::ScsiStatusBusy);
}

// Whatever a driver asks, a disk sees nothing but INQUIRY and TEST UNIT READY.
TEST_F(AspiLayerTest, OnlyInquiryAndTestUnitReadyReachANonProcessor)
{
    // Seven CDBs that a disk must never see, sent under each flag combination.
    const std::array<std::array<quint8, 6>, 7> Dangerous{{
        {0x0A, 0, 0, 0, 8, 0},     // WRITE(6) / SEND
        {0x08, 0, 0, 0, 8, 0},     // READ(6) / RECEIVE
        {0x04, 0, 0, 0, 0, 0},     // FORMAT UNIT
        {0x15, 0x10, 0, 0, 8, 0},  // MODE SELECT
        {0x0C, 0, 0, 8, 0, 0x80},  // vendor-specific
        {0x09, 0, 1, 1, 0, 0},
        {0x1B, 0, 0, 0, 0, 0},     // START STOP UNIT
    }};
    // Data out with posting, data in with posting, and data out without posting.
    const std::array<quint8, 3> FlagsSet{0x11, 0x09, 0x10};
    TCommand Command;
    for (const auto& Cdb : Dangerous) {
        for (quint8 Flags : FlagsSet) {
            SCOPED_TRACE(testing::Message() << "op " << int(Cdb[0]) << " flags " << int(Flags));
            Command.Fill(Adapter, 2, Flags, Cdb, 8);
            if (Flags == 0x10) {
                Send(Command);  // no post: the next command's post shows it has gone through the queue
                Command.Fill(Adapter, 2, 0x11, {0x00, 0, 0, 0, 0, 0}, 0);
            }
            Run(Command);
            // An unposted command's status is not checked; only its absence from the disk's record
            // is.
            if (Flags != 0x10) {
                EXPECT_EQ(Command.Block.Status, plat::AspiStatusInvalidCommand);
            }
        }
    }
    TCommand Ready;
    Ready.Fill(Adapter, 2, 0x11, {0x00, 0, 0, 0, 0, 0}, 0);
    Run(Ready);
    EXPECT_EQ(Ready.Block.Status, plat::AspiStatusCompleted);

    // The disk's record may hold only the layer's own INQUIRY and TEST UNIT READY.
    for (quint8 Operation : Disk->ReceivedOperations())
        EXPECT_TRUE(Operation == ScsiPeers::Inquiry || Operation == ScsiPeers::TestUnitReady) << int(Operation);

    // A disk put where a processor was is asked again before anything else reaches it.
    Command.Fill(Adapter, 1, 0x11, {0x0A, 0, 0, 0, 8, 0}, 8);
    Run(Command);
    // While target 1 is still a processor, its WRITE(6) goes through.
    EXPECT_EQ(Processor->ReceivedOperations().back(), 0x0A);
    auto Swapped = std::make_shared<ScsiPeers::TRecordingDisk>();
    // Attaching again at target 1 replaces the processor with a disk.
    plat::SimulatedScsiBus::Attach(Adapter, 1, Swapped);
    Run(Command);
    EXPECT_EQ(Command.Block.Status, plat::AspiStatusInvalidCommand);
    // The new device receives only INQUIRY; the layer then finds it is not a processor and refuses
    // the SEND.
    EXPECT_EQ(Swapped->ReceivedOperations(), std::vector<quint8>{ScsiPeers::Inquiry});
}

TEST_F(AspiLayerTest, MalformedBlocksAreRefusedAndStillPosted)
{
    struct TCase {
        const char* Name;
        std::function<void(plat::TAspiExecuteBlock&)> Spoil;
    };
    // Each case spoils one field of an otherwise valid posted 96-byte SEND to the processor.
    const TCase Cases[] = {
        {"length beyond the data span", [](auto& B) { B.DataLength = 97; }},
        {"no data span", [](auto& B) { B.Data = {}; }},
        {"CDB length 7", [](auto& B) { B.CdbLength = 7; }},
        {"sense length 17", [](auto& B) { B.SenseLength = 17; }},
        {"both directions with data", [](auto& B) { B.Flags = 0x19; }},
        {"no direction with data", [](auto& B) { B.Flags = 0x01; }},
        {"unknown flag", [](auto& B) { B.Flags = 0x0B; }},
    };
    TCommand Command;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Command.Fill(Adapter, 1, 0x11, {0x0A, 0, 0, 0, 96, 0}, 96);
        Case.Spoil(Command.Block);
        Run(Command);
        EXPECT_EQ(Command.Block.Status, plat::AspiStatusInvalidCommand);
    }
    // No spoiled block reached the target.
    EXPECT_TRUE(Processor->Received().empty());
    // Every refused block was still posted exactly once.
    EXPECT_EQ(Command.Posts, static_cast<int>(std::size(Cases)));
}

// A hung target ends its command with a failure once the time-out has passed, and the queue goes on.
TEST_F(AspiLayerTest, SilentTargetFailsWithinTheTimeout)
{
    TCommand Hung, After;
    Hung.Inquiry(Adapter, 5);
    After.Inquiry(Adapter, 1);
    const auto Start = std::chrono::steady_clock::now();
    // The hung INQUIRY goes first, so After waits behind it in the queue.
    Send(Hung);
    Send(After);
    ASSERT_TRUE(WaitUntil([&] { return After.Posts == 1; }, 3000));
    const auto Elapsed = std::chrono::steady_clock::now() - Start;
    // After can only complete once Hung's 300 ms time-out has passed.
    EXPECT_GE(Elapsed, 300ms);
    EXPECT_LT(Elapsed, 2000ms);
    EXPECT_EQ(Hung.Posts, 1);
    EXPECT_EQ(Hung.Block.Status, plat::AspiStatusError);
    EXPECT_EQ(Hung.Block.AdapterStatus, plat::AspiAdapterTimeout);
    EXPECT_EQ(After.Block.Status, plat::AspiStatusCompleted);

    // A command that is not INQUIRY: the layer's own question times out and nothing else is sent.
    Hung.Fill(Adapter, 5, 0x11, {0x0A, 0, 0, 0, 8, 0}, 8);
    Run(Hung);
    EXPECT_NE(Hung.Block.Status, plat::AspiStatusCompleted);
    // Two commands reached the silent target: the first INQUIRY and the layer's own INQUIRY before
    // the SEND. The SEND itself never went.
    EXPECT_EQ(Silent->Commands(), 2);
}

// Commands run in the order they were sent, including those sent from post procedures, and every
// post procedure runs exactly once.
TEST_F(AspiLayerTest, CommandsRunInOrderWithOnePostEach)
{
    constexpr int Count = 40;
    std::mutex Lock;
    std::vector<int> Order;
    std::vector<std::unique_ptr<TCommand>> Commands;
    for (int I = 0; I < Count; ++I) {
        auto Command = std::make_unique<TCommand>();
        Command->Fill(Adapter, 1, 0x11, {0x0A, 0, 0, 0, 1, static_cast<quint8>(I)}, 1);
        Command->Block.PostProc = [&, I, Block = &Command->Block] {
            std::lock_guard Guard(Lock);
            Order.push_back(I);
            EXPECT_EQ(Block->Status, plat::AspiStatusError);  // the processor refuses with a check condition
        };
        Commands.push_back(std::move(Command));
    }
    // A chain: each post of the chain sends the next link; the plain commands are sent meanwhile.
    TCommand Chain;
    std::atomic<int> Links{0};
    Chain.Inquiry(Adapter, 1);
    // Each post sends the same block again until ten links have run.
    Chain.Block.PostProc = [&] {
        if (++Links < 10)
            Aspi.SendASPI32Command(&Chain.Block);
    };
    Send(Chain);
    for (auto& Command : Commands)
        Send(*Command);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard Guard(Lock);
        return static_cast<int>(Order.size()) == Count && Links == 10;
    }));
    // The extra wait gives a late or duplicate post the time to show up in the checks below.
    std::this_thread::sleep_for(50ms);
    std::lock_guard Guard(Lock);
    ASSERT_EQ(static_cast<int>(Order.size()), Count);
    for (int I = 0; I < Count; ++I)
        EXPECT_EQ(Order[I], I);
    EXPECT_EQ(Links, 10);
    std::vector<quint8> Tags;
    // The SEND tags in the order the target received them prove that the 40 commands ran in the
    // order they were sent.
    for (const auto& Cdb : Processor->Received())
        if (Cdb[0] == 0x0A)
            Tags.push_back(Cdb[5]);
    ASSERT_EQ(static_cast<int>(Tags.size()), Count);
    for (int I = 0; I < Count; ++I)
        EXPECT_EQ(Tags[I], I);
}

// A block sent without posting is the sender's again at once; its data went as it was sent.
TEST_F(AspiLayerTest, BlockWithoutPostingIsCopiedWhenSent)
{
    class TKeeper : public ScsiPeers::TStandardTarget {
    public:
        TKeeper()
            : TStandardTarget(ScsiPeers::ProcessorDevice, "K", "K", "1")
        {
        }
        // The out data of each command that the target passes to Other, in arrival order.
        std::vector<std::vector<quint8>> Data;

    protected:
        plat::TSimulatedScsiReply Other(std::span<const quint8>, std::span<const quint8> Out, std::size_t) override
        {
            Data.emplace_back(Out.begin(), Out.end());
            return {};
        }
    };
    auto Keeper = std::make_shared<TKeeper>();
    plat::SimulatedScsiBus::Attach(Adapter, 6, Keeper);
    TCommand Command;
    Command.Buffer = {1, 2, 3, 4};
    // Four bytes of data out, without posting.
    Command.Fill(Adapter, 6, 0x10, {0x0A, 0, 0, 0, 4, 0}, 4);
    Send(Command);
    // The buffer is replaced right after the send; the first command must still deliver 1 2 3 4.
    Command.Buffer = {9, 9, 9, 9};
    // Fill takes the new buffer; a length of 2 sends only its first two bytes.
    Command.Fill(Adapter, 6, 0x11, {0x0A, 0, 0, 0, 2, 0}, 2);
    Run(Command);
    EXPECT_EQ(Command.Posts, 1);
    ASSERT_EQ(Keeper->Data.size(), 2u);
    EXPECT_EQ(Keeper->Data[0], (std::vector<quint8>{1, 2, 3, 4}));
    EXPECT_EQ(Keeper->Data[1], (std::vector<quint8>{9, 9}));

    // Data in needs posting: the caller could not know when its memory is written.
    Command.Fill(Adapter, 6, 0x08, {0x12, 0, 0, 0, 4, 0}, 4);
    Send(Command);
    Command.Fill(Adapter, 6, 0x11, {0x00, 0, 0, 0, 0, 0}, 0);
    Run(Command);
    // The record holds the layer's first INQUIRY, the two SENDs and the TEST UNIT READY; the
    // unposted data-in INQUIRY never reached the target.
    EXPECT_EQ(Keeper->ReceivedOperations(), (std::vector<quint8>{0x12, 0x0A, 0x0A, 0x00}));
}

// Unbinding ends every queued command: each post runs once, with the aborted status.
TEST_F(AspiLayerTest, UnbindEndsQueuedCommands)
{
    // The hung INQUIRY holds up the queue, so the five commands behind it are still queued at
    // unbinding.
    TCommand Hung;
    Hung.Inquiry(Adapter, 5);
    std::vector<std::unique_ptr<TCommand>> Queued;
    Send(Hung);
    for (int I = 0; I < 5; ++I) {
        Queued.push_back(std::make_unique<TCommand>());
        Queued.back()->Inquiry(Adapter, 1);
        Send(*Queued.back());
    }
    // A chain that sends its next link from each post procedure, through the binding being released.
    TCommand Chain;
    std::atomic<int> Links{0};
    Chain.Inquiry(Adapter, 1);
    Chain.Block.PostProc = [&] {
        if (++Links < 20)
            Aspi.SendASPI32Command(&Chain.Block);
    };
    Send(Chain);
    // The unbind happens while all of these are still queued.
    plat::UnbindAspiLayer(Aspi);
    EXPECT_FALSE(Aspi.Bound());
    // All 20 links were posted by the time unbinding returned, including the ones sent from posts
    // during the release.
    EXPECT_EQ(Links, 20);
    EXPECT_EQ(Chain.Block.Status, plat::AspiStatusAborted);
    EXPECT_EQ(Hung.Posts, 1);
    for (auto& Command : Queued) {
        EXPECT_EQ(Command->Posts, 1);
        EXPECT_EQ(Command->Block.Status, plat::AspiStatusAborted);
    }
}

TEST(AspiBinding, BackEndFromTheEnvironment)
{
    plat::TAspiBinding Binding;
    // Neither an unknown nor an empty back-end choice binds.
    for (const char* Choice : {"none", "bogus"}) {
        qputenv("QUORVEL_SCSI", Choice);
        Binding = plat::BindAspiLayer();
        EXPECT_FALSE(Binding.Bound()) << Choice;
        plat::UnbindAspiLayer(Binding);
    }
    qputenv("QUORVEL_SCSI", "sim");
    plat::TAspiBinding First = plat::BindAspiLayer();
    // A second binding of the same back end, which outlives the first one's release.
    plat::TAspiBinding Second = plat::BindAspiLayer();
    ASSERT_TRUE(First.Bound());
    plat::UnbindAspiLayer(First);
    plat::TAspiHostAdapterInquiry Inquiry;
    EXPECT_EQ(Second.SendASPI32Command(&Inquiry), plat::AspiStatusInvalidAdapter) << "still bound once";
    plat::UnbindAspiLayer(Second);
}

// The sg back end over a made-up sysfs: adapters are the sorted host/channel pairs, targets are found
// by id and LUN 0, and a node that cannot be used gives a failure, never success.
TEST(ScsiGenericBackend, AdaptersTargetsAndFailures)
{
    const QString Sys = TestDir() + "/sys";
    const QString Dev = TestDir() + "/dev";
    QDir().mkpath(Dev);
    struct TNode {
        const char* Name;
        const char* Address;
    };
    // sg4 is LUN 1 and sg5 has an address that cannot be read. The usable host:channel pairs are
    // 0:0, 2:0 and 2:1, which become adapters 0, 1 and 2 in that order.
    const TNode Nodes[] = {{"sg0", "2:0:4:0"}, {"sg1", "0:0:0:0"}, {"sg2", "2:0:1:0"}, {"sg3", "2:1:1:0"},
                           {"sg4", "2:0:4:1"}, {"sg5", "bad:address"}};
    for (const TNode& Node : Nodes) {
        const QString Device = Sys + "/devices/x/" + Node.Address;
        QDir().mkpath(Device);
        QDir().mkpath(Sys + "/class/scsi_generic/" + Node.Name);
        ASSERT_TRUE(QFile::link(Device, Sys + "/class/scsi_generic/" + Node.Name + "/device"));
    }
    QDir().mkpath(Sys + "/class/scsi_host/host2");
    // Host 2 is named from proc_name; host 0 has no such file and falls back to "host0".
    ASSERT_TRUE(WriteFileBytes(Sys + "/class/scsi_host/host2/proc_name", "sym53c8xx\n"));
    // sg2 is a plain file in /dev, and no other node has a file there.
    ASSERT_TRUE(WriteFileBytes(Dev + "/sg2", "not a device"));

    plat::aspi::TScsiGenericBackend Backend(Sys, Dev);
    EXPECT_TRUE(plat::aspi::TScsiGenericBackend::Present(Sys));
    EXPECT_EQ(Backend.Adapters(), (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {2, 1}}));
    EXPECT_EQ(Backend.AdapterIdentifier(0), "host0");
    EXPECT_EQ(Backend.AdapterIdentifier(1), "sym53c8xx");
    // Adapter 1 is host 2 channel 0, so its target 4 at LUN 0 is sg0.
    EXPECT_EQ(Backend.TargetIdentity(1, 4, 0), "sg0 2:0:4:0");
    EXPECT_EQ(Backend.TargetIdentity(1, 1, 0), "sg2 2:0:1:0");
    EXPECT_EQ(Backend.TargetIdentity(2, 1, 0), "sg3 2:1:1:0");
    EXPECT_EQ(Backend.TargetIdentity(1, 3, 0), "");

    std::array<quint8, 96> Room{};
    plat::aspi::TScsiCommand Command;
    Command.Adapter = 1;
    Command.Cdb = {0x12, 0, 0, 0, 96, 0};
    Command.Direction = plat::aspi::TDirection::In;
    Command.DataIn = Room;
    struct TCase {
        int Target;
        quint8 Status;
    };
    // Target 4: node missing in /dev (ENOENT); target 1: a plain file, which refuses SG_IO; target 3:
    // nothing there.
    for (const TCase& Case : {TCase{4, plat::AspiStatusNoDevice}, TCase{1, plat::AspiStatusError},
                              TCase{3, plat::AspiStatusNoDevice}}) {
        SCOPED_TRACE(Case.Target);
        Command.Target = Case.Target;
        EXPECT_EQ(Backend.Execute(Command).Status, Case.Status);
    }
    // This is skipped as root, since root can still open a file that has no permissions.
    if (geteuid() != 0) {
        QFile::setPermissions(Dev + "/sg2", QFileDevice::Permissions());
        Command.Target = 1;
        EXPECT_EQ(Backend.Execute(Command).Status, plat::AspiStatusError) << "EACCES";
    }
    // Adapter 3 lies past the three adapters found.
    Command.Adapter = 3;
    EXPECT_EQ(Backend.Execute(Command).Status, plat::AspiStatusInvalidAdapter);
}

}  // namespace
