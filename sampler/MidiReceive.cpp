#include "sampler/MidiReceive.h"

#include "sampler/SampleDumpDriver.h"
#include "sampler/StatusPanel.h"

void TMidiReceive::Execute()
{
    using TClock = std::chrono::steady_clock;
    // A request that was lost goes again this long after the one before.
    constexpr auto RequestInterval = std::chrono::seconds(1);
    TSampleDumpLink& link = FDriver.FLink;
    const sds::TMessage request = sds::BuildRequest(link.Channel, FDriver.FRequestNumber);
    if (FDriver.FRequestMode)
        link.Send(request);
    link.Status(QStringLiteral("Waiting..."));

    quint64 seen = 0;
    TClock::time_point heard = TClock::now();  // the request, the header or the last packet taken
    TClock::time_point requested = heard;
    while (!link.Aborted()) {
        const bool header = !FDriver.FHeaderAwaited.load();
        if (header && link.WordsTaken() >= FDriver.FExpectedWords.load())
            break;
        if (link.AwaitPacket(seen, FDriver.PromptInterval)) {
            heard = TClock::now();
            continue;
        }
        // Before the header the user may take their time to start the dump on the sampler.
        if (!header && !FDriver.FRequestMode)
            continue;
        const TClock::time_point now = TClock::now();
        if (now - heard >= FDriver.ReplyTimeout) {
            link.Fail(FDriver.SilenceText());
        } else if (!header && now - requested >= RequestInterval) {
            link.Send(request);
            requested = now;
        } else if (header && link.WaitsSincePacket() == 0) {
            FDriver.Prompt();
        }
    }
    if (link.Aborted() && !link.OpenLoop)  // in open loop the sampler does not listen
        link.Send(sds::BuildHandshake(sds::Cancel, link.Channel, quint8((link.LastPacket() + 1) & 0x7F)));
    link.Status(InactiveText);
}
