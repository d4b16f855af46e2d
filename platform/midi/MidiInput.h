#pragma once
// TMidiInput: a MIDI input port that queues what arrives (short messages and system-exclusive
// blocks) and announces it on the main thread.
//
// Threads: every member is called on the main thread, except that the back end's delivery thread
// feeds the ring. That feed copies each message into a ring and system-exclusive buffers that Open
// allocates, without a lock and without allocating; timing clock (F8) and active sensing (FE) never
// reach the ring, nor short messages while SysexOnly is set. A notice thread then posts one
// announcement to the main thread, which calls OnMidiInput while events are queued (one call may
// find several events, and a late call none) and OnOverflow once for every message that found the
// ring full or no free system-exclusive buffer (that message is lost).
//
// The component owns the events until GetMidiEvent hands one over; the caller then owns it.

#include "platform/midi/MidiAnswerRule.h"
#include "platform/midi/MidiEvent.h"
#include "platform/midi/MidiResult.h"
#include "platform/rtl/SysUtils.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

class EMidiInputError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class TMidiOutput;

class TMidiInput : public QObject {
public:
    explicit TMidiInput(QObject* Owner = nullptr);
    // Closes an open port; announcements still on their way are dropped.
    ~TMidiInput() override;
    TMidiInput(const TMidiInput&) = delete;
    TMidiInput& operator=(const TMidiInput&) = delete;

    // The input ports of the system, read afresh: sorted by name, this program's own ports left out.
    // DeviceID indexes this list.
    static QStringList DeviceNames();
    static int NumDevs();

    // Port number, from 0. Refused silently while open. Setting it takes ProductName from the list
    // (empty when there is no such port; Open then fails).
    quint16 DeviceID() const { return FDeviceID; }
    void SetDeviceID(quint16 Value);
    const QString& ProductName() const { return FProductName; }
    // Raises "Change to ProductName while device was open" while open; selects the port of that name
    // or raises "MIDI Input Device " + Value + " not installed ".
    void SetProductName(const QString& Value);

    // Ring size in events (default 1024); taken at the next Open.
    quint16 Capacity() const { return FCapacity; }
    void SetCapacity(quint16 Value);
    // System-exclusive buffers: count x size bytes made at Open (defaults 16 x 4096). A block longer
    // than one buffer arrives as several events of at most SysexBufferSize bytes. Setting either
    // while open raises "Change to SysexBufferSize while device was open" /
    // "Change to SysexBuffercount while device was open".
    quint16 SysexBufferSize() const { return FSysexBufferSize; }
    void SetSysexBufferSize(quint16 Value);
    quint16 SysexBufferCount() const { return FSysexBufferCount; }
    void SetSysexBufferCount(quint16 Value);
    // Drop short messages, keep system-exclusive blocks. May change while open.
    bool SysexOnly() const;
    void SetSysexOnly(bool Value);
    // Result of the last Open (MIDI_NOERROR when it opened).
    plat::MidiResult Error() const { return FError; }

    std::function<void(QObject* Sender)> OnMidiInput;
    std::function<void(QObject* Sender)> OnOverflow;

    // Connects to port DeviceID. True when open; an open component answers true and changes
    // nothing. On failure Error holds the reason and the component stays closed; nothing is raised.
    bool Open();
    // Lets messages into the ring from now on; time stamps count from here. Only when open.
    void Start();
    // The oldest queued event, removed from the ring; null when closed or nothing is queued.
    std::unique_ptr<TMyMidiEvent> GetMidiEvent();
    // Events queued now; 0 when closed.
    int MessageCount() const;
    // Lets Rule answer each message that arrives, on the delivery thread and through Output's port,
    // in the cycle it arrived (MidiAnswerRule.h); each event says whether it was answered. Only
    // where the back end can (JACK) and both ports are open: false otherwise, and then no rule is
    // set. Null Rule: none from now on (returns once the delivery thread has left the rule). Main
    // thread. Close and closing Output end it too.
    bool SetAnswerRule(plat::MidiAnswerRule* Rule, TMidiOutput* Output);
    // Disconnects, drops what is still queued. Nothing when closed; never raises.
    void Close();
    bool IsOpen() const { return FOpen; }

private:
    struct TFeed;

    void Announce();

    quint16 FDeviceID = 0;
    QString FProductName;
    quint16 FCapacity = 1024;
    quint16 FSysexBufferSize = 4096;
    quint16 FSysexBufferCount = 16;
    bool FSysexOnly = false;
    plat::MidiResult FError = plat::MIDI_NOERROR;
    bool FOpen = false;
    std::shared_ptr<TFeed> FFeed;
};
