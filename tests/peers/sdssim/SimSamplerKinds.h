#pragma once
// The kinds of sampler the Sample Dump simulation runs against, by name: each differs from the first of
// its list in the one way its name says. The channel, the sound and the draws are the run's to fill in.

#include "tests/peers/sdssim/SimReceivingSampler.h"
#include "tests/peers/sdssim/SimSendingSampler.h"

#include <string>
#include <vector>

// Where a kind makes recovery impossible, each text says why (empty: it does not): a receive from it
// may fail when its header or a packet never arrived, a send to it when the last packet or its ACK was
// lost; every other dump must arrive exact.
struct TSimSenderKind {
    std::string Name;
    TSimSenderOptions Options;
    std::string HeaderGone;      // why a header that never arrived cannot be had again
    std::string PacketGone;      // why a packet that never arrived cannot be had again
    std::string LastPacketGone;  // why the last packet, when it never arrived, cannot be had again
};

struct TSimReceiverKind {
    std::string Name;
    TSimReceiverOptions Options;
    std::string LastPacketGone;  // why a send whose last packet was lost cannot be confirmed
    std::string LastAckGone;     // why a lost ACK of the last packet cannot be had again
};

// Samplers that send a dump. The first waits 2 s for each answer, goes on with any ACK, sends its last
// packet again on a NAK and answers one dump request: the handshakes as the standard words them.
const std::vector<TSimSenderKind>& SimSenderKinds();
// Samplers that receive a dump. The first answers every header and packet at once with an ACK of it.
const std::vector<TSimReceiverKind>& SimReceiverKinds();
