/*
 * Routes SIGTERM, SIGINT and SIGHUP through a self-pipe. The signal handler writes one byte per
 * signal into a non-blocking pipe. A socket notifier owned by the application reads those bytes in
 * the main thread's event loop and hands each one to the stored handler. The pipe and notifier are
 * created once; later calls only replace the handler.
 */
#include "platform/threads/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace plat {

namespace {

// The signal handler only writes the signal's number into this pipe; the main thread reads it.
int SignalPipe[2] = {-1, -1};
std::function<void(int)> SignalHandler;

extern "C" void NoteSignal(int Signal)
{
    // errno is saved and restored so the interrupted code sees it unchanged after the write.
    const int SavedErrno = errno;
    const unsigned char Byte = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t Written = ::write(SignalPipe[1], &Byte, 1);
    errno = SavedErrno;
}

void ReadSignals()
{
    unsigned char Bytes[16];
    ssize_t Got;
    // Reads until the non-blocking pipe is empty, so signals that arrived together each reach the
    // handler, one byte per signal.
    while ((Got = ::read(SignalPipe[0], Bytes, sizeof Bytes)) > 0)
        for (ssize_t N = 0; N < Got; ++N)
            if (SignalHandler)
                SignalHandler(Bytes[N]);
}

}  // namespace

void HandleTerminationSignals(std::function<void(int)> Handler)
{
    SignalHandler = std::move(Handler);
    if (SignalPipe[0] >= 0)
        return;
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(Notifier, &QSocketNotifier::activated, Notifier, [] { ReadSignals(); });

    struct sigaction Action {};
    Action.sa_handler = NoteSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (int Signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(Signal, &Action, nullptr);
}

}  // namespace plat
