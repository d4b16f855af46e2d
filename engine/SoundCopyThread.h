#pragma once
// TSoundCopyThread: a copy of the whole sound into a store of its own, made on a worker so that the
// window answers while a long sound is copied (the whole-document undo snapshot of the plug-in runs).
//
// Use (main thread): construct with the store the copy goes into (new and empty, so that whatever the
// store it will replace holds stays untouched until the copy is whole), set OnTerminate and start
// it. The worker copies SampleDataLength bytes from the start of the sample store to the start of
// Target, moves the progress gauge from 0 to 100, and stops between pieces once Terminate() was
// called. It touches no other document value. In the completion, Complete() says whether Target holds
// the whole sound (a Terminate() that came after the last piece leaves it whole: the caller decides
// what a late Cancel means); after a store error FatalException() holds its message.

#include "platform/threads/Thread.h"

#include <atomic>

class TFileAndMemoryStream;

class TSoundCopyThread : public plat::TThread {
public:
    explicit TSoundCopyThread(TFileAndMemoryStream* Target);

    bool Complete() const { return FComplete.load(); }

protected:
    void Execute() override;

private:
    TFileAndMemoryStream* FTarget;
    std::atomic<bool> FComplete{false};
};
