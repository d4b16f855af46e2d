#pragma once
// A simulated sampler that sends a sample it holds as a Sample Dump, when a dump request asks for it
// or when the user starts the dump on it (StartDump). A pure object on the simulated clock.
//
// As the standard has it: the header waits HeaderWait for an answer, each packet PacketWait; a wait
// that runs out goes on with the next packet (after the header: without handshakes, until an ACK
// comes); an ACK goes on; a NAK of the header sends it again, a NAK of a packet sends one again; a
// WAIT holds the dump until the next message; a CANCEL ends it. After the last packet the sampler
// waits PacketWait more for an answer, and then the dump has ended. Messages on another channel are
// not for it.
//
// The standard leaves open which ACK goes on, which packet a NAK sends again and how often a dump is
// asked for, and samplers differ there; the options hold the ways they differ.

#include "tests/peers/sdssim/SimParty.h"

#include <vector>

struct TSimSenderOptions {
    quint8 Channel = 0;
    int SampleNumber = 0;
    std::vector<qint16> Sound;
    quint32 PeriodNs = 22676;  // 44.1 kHz

    TSimMs HeaderWait = 2000;
    TSimMs PacketWait = 2000;
    // Once a packet's wait ran out, the rest of the dump goes without handshakes, whatever comes back
    // (NAKs, WAITs and a CANCEL are still heard).
    bool OpenAfterTimeout = false;

    enum class TGoOn {
        AnyAck,          // any ACK sends the next packet
        AckOfPacketSent  // only an ACK that names the packet sent last does
    };
    TGoOn GoOn = TGoOn::AnyAck;

    enum class TAfterNak {
        ResendLast,     // the packet sent last goes again, whatever the NAK names
        NamedInWindow,  // the named packet goes again when it is one of the last 8 sent, then the
                        // dump goes on where it was; a NAK further back is not heard
        NamedAndAfter,  // the named packet goes again, and every packet after it
        CountedBack     // the packet the NAK names, counted back from the one sent last (up to 127
                        // packets, as the numbers allow), goes again, and every packet after it
    };
    TAfterNak AfterNak = TAfterNak::ResendLast;

    // A request that comes up to LaterRequestWindow after a dump ended or was cancelled starts the
    // dump again from its header; else only the first request (or StartDump) is answered.
    bool AnswersLaterRequests = false;
    bool HeaderTwice = false;
    bool PacketsTwice = false;
    // Every message on its channel starts the wait for an answer again.
    bool WaitRestarts = false;
};

class TSimSendingSampler : public TSimParty {
public:
    static constexpr TSimMs LaterRequestWindow = 3000;
    static constexpr int NakWindow = 8;

    explicit TSimSendingSampler(TSimSenderOptions Options);

    // The user starts the dump on the sampler (it starts at the next Advance).
    void StartDump();

    void Receive(const TBytes& Message, TSimMs Now) override;
    std::vector<TBytes> Advance(TSimMs Now) override;
    TSimMs NextWake() const override;

    bool Dumping() const { return FState != TState::Idle || FStartDue; }
    // Dumps started so far (a request answered, or StartDump).
    int Dumps() const { return FDumps; }
    const TSimSenderOptions& Options() const { return FOptions; }
    // What each message it sent carried, in the order sent: the packet's index, -1 for a header.
    const std::vector<int>& Sent() const { return FSent; }

private:
    enum class TState {
        Idle,
        HeaderSent,  // waits for the header's answer
        PacketSent,  // waits for the answer to packet FLastSent
        Streaming    // sends without handshakes, one packet as soon as the one before has left
    };

    TSimMs Send(const TBytes& Message, int Index, TSimMs Now);
    void SendHeader(TSimMs Now);
    void SendNext(TSimMs Now);
    void EndDump(TSimMs Now);
    bool AllSent() const { return FResend < 0 && FNext >= FPackets; }
    // The packet sent with Number among From..To (newest first), -1 when none.
    int IndexOf(quint8 Number, int From, int To) const;
    TSimMs WireFree() const { return (FWireFreeUs + 999) / 1000; }

    TSimSenderOptions FOptions;
    int FPackets = 0;

    TState FState = TState::Idle;
    bool FStartDue = false;   // a dump is to start
    bool FHeaderDue = false;  // the header is to go again
    bool FNextDue = false;    // the next packet is to go
    bool FHolding = false;    // a WAIT holds the dump
    bool FOpen = false;       // no handshakes
    int FNext = 0;            // the next packet not sent yet
    int FResend = -1;         // a packet to send again before FNext
    int FLastSent = -1;
    TSimMs FDeadline = SimNever;
    TSimMs FEndedAt = 0;
    int FDumps = 0;

    qint64 FWireFreeUs = 0;
    std::vector<TBytes> FOut;
    std::vector<int> FSent;
};
