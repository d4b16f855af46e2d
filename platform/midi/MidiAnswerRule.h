#pragma once
// Answers given on an input's delivery thread, in the process cycle a message arrived, rather than
// by a thread of the component's user one or more cycles later (TMidiInput::SetAnswerRule). Only a
// back end that runs its inputs and outputs in one process cycle offers it (JACK); on the others a
// rule is never asked, and every answer is the user's.

#include <QtGlobal>

#include <cstddef>

namespace plat {

// The output an answer goes through, in the cycle being run. Delivery thread only, during the call
// of MidiAnswerRule::Answer that was handed it.
class MidiImmediateOutput {
public:
    // Whether a message of Length bytes still goes out in this cycle.
    virtual bool Fits(std::size_t Length) const = 0;
    // Puts one whole message into this cycle, after what the output's queue put there; false when
    // it does not fit.
    virtual bool Send(const quint8* Bytes, std::size_t Length) = 0;

protected:
    ~MidiImmediateOutput() = default;
};

class MidiAnswerRule {
public:
    // Delivery thread: once for every message the input queues while the rule is set, in order and
    // before the message is queued (a message the input has no room for is neither queued nor
    // shown here). Ordinal counts the messages the input queued before this one since it opened. True
    // when the rule sent an answer through Output; the event then says so (TMyMidiEvent::Answered).
    // Must not block and must not allocate.
    virtual bool Answer(const quint8* Bytes, std::size_t Length, quint64 Ordinal, MidiImmediateOutput& Output) = 0;

protected:
    ~MidiAnswerRule() = default;
};

}  // namespace plat
