#pragma once
// TWatchedSampleStore: the document's sample store, in memory, while the object lives, watching a copy
// of the whole sound that reads it from its start once Watch() was called. A copy made by a worker is
// held after its first piece until the main thread has answered (Answered()); a copy made on the main
// thread is not held, as nothing could answer it meanwhile. With FailAfterAnswer the copy's reads fail
// from then on. The undo-copy tests show with it that the window answers while a long sound is copied.

#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "platform/threads/MainThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class TWatchedSampleStore : public TFileAndMemoryStream {
public:
    TWatchedSampleStore()
        : TFileAndMemoryStream(true, 0, QString())
        , FOriginal(SampleStore)
    {
        SampleStore = this;
    }
    ~TWatchedSampleStore() override
    {
        Answered();
        SampleStore = FOriginal;
    }
    // Length 0 watches nothing.
    void Watch(qint32 Length)
    {
        FLength = Length;
        FRead = 0;
        FAnswered = false;
    }
    std::atomic<bool> FailAfterAnswer{false};
    // The copy has read part of the sound, not all of it.
    bool CopyUnderWay() const { return FLength > 0 && FRead > 0 && FRead < FLength; }
    void Answered()
    {
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FAnswered = true;
        }
        FChanged.notify_all();
    }
    qint32 Read(void* Buffer, qint32 Count) override
    {
        if (CopyUnderWay() && !plat::IsMainThread()) {
            std::unique_lock<std::mutex> Guard(FLock);
            FChanged.wait_for(Guard, std::chrono::seconds(60), [this] { return FAnswered.load(); });
        }
        if (FailAfterAnswer && CopyUnderWay() && FAnswered)
            return 0;
        const qint32 Done = TFileAndMemoryStream::Read(Buffer, Count);
        if (FLength > 0 && FRead < FLength)
            FRead += Done;
        return Done;
    }

private:
    TFileAndMemoryStream* FOriginal;
    std::atomic<qint32> FLength{0};
    std::atomic<qint32> FRead{0};
    std::mutex FLock;
    std::condition_variable FChanged;
    std::atomic<bool> FAnswered{false};
};
