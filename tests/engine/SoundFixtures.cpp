/*
 * Sets up a fresh document for each test and converts between sample vectors and the raw bytes
 * used by the store and by sox. SetUp builds the headless window and a memory store and points the
 * global SampleStore at it. LoadSamples then fills that store and the format globals, and
 * StoreSamples reads it back. The free helpers default to little-endian 16-bit samples, the layout
 * SoxSamples asks sox for, so their results compare directly.
 */
#include "tests/engine/SoundFixtures.h"

#include <QtEndian>

void SoundDocumentTest::SetUp()
{
    ResetDocumentState();
    Window = std::make_unique<THeadlessDocumentWindow>();
    Store = std::make_unique<TFileAndMemoryStream>(true, 0, QString());
    SampleStore = Store.get();
}

void SoundDocumentTest::TearDown()
{
    // SampleStore is cleared before Store is destroyed, so the global never points at a freed
    // store.
    SampleStore = nullptr;
    Store.reset();
    Window.reset();
    ResetDocumentState();
}

void SoundDocumentTest::LoadSamples(const std::vector<qint16>& Samples, int Channels, quint32 Rate)
{
    const QByteArray Bytes = SamplesToBytes(Samples);
    // Truncating first drops the bytes of a longer sound from an earlier call.
    Store->SetSize(0);
    Store->SetPosition(0);
    Store->WriteBuffer(Bytes.constData(), Bytes.size());
    SampleDataLength = Bytes.size();
    ChannelCount = quint16(Channels);
    SampleRate = Rate;
    BitsPerSample = 16;
    // Stereo loads start linked; tests that want separate channels set LinkedChannels afterwards.
    LinkedChannels = Channels == 2;
}

std::vector<qint16> SoundDocumentTest::StoreSamples(qint32 Position, qint32 Count)
{
    // Count is in bytes: 8 bytes give 4 samples, and an odd count loses its last byte.
    QByteArray Bytes(Count, '\0');
    Store->SetPosition(Position);
    Store->ReadBuffer(Bytes.data(), Count);
    return BytesToSamples(Bytes);
}

QByteArray SamplesToBytes(const std::vector<qint16>& Samples, bool BigEndian)
{
    QByteArray Bytes(int(2 * Samples.size()), '\0');
    for (size_t i = 0; i < Samples.size(); ++i) {
        if (BigEndian)
            qToBigEndian<qint16>(Samples[i], Bytes.data() + 2 * i);
        else
            qToLittleEndian<qint16>(Samples[i], Bytes.data() + 2 * i);
    }
    return Bytes;
}

std::vector<qint16> BytesToSamples(const QByteArray& Bytes, bool BigEndian)
{
    // A trailing odd byte is ignored: 5 bytes give 2 samples.
    std::vector<qint16> Samples(Bytes.size() / 2);
    for (size_t i = 0; i < Samples.size(); ++i)
        Samples[i] = BigEndian ? qFromBigEndian<qint16>(Bytes.constData() + 2 * i)
                               : qFromLittleEndian<qint16>(Bytes.constData() + 2 * i);
    return Samples;
}

std::vector<qint16> NoiseSamples(int Count, quint32 Seed)
{
    static const qint16 Extremes[] = {-32768, 32767, -1, 0};
    std::vector<qint16> Samples(Count);
    // The seed is mixed into the starting state, and each step is a linear congruential update
    // whose upper 16 bits become the sample, so equal seeds give equal sequences.
    quint32 State = Seed * 2654435761u + 1;
    for (int i = 0; i < Count; ++i) {
        State = State * 1664525u + 1013904223u;
        Samples[i] = i < 4 ? Extremes[i] : qint16(State >> 16);
    }
    return Samples;
}

std::vector<qint16> SoxSamples(const QString& Path)
{
    QByteArray Raw;
    // The output "-" sends raw signed 16-bit little-endian data to standard output, which
    // BytesToSamples reads by default.
    RunSox({Path, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
            QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-L"), QStringLiteral("-")},
           &Raw);
    return BytesToSamples(Raw);
}

int SoxInfo(const QString& Path, const char* Option)
{
    QByteArray Text;
    RunSox({QStringLiteral("--i"), QString::fromLatin1(Option), Path}, &Text);
    // Output that is not a number parses as 0.
    return Text.trimmed().toInt();
}
