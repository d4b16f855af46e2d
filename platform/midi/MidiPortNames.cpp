/*
 * Builds this process's MIDI client name once, recognises ports that belong to clients of that
 * name, and sorts port lists case-insensitively.
 */
#include "platform/midi/MidiPortNames.h"

#include <QCoreApplication>
#include <QString>

#include <unistd.h>

#include <algorithm>

namespace plat {

const std::string& MidiClientName()
{
    // Built on the first call and kept. The process id tells two running copies of the program
    // apart.
    static const std::string name = [] {
        QString program = QCoreApplication::applicationName();
        if (program.isEmpty())
            program = QStringLiteral("quorvel");
        return QStringLiteral("%1-%2").arg(program).arg(::getpid()).toStdString();
    }();
    return name;
}

bool IsOwnMidiPort(const std::string& Port)
{
    const std::string& own = MidiClientName();
    // With own name "app-42", both "app-42:out" and "app-42-2:out" match. "app-42" alone and
    // "app-420:out" do not.
    return Port.size() > own.size() && Port.compare(0, own.size(), own) == 0
           && (Port[own.size()] == ':' || Port[own.size()] == '-');
}

void SortMidiPortNames(QStringList& Names)
{
    std::sort(Names.begin(), Names.end(), [](const QString& A, const QString& B) {
        const int c = A.compare(B, Qt::CaseInsensitive);
        // Names equal but for case fall back to code order, so the result never depends on their
        // input order.
        return c != 0 ? c < 0 : A < B;
    });
}

}  // namespace plat
