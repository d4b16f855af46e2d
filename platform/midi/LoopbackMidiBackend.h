#pragma once
// The loopback back end behind LoopbackMidi.h: the registry of peers and each peer's queue and
// thread.

#include "platform/midi/LoopbackMidi.h"
#include "platform/midi/MidiBackend.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace plat {

// One peer's queue and thread; shared with the connections, which may outlive the registration.
struct LoopbackMidiPeer::TState {
    struct TJob {
        bool ToPeer = false;  // for the peer's Receive; else for the connected inputs
        std::vector<quint8> Bytes;
    };

    std::mutex Mutex;  // guards the fields up to Thread
    std::condition_variable Changed;
    LoopbackMidiPeer* Peer = nullptr;
    std::deque<TJob> Jobs;
    bool Registered = false;
    bool Busy = false;  // the thread is working on a job taken from Jobs
    std::thread Thread;

    std::mutex DeliveryMutex;  // held while the inputs are called, and to change Inputs
    std::vector<MidiInputSink*> Inputs;
    std::atomic<int> Outputs{0};

    void Run();
    void Queue(TJob Job);
};

class LoopbackMidiBackend final : public MidiBackend {
public:
    static LoopbackMidiBackend& Instance();
    ~LoopbackMidiBackend() override;

    QStringList InputNames() override;
    QStringList OutputNames() override;
    MidiResult OpenInput(const QString& Name, MidiInputSink& Sink,
                         std::unique_ptr<MidiInputConnection>& Opened) override;
    MidiResult OpenOutput(const QString& Name, std::unique_ptr<MidiOutputConnection>& Opened) override;

    void Add(const std::shared_ptr<LoopbackMidiPeer>& Peer);
    void Remove(const std::shared_ptr<LoopbackMidiPeer>& Peer);
    void RemoveAll();

private:
    LoopbackMidiBackend() = default;
    QStringList Names();
    std::shared_ptr<LoopbackMidiPeer::TState> Find(const QString& Name);

    std::mutex FMutex;  // guards FPeers
    std::vector<std::shared_ptr<LoopbackMidiPeer>> FPeers;
};

}  // namespace plat
