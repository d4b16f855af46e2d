#pragma once
// Requests to end the program that arrive as signals: SIGTERM (a kill, the end of a session), SIGINT
// (Ctrl+C in the terminal) and SIGHUP (the terminal went away). Main thread.

#include <functional>

namespace plat {

// From now on each of these signals runs Handler with the signal's number on the main thread, from
// whichever event loop runs there (a modal one too), instead of ending the process at once. Needs the
// QCoreApplication; a second call replaces the handler.
void HandleTerminationSignals(std::function<void(int)> Handler);

}  // namespace plat
