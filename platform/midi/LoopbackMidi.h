#pragma once
// In-process MIDI ports for tests (QUORVEL_MIDI=loopback): each registered peer is one input port
// and one output port of its name. What the peer sends reaches every input connected to it; what an
// output connected to it sends reaches the peer's Receive.
//
// Every peer has a thread of its own, started by AddLoopbackMidiPeer and ended by
// RemoveLoopbackMidiPeer: Receive runs there, and the messages the peer sends are handed to the
// connected inputs from there, one at a time and in order, as a real port's delivery thread does.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace plat {

class LoopbackMidiPeer {
public:
    explicit LoopbackMidiPeer(QString Name);
    virtual ~LoopbackMidiPeer();
    LoopbackMidiPeer(const LoopbackMidiPeer&) = delete;
    LoopbackMidiPeer& operator=(const LoopbackMidiPeer&) = delete;

    const QString& Name() const { return FName; }

    // Any thread, Receive included: queues one whole message (a short message or F0..F7) for the
    // inputs connected to this peer when its turn comes; dropped when none is connected then, or the
    // peer is not registered.
    void Send(std::vector<quint8> Message);
    // Any thread but the peer's own: returns once everything sent so far and every message our
    // outputs handed over so far has been delivered.
    void Flush();
    // Number of our inputs and outputs connected to this peer now.
    int ConnectedInputs() const;
    int ConnectedOutputs() const;

    // Called by the default Receive when set; assign before AddLoopbackMidiPeer.
    std::function<void(LoopbackMidiPeer& Peer, const std::vector<quint8>& Message)> OnReceive;

    // The back end's part: the peer's queue and thread.
    struct TState;

protected:
    // The peer's thread: one whole message that a connected output sent.
    virtual void Receive(const std::vector<quint8>& Message);

private:
    friend class LoopbackMidiBackend;
    QString FName;
    std::shared_ptr<TState> FState;
};

// Registers Peer: its ports appear in the loopback lists (sorted with the others) and its thread
// starts. Main thread.
void AddLoopbackMidiPeer(const std::shared_ptr<LoopbackMidiPeer>& Peer);
// Unregisters Peer: its ports leave the lists, connections to it go dead (inputs receive nothing
// more, outputs get MIDI_NODEVICE), its queue is dropped and its thread ends before this returns.
// Main thread; not from the peer's own Receive.
void RemoveLoopbackMidiPeer(const std::shared_ptr<LoopbackMidiPeer>& Peer);
// Removes every registered peer.
void RemoveAllLoopbackMidiPeers();

}  // namespace plat
