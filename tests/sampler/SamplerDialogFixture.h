#pragma once
// What the transfer dialog tests share: the main window's side (the fake sampler host and a fake of
// the batch dialog's file commands), the profile manager made on a simulated SCSI bus (which wires the
// drivers), profiles stored in the test's registry, and a gate that holds the bus's commands so a test
// can act while an operation is in flight.

#include "engine/FileAndMemoryStream.h"
#include "platform/aspi/SimulatedScsiBus.h"
#include "sampler/ui/BatchTransferHost.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "tests/sampler/FakeSamplerHost.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TFakeBatchTransferHost : public TBatchTransferHost {
public:
    TFakeBatchTransferHost() { BatchTransferHost = this; }
    ~TFakeBatchTransferHost() override { BatchTransferHost = nullptr; }

    QStringList ChooseWaveforms() override { return ChosenFiles; }
    void QuerySaveThen(std::function<void()> Continuation) override { Continuation(); }
    void LoadDocument(const QString& File) override { Loaded << File; }
    bool AuditionFile(const QString& File, std::function<void()> Finished) override
    {
        Auditioned << File;
        AuditionFinished = std::move(Finished);
        return true;
    }
    void StopAudition() override { AuditionFinished = nullptr; }
    void ReopenDocumentOutput() override { ++OutputReopens; }

    QStringList ChosenFiles;
    QStringList Loaded;
    QStringList Auditioned;
    std::function<void()> AuditionFinished;
    int OutputReopens = 0;
};

// Passes commands to Inner; once Hold's condition is true (checked before each command), the command
// waits on the bus's worker until Release.
class TGatedTarget : public plat::TSimulatedScsiTarget {
public:
    explicit TGatedTarget(std::shared_ptr<plat::TSimulatedScsiTarget> Inner);
    plat::TSimulatedScsiReply Execute(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                      std::size_t DataInRoom) override;
    void Hold(std::function<bool()> When);
    // True once a command waits at the gate.
    bool Holding() const;
    void Release();

private:
    std::shared_ptr<plat::TSimulatedScsiTarget> FInner;
    mutable std::mutex FLock;
    std::condition_variable FOpened;
    std::function<bool()> FWhen;
    bool FHolding = false;
};

class SamplerDialogTest : public testing::Test {
protected:
    static constexpr int SamplerId = 2;

    void SetUp() override;
    void TearDown() override;

    // Puts Target at SamplerId; call before MakeProfileManager when the scan should find it.
    void Attach(std::shared_ptr<plat::TSimulatedScsiTarget> Target);
    // Stores a profile named Name for a sampler of Type at SamplerId on the adapter.
    void StoreProfile(const QString& Name, quint8 Type, qint32 Offset = 0);
    // Chooses the profile Name as a transfer dialog does.
    void Choose(const QString& Name);

    TFakeSamplerHost Host;
    TFakeBatchTransferHost Files;
    std::unique_ptr<TGeneralProfileManagerForm> ProfileManager;
    std::unique_ptr<TFileAndMemoryStream> Store;
    int Adapter = 0;
};
