#pragma once
// A Sample Dump driver wired as the main window wires it (ports, status panel, wave reader, store,
// completion event), with the sound in its store as 16-bit samples, for the transfer tests.

#include "engine/FileAndMemoryStream.h"
#include "engine/WaveSmoother.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "sampler/SampleDumpDriver.h"
#include "sampler/StatusPanel.h"

#include <QtEndian>

#include <memory>
#include <vector>

struct TSampleDumpRig {
    explicit TSampleDumpRig(TStatusPanel::TShowText Show = {})
        : Panel(std::move(Show))
    {
        Driver.SetMidiPorts(&Input, &Output);
        Driver.SetStatusPanel(&Panel);
        Driver.SetWaveReader(&Reader);
        Driver.SetReceiveStream(&Store);
        Driver.SetCompletionEvent(Event);
    }

    // The store holds Samples, little-endian, and nothing else.
    void Fill(const std::vector<qint16>& Samples)
    {
        QByteArray Bytes(qsizetype(2 * Samples.size()), '\0');
        for (std::size_t i = 0; i < Samples.size(); ++i)
            qToLittleEndian(Samples[i], Bytes.data() + 2 * i);
        Store.SetSize(0);
        Store.Seek(0, plat::soFromBeginning);
        Store.WriteBuffer(Bytes.constData(), qint32(Bytes.size()));
    }

    std::vector<qint16> StoredSamples()
    {
        QByteArray Bytes(qsizetype(Store.GetSize() / 2 * 2), '\0');
        Store.Seek(0, plat::soFromBeginning);
        Store.ReadBuffer(Bytes.data(), qint32(Bytes.size()));
        std::vector<qint16> Samples(std::size_t(Bytes.size() / 2));
        for (std::size_t i = 0; i < Samples.size(); ++i)
            Samples[i] = qFromLittleEndian<qint16>(Bytes.constData() + 2 * i);
        return Samples;
    }

    // A send of the whole store as one mono sound of Frames frames at 44.1 kHz.
    static TSendSampleArgs MonoSend(int Frames, qint32 Number)
    {
        TSendSampleArgs Args;
        Args.SampleNumber = Number;
        Args.BlockLength = quint32(2 * Frames);
        Args.SourceChannels = 1;
        Args.SampleRate = 44100;
        Args.WholeBlock = true;
        return Args;
    }

    TMidiInput Input;
    TMidiOutput Output;
    TStatusPanel Panel;
    TWaveSmoother Reader;
    TFileAndMemoryStream Store{true, 0, QString()};
    std::shared_ptr<TCompletionEvent> Event = std::make_shared<TCompletionEvent>();
    TSDSDriver Driver;
};
