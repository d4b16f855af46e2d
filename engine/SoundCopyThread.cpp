/*
 * Copies the whole sample store into the target store, one stretch at a time, and moves the gauge
 * after each stretch. The completion flag is set only after every byte has been copied.
 */
#include "engine/SoundCopyThread.h"

#include "engine/BlockRoutines.h"
#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/ProgressState.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

TSoundCopyThread::TSoundCopyThread(TFileAndMemoryStream* Target)
    : FTarget(Target)
{
}

void TSoundCopyThread::Execute()
{
    const qint32 Length = SampleDataLength;
    SampleStore->SetPosition(0);
    FTarget->SetPosition(0);
    TBlockControl Control;
    Control.StopRequested = [this] { return Terminated(); };
    // The gauge moves on after each stretch; within one the copy still stops between its pieces.
    qint32 Done = 0;
    while (Done < Length) {
        if (Terminated())
            return;
        const qint32 Stretch = std::min(FileCopyPieceBytes, Length - Done);
        const qint32 Copied = CopyStoreBlocks(SampleStore, FTarget, Stretch, 1, &Control);
        Done += Copied;
        // For example, a Length of 1000 with 250 bytes done puts the gauge at 25.
        ProcessProgress.SetPosition(int(plat::Round64(double(Done) / Length * 100)));
        // A short count means the copy stopped inside a stretch, and returning here leaves
        // FComplete false.
        if (Copied < Stretch)
            return;
    }
    FComplete = true;
}
