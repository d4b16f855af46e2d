#pragma once
// A document for the processing workers: the sound fixture's memory sample store plus a scratch store
// as EditScratchStream (undo on), and running a worker to its completion on the test's main thread.

#include "engine/ProcessThread.h"
#include "engine/ProgressState.h"
#include "tests/engine/SoundFixtures.h"

#include <QByteArray>

#include <memory>
#include <vector>

class ProcessDocumentTest : public SoundDocumentTest {
protected:
    void SetUp() override
    {
        SoundDocumentTest::SetUp();
        Scratch = std::make_unique<TFileAndMemoryStream>(true, 0, QString());
        EditScratchStream = Scratch.get();
        Window->EnableUndo = true;
        ProcessProgress.Reset();
    }
    void TearDown() override
    {
        EditScratchStream = nullptr;
        Scratch.reset();
        SoundDocumentTest::TearDown();
    }

    void SetRange(qint32 Start, qint32 End)
    {
        Window->EditStart = Start;
        Window->EditEnd = End;
    }

    // Starts Worker and waits for its completion; the outcome the completion saw.
    TProcessOutcome Run(TProcessThread& Worker)
    {
        TProcessOutcome Seen = TProcessOutcome::Running;
        Worker.OnTerminate = [&](plat::TThread*) { Seen = Worker.Outcome(); };
        Worker.Start();
        Worker.WaitFor();
        return Seen;
    }

    // Every sample of the sample store.
    std::vector<qint16> Sound() { return StoreSamples(0, Store->GetSize()); }
    // The first Count bytes of the scratch store, as samples.
    std::vector<qint16> ScratchSamples(qint32 Count)
    {
        QByteArray Bytes(Count, '\0');
        Scratch->SetPosition(0);
        Scratch->ReadBuffer(Bytes.data(), Count);
        return BytesToSamples(Bytes);
    }

    std::unique_ptr<TFileAndMemoryStream> Scratch;
};

// Samples First .. First + Count - 1 of Samples.
inline std::vector<qint16> Slice(const std::vector<qint16>& Samples, size_t First, size_t Count)
{
    return {Samples.begin() + First, Samples.begin() + First + Count};
}
