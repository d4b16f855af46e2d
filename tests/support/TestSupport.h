#pragma once
// Shared test support. Every test program links it and gets its main(): QT_QPA_PLATFORM=offscreen
// unless set, one QApplication, and around every test a fresh folder (TestDir()) holding the test's
// registry files ($QUORVEL_CONFIG_DIR = TestDir()/config) and temporary files ($TMPDIR =
// TestDir()/tmp), removed after the test; registry faults reset; a message handler that fails the test
// on any box not scripted through ScriptedMessages; and a check that the test left no file open inside
// its folder. Each test starts with $QUORVEL_MIDI=loopback and ends with no loopback MIDI peer; it
// starts with $QUORVEL_SCSI=none (no SCSI layer) and an empty simulated bus.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>

// The current test's own folder (exists for the duration of the test).
QString TestDir();

// Processes Qt events and queued main-thread calls until Pred is true or TimeoutMs have passed;
// returns Pred's last value.
bool WaitUntil(const std::function<bool()>& Pred, int TimeoutMs = 5000);

// Main thread: delivers every Qt event posted to the main thread and runs every queued main-thread
// call, then those they post in turn, until a round finds none; no clock is involved (timers are not
// fired). For checks that nothing more comes, once whatever could post (a worker whose completion ran,
// a closed port, a driver whose done ran) has stopped: what it posted has then run. Adds a test
// failure and returns if posting has not stopped after a great many rounds.
void DeliverPostedEvents();

// Writes Bytes to Path (creating or replacing it); false on failure.
bool WriteFileBytes(const QString& Path, const QByteArray& Bytes);
// The bytes of Path; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& Path);

// gtest output for Qt texts.
// A 16-bit sample as an independent reader (sox) reads it back from an 8-bit file the program saved:
// the saved byte is round(s x 128 / 32767), clamped, and comes back as that value x 256.
inline qint16 SavedAsEightBits(qint16 Sample)
{
    return qint16(std::clamp(int(std::lround(Sample * 128.0 / 32767.0)), -128, 127) * 256);
}

inline void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& Bytes, std::ostream* Out)
{
    *Out << "QByteArray(" << Bytes.size() << " bytes: " << Bytes.toHex(' ').toStdString() << ')';
}
