/*
 * Sets up each sampler dialog test on a simulated SCSI bus and implements the gate that holds the
 * bus's commands. SetUp sets QUORVEL_SCSI to sim, adds an adapter, opens a temporary document
 * store and builds the profile manager, waiting until its scan ends. StoreProfile writes a profile
 * under the sampler profiles registry key, and Choose then selects it through
 * ChooseSamplerProfile, so a test stores before it chooses. The gate keeps its condition and hold
 * flag under one mutex, because Execute runs on the bus's worker while Hold, Holding and Release
 * are called from the test.
 */
#include "tests/sampler/SamplerDialogFixture.h"

#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "platform/registry/Registry.h"
#include "sampler/ProfileChoice.h"
#include "tests/support/TestSupport.h"

TGatedTarget::TGatedTarget(std::shared_ptr<plat::TSimulatedScsiTarget> Inner)
    : FInner(std::move(Inner))
{
}

plat::TSimulatedScsiReply TGatedTarget::Execute(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                                std::size_t DataInRoom)
{
    {
        std::unique_lock Lock(FLock);
        // When is called with FLock held, so it must not call Hold, Holding or Release: std::mutex
        // is not recursive.
        if (FWhen && FWhen()) {
            FHolding = true;
            FOpened.wait(Lock, [this] { return !FWhen; });
            FHolding = false;
        }
    }
    // Inner runs outside the lock, so Holding and Release can still be called during a slow
    // command.
    return FInner->Execute(Cdb, DataOut, DataInRoom);
}

void TGatedTarget::Hold(std::function<bool()> When)
{
    std::lock_guard Lock(FLock);
    FWhen = std::move(When);
}

bool TGatedTarget::Holding() const
{
    std::lock_guard Lock(FLock);
    return FHolding;
}

void TGatedTarget::Release()
{
    {
        std::lock_guard Lock(FLock);
        FWhen = nullptr;
    }
    FOpened.notify_all();
}

void SamplerDialogTest::SetUp()
{
    qputenv("QUORVEL_SCSI", "sim");
    Adapter = plat::SimulatedScsiBus::AddAdapter("SIM ADAPTER");
    Store = std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, TestDir() + "/doc.tmp");
    SampleStore = Store.get();
    ProfileManager = std::make_unique<TGeneralProfileManagerForm>();
    ASSERT_TRUE(WaitUntil([&] { return !ProfileManager->ScanRunning(); }));
    ASSERT_TRUE(ProfileManager->AspiBound());
    GeneralProfileManagerForm = ProfileManager.get();
    Host.Panel.SetText(QStringLiteral("Inactive"));
}

void SamplerDialogTest::TearDown()
{
    // The globals are cleared before the objects they point at are freed.
    CurrentDriver = nullptr;
    GeneralProfileManagerForm = nullptr;
    ProfileManager.reset();
    plat::SimulatedScsiBus::Reset();
    SampleStore = nullptr;
    FreeTempStore(Store.get());
    Store.reset();
}

void SamplerDialogTest::StoreProfile(const QString& Name, quint8 Type, qint32 Offset)
{
    TSamplerProfile Profile;
    Profile.SamplerType = Type;
    Profile.ScsiHostAdapter = quint8(Adapter);
    Profile.ScsiTarget = SamplerId;
    // SamplerTypes is indexed by Type, so Type must name an entry of that table.
    Profile.ScsiUsed = SamplerTypes[Type].UsesScsi;
    Profile.MidiOutUsed = SamplerTypes[Type].UsesMidiOutput;
    Profile.SampleNumberOffset = Offset;
    plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Registry.OpenKey(QString::fromUtf16(OstrelSamplerProfilesKey), true));
    Registry.WriteBinaryData(Name, Profile.ToBytes());
}

void SamplerDialogTest::Attach(std::shared_ptr<plat::TSimulatedScsiTarget> Target)
{
    plat::SimulatedScsiBus::Attach(Adapter, SamplerId, std::move(Target));
}

void SamplerDialogTest::Choose(const QString& Name)
{
    TProfileChoice Choice;
    Choice.ProfilesKey = QString::fromUtf16(OstrelSamplerProfilesKey);
    Choice.ProfileName = Name;
    Choice.HostAdapterCount = ProfileManager->HostAdapterCount();
    Choice.StatusPanel = &Host.Panel;
    Choice.ReceiveStream = SampleStore;
    ASSERT_EQ(ChooseSamplerProfile(Choice), TProfileChoiceResult::Chosen);
}
