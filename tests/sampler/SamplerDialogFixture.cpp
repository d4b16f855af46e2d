#include "tests/sampler/SamplerDialogFixture.h"

#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"

TProfileChoice TFakeSamplerDialogHost::ProfileChoiceContext()
{
    TProfileChoice Choice;
    Choice.ProfilesKey = QString::fromUtf16(OstrelSamplerProfilesKey);
    Choice.HostAdapterCount = HostAdapters;
    Choice.StatusPanel = &Panel;
    Choice.ReceiveStream = ReceiveStream.get();
    return Choice;
}

TGatedTarget::TGatedTarget(std::shared_ptr<plat::TSimulatedScsiTarget> Inner)
    : FInner(std::move(Inner))
{
}

plat::TSimulatedScsiReply TGatedTarget::Execute(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                                std::size_t DataInRoom)
{
    {
        std::unique_lock Lock(FLock);
        if (FWhen && FWhen()) {
            FHolding = true;
            FOpened.wait(Lock, [this] { return !FWhen; });
            FHolding = false;
        }
    }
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
    plat::SimulatedScsiBus::Reset();
    Adapter = plat::SimulatedScsiBus::AddAdapter("SIM ADAPTER");
    Aspi = plat::BindAspiLayer();
    ASSERT_TRUE(Aspi.Bound());
    Drivers.Wire(&Host.Reader);
    Drivers.SetScsiCommandProc(Aspi.SendASPI32Command);
    Host.ReceiveStream = std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, TestDir() + "/doc.tmp");
    Host.Panel.SetText(QStringLiteral("Inactive"));
    SamplerDialogHost = &Host;
}

void SamplerDialogTest::TearDown()
{
    SamplerDialogHost = nullptr;
    CurrentDriver = nullptr;
    plat::UnbindAspiLayer(Aspi);
    plat::SimulatedScsiBus::Reset();
    FreeTempStore(Host.ReceiveStream.get());
    Host.ReceiveStream.reset();
}

void SamplerDialogTest::StoreProfile(const QString& Name, quint8 Type, qint32 Offset)
{
    TSamplerProfile Profile;
    Profile.SamplerType = Type;
    Profile.ScsiHostAdapter = quint8(Adapter);
    Profile.ScsiTarget = SamplerId;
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
    TProfileChoice Choice = Host.ProfileChoiceContext();
    Choice.ProfileName = Name;
    ASSERT_EQ(ChooseSamplerProfile(Choice), TProfileChoiceResult::Chosen);
}
