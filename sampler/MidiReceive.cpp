#include "sampler/MidiReceive.h"

#include "platform/threads/MainThread.h"
#include "sampler/SampleDumpDriver.h"
#include "sampler/StatusPanel.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A request that was lost goes again this long after the one before.
constexpr auto RequestInterval = 1s;
// How often the silences are looked at.
constexpr auto Poll = 50ms;
// A sender that did not hear our ACK of its header waits this long before it sends the packets
// without handshakes.
constexpr auto HeaderAnswerWait = 2s;
// After a CANCEL: what the sampler sends within this time was on its way before the CANCEL reached
// it; the sampler has stopped once it has been quiet for longer than a sender waits for an answer
// (2 s); CANCEL goes at most this many times.
constexpr auto CancelFlight = 250ms;
constexpr auto CancelQuiet = 2500ms;
constexpr int MaxCancels = 4;

}  // namespace

void TMidiReceive::Execute()
{
    TSampleDumpLink& link = FDriver.FLink;
    if (FDriver.FRequestMode)
        link.Send(sds::BuildRequest(link.Channel, FDriver.FRequestNumber));
    link.Status(QStringLiteral("Waiting..."));

    quint64 seen = 0;
    TClock::time_point since = TClock::now();  // the request, or the dump requested again
    TClock::time_point requested = since;
    TClock::time_point repeated = since;
    bool lastWanted = false;  // the dump is to be requested again for its last packet
    while (!link.Aborted()) {
        if (const int missing = link.DumpWanted(); missing >= 0) {
            if (!RequestAgain(missing))
                break;
            seen = 0;
            since = requested = TClock::now();
            lastWanted = false;
            continue;
        }
        const bool header = !FDriver.FHeaderAwaited.load();
        if (header && link.WordsTaken() >= FDriver.FExpectedWords.load())
            break;
        link.AwaitPacket(seen, Poll);
        if (link.Aborted())
            break;
        // Before the header the user may take their time to start the dump on the sampler.
        if (!header && !FDriver.FRequestMode)
            continue;
        const TClock::time_point now = TClock::now();
        const auto silence = now - std::max(since, link.LastHeard());
        const bool firstPacket = header && FDriver.FNextPacket.load() == 0;
        if (silence >= FDriver.ReplyTimeout + (firstPacket ? HeaderAnswerWait : TClock::duration{})) {
            if (header && !link.OpenLoop && FDriver.FNextPacket.load() + 1 >= FDriver.FPacketCount.load()) {
                // Only the last packet is missing (and any the dump went on without). The handler
                // works out which from the main thread, where the packets are kept.
                if (!lastWanted) {
                    lastWanted = true;
                    TSDSDriver* driver = &FDriver;
                    plat::PostToMainThread(driver, [driver] {
                        if (!driver->FLink.Aborted() && driver->FLink.DumpWanted() < 0 && !driver->FHeaderAwaited.load()
                            && driver->FKeptCount < driver->FKept.size())
                            driver->FLink.WantDumpAgain(int(driver->FirstMissing()));
                    });
                }
                continue;
            }
            link.Fail(FDriver.SilenceText());
            break;
        }
        if (!header) {
            if (now - requested >= RequestInterval) {
                link.Send(sds::BuildRequest(link.Channel, FDriver.FRequestNumber));
                requested = now;
            }
        } else if (!link.OpenLoop && silence >= FDriver.AnswerRepeat && now - repeated >= FDriver.AnswerRepeat
                   && link.WaitsSincePacket() == 0) {
            link.RepeatAnswer();
            repeated = now;
        }
        const bool held = link.WaitsSincePacket() > 0;
        if (now - std::max(since, link.LastProgress()) >= (held ? FDriver.HoldLimit : FDriver.ProgressLimit)) {
            link.Fail(held ? QString::fromLatin1(TSDSDriver::HeldTooLongText)
                           : QStringLiteral("The sampler sent no new packet for %1 seconds!")
                                 .arg(std::chrono::duration_cast<std::chrono::seconds>(FDriver.ProgressLimit).count()));
            break;
        }
    }
    FDriver.FReceiveEnding = true;
    link.Answers.Stop();
    // A dump requested again may have brought the last packets missing before its end. In open loop
    // the sampler does not listen.
    const bool dumpGoesOn = !FDriver.FHeaderAwaited.load() && FDriver.FNextPacket.load() < FDriver.FPacketCount.load();
    if ((link.Aborted() || dumpGoesOn) && !link.OpenLoop)
        Cancel();
    link.Status(InactiveText);
}

void TMidiReceive::Cancel()
{
    TSampleDumpLink& link = FDriver.FLink;
    const auto cancel = [&] {
        link.Send(sds::BuildHandshake(sds::Cancel, link.Channel, quint8((link.LastPacket() + 1) & 0x7F)));
        return TClock::now();
    };
    TClock::time_point cancelled = cancel();
    int cancels = 1;
    quint64 seen = 0;
    for (;;) {
        const TClock::time_point heard = link.LastHeard();
        const TClock::time_point now = TClock::now();
        if (heard == TClock::time_point{} || (now - heard >= CancelQuiet && now - cancelled >= CancelFlight))
            return;
        if (heard - cancelled >= CancelFlight) {  // the sampler went on sending
            if (cancels == MaxCancels)
                return;
            cancelled = cancel();
            ++cancels;
        }
        link.AwaitHeard(seen, Poll);
    }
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
