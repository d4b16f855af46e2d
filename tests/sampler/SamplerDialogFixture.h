#pragma once
// What the sampler dialog tests share: a fake of the main window's side (TSamplerDialogHost), the
// three drivers wired to a simulated SCSI bus, profiles stored in the test's registry, and a gate that
// holds the bus's commands so a test can act while an operation is in flight.

#include "engine/FileAndMemoryStream.h"
#include "engine/WaveSmoother.h"
#include "platform/aspi/AspiLayer.h"
#include "platform/aspi/SimulatedScsiBus.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/StatusPanel.h"
#include "sampler/ui/SamplerDialogHost.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TFakeSamplerDialogHost : public TSamplerDialogHost {
public:
    TStatusPanel& SamplerStatusPanel() override { return Panel; }
    TProfileChoice ProfileChoiceContext() override;
    bool ScsiLayerBound() override { return ScsiBound; }
    void SetBusy(bool Busy) override { BusyCalls << Busy; }
    bool DocumentLoaded() override { return false; }
    void ReleaseDocumentOutput() override { ++OutputReleases; }
    void ReopenDocumentOutput() override { ++OutputReopens; }
    TKeymapSettings& Keymap() override { return KeymapSettings; }
    TWaveSmoother* SegmentReader() override { return &Reader; }
    QStringList ChooseWaveforms() override { return ChosenFiles; }
    void QuerySaveThen(std::function<void()> Continuation) override { Continuation(); }
    void LoadDocument(const QString& File) override { Loaded << File; }
    void EditProfiles(int) override {}

    TStatusPanel Panel;
    bool ScsiBound = true;
    QList<bool> BusyCalls;
    int OutputReleases = 0;
    int OutputReopens = 0;
    TKeymapSettings KeymapSettings;
    TWaveSmoother Reader;
    QStringList ChosenFiles;
    QStringList Loaded;
    std::unique_ptr<TFileAndMemoryStream> ReceiveStream;
    int HostAdapters = 1;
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

    // Stores a profile named Name for a sampler of Type at SamplerId on the adapter.
    void StoreProfile(const QString& Name, quint8 Type, qint32 Offset = 0);
    void Attach(std::shared_ptr<plat::TSimulatedScsiTarget> Target);
    // Chooses the profile Name as a transfer dialog does.
    void Choose(const QString& Name);

    TFakeSamplerDialogHost Host;
    TSamplerDrivers Drivers;
    plat::TAspiBinding Aspi;
    int Adapter = 0;
};
