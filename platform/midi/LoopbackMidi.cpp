/*
 * Implements the loopback peer's calls on its shared state, which the loopback back end also
 * holds, and forwards registration to the back end's single instance.
 */
#include "platform/midi/LoopbackMidi.h"

#include "platform/midi/LoopbackMidiBackend.h"

namespace plat {

LoopbackMidiPeer::LoopbackMidiPeer(QString Name)
    : FName(std::move(Name)),
      FState(std::make_shared<TState>())
{
}

LoopbackMidiPeer::~LoopbackMidiPeer() = default;

void LoopbackMidiPeer::Send(std::vector<quint8> Message)
{
    FState->Queue({false, std::move(Message)});
}

void LoopbackMidiPeer::Flush()
{
    TState& s = *FState;
    // The peer's own thread empties the queue, so waiting on it from there would never end.
    Q_ASSERT(std::this_thread::get_id() != s.Thread.get_id());
    std::unique_lock lock(s.Mutex);
    // Also returns once the peer is unregistered, since its queue is then dropped.
    s.Changed.wait(lock, [&] { return !s.Registered || (s.Jobs.empty() && !s.Busy); });
}

int LoopbackMidiPeer::ConnectedInputs() const
{
    // Inputs is guarded by the delivery lock; Outputs is an atomic counter.
    std::lock_guard lock(FState->DeliveryMutex);
    return int(FState->Inputs.size());
}

int LoopbackMidiPeer::ConnectedOutputs() const
{
    return FState->Outputs.load();
}

void LoopbackMidiPeer::Receive(const std::vector<quint8>& Message)
{
    // Without a handler, received messages are ignored.
    if (OnReceive)
        OnReceive(*this, Message);
}

void AddLoopbackMidiPeer(const std::shared_ptr<LoopbackMidiPeer>& Peer)
{
    LoopbackMidiBackend::Instance().Add(Peer);
}

void RemoveLoopbackMidiPeer(const std::shared_ptr<LoopbackMidiPeer>& Peer)
{
    LoopbackMidiBackend::Instance().Remove(Peer);
}

void RemoveAllLoopbackMidiPeers()
{
    LoopbackMidiBackend::Instance().RemoveAll();
}

}  // namespace plat
