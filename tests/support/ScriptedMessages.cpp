/*
 * Routes every message box shown while the object lives through Answer, which checks it against
 * the head of the FScript queue, records it in FShown and returns the scripted answer, or the
 * buttons' default answer on a mismatch. The constructor installs the handler and keeps the one it
 * replaced. The destructor reports unshown entries and then restores that handler. An entry left
 * open is answered by running a nested event loop until the box's closer fires or a timer runs
 * out.
 */
#include "tests/support/ScriptedMessages.h"

#include "tests/support/TestSupport.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const char* TypeName(plat::TMsgDlgType Type)
{
    switch (Type) {
    case plat::TMsgDlgType::mtWarning:
        return "mtWarning";
    case plat::TMsgDlgType::mtError:
        return "mtError";
    case plat::TMsgDlgType::mtInformation:
        return "mtInformation";
    case plat::TMsgDlgType::mtConfirmation:
        return "mtConfirmation";
    case plat::TMsgDlgType::mtCustom:
        return "mtCustom";
    }
    // Reached only for a value outside the listed enumerators, since each listed one returns its
    // own name.
    return "?";
}

std::string Describe(const plat::TMessageRequest& Request)
{
    // Buttons are printed as the flag value in hex, so a set whose toInt() is 20 appears as
    // "buttons 0x14".
    return "\"" + Request.Text.toStdString() + "\" (caption \"" + Request.Caption.toStdString() + "\", "
           + TypeName(Request.Type) + ", buttons 0x" + QString::number(Request.Buttons.toInt(), 16).toStdString() + ")";
}

}  // namespace

ScriptedMessages::ScriptedMessages()
{
    // The handler captures this, so it must not outlive the object; the destructor puts FPrevious
    // back.
    FPrevious = plat::SetMessageHandler([this](const plat::TMessageRequest& Request) { return Answer(Request); });
}

ScriptedMessages::~ScriptedMessages()
{
    VerifyAllShown();
    plat::SetMessageHandler(std::move(FPrevious));
}

ScriptedMessages& ScriptedMessages::Expect(const QString& Text, plat::TModalResult Answer)
{
    FScript.append({Text, true, std::nullopt, std::nullopt, Answer});
    return *this;
}

ScriptedMessages& ScriptedMessages::Expect(const QString& Text, plat::TMsgDlgType Type, plat::TMsgDlgButtons Buttons,
                                           plat::TModalResult Answer)
{
    FScript.append({Text, true, Type, Buttons, Answer});
    return *this;
}

ScriptedMessages& ScriptedMessages::ExpectContaining(const QString& Part, plat::TModalResult Answer)
{
    FScript.append({Part, false, std::nullopt, std::nullopt, Answer});
    return *this;
}

ScriptedMessages& ScriptedMessages::ExpectLeftOpen(const QString& Text, int BoundMs)
{
    TEntry Entry{Text, true, std::nullopt, std::nullopt, plat::mrNone};
    Entry.LeftOpenMs = BoundMs;
    FScript.append(Entry);
    return *this;
}

plat::TModalResult ScriptedMessages::WaitUntilClosed(const plat::TMessageRequest& Request, int BoundMs)
{
    if (!Request.Closer) {
        ADD_FAILURE() << "The box " << Describe(Request) << " cannot be closed by the code that showed it";
        return plat::DefaultAnswer(Request.Buttons);
    }
    QEventLoop Open;
    // The callback refers to the local loop, so it is reset to nullptr once exec returns; a later
    // close would otherwise reach a destroyed loop.
    Request.Closer->OnClose = [&Open] { Open.quit(); };
    QTimer Bound;
    Bound.setSingleShot(true);
    bool TimedOut = false;
    QObject::connect(&Bound, &QTimer::timeout, [&] {
        TimedOut = true;
        Open.quit();
    });
    Bound.start(BoundMs);
    Open.exec();
    Request.Closer->OnClose = nullptr;
    if (TimedOut)
        ADD_FAILURE() << "The box " << Describe(Request) << " was still open after " << BoundMs << " ms";
    // The answer is mrNone whether the box was closed or the bound ran out; a timeout shows only
    // as a test failure.
    return plat::mrNone;
}

void ScriptedMessages::VerifyAllShown()
{
    for (const TEntry& Entry : FScript)
        ADD_FAILURE() << "Scripted message box was not shown: \"" << Entry.Text.toStdString() << "\"";
    FScript.clear();
}

plat::TModalResult ScriptedMessages::Answer(const plat::TMessageRequest& Request)
{
    // Recorded before any check, so Shown() also lists boxes that failed the test.
    FShown.append(Request);
    if (FScript.isEmpty()) {
        ADD_FAILURE() << "Unexpected message box " << Describe(Request);
        return plat::DefaultAnswer(Request.Buttons);
    }
    const TEntry& Next = FScript.first();
    // Type and Buttons take part only when set, so ExpectContaining and the shorter Expect match
    // on text alone.
    const bool TextMatches = Next.Exact ? Request.Text == Next.Text : Request.Text.contains(Next.Text);
    if (!TextMatches || (Next.Type && *Next.Type != Request.Type) || (Next.Buttons && *Next.Buttons != Request.Buttons)) {
        ADD_FAILURE() << "Unexpected message box " << Describe(Request) << "; the next scripted box is \""
                      << Next.Text.toStdString() << "\""
                      << (Next.Type ? std::string(" of type ") + TypeName(*Next.Type) : std::string())
                      << (Next.Buttons ? " with buttons 0x" + QString::number(Next.Buttons->toInt(), 16).toStdString() : std::string());
        return plat::DefaultAnswer(Request.Buttons);
    }
    // Copied out first because Next refers into FScript, and removeFirst invalidates it.
    const plat::TModalResult Result = Next.Answer;
    const int LeftOpenMs = Next.LeftOpenMs;
    FScript.removeFirst();
    if (LeftOpenMs > 0)
        return WaitUntilClosed(Request, LeftOpenMs);
    // mrNone skips the button check; any other answer must have its button among the box's
    // buttons.
    if (Result != plat::mrNone && !(Request.Buttons & plat::ButtonOf(Result)))
        ADD_FAILURE() << "Scripted answer " << Result << " is not a button of the box " << Describe(Request);
    return Result;
}
