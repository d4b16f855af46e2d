#pragma once
// What the Sample Dump driver's MIDI handlers (main thread) share with its sender and receiver
// threads: the abort and failure state, the replies the sender waits for, the receiver's progress,
// and the ports, channel and status panel of the running transfer.
//
// Every member may be called from any thread. Waits end on their event, on Abort, or on their
// time-out; nothing spins.

#include "sampler/SampleDumpMessages.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class TMidiInput;
class TMidiOutput;
class TStatusPanel;

class TSampleDumpLink {
public:
    // What answered the message the sender sent last.
    enum class TReply {
        None,    // nothing: time-out, or the transfer was aborted
        Ack,     // handshake (or, in open loop, the message has left the port)
        Resend,  // NAK or another unexpected reply: send the same message again
    };

    // The transfer's links; set on the main thread (the channel and loop mode with the profile) before
    // a thread starts.
    TMidiInput* Input = nullptr;
    TMidiOutput* Output = nullptr;
    TStatusPanel* Panel = nullptr;
    quint8 Channel = 0;  // the device channel cc: the profile's MIDI channel minus 1
    bool OpenLoop = false;

    // Abort and failure. Fail keeps the first text and aborts; Clear starts a new operation.
    void Abort();
    bool Aborted() const { return FAborted.load(); }
    void Fail(const QString& Text);
    bool Failed() const { return FFailed.load(); }
    QString ErrorText() const;
    void Clear();

    // Sender: clears the reply, then the message goes out (Send), then AwaitReply waits for the
    // handlers. Packet is the number an ACK must carry (-1: any, as after the header).
    void ExpectReply(int Packet);
    TReply AwaitReply(std::chrono::milliseconds Timeout);
    // Handlers: an ACK (with its packet number), a WAIT (the sender holds on longer), a reply that
    // asks for the message again.
    void Acknowledge(int Packet);
    void Hold();
    void AskResend();

    // Receiver: a packet was taken (Words in all so far), or the header (Words expected).
    void PacketTaken(quint32 WordsSoFar, int Packet);
    // Waits until a packet newer than Seen was taken, the transfer ends, or Timeout passes; Seen
    // becomes the count of packets taken. False on time-out.
    bool AwaitPacket(quint64& Seen, std::chrono::milliseconds Timeout);
    quint32 WordsTaken() const { return FWordsTaken.load(); }
    int LastPacket() const { return FLastPacket.load(); }
    void ResetPackets();

    // Sends Message through the output; a refusal fails the transfer with "Error opening midi
    // devices!" and answers false.
    bool Send(const sds::TMessage& Message);
    void Status(const QString& Text);

private:
    mutable std::mutex FMutex;  // guards the fields below it and the waits
    std::condition_variable FChanged;
    QString FErrorText;
    TReply FReply = TReply::None;
    int FExpected = -1;
    bool FHeld = false;
    quint64 FPacketsTaken = 0;

    std::atomic<bool> FAborted{false};
    std::atomic<bool> FFailed{false};
    std::atomic<quint32> FWordsTaken{0};
    std::atomic<int> FLastPacket{-1};
};
