/*
 * Keeps one process-wide simulated bus of adapter names and attached targets under a single mutex.
 * The set-up functions change it, and the back end reads it under the same lock. Execute copies
 * the target's shared pointer and releases the lock before running the target, so a detach or
 * reset during a command leaves that command its target. A generation number stamped at each
 * attach is part of the target identity, so a replaced target reads as a different device.
 */
#include "platform/aspi/SimulatedScsiBus.h"

#include "platform/aspi/AspiRequests.h"
#include "platform/aspi/ScsiBackend.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace plat {

namespace {

struct TPlace {
    std::shared_ptr<TSimulatedScsiTarget> Target;
    quint64 Generation = 0;  // tells one attached target from the next at the same place
};

struct TBus {
    std::mutex Lock;
    std::vector<QString> Adapters;
    std::map<std::pair<int, int>, TPlace> Places;
    // This counter only grows and Reset leaves it alone, so identities are not repeated after a
    // reset.
    quint64 NextGeneration = 1;
};

TBus& Bus()
{
    // A function-local static is built once, on first use, and its initialisation is thread-safe.
    static TBus Instance;
    return Instance;
}

class TSimulatedBackend final : public aspi::TScsiBackend {
public:
    int AdapterCount() override
    {
        std::lock_guard Guard(Bus().Lock);
        return static_cast<int>(Bus().Adapters.size());
    }

    QString AdapterIdentifier(int Adapter) override
    {
        std::lock_guard Guard(Bus().Lock);
        if (Adapter < 0 || Adapter >= static_cast<int>(Bus().Adapters.size()))
            return {};
        return Bus().Adapters[Adapter];
    }

    std::string TargetIdentity(int Adapter, int Target, int Lun) override
    {
        std::lock_guard Guard(Bus().Lock);
        auto It = Bus().Places.find({Adapter, Target});
        // Only lun 0 exists on this bus. A place that is found gives an identity such as "sim 1:3
        // #5".
        if (Lun != 0 || It == Bus().Places.end() || !It->second.Target)
            return {};
        return "sim " + std::to_string(Adapter) + ":" + std::to_string(Target) + " #"
               + std::to_string(It->second.Generation);
    }

    aspi::TScsiOutcome Execute(const aspi::TScsiCommand& Command) override
    {
        aspi::TScsiOutcome Outcome;
        std::shared_ptr<TSimulatedScsiTarget> Target;
        {
            std::lock_guard Guard(Bus().Lock);
            if (Command.Adapter >= static_cast<int>(Bus().Adapters.size())) {
                Outcome.Status = AspiStatusInvalidAdapter;
                return Outcome;
            }
            auto It = Bus().Places.find({Command.Adapter, Command.Target});
            if (Command.Lun == 0 && It != Bus().Places.end())
                Target = It->second.Target;
        }
        if (!Target) {
            Outcome.Status = AspiStatusError;
            Outcome.AdapterStatus = AspiAdapterSelectionTimeout;
            return Outcome;
        }
        const std::span<const quint8> Cdb(Command.Cdb.data(), static_cast<std::size_t>(Command.CdbLength));
        const TSimulatedScsiReply Reply = Target->Execute(Cdb, Command.DataOut, Command.DataIn.size());
        if (Reply.Silent) {
            // The full time-out is slept to mimic a target that never answers, and the worker
            // stays blocked for that long.
            std::this_thread::sleep_for(Command.Timeout);
            Outcome.Status = AspiStatusError;
            Outcome.AdapterStatus = AspiAdapterTimeout;
            return Outcome;
        }
        if (Command.Direction == aspi::TDirection::In) {
            // Only the initiator's room is filled: a 40-byte reply into a 36-byte buffer reports
            // 36 transferred. A data-out command reports all its bytes as sent.
            const std::size_t Count = std::min(Reply.DataIn.size(), Command.DataIn.size());
            std::copy_n(Reply.DataIn.begin(), Count, Command.DataIn.begin());
            Outcome.Transferred = static_cast<quint32>(Count);
        } else if (Command.Direction == aspi::TDirection::Out) {
            Outcome.Transferred = static_cast<quint32>(Command.DataOut.size());
        }
        const std::size_t SenseCount =
            std::min({Reply.Sense.size(), Outcome.Sense.size(), static_cast<std::size_t>(Command.SenseLength)});
        std::copy_n(Reply.Sense.begin(), SenseCount, Outcome.Sense.begin());
        Outcome.TargetStatus = Reply.Status;
        Outcome.Status = Reply.Status == ScsiStatusGood ? AspiStatusCompleted : AspiStatusError;
        return Outcome;
    }
};

}  // namespace

namespace SimulatedScsiBus {

int AddAdapter(const QString& Identifier)
{
    std::lock_guard Guard(Bus().Lock);
    Bus().Adapters.push_back(Identifier);
    return static_cast<int>(Bus().Adapters.size()) - 1;
}

void Attach(int Adapter, int Id, std::shared_ptr<TSimulatedScsiTarget> Target)
{
    std::lock_guard Guard(Bus().Lock);
    // Q_ASSERT is checked only in debug builds.
    Q_ASSERT(Adapter >= 0 && Adapter < static_cast<int>(Bus().Adapters.size()));
    if (!Target) {
        Bus().Places.erase({Adapter, Id});
        return;
    }
    // Each attach takes a fresh generation, even when the same target object is attached again.
    Bus().Places[{Adapter, Id}] = TPlace{std::move(Target), Bus().NextGeneration++};
}

void Reset()
{
    std::lock_guard Guard(Bus().Lock);
    Bus().Adapters.clear();
    Bus().Places.clear();
}

}  // namespace SimulatedScsiBus

namespace aspi {

std::unique_ptr<TScsiBackend> MakeSimulatedBackend()
{
    return std::make_unique<TSimulatedBackend>();
}

}  // namespace aspi

}  // namespace plat
