/*
 * Keeps a registry of in-process loopback peers, each with a queue of jobs run in order by a
 * thread of its own. An output connection's Send queues bytes for the peer's Receive, while jobs
 * not marked ToPeer go to every input sink connected to the peer. Add registers a peer and starts
 * its thread, and Remove unregisters it, drops its queued jobs, joins the thread and clears its
 * inputs. Connections hold the shared state, not the peer, so they can outlive the registration;
 * Send then answers MIDI_NODEVICE.
 */
#include "platform/midi/LoopbackMidiBackend.h"

#include <algorithm>

namespace plat {

void LoopbackMidiPeer::TState::Queue(TJob Job)
{
    std::lock_guard lock(Mutex);
    // Once Remove has cleared Registered, a job is dropped silently rather than left in a queue no
    // thread will run.
    if (!Registered)
        return;
    Jobs.push_back(std::move(Job));
    Changed.notify_all();
}

// The peer's thread: one job at a time, in the order queued.
void LoopbackMidiPeer::TState::Run()
{
    std::unique_lock lock(Mutex);
    for (;;) {
        // Remove clears Registered and the queue together, so the thread returns here without
        // running anything left over.
        Changed.wait(lock, [&] { return !Registered || !Jobs.empty(); });
        if (!Registered)
            return;
        TJob job = std::move(Jobs.front());
        Jobs.pop_front();
        Busy = true;
        // The state lock is released during the call, because a Receive or sink that queues or
        // sends on this peer would otherwise deadlock on the non-recursive mutex.
        lock.unlock();
        if (job.ToPeer) {
            Peer->Receive(job.Bytes);
        } else if (!job.Bytes.empty()) {
            // Held across all the calls so that an input's destructor, which takes the same mutex,
            // waits until this delivery is over.
            std::lock_guard delivery(DeliveryMutex);
            for (MidiInputSink* sink : Inputs)
                sink->MidiReceived(job.Bytes.data(), job.Bytes.size());
        }
        lock.lock();
        Busy = false;
        Changed.notify_all();
    }
}

namespace {

class LoopbackInput final : public MidiInputConnection {
public:
    LoopbackInput(std::shared_ptr<LoopbackMidiPeer::TState> State, MidiInputSink& Sink)
        : FState(std::move(State)), FSink(Sink)
    {
        // Added under DeliveryMutex so that a delivery in progress never sees Inputs change while
        // it walks the list.
        std::lock_guard lock(FState->DeliveryMutex);
        FState->Inputs.push_back(&FSink);
    }
    // Waits for a delivery in progress, so the sink is called no more once this returns.
    ~LoopbackInput() override
    {
        std::lock_guard lock(FState->DeliveryMutex);
        std::erase(FState->Inputs, &FSink);
    }

private:
    std::shared_ptr<LoopbackMidiPeer::TState> FState;
    MidiInputSink& FSink;
};

class LoopbackOutput final : public MidiOutputConnection {
public:
    explicit LoopbackOutput(std::shared_ptr<LoopbackMidiPeer::TState> State)
        : FState(std::move(State))
    {
        ++FState->Outputs;
    }
    ~LoopbackOutput() override { --FState->Outputs; }

    MidiResult Send(const quint8* Bytes, std::size_t Length) override
    {
        std::lock_guard lock(FState->Mutex);
        // After Remove the thread has been joined, so the message is refused rather than queued.
        if (!FState->Registered)
            return MIDI_NODEVICE;
        // ToPeer is true, so the bytes go to the peer's Receive, not to the inputs; they are
        // copied, and the caller may reuse its buffer at once.
        FState->Jobs.push_back({true, std::vector<quint8>(Bytes, Bytes + Length)});
        FState->Changed.notify_all();
        return MIDI_NOERROR;
    }

private:
    std::shared_ptr<LoopbackMidiPeer::TState> FState;
};

}  // namespace

LoopbackMidiBackend& LoopbackMidiBackend::Instance()
{
    // Made on first call and destroyed at exit, when the destructor removes every peer that is
    // still registered.
    static LoopbackMidiBackend backend;
    return backend;
}

LoopbackMidiBackend::~LoopbackMidiBackend()
{
    RemoveAll();
}

QStringList LoopbackMidiBackend::Names()
{
    QStringList names;
    {
        std::lock_guard lock(FMutex);
        for (const auto& peer : FPeers)
            names.push_back(peer->Name());
    }
    // Case-insensitive order, with ties broken by the case-sensitive comparison so the order is
    // total: "b", "a" and "A" sort as "A", "a", "b".
    std::sort(names.begin(), names.end(), [](const QString& A, const QString& B) {
        const int c = A.compare(B, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : A < B;
    });
    return names;
}

QStringList LoopbackMidiBackend::InputNames()
{
    // Every peer is both an input and an output, so both lists are the same.
    return Names();
}

QStringList LoopbackMidiBackend::OutputNames()
{
    return Names();
}

// The first registered peer with exactly that name wins. Only the state is returned, so a
// connection keeps it alive after the peer is removed.
std::shared_ptr<LoopbackMidiPeer::TState> LoopbackMidiBackend::Find(const QString& Name)
{
    std::lock_guard lock(FMutex);
    for (const auto& peer : FPeers) {
        if (peer->Name() == Name)
            return peer->FState;
    }
    return nullptr;
}

MidiResult LoopbackMidiBackend::OpenInput(const QString& Name, MidiInputSink& Sink,
                                          std::unique_ptr<MidiInputConnection>& Opened)
{
    std::shared_ptr<LoopbackMidiPeer::TState> state = Find(Name);
    if (!state)
        return MIDI_NODEVICE;
    Opened = std::make_unique<LoopbackInput>(std::move(state), Sink);
    return MIDI_NOERROR;
}

MidiResult LoopbackMidiBackend::OpenOutput(const QString& Name, std::unique_ptr<MidiOutputConnection>& Opened)
{
    std::shared_ptr<LoopbackMidiPeer::TState> state = Find(Name);
    if (!state)
        return MIDI_NODEVICE;
    Opened = std::make_unique<LoopbackOutput>(std::move(state));
    return MIDI_NOERROR;
}

void LoopbackMidiBackend::Add(const std::shared_ptr<LoopbackMidiPeer>& Peer)
{
    LoopbackMidiPeer::TState& s = *Peer->FState;
    {
        std::lock_guard lock(FMutex);
        // A peer already registered is ignored, so its thread is never started twice.
        if (std::find(FPeers.begin(), FPeers.end(), Peer) != FPeers.end())
            return;
        FPeers.push_back(Peer);
    }
    // Until Registered is set, Send on a connection found in between answers MIDI_NODEVICE. Run
    // takes this same mutex first, so the new thread waits until Peer and Registered are both set.
    std::lock_guard lock(s.Mutex);
    s.Peer = Peer.get();
    s.Registered = true;
    s.Thread = std::thread([&s] { s.Run(); });
}

void LoopbackMidiBackend::Remove(const std::shared_ptr<LoopbackMidiPeer>& Peer)
{
    {
        std::lock_guard lock(FMutex);
        const auto found = std::find(FPeers.begin(), FPeers.end(), Peer);
        if (found == FPeers.end())
            return;
        // Leaving the registry first stops Find from handing the state to new connections.
        FPeers.erase(found);
    }
    LoopbackMidiPeer::TState& s = *Peer->FState;
    {
        std::lock_guard lock(s.Mutex);
        s.Registered = false;
        s.Jobs.clear();
        s.Changed.notify_all();
    }
    // Joined outside s.Mutex, because Run needs that mutex to see Registered cleared, after
    // finishing any job in progress.
    s.Thread.join();
    std::lock_guard delivery(s.DeliveryMutex);
    s.Inputs.clear();
}

void LoopbackMidiBackend::RemoveAll()
{
    std::vector<std::shared_ptr<LoopbackMidiPeer>> peers;
    {
        std::lock_guard lock(FMutex);
        // Copied so that Remove, which takes FMutex itself, runs without it held.
        peers = FPeers;
    }
    for (const auto& peer : peers)
        Remove(peer);
}

}  // namespace plat
