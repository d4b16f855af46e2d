#pragma once
// An SDS sampler on a JACK client of its own ("<Name>:in", "<Name>:out"): a thread hands what
// arrives at the client to the sampler, and what the sampler transmits leaves the client's output.

#include "tests/peers/midi/JackMidiClient.h"
#include "tests/peers/sds/SdsSampler.h"

#include <atomic>
#include <chrono>
#include <thread>

class TJackSdsSampler {
public:
    TJackSdsSampler(const QString& Name, quint8 Channel)
        : Client(Name), Sampler(Channel, [this](const TSdsSampler::TBytes& Message) { Client.Send(Message); })
    {
        FPump = std::thread([this] {
            while (!FStop) {
                for (const auto& Message : Client.TakeReceived())
                    Sampler.Receive(Message);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~TJackSdsSampler()
    {
        FStop = true;
        FPump.join();
    }
    TJackSdsSampler(const TJackSdsSampler&) = delete;
    TJackSdsSampler& operator=(const TJackSdsSampler&) = delete;

    TJackMidiClient Client;
    TSdsSampler Sampler;

private:
    std::atomic<bool> FStop{false};
    std::thread FPump;
};
