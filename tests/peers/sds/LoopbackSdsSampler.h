#pragma once
// An SDS sampler on a loopback MIDI port: what our output sends it reaches the sampler, and what the
// sampler transmits reaches our inputs connected to the port. With DropEvery set to n, the port
// loses every n-th message in each direction, as a link with xruns or a noisy cable does.

#include "platform/midi/LoopbackMidi.h"
#include "tests/peers/sds/SdsSampler.h"

#include <atomic>
#include <memory>

class TLoopbackSdsSampler : public plat::LoopbackMidiPeer {
    std::atomic<int> FSent{0};
    std::atomic<int> FReceived{0};

public:
    // Made and registered under Name; unregistered when the last reference goes.
    static std::shared_ptr<TLoopbackSdsSampler> Add(const QString& Name, quint8 Channel);

    TLoopbackSdsSampler(const QString& Name, quint8 Channel)
        : LoopbackMidiPeer(Name), Sampler(Channel, [this](const TSdsSampler::TBytes& Message) {
              if (!Lose(FSent))
                  Send(Message);
          })
    {
    }

    std::atomic<int> DropEvery{0};
    // Messages lost so far, both directions.
    std::atomic<int> Dropped{0};
    TSdsSampler Sampler;

protected:
    void Receive(const std::vector<quint8>& Message) override
    {
        if (!Lose(FReceived))
            Sampler.Receive(Message);
    }

private:
    bool Lose(std::atomic<int>& Count)
    {
        const int every = DropEvery.load();
        if (every <= 0 || ++Count % every != 0)
            return false;
        ++Dropped;
        return true;
    }
};

inline std::shared_ptr<TLoopbackSdsSampler> TLoopbackSdsSampler::Add(const QString& Name, quint8 Channel)
{
    auto Peer = std::make_shared<TLoopbackSdsSampler>(Name, Channel);
    plat::AddLoopbackMidiPeer(Peer);
    return std::shared_ptr<TLoopbackSdsSampler>(Peer.get(), [Peer](TLoopbackSdsSampler*) mutable {
        plat::RemoveLoopbackMidiPeer(Peer);
    });
}
