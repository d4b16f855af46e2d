#pragma once
// A document for the plug-in runs: a headless main window, a memory sample store with the test's
// samples, and helpers to read the sound back.

#include "engine/DocumentState.h"
#include "engine/HeadlessDocumentWindow.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class PlugInDocumentTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Samples (interleaved) become the document's sound.
    void LoadSamples(const std::vector<qint16>& Samples, int Channels, quint32 Rate = 44100);
    // The sound as samples (SampleDataLength bytes).
    std::vector<qint16> Sound();

    std::unique_ptr<THeadlessDocumentWindow> Window;
    std::unique_ptr<TFileAndMemoryStream> Store;
};

QByteArray SamplesToBytes(const std::vector<qint16>& Samples);
std::vector<qint16> BytesToSamples(const QByteArray& Bytes);
// Count samples over the whole range, starting with -32768, 32767, -1, 0.
std::vector<qint16> Noise(int Count, unsigned Seed);
// Every second sample from First on (one channel of interleaved stereo).
std::vector<qint16> Channel(const std::vector<qint16>& Stereo, int First);
// A 16-bit PCM WAV file of Pcm.
QByteArray WaveFile(const QByteArray& Pcm, int Channels, quint32 Rate);
// The "data" chunk of a WAV file.
QByteArray WaveData(const QByteArray& File);
