#include "sampler/MidiReceive.h"

#include "sampler/SampleDumpDriver.h"
#include "sampler/StatusPanel.h"

void TMidiReceive::Execute()
{
    TSampleDumpLink& link = FDriver.FLink;
    if (FDriver.FRequestMode)
        link.Send(sds::BuildRequest(link.Channel, FDriver.FRequestNumber));
    link.Status(QStringLiteral("Waiting..."));

    quint64 seen = 0;
    while (!link.Aborted()) {
        const bool header = !FDriver.FHeaderAwaited.load();
        const quint32 expected = FDriver.FExpectedWords.load();
        if (header && link.WordsTaken() >= expected)
            break;
        // Before the header the user may take their time to start the dump on the sampler.
        if (!link.AwaitPacket(seen, header ? FDriver.ReplyTimeout : std::chrono::milliseconds(1000)) && header)
            link.Fail(QStringLiteral("No answer from the sampler!"));
    }
    if (link.Aborted() && !link.OpenLoop)  // in open loop the sampler does not listen
        link.Send(sds::BuildHandshake(sds::Cancel, link.Channel, quint8((link.LastPacket() + 1) & 0x7F)));
    link.Status(InactiveText);
}
