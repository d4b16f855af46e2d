/*
 * Shows the missing-MIDI-system warning from a replaceable source, falling back to the platform's
 * notice when none is installed.
 */
#include "sampler/MidiSystemNotice.h"

#include "platform/messages/MessageService.h"
#include "platform/midi/MidiBackend.h"
#include "platform/threads/MainThread.h"

#include <utility>

namespace {

TMidiSystemNoticeSource& Source()
{
    static TMidiSystemNoticeSource Installed;
    return Installed;
}

}  // namespace

void ReportMissingMidiSystem()
{
    Q_ASSERT(plat::IsMainThread());
    const QString Notice = Source() ? Source()() : plat::TakeMissingMidiSystemNotice();
    if (!Notice.isEmpty())
        plat::MessageDlg(Notice, plat::mtWarning, plat::mbOK);
}

TMidiSystemNoticeSource SetMidiSystemNoticeSource(TMidiSystemNoticeSource Source)
{
    // Swaps the installed source in place and hands back the previous one.
    return std::exchange(::Source(), std::move(Source));
}
