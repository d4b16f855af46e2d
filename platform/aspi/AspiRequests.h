#pragma once
// The request blocks of the SCSI command layer, in the manner of ASPI for Win32: a caller fills a
// block field by field and hands it to SendASPI32Command (AspiLayer.h).
//
// Two kinds of block, told apart by their fixed Command field:
//  - TAspiHostAdapterInquiry (command 0) is answered at once, on the calling thread: the call returns
//    the block's Status (below 8 when the adapter answered).
//  - TAspiExecuteBlock (command 2) is queued and run later on the layer's one worker thread, in the
//    order the blocks were sent. The call returns AspiStatusPending. With AspiFlagPosting the worker
//    writes the outcome (Status, AdapterStatus, TargetStatus, Sense, Transferred and, for data in, the
//    bytes in Data) into the block and then calls PostProc once, on the worker thread. Every block sent
//    with posting gets its PostProc call, also when the command was refused, failed, timed out or the
//    layer was unbound meanwhile (Status then tells which).
//
// Ownership: from SendASPI32Command until its PostProc call the block and the memory behind Data
// belong to the layer; the caller neither reads nor writes them. A block sent without posting is
// copied when it is sent (with its data out), so the caller may reuse or free it at once; its outcome
// is not written back, and such a block cannot take data in (the layer refuses it).
//
// The layer checks every block before it runs: DataLength must fit into Data, CdbLength must be
// 6, 10, 12 or 16, SenseLength at most 16, a transfer needs exactly one direction flag. Only INQUIRY
// and TEST UNIT READY ever reach a target whose peripheral device type is not 3 (processor); the layer
// asks the target itself before it passes any other command on. A refused block ends with
// AspiStatusInvalidCommand.

#include <QtGlobal>

#include <array>
#include <functional>
#include <span>

namespace plat {

// Command field.
inline constexpr quint8 AspiHostAdapterInquiryCommand = 0;
inline constexpr quint8 AspiExecuteScsiCommand = 2;

// Status field.
inline constexpr quint8 AspiStatusPending = 0x00;
inline constexpr quint8 AspiStatusCompleted = 0x01;      // ran without error
inline constexpr quint8 AspiStatusAborted = 0x02;        // the layer was unbound before it ran
inline constexpr quint8 AspiStatusError = 0x04;          // ran and failed: see AdapterStatus, TargetStatus
inline constexpr quint8 AspiStatusInvalidCommand = 0x80; // refused by the layer's checks, never sent
inline constexpr quint8 AspiStatusInvalidAdapter = 0x81; // no such host adapter
inline constexpr quint8 AspiStatusNoDevice = 0x82;       // nothing at that target

// Flags field of an execute block.
inline constexpr quint8 AspiFlagPosting = 0x01;
inline constexpr quint8 AspiFlagDataIn = 0x08;
inline constexpr quint8 AspiFlagDataOut = 0x10;
// A posted command that reads from the device, and one that writes to it.
inline constexpr quint8 AspiPostedDataIn = AspiFlagDataIn | AspiFlagPosting;    // 0x09
inline constexpr quint8 AspiPostedDataOut = AspiFlagDataOut | AspiFlagPosting;  // 0x11

// AdapterStatus field.
inline constexpr quint8 AspiAdapterOk = 0x00;
inline constexpr quint8 AspiAdapterTimeout = 0x09;          // the command did not end within the time-out
inline constexpr quint8 AspiAdapterSelectionTimeout = 0x11; // the target did not answer selection
inline constexpr quint8 AspiAdapterFailure = 0x1F;          // any other failure below the target

// TargetStatus field: the SCSI status byte of the target.
inline constexpr quint8 ScsiStatusGood = 0x00;
inline constexpr quint8 ScsiStatusCheckCondition = 0x02;
inline constexpr quint8 ScsiStatusBusy = 0x08;

inline constexpr quint8 ScsiOpTestUnitReady = 0x00;
inline constexpr quint8 ScsiOpInquiry = 0x12;
inline constexpr quint8 ScsiPeripheralProcessor = 3;

// Common head of both blocks. Command is fixed by the kind of block.
struct TAspiRequest {
    const quint8 Command;
    quint8 Status = AspiStatusPending;
    quint8 AdapterId = 0;
    quint8 Flags = 0;

protected:
    explicit TAspiRequest(quint8 CommandCode)
        : Command(CommandCode)
    {
    }
    ~TAspiRequest() = default;
    TAspiRequest(const TAspiRequest&) = default;
};

// Host adapter inquiry: set AdapterId (and Flags 0), send; the answer fields follow.
struct TAspiHostAdapterInquiry : TAspiRequest {
    TAspiHostAdapterInquiry()
        : TAspiRequest(AspiHostAdapterInquiryCommand)
    {
    }
    quint8 AdapterCount = 0;               // adapters the layer knows
    quint8 HostTargetId = 0;               // the adapter's own SCSI id
    std::array<char, 16> ManagerId{};      // name of the layer, zero-padded (no zero when 16 long)
    std::array<char, 16> Identifier{};     // name of the adapter, zero-padded (no zero when 16 long)
};

// One SCSI command. Fill every field before each send (Reset() gives the defaults the programs use:
// everything 0, SenseLength 14, CdbLength 6).
struct TAspiExecuteBlock : TAspiRequest {
    TAspiExecuteBlock()
        : TAspiRequest(AspiExecuteScsiCommand)
    {
        Reset();
    }
    void Reset();

    quint8 Target = 0;
    quint8 Lun = 0;
    quint32 DataLength = 0;        // bytes to move; at most Data.size()
    std::span<quint8> Data;        // data out, or room for data in
    quint8 SenseLength = 14;
    quint8 CdbLength = 6;
    quint8 AdapterStatus = 0;      // outcome
    quint8 TargetStatus = 0;       // outcome
    std::function<void()> PostProc;
    std::array<quint8, 16> Cdb{};
    std::array<quint8, 16> Sense{}; // outcome: sense data, SenseLength bytes at most
    quint32 Transferred = 0;       // outcome: bytes really moved (for data in: bytes that arrived)
};

// INQUIRY into Length bytes: 0x12, 0, Length as three bytes (most significant first), 0.
void SetInquiryCdb(TAspiExecuteBlock& Block, quint32 Length);

}  // namespace plat
