#pragma once
// Shared pieces of the sound-file, segment-reader and peak-cache tests: a document with a headless
// main window and a memory sample store, sample fixtures, and sox as the independent reader and writer.

#include "engine/DocumentState.h"
#include "engine/HeadlessDocumentWindow.h"
#include "tests/support/Sox.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A fresh document for each test: headless main window, memory-backed SampleStore, start values.
class SoundDocumentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts Samples into the store as the document's sound.
    void LoadSamples(const std::vector<qint16>& Samples, int Channels, quint32 Rate = 44100);
    // Count bytes of the store from Position, as little-endian samples.
    std::vector<qint16> StoreSamples(qint32 Position, qint32 Count);

    std::unique_ptr<THeadlessDocumentWindow> Window;
    std::unique_ptr<TFileAndMemoryStream> Store;
};

QByteArray SamplesToBytes(const std::vector<qint16>& Samples, bool BigEndian = false);
std::vector<qint16> BytesToSamples(const QByteArray& Bytes, bool BigEndian = false);

// Count deterministic samples over the whole range, starting with the extremes -32768, 32767, -1 and 0.
std::vector<qint16> NoiseSamples(int Count, quint32 Seed);

// What sox decodes from Path, as 16-bit samples.
std::vector<qint16> SoxSamples(const QString& Path);
// "soxi"-style facts about Path: Option "-r" rate, "-c" channels, "-b" bits.
int SoxInfo(const QString& Path, const char* Option);
