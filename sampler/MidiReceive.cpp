#include "sampler/MidiReceive.h"

#include "sampler/SampleDumpDriver.h"
#include "sampler/StatusPanel.h"

void TMidiReceive::Execute()
{
    using TClock = std::chrono::steady_clock;
    // A request that was lost goes again this long after the one before.
    constexpr auto RequestInterval = std::chrono::seconds(1);
    // How often the silences are looked at.
    constexpr auto Poll = std::chrono::milliseconds(250);
    // A sender that did not hear our ACK of its header waits this long before it sends the packets
    // without handshakes.
    constexpr auto HeaderAnswerWait = std::chrono::seconds(2);
    TSampleDumpLink& link = FDriver.FLink;
    if (FDriver.FRequestMode)
        link.Send(sds::BuildRequest(link.Channel, FDriver.FRequestNumber));
    link.Status(QStringLiteral("Waiting..."));

    quint64 seen = 0;
    TClock::time_point heard = TClock::now();  // the request, the header or the last packet taken
    TClock::time_point requested = heard;
    while (!link.Aborted()) {
        if (const int missing = link.DumpWanted(); missing >= 0) {
            if (!RequestAgain(missing))
                break;
            seen = 0;
            heard = requested = TClock::now();
            continue;
        }
        const bool header = !FDriver.FHeaderAwaited.load();
        if (header && link.WordsTaken() >= FDriver.FExpectedWords.load())
            break;
        if (link.AwaitPacket(seen, Poll)) {
            heard = TClock::now();
            continue;
        }
        // Before the header the user may take their time to start the dump on the sampler.
        if (!header && !FDriver.FRequestMode)
            continue;
        const TClock::time_point now = TClock::now();
        const bool firstPacket = header && FDriver.FNextPacket.load() == 0;
        if (now - heard >= FDriver.ReplyTimeout + (firstPacket ? HeaderAnswerWait : TClock::duration{})) {
            link.Fail(FDriver.SilenceText());
        } else if (!header && now - requested >= RequestInterval) {
            link.Send(sds::BuildRequest(link.Channel, FDriver.FRequestNumber));
            requested = now;
        }
    }
    // A dump requested again may have brought the last packets missing before its end. In open loop
    // the sampler does not listen.
    const bool dumpGoesOn = !FDriver.FHeaderAwaited.load() && FDriver.FNextPacket.load() < FDriver.FPacketCount.load();
    if ((link.Aborted() || dumpGoesOn) && !link.OpenLoop)
        link.Send(sds::BuildHandshake(sds::Cancel, link.Channel, quint8((link.LastPacket() + 1) & 0x7F)));
    link.Status(InactiveText);
}

bool TMidiReceive::RequestAgain(int Missing)
{
    TSampleDumpLink& link = FDriver.FLink;
    if (++FRequestsAgain > TSDSDriver::MaxDumpRequests) {
        link.Fail(QStringLiteral("Packet %1 never arrived!").arg(Missing));
        return false;
    }
    // The sampler may still be sending the last packet (our ACK lost).
    link.Send(sds::BuildHandshake(sds::Cancel, link.Channel, quint8((link.LastPacket() + 1) & 0x7F)));
    link.Status(QStringLiteral("Packet %1 never arrived: requesting the dump again").arg(Missing));
    FDriver.FMissing = Missing;
    FDriver.FRequestMode = true;
    FDriver.FRequestNumber = FDriver.FDumpNumber.load();
    FDriver.BeginDump(true);
    link.ClearDumpWanted();
    link.Send(sds::BuildRequest(link.Channel, FDriver.FRequestNumber));
    return true;
}
