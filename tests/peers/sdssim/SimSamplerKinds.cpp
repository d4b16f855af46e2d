#include "tests/peers/sdssim/SimSamplerKinds.h"

namespace {

TSimSenderKind Sender(std::string Name, void (*Change)(TSimSenderOptions&))
{
    TSimSenderKind Kind{std::move(Name), {}};
    Change(Kind.Options);
    return Kind;
}

TSimReceiverKind Receiver(std::string Name, void (*Change)(TSimReceiverOptions&))
{
    TSimReceiverKind Kind{std::move(Name), {}};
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
        Sender("ResendsNamedInWindowOf8", [](TOptions& O) { O.AfterNak = TOptions::TAfterNak::NamedInWindow; }),
        Sender("ResendsNamedAndAfter", [](TOptions& O) { O.AfterNak = TOptions::TAfterNak::NamedAndAfter; }),
        Sender("ResendsCountedBackAndAfter", [](TOptions& O) { O.AfterNak = TOptions::TAfterNak::CountedBack; }),
        Sender("AnswersRequestsUpTo3sAfter", [](TOptions& O) { O.AnswersLaterRequests = true; }),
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
        Receiver("AnswersLastPacketLate", [](TOptions& O) {
            O.LastAnswerFrom = 500;
            O.LastAnswerTo = 10000;
        }),
        Receiver("WaitsThenAcks", [](TOptions& O) { O.WaitEvery = 25; }),
        Receiver("NaksFirstTwoHeaders", [](TOptions& O) { O.NakHeaders = 2; }),
        Receiver("IgnoresCopies", [](TOptions& O) { O.IgnoresCopies = true; }),
        Receiver("NaksAfterAck", [](TOptions& O) { O.NakAfterAckEvery = 50; }),
    };
    return Kinds;
}
