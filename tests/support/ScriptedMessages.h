#pragma once
// Scripts the message boxes a test expects. While an object lives, every box must match the next
// scripted entry (in order) and is answered with its answer; a box that does not match, or any box
// after the script ran out, fails the test with its text. When the object goes (or VerifyAllShown is
// called) every scripted box that was not shown fails the test. Boxes from workers arrive on the main
// thread, so scripting works for them too.
//
//     ScriptedMessages Boxes;
//     Boxes.Expect("Registry Update Failed!", plat::mrOk);
//     Boxes.ExpectContaining("Disk space is low?", plat::mrOk);
//     RunTheCommand();

#include "platform/messages/MessageService.h"

#include <QList>

#include <optional>

class ScriptedMessages {
public:
    ScriptedMessages();
    ~ScriptedMessages();
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    // The next box has exactly Text and is answered with Answer (which must be one of its buttons).
    ScriptedMessages& Expect(const QString& Text, plat::TModalResult Answer);
    // The same, and its type and buttons are these.
    ScriptedMessages& Expect(const QString& Text, plat::TMsgDlgType Type, plat::TMsgDlgButtons Buttons,
                             plat::TModalResult Answer);
    // The next box's text contains Part.
    ScriptedMessages& ExpectContaining(const QString& Part, plat::TModalResult Answer);
    // The next box has exactly Text and stays unanswered until the code that showed it closes it
    // (TMessageRequest::Closer), as a user who leaves it alone; then it answers mrNone. A box without a
    // closer, or one still open after BoundMs, fails the test.
    ScriptedMessages& ExpectLeftOpen(const QString& Text, int BoundMs = 120000);

    // Every box shown so far, scripted or not.
    const QList<plat::TMessageRequest>& Shown() const { return FShown; }
    // Scripted boxes not shown yet.
    int Remaining() const { return static_cast<int>(FScript.size()); }
    // Fails the test for each scripted box not shown yet, and forgets them.
    void VerifyAllShown();

private:
    struct TEntry {
        QString Text;
        bool Exact = true;
        std::optional<plat::TMsgDlgType> Type;
        std::optional<plat::TMsgDlgButtons> Buttons;
        plat::TModalResult Answer = plat::mrNone;
        int LeftOpenMs = 0;  // not 0: left open for at most this long
    };
    plat::TModalResult WaitUntilClosed(const plat::TMessageRequest& Request, int BoundMs);
    plat::TModalResult Answer(const plat::TMessageRequest& Request);

    QList<TEntry> FScript;
    QList<plat::TMessageRequest> FShown;
    plat::TMessageHandler FPrevious;
};
