#pragma once
// A loopback MIDI peer that keeps every message our outputs send it, with the time it arrived.

#include "platform/midi/LoopbackMidi.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

class TRecordingMidiPeer : public plat::LoopbackMidiPeer {
public:
    using Clock = std::chrono::steady_clock;
    struct TArrival {
        std::vector<quint8> Bytes;
        Clock::time_point At;
    };

    // Made and registered on the loopback back end; unregistered when the last reference goes.
    static std::shared_ptr<TRecordingMidiPeer> Add(const QString& Name);

    explicit TRecordingMidiPeer(const QString& Name) : LoopbackMidiPeer(Name) {}

    std::vector<TArrival> Arrivals() const;
    std::vector<std::vector<quint8>> Messages() const;

protected:
    void Receive(const std::vector<quint8>& Message) override;

private:
    mutable std::mutex FMutex;
    std::vector<TArrival> FArrivals;
};
