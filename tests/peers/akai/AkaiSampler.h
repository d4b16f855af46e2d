#pragma once
// A simulated Akai S2000-series sampler on the SCSI bus, written from Akai's public S1000/S3000
// system-exclusive description: the sampler keeps samples (192-byte headers and 16-bit data), programs
// and their keygroups, and answers system-exclusive messages that reach it inside Akai's vendor SCSI
// commands (09 remote mode on/off, 0C message or raw data out, 0D bytes waiting, 0E fetch), plus
// INQUIRY and TEST UNIT READY.
//
// What it follows from the description: F0 47 cc op 48 ... F7 frames on exclusive channel 0; numbers in
// 7-bit groups, least significant first; header bytes as two nibbles, low nibble first; the Akai
// character set (0-9, blank, A-Z, #, +, -, .); a request for an item above the highest is answered
// with the error reply (F0 47 cc 16 48 01 F7), an accepted program or keygroup with the OK reply
// (... 16 48 00 F7); a sample header above the highest number creates a new sample after the last one,
// and one naming an existing sample first deletes that sample, announced by a standard-dump WAIT; a
// header is acknowledged with the standard-dump ACK (F0 7E cc 7F pp F7), after which its data arrive
// raw; program 255 in a keygroup message means the program created last.
//
// It is a processor target of the simulated SCSI bus and reaches the code under test only through the
// command blocks and data bytes of the bus. Faults are scripted with SetFault; what arrived is logged
// for the test to read. Commands run on the command layer's worker; every member takes the peer's
// lock, so a test may read the store and the log while a chain runs.

#include "tests/peers/scsi/StandardTarget.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <functional>
#include <mutex>
#include <vector>

namespace ScsiPeers {

using TAkaiBlock = std::array<quint8, 192>;

struct TAkaiStoredSample {
    TAkaiBlock Header{};
    QByteArray Data;        // raw bytes as they came over the bus (16-bit little-endian words)
    bool Complete = true;   // every word of the header's length has arrived
};

struct TAkaiStoredProgram {
    TAkaiBlock Header{};
    std::vector<TAkaiBlock> Keygroups;
};

enum class TAkaiFault {
    None,
    CountAbove8194,   // the next message answer is announced by 0D as 9,000 bytes
    ShortHeader,      // sample header answers end after 100 nibble bytes
    NameIndex45,      // sample header answers carry character index 45 in the name
    FailedChunk,      // raw data chunk number Argument (from 1, counted over all sends) ends in CHECK CONDITION
    RepeatedWait,     // a sample header sent to the sampler is answered with WAIT on every poll
    EmptyAnswer,      // a sample header sent to the sampler is never answered
    RefuseProgram,    // a program message gets the error reply
    RefuseKeygroup,   // the keygroup message with keygroup number Argument (from 0) gets the error reply
    Silent,           // no answer to any message at all
    LongReply,        // replies carry Argument extra bytes (each 0) between the reply code and F7
    Babbling,         // once a whole answer has been fetched, 0D reports Argument bytes waiting for ever
                      // and 0E hands that many out (each 0)
};

class TAkaiSampler : public TStandardTarget {
public:
    TAkaiSampler();

    // ---- the store ----
    // Appends a sample named Name (cut to 12, upper case) holding Data (16-bit words) recorded at Rate
    // Hz: the rate goes to bytes 138 and 139, flagged valid in byte 15 unless RateValid is false, and
    // the bandwidth byte says 20 kHz above 22,050 Hz, else 10 kHz.
    void AddSample(const QString& Name, const QByteArray& Data, quint16 Rate = 44100, bool RateValid = true);
    // Appends a program with no keygroups.
    void AddProgram(const QString& Name);
    // Free sample memory is this many words less what the samples use. Default 2,097,152.
    void SetMemoryWords(quint32 Words);

    std::vector<TAkaiStoredSample> Samples() const;
    std::vector<TAkaiStoredProgram> Programs() const;
    // A sample's or program's name as text (blanks kept); "?" for a character outside the set.
    static QString BlockName(const TAkaiBlock& Block, int Offset);
    // Bytes 3 to 14 of a block encoded from Name as the sampler's front panel would.
    static std::array<quint8, 12> EncodeName(const QString& Name);

    // Every keygroup that names no stored sample, or whose keys lie outside its program's play range
    // (program bytes 19 and 20) or run backwards; one line per fault. Empty when all is well.
    QStringList KeygroupProblems() const;

    // ---- faults ----
    void SetFault(TAkaiFault Fault, int Argument = 0);
    // Called (outside the lock) after each raw data chunk the sampler hands out, with the chunk's
    // number from 1; a test aborts a receive from here.
    void SetDataFetchedHook(std::function<void(int Chunk)> Hook);

    // ---- the log (every command block: Received()) ----
    std::vector<QByteArray> MessagesReceived() const;      // whole system-exclusive messages
    std::vector<int> RawChunksReceived() const;            // sizes of raw data chunks sent to it
    std::vector<int> RawChunksSent() const;                // sizes of raw data chunks it handed out
    std::vector<int> MessagePacketSizes() const;           // sizes of 0C message packets
    int WaitsSent() const;
    // Fetches answered with babble (the Babbling fault).
    int BabbleFetches() const;
    bool RemoteMode() const;
    // Messages that arrived while remote mode was off, or that it could not read.
    int RejectedMessages() const;

protected:
    plat::TSimulatedScsiReply Other(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                    std::size_t DataInRoom) override;

private:
    quint8 CommandLocked(std::span<const quint8> Cdb, const QByteArray& DataOut, QByteArray& DataIn,
                         int DataInCapacity, int& FetchedChunk);
    void TakeMessageBytes(const QByteArray& Bytes);
    void HandleMessage(const QByteArray& Message);
    void HandleSampleHeader(const QByteArray& Message);
    void HandleProgram(const QByteArray& Message);
    void HandleKeygroup(const QByteArray& Message);
    void QueueSampleHeader(int Number);
    void QueueSampleData(const QByteArray& Message);
    void QueueList(quint8 Op, const std::vector<const TAkaiBlock*>& Blocks);
    void QueueStatus();
    void QueueReply(bool Error);
    void QueueHandshake(bool Wait);
    void Queue(const QByteArray& Message);
    void PollHandshake();
    quint32 UsedWords() const;

    mutable std::mutex FLock;
    std::vector<TAkaiStoredSample> FSamples;
    std::vector<TAkaiStoredProgram> FPrograms;
    quint32 FMemoryWords = 2097152;
    int FCreatedProgram = -1;   // index of the program the last program message created

    bool FRemote = false;
    QByteArray FIncoming;       // message bytes not yet ending in F7
    QByteArray FOutgoing;       // answer bytes waiting for 0E
    QByteArray FDataOut;        // raw sample data waiting for 0E in data mode
    int FDataChunkOut = 0;

    // A sample header accepted and waiting for its handshake or its data.
    enum class THeaderState { None, WaitThenAck, Ack, Data };
    THeaderState FHeaderState = THeaderState::None;
    int FReceivingSample = -1;  // index of the sample whose data arrive raw
    int FPendingReplace = -1;   // index of the sample with the same name, deleted after the WAIT
    TAkaiBlock FPendingHeader{};
    quint32 FDataExpected = 0;  // bytes

    TAkaiFault FFault = TAkaiFault::None;
    int FFaultArgument = 0;
    std::function<void(int)> FDataFetchedHook;

    std::vector<QByteArray> FMessages;
    std::vector<int> FRawIn;
    std::vector<int> FRawOut;
    std::vector<int> FPacketSizes;
    int FWaits = 0;
    int FRejected = 0;
    bool FBabbling = false;     // an answer went out whole: the Babbling fault has begun
    int FBabbleFetches = 0;
};

}  // namespace ScsiPeers
