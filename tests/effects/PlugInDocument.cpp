/*
 * Provides the document that the plug-in tests run against, along with the sample helpers they
 * share. SetUp resets the global document state, makes a headless window that uses the test folder
 * for temporary files, makes a memory store, and points the global SampleStore at it; TearDown
 * clears that pointer before freeing the store and the window. LoadSamples writes interleaved
 * 16-bit little-endian samples into the store and sets the global format fields to match, and
 * Sound reads SampleDataLength bytes back. The free functions convert between samples and bytes,
 * make test noise, split out one stereo channel, and build or read a minimal 16-bit PCM WAV file.
 */
#include "tests/effects/PlugInDocument.h"

#include "tests/support/TestSupport.h"

#include <QtEndian>

#include <cstring>
#include <random>

void PlugInDocumentTest::SetUp()
{
    ResetDocumentState();
    Window = std::make_unique<THeadlessDocumentWindow>();
    Window->TempFolder = TestDir();
    Store = std::make_unique<TFileAndMemoryStream>(true, 0, QString());
    SampleStore = Store.get();
}

void PlugInDocumentTest::TearDown()
{
    // SampleStore is cleared before Store is destroyed, so the global never points at a freed
    // stream.
    SampleStore = nullptr;
    Store.reset();
    Window.reset();
    ResetDocumentState();
}

void PlugInDocumentTest::LoadSamples(const std::vector<qint16>& Samples, int Channels, quint32 Rate)
{
    const QByteArray Bytes = SamplesToBytes(Samples);
    // The store is truncated and rewound first, so a second LoadSamples in the same test replaces
    // the sound instead of adding to it.
    Store->SetSize(0);
    Store->SetPosition(0);
    Store->WriteBuffer(Bytes.constData(), Bytes.size());
    SampleDataLength = Bytes.size();
    ChannelCount = quint16(Channels);
    SampleRate = Rate;
    BitsPerSample = 16;
    BytesPerSecond = Rate * Channels * 2;
    // Only stereo counts as linked. The loop spans the whole sound in bytes.
    LinkedChannels = Channels == 2;
    LoopStart = 0;
    LoopEnd = quint32(Bytes.size());
}

std::vector<qint16> PlugInDocumentTest::Sound()
{
    QByteArray Bytes(SampleDataLength, '\0');
    Store->SetPosition(0);
    Store->ReadBuffer(Bytes.data(), SampleDataLength);
    return BytesToSamples(Bytes);
}

QByteArray SamplesToBytes(const std::vector<qint16>& Samples)
{
    QByteArray Bytes(qsizetype(2 * Samples.size()), '\0');
    for (std::size_t I = 0; I < Samples.size(); ++I)
        qToLittleEndian<qint16>(Samples[I], Bytes.data() + 2 * I);
    return Bytes;
}

std::vector<qint16> BytesToSamples(const QByteArray& Bytes)
{
    std::vector<qint16> Samples(std::size_t(Bytes.size() / 2));
    for (std::size_t I = 0; I < Samples.size(); ++I)
        Samples[I] = qFromLittleEndian<qint16>(Bytes.constData() + 2 * I);
    return Samples;
}

std::vector<qint16> Noise(int Count, unsigned Seed)
{
    std::mt19937 Random(Seed);
    std::uniform_int_distribution<int> Value(-32768, 32767);
    std::vector<qint16> Samples(static_cast<std::size_t>(Count));
    // The first four samples are fixed, so every noise buffer holds -32768, 32767, -1 and 0
    // whatever the seed; the rest are uniform over the full 16-bit range.
    const qint16 Extremes[] = {-32768, 32767, -1, 0};
    for (int I = 0; I < Count; ++I)
        Samples[std::size_t(I)] = I < 4 ? Extremes[I] : qint16(Value(Random));
    return Samples;
}

std::vector<qint16> Channel(const std::vector<qint16>& Stereo, int First)
{
    std::vector<qint16> One;
    for (std::size_t I = std::size_t(First); I < Stereo.size(); I += 2)
        One.push_back(Stereo[I]);
    return One;
}

QByteArray WaveFile(const QByteArray& Pcm, int Channels, quint32 Rate)
{
    QByteArray File(44, '\0');
    char* H = File.data();
    std::memcpy(H, "RIFF", 4);
    // The RIFF size is the file length minus 8, which is 36 header bytes plus the data; for
    // example, 40000 bytes of PCM gives 40036.
    qToLittleEndian<quint32>(quint32(36 + Pcm.size()), H + 4);
    std::memcpy(H + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, H + 16);
    qToLittleEndian<quint16>(1, H + 20);
    qToLittleEndian<quint16>(quint16(Channels), H + 22);
    qToLittleEndian<quint32>(Rate, H + 24);
    // The byte rate and block align assume 2 bytes per sample: mono at 44100 Hz gives 88200 and 2.
    qToLittleEndian<quint32>(Rate * Channels * 2, H + 28);
    qToLittleEndian<quint16>(quint16(Channels * 2), H + 32);
    qToLittleEndian<quint16>(16, H + 34);
    std::memcpy(H + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(Pcm.size()), H + 40);
    return File + Pcm;
}

QByteArray WaveData(const QByteArray& File)
{
    // Chunks start after the 12-byte RIFF header. Each step skips the chunk's 8-byte header, its
    // data, and a pad byte when the size is odd, so a 17-byte chunk moves the position on by 26.
    qsizetype At = 12;
    while (At + 8 <= File.size()) {
        const qsizetype Size = qFromLittleEndian<quint32>(File.constData() + At + 4);
        if (File.mid(At, 4) == "data")
            return File.mid(At + 8, std::min(Size, File.size() - At - 8));
        At += 8 + Size + (Size & 1);
    }
    return QByteArray();
}
