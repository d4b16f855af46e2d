#include "platform/aspi/AspiLayer.h"

#include "platform/aspi/ScsiBackend.h"
#include "platform/aspi/ScsiGenericBackend.h"

#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace plat {

struct TAspiModule {};

namespace {

std::atomic<long long> TimeoutMilliseconds{30000};

// One execute block as it was sent. Data out is copied so that a block sent without posting is free at
// once; data in goes straight into the sender's memory, which belongs to the layer until PostProc.
struct TJob {
    TAspiExecuteBlock* Block = nullptr;  // set only with posting: where the outcome goes
    std::function<void()> Post;
    aspi::TScsiCommand Command;
    std::vector<quint8> DataOut;
    quint8 Refusal = 0;                  // not 0: the status the block ends with, never sent
};

bool ValidCdbLength(int Length)
{
    return Length == 6 || Length == 10 || Length == 12 || Length == 16;
}

void CopyZeroPadded(std::array<char, 16>& Field, const QString& Text)
{
    Field.fill(0);
    const QByteArray Bytes = Text.toLatin1().left(static_cast<int>(Field.size()));
    std::copy(Bytes.begin(), Bytes.end(), Field.begin());
}

class TLayer {
public:
    explicit TLayer(std::unique_ptr<aspi::TScsiBackend> Backend)
        : FBackend(std::move(Backend))
    {
        FWorker = std::thread([this] { Run(); });
    }

    ~TLayer() { Stop(); }

    // Ends queued commands as aborted, lets the running one finish, and joins the worker.
    void Stop()
    {
        {
            std::lock_guard Guard(FLock);
            FStopping = true;
        }
        FWake.notify_all();
        if (FWorker.joinable())
            FWorker.join();
    }

    bool Stopping()
    {
        std::lock_guard Guard(FLock);
        return FStopping;
    }

    quint32 SupportInfo() { return (quint32{AspiStatusCompleted} << 8) | quint32(AdapterCount()); }

    quint8 Send(TAspiRequest* Request)
    {
        if (!Request)
            return AspiStatusInvalidCommand;
        switch (Request->Command) {
        case AspiHostAdapterInquiryCommand:
            return Inquire(*static_cast<TAspiHostAdapterInquiry*>(Request));
        case AspiExecuteScsiCommand:
            return Queue(*static_cast<TAspiExecuteBlock*>(Request));
        default:
            return Request->Status = AspiStatusInvalidCommand;
        }
    }

private:
    int AdapterCount() { return std::clamp(FBackend->AdapterCount(), 0, 255); }

    quint8 Inquire(TAspiHostAdapterInquiry& Block)
    {
        const int Count = AdapterCount();
        Block.AdapterCount = static_cast<quint8>(Count);
        Block.HostTargetId = 7;
        CopyZeroPadded(Block.ManagerId, QStringLiteral("QUORVEL SCSI"));
        if (Block.AdapterId >= Count) {
            Block.Identifier.fill(0);
            return Block.Status = AspiStatusInvalidAdapter;
        }
        CopyZeroPadded(Block.Identifier, FBackend->AdapterIdentifier(Block.AdapterId));
        return Block.Status = AspiStatusCompleted;
    }

    // Checks the block as it is now and queues it; a block that fails a check is queued as refused, so
    // its PostProc still comes in order.
    quint8 Queue(TAspiExecuteBlock& Block)
    {
        TJob Job;
        const bool Posting = Block.Flags & AspiFlagPosting;
        const bool In = Block.Flags & AspiFlagDataIn;
        const bool Out = Block.Flags & AspiFlagDataOut;
        if (Posting) {
            Job.Block = &Block;
            Job.Post = Block.PostProc;
        }
        Block.Status = AspiStatusPending;

        aspi::TScsiCommand& Command = Job.Command;
        Command.Adapter = Block.AdapterId;
        Command.Target = Block.Target;
        Command.Lun = Block.Lun;
        Command.Cdb = Block.Cdb;
        Command.CdbLength = Block.CdbLength;
        Command.SenseLength = Block.SenseLength;
        const bool Transfer = Block.DataLength > 0;
        if ((Block.Flags & ~(AspiFlagPosting | AspiFlagDataIn | AspiFlagDataOut)) != 0
            || !ValidCdbLength(Block.CdbLength) || Block.SenseLength > Block.Sense.size() || Block.Lun > 7
            || Block.DataLength > Block.Data.size() || (Transfer && In == Out) || (Transfer && In && !Posting)) {
            Job.Refusal = AspiStatusInvalidCommand;
        } else if (Transfer && In) {
            Command.Direction = aspi::TDirection::In;
            Command.DataIn = Block.Data.first(Block.DataLength);
        } else if (Transfer) {
            Command.Direction = aspi::TDirection::Out;
            Job.DataOut.assign(Block.Data.begin(), Block.Data.begin() + Block.DataLength);
        }

        std::unique_lock Guard(FLock);
        if (FFinished) {
            // The worker is gone (an unbind on another thread won the race): end the block here.
            Guard.unlock();
            Complete(Job, aspi::TScsiOutcome{AspiStatusAborted});
            return AspiStatusAborted;
        }
        FQueue.push_back(std::move(Job));
        const quint8 Result = FStopping ? AspiStatusAborted : AspiStatusPending;
        Guard.unlock();
        FWake.notify_one();
        return Result;
    }

    void Run()
    {
        for (;;) {
            TJob Job;
            bool Aborting = false;
            {
                std::unique_lock Guard(FLock);
                FWake.wait(Guard, [this] { return FStopping || !FQueue.empty(); });
                if (FQueue.empty()) {
                    FFinished = true;
                    return;
                }
                Job = std::move(FQueue.front());
                FQueue.pop_front();
                Aborting = FStopping;
            }
            aspi::TScsiOutcome Outcome;
            if (Job.Refusal)
                Outcome.Status = Job.Refusal;
            else if (Aborting)
                Outcome.Status = AspiStatusAborted;
            else {
                Job.Command.DataOut = Job.DataOut;
                Job.Command.Timeout = AspiCommandTimeout();
                Outcome = RunChecked(Job.Command);
            }
            Complete(Job, Outcome);
        }
    }

    static void Complete(TJob& Job, const aspi::TScsiOutcome& Outcome)
    {
        if (Job.Block) {
            TAspiExecuteBlock& Block = *Job.Block;
            Block.AdapterStatus = Outcome.AdapterStatus;
            Block.TargetStatus = Outcome.TargetStatus;
            Block.Sense.fill(0);
            std::copy_n(Outcome.Sense.begin(), std::min<std::size_t>(Block.SenseLength, Block.Sense.size()),
                        Block.Sense.begin());
            Block.Transferred = Outcome.Transferred;
            Block.Status = Outcome.Status;
        }
        if (!Job.Post)
            return;
        try {
            Job.Post();
        } catch (const std::exception& Error) {
            qWarning("SCSI post procedure threw: %s", Error.what());
        } catch (...) {
            qWarning("SCSI post procedure threw");
        }
    }

    // Passes the command on when the target may have it: INQUIRY and TEST UNIT READY go anywhere,
    // anything else only to a processor device, as the target itself told the layer.
    aspi::TScsiOutcome RunChecked(const aspi::TScsiCommand& Command)
    {
        const quint8 Operation = Command.Cdb[0];
        std::string Identity;
        if (Operation != ScsiOpInquiry && Operation != ScsiOpTestUnitReady) {
            Identity = FBackend->TargetIdentity(Command.Adapter, Command.Target, Command.Lun);
            if (Identity.empty()) {
                if (Command.Adapter >= AdapterCount())
                    return aspi::TScsiOutcome{AspiStatusInvalidAdapter};
                return aspi::TScsiOutcome{AspiStatusNoDevice, AspiAdapterSelectionTimeout};
            }
            auto Known = FPeripheralTypes.find(Identity);
            if (Known == FPeripheralTypes.end())
                Known = FPeripheralTypes.emplace(Identity, AskPeripheralType(Command)).first;
            if (Known->second != ScsiPeripheralProcessor) {
                FPeripheralTypes.erase(Known);
                return aspi::TScsiOutcome{AspiStatusInvalidCommand};
            }
        }
        aspi::TScsiOutcome Outcome = FBackend->Execute(Command);
        if (Outcome.Status != AspiStatusCompleted && !Identity.empty())
            FPeripheralTypes.erase(Identity);
        return Outcome;
    }

    // Byte 0 of the target's standard INQUIRY data (qualifier and device type), or 0xFF when it does
    // not answer.
    quint8 AskPeripheralType(const aspi::TScsiCommand& Command)
    {
        std::array<quint8, 36> Answer{};
        aspi::TScsiCommand Inquiry;
        Inquiry.Adapter = Command.Adapter;
        Inquiry.Target = Command.Target;
        Inquiry.Lun = Command.Lun;
        Inquiry.Cdb = {ScsiOpInquiry, 0, 0, 0, static_cast<quint8>(Answer.size()), 0};
        Inquiry.CdbLength = 6;
        Inquiry.Direction = aspi::TDirection::In;
        Inquiry.DataIn = Answer;
        Inquiry.Timeout = Command.Timeout;
        const aspi::TScsiOutcome Outcome = FBackend->Execute(Inquiry);
        if (Outcome.Status != AspiStatusCompleted || Outcome.Transferred < 1)
            return 0xFF;
        return Answer[0];
    }

    std::unique_ptr<aspi::TScsiBackend> FBackend;
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TJob> FQueue;      // guarded by FLock
    bool FStopping = false;       // guarded by FLock
    bool FFinished = false;       // guarded by FLock
    std::thread FWorker;
    // Byte 0 of each target's INQUIRY data by the back end's identity of the target; worker only.
    // An entry goes when a command to its target fails, so the target is asked again.
    std::map<std::string, quint8> FPeripheralTypes;
};

std::mutex BindingLock;
std::shared_ptr<TLayer> Layer;  // guarded by BindingLock
int BindCount = 0;              // guarded by BindingLock
TAspiModule Module;

std::shared_ptr<TLayer> CurrentLayer()
{
    std::lock_guard Guard(BindingLock);
    return Layer;
}

quint32 GetSupportInfoEntry()
{
    const std::shared_ptr<TLayer> Current = CurrentLayer();
    return Current ? Current->SupportInfo() : 0;
}

quint8 SendCommandEntry(TAspiRequest* Request)
{
    const std::shared_ptr<TLayer> Current = CurrentLayer();
    if (!Current) {
        if (Request)
            Request->Status = AspiStatusAborted;
        return AspiStatusAborted;
    }
    return Current->Send(Request);
}

std::unique_ptr<aspi::TScsiBackend> ChooseScsiBackend()
{
    const QByteArray Choice = qgetenv("QUORVEL_SCSI").trimmed().toLower();
    if (Choice == "sim")
        return aspi::MakeSimulatedBackend();
    if (Choice == "sg" || (Choice.isEmpty() && aspi::TScsiGenericBackend::Present()))
        return std::make_unique<aspi::TScsiGenericBackend>();
    if (!Choice.isEmpty() && Choice != "none")
        qWarning("QUORVEL_SCSI=%s is not a SCSI back end (sim, sg or none)", Choice.constData());
    return nullptr;
}

}  // namespace

TAspiBinding BindAspiLayer()
{
    std::lock_guard Guard(BindingLock);
    if (!Layer || Layer->Stopping()) {
        std::unique_ptr<aspi::TScsiBackend> Backend = ChooseScsiBackend();
        if (!Backend)
            return {};
        Layer = std::make_shared<TLayer>(std::move(Backend));
    }
    ++BindCount;
    return TAspiBinding{&Module, &GetSupportInfoEntry, &SendCommandEntry};
}

void UnbindAspiLayer(TAspiBinding& Binding)
{
    if (!Binding.Module)
        return;
    std::shared_ptr<TLayer> Last;
    {
        std::lock_guard Guard(BindingLock);
        if (--BindCount > 0) {
            Binding = {};
            return;
        }
        Last = Layer;
    }
    // Stopped outside the lock and before Binding is emptied: the post procedures that run meanwhile
    // may still send through it.
    Last->Stop();
    Binding = {};
    std::lock_guard Guard(BindingLock);
    if (BindCount == 0 && Layer == Last)
        Layer.reset();
}

void SetAspiCommandTimeout(std::chrono::milliseconds Timeout)
{
    TimeoutMilliseconds = std::max<long long>(Timeout.count(), 1);
}

std::chrono::milliseconds AspiCommandTimeout()
{
    return std::chrono::milliseconds(TimeoutMilliseconds.load());
}

}  // namespace plat
