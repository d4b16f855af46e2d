/*
 * Keeps, under a mutex, each message the loopback back end delivers to this peer, stamped with the
 * steady clock. Add hands out a handle whose release unregisters the peer.
 */
#include "tests/peers/midi/RecordingMidiPeer.h"

std::shared_ptr<TRecordingMidiPeer> TRecordingMidiPeer::Add(const QString& Name)
{
    auto Peer = std::make_shared<TRecordingMidiPeer>(Name);
    plat::AddLoopbackMidiPeer(Peer);
    // The returned pointer aliases Peer but owns nothing; its deleter keeps Peer alive and
    // unregisters it once the last copy of the handle is released.
    return std::shared_ptr<TRecordingMidiPeer>(Peer.get(), [Peer](TRecordingMidiPeer*) mutable {
        plat::RemoveLoopbackMidiPeer(Peer);
    });
}

std::vector<TRecordingMidiPeer::TArrival> TRecordingMidiPeer::Arrivals() const
{
    std::lock_guard Lock(FMutex);
    return FArrivals;
}

std::vector<std::vector<quint8>> TRecordingMidiPeer::Messages() const
{
    std::vector<std::vector<quint8>> Bytes;
    // Works on a copy from Arrivals, so the lock is not held while the bytes are copied out.
    for (const TArrival& Each : Arrivals())
        Bytes.push_back(Each.Bytes);
    return Bytes;
}

void TRecordingMidiPeer::Receive(const std::vector<quint8>& Message)
{
    std::lock_guard Lock(FMutex);
    FArrivals.push_back({Message, Clock::now()});
}
