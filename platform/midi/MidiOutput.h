#pragma once
// TMidiOutput: a MIDI output port that sends short messages and system-exclusive blocks and reports
// on the main thread when each block has gone out.
//
// Threads: Open, Close and the properties on the main thread; PutShort, PutLong and PutMidiEvent from
// any thread, the calls taking turns (a sender thread, the main thread). Onmidioutput runs on the
// main thread, once per block given to PutLong, in order, and never earlier than the time the
// block's bytes take on a 31,250-baud MIDI wire (320 µs per byte, counted from when the line is free
// of the bytes sent before it). So a sender that waits for each notice cannot outrun a real port.
//
// A system-exclusive message handed over in pieces (F0 ... in one block, ... F7 in a later one) is
// gathered and sent whole when the piece ending in F7 arrives; short messages sent meanwhile go out
// at once.

#include "platform/midi/MidiEvent.h"
#include "platform/midi/MidiResult.h"
#include "platform/rtl/SysUtils.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace plat {
class MidiOutputConnection;
}

class EmidioutputError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class TMidiOutput : public QObject {
public:
    explicit TMidiOutput(QObject* Owner = nullptr);
    // Closes an open port (with the bounded drain of Close).
    ~TMidiOutput() override;
    TMidiOutput(const TMidiOutput&) = delete;
    TMidiOutput& operator=(const TMidiOutput&) = delete;

    // The output ports of the system, read afresh: sorted by name, this program's own ports left out.
    // DeviceID indexes this list.
    static QStringList DeviceNames();
    static int NumDevs();

    // Port number from 0, or -1 for the default port (the first of the list). Refused silently while
    // open. Setting it takes ProductName from the list (empty when there is no such port; Open then
    // fails).
    int DeviceID() const { return FDeviceID; }
    void SetDeviceID(int Value);
    const QString& ProductName() const { return FProductName; }
    // Raises "Change to ProductName while device was open" while open; selects the port of that
    // name (by its own number, never -1), or raises "MIDI output Device " + Value + " not installed".
    void SetProductName(const QString& Value);

    std::function<void(QObject* Sender)> Onmidioutput;

    // Connects to port DeviceID and clears the pending counters. True when open; an open component
    // answers true and changes nothing. False when the port cannot be opened (Error says why).
    virtual bool Open();
    // Waits, serving the main-thread queue, until every block has been reported (at most 2 s), then
    // disconnects. Blocks not reported by then are dropped, and so is a system-exclusive message
    // still waiting for its F7. Nothing when closed; never raises.
    virtual void Close();
    // Raises "MIDI Output device not open" when closed; a system-exclusive event goes through
    // PutLong, any other through PutShort.
    virtual void PutMidiEvent(const TMyMidiEvent& Event);
    // Sends one short message of the length its status byte gives. Raises EmidioutputError with the
    // layer's text when the port refuses it or is closed.
    virtual void PutShort(quint8 MidiMessage, quint8 Data1, quint8 Data2);
    // Sends Length bytes as one block (see above for pieces) and counts it pending until its notice.
    // Raises EmidioutputError with the layer's text when the port refuses it or is closed.
    virtual void PutLong(const void* Data, quint16 Length);

    bool IsOpen() const { return FOpen; }
    plat::MidiResult Error() const { return FError; }
    // Time on a 31,250-baud wire of Bytes bytes.
    static std::chrono::microseconds WireTime(std::size_t Bytes);
    // What the open port adds to a message's way out beyond its wire time (a sound server's cycles);
    // 0 when closed. Any thread.
    std::chrono::microseconds Latency() const;
    // Blocks and bytes handed to PutLong and not yet reported. Any thread.
    int PendingBlocks() const;
    quint32 PendingBytes() const;

private:
    friend class TMidiInput;  // pairs its connection with ours for answers
    struct TLine;

    // The connection while open, else null.
    plat::MidiOutputConnection* Connection() const;
    void Report();

    int FDeviceID = 0;
    QString FProductName;
    plat::MidiResult FError = plat::MIDI_NOERROR;
    bool FOpen = false;
    std::shared_ptr<TLine> FLine;
};
