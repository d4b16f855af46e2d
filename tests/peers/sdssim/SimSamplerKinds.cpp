#include "tests/peers/sdssim/SimSamplerKinds.h"

namespace {

const char* const OneRequest = "it answers one request only";
const char* const LastOnlyOneRequest = "it sends only its last packet again, and answers one request only";
// Nearly as long as a send waits for the last packet's answer: a copy that comes later is not
// answered in time.
const char* const StoresLong = "it stores the sound up to 9.5 s before it answers the last packet, and drops every copy meanwhile";

TSimSenderKind Sender(std::string Name, void (*Change)(TSimSenderOptions&), std::string HeaderGone = OneRequest,
                      std::string PacketGone = LastOnlyOneRequest, std::string LastPacketGone = LastOnlyOneRequest)
{
    TSimSenderKind Kind{std::move(Name), {}, std::move(HeaderGone), std::move(PacketGone), std::move(LastPacketGone)};
    Change(Kind.Options);
    return Kind;
}

TSimReceiverKind Receiver(std::string Name, void (*Change)(TSimReceiverOptions&), std::string LastPacketGone = {},
                          std::string LastAckGone = {})
{
    TSimReceiverKind Kind{std::move(Name), {}, std::move(LastPacketGone), std::move(LastAckGone)};
    Change(Kind.Options);
    return Kind;
}

}  // namespace

const std::vector<TSimSenderKind>& SimSenderKinds()
{
    using TOptions = TSimSenderOptions;
    static const std::vector<TSimSenderKind> Kinds{
        Sender("Waits2s", [](TOptions&) {}),
        Sender("Waits200ms", [](TOptions& O) { O.PacketWait = 200; }),
        Sender("Waits20msThenOpenLoop", [](TOptions& O) {
            O.PacketWait = 20;
            O.OpenAfterTimeout = true;
        }),
        Sender("GoesOnOnlyOnAckOfPacketSent", [](TOptions& O) { O.GoOn = TOptions::TGoOn::AckOfPacketSent; }),
        // A receiver that asks again for its last packet with the NAK of the one before (the only
        // packet it knows was sent) gets that one again, whose ACK ends the dump.
        Sender("ResendsNamedInWindowOf8", [](TOptions& O) { O.AfterNak = TOptions::TAfterNak::NamedInWindow; },
               OneRequest, {}, "it takes the ACK of a packet sent again for its last one's, and answers one request only"),
        Sender("ResendsNamedAndAfter", [](TOptions& O) { O.AfterNak = TOptions::TAfterNak::NamedAndAfter; },
               OneRequest, {}, {}),
        Sender("ResendsCountedBackAndAfter", [](TOptions& O) { O.AfterNak = TOptions::TAfterNak::CountedBack; },
               OneRequest, {}, {}),
        Sender("AnswersRequestsUpTo3sAfter", [](TOptions& O) { O.AnswersLaterRequests = true; }, {}, {}, {}),
        Sender("SendsHeaderTwice", [](TOptions& O) { O.HeaderTwice = true; }),
        Sender("SendsPacketsTwice", [](TOptions& O) { O.PacketsTwice = true; }),
        Sender("WaitRestartsOnAnyMessage", [](TOptions& O) { O.WaitRestarts = true; }),
    };
    return Kinds;
}

const std::vector<TSimReceiverKind>& SimReceiverKinds()
{
    using TOptions = TSimReceiverOptions;
    static const std::vector<TSimReceiverKind> Kinds{
        Receiver("AcksAtOnce", [](TOptions&) {}),
        Receiver("AcksOneBehind", [](TOptions& O) { O.AcksOneBehind = true; }),
        Receiver("Answers30To80msLate", [](TOptions& O) {
            O.AnswerDelayFrom = 30;
            O.AnswerDelayTo = 80;
        }),
        // Within the 10 s a send waits for the last packet's answer, from the time the packet went.
        Receiver("AnswersLastPacketLate",
                 [](TOptions& O) {
                     O.LastAnswerFrom = 500;
                     O.LastAnswerTo = 9500;
                 },
                 {}, StoresLong),
        Receiver("WaitsThenAcks", [](TOptions& O) { O.WaitEvery = 25; }),
        Receiver("NaksFirstTwoHeaders", [](TOptions& O) { O.NakHeaders = 2; }),
        Receiver("IgnoresCopies", [](TOptions& O) { O.IgnoresCopies = true; }, {},
                 "it answers no copy of a packet it took"),
        Receiver("NaksAfterAck", [](TOptions& O) { O.NakAfterAckEvery = 50; }),
    };
    return Kinds;
}
