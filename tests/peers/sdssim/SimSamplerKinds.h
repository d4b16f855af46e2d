#pragma once
// The kinds of sampler the Sample Dump simulation runs against, by name: each differs from the first of
// its list in the one way its name says. The channel, the sound and the draws are the run's to fill in.

#include "tests/peers/sdssim/SimReceivingSampler.h"
#include "tests/peers/sdssim/SimSendingSampler.h"

#include <string>
#include <vector>

struct TSimSenderKind {
    std::string Name;
    TSimSenderOptions Options;
};

struct TSimReceiverKind {
    std::string Name;
    TSimReceiverOptions Options;
};

// Samplers that send a dump. The first waits 2 s for each answer, goes on with any ACK, sends its last
// packet again on a NAK and answers one dump request: the handshakes as the standard words them.
const std::vector<TSimSenderKind>& SimSenderKinds();
// Samplers that receive a dump. The first answers every header and packet at once with an ACK of it.
const std::vector<TSimReceiverKind>& SimReceiverKinds();
