#pragma once
// Tests of PortAudio on a real JACK server (its dummy driver). The wave layer picks its sound back end
// once per process, so such a test runs as a disabled test in a child process of its test program,
// started by the parent test on a private server.

#include <QString>

// Starts a private JACK server named after Purpose, then runs this test program again with only the
// disabled test ChildTest ("Suite.DISABLED_Name"), with ChildVariable set to "1", JACK_DEFAULT_SERVER
// naming the server and QUORVEL_WAVEDEV unset; expects the child to end with status 0 having run that
// one test to its end. Skips the
// calling test when jackd is not installed or the server does not come up, so it is the test's last
// step.
void RunChildOnJackServer(const QString& Purpose, const char* ChildVariable, const QString& ChildTest);

// In the child: the wave output device PortAudio lists for the JACK server (product name "system");
// -2 when there is none.
int JackWaveOutputDevice();
