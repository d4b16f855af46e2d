#pragma once
// An SDS sampler on a loopback MIDI port: what our output sends it reaches the sampler, and what the
// sampler transmits reaches our inputs connected to the port.

#include "platform/midi/LoopbackMidi.h"
#include "tests/peers/sds/SdsSampler.h"

#include <memory>

class TLoopbackSdsSampler : public plat::LoopbackMidiPeer {
public:
    // Made and registered under Name; unregistered when the last reference goes.
    static std::shared_ptr<TLoopbackSdsSampler> Add(const QString& Name, quint8 Channel);

    TLoopbackSdsSampler(const QString& Name, quint8 Channel)
        : LoopbackMidiPeer(Name), Sampler(Channel, [this](const TSdsSampler::TBytes& Message) { Send(Message); })
    {
    }

    TSdsSampler Sampler;

protected:
    void Receive(const std::vector<quint8>& Message) override { Sampler.Receive(Message); }
};

inline std::shared_ptr<TLoopbackSdsSampler> TLoopbackSdsSampler::Add(const QString& Name, quint8 Channel)
{
    auto Peer = std::make_shared<TLoopbackSdsSampler>(Name, Channel);
    plat::AddLoopbackMidiPeer(Peer);
    return std::shared_ptr<TLoopbackSdsSampler>(Peer.get(), [Peer](TLoopbackSdsSampler*) mutable {
        plat::RemoveLoopbackMidiPeer(Peer);
    });
}
