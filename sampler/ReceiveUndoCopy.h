#pragma once
// The undo snapshot of a received sample: a copy of the whole sound it replaces, made by a worker
// (TSoundCopyThread) so that the window answers while a long sound is copied, into a store of its own,
// so that the undo the user has stays as it was unless the sample becomes the document.
//
// Main thread only. Start once the sample arrived whole, before it replaces the sound: the worker is
// kept in DocWindow->CurrentThread, and the status panel shows how far the copy is. Done runs when the
// worker has ended; Copied() then says whether the copy is whole and was not stopped. Take, once the
// sample is in SampleStore and before the document's values change, makes the copy the snapshot (undo
// kind 11 over the whole sound, which takes the sample out again). A copy not taken is freed with the
// object, its file deleted; an object destroyed while its worker runs stops the worker, whose end then
// frees the copy.

#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <functional>
#include <memory>

class TFileAndMemoryStream;
class TSoundCopyThread;
class TStatusPanel;

class TReceiveUndoCopy {
public:
    explicit TReceiveUndoCopy(TStatusPanel& Panel);
    ~TReceiveUndoCopy();
    TReceiveUndoCopy(const TReceiveUndoCopy&) = delete;
    TReceiveUndoCopy& operator=(const TReceiveUndoCopy&) = delete;

    // A document is loaded and undo is on: a received sample takes a snapshot.
    static bool Due();

    // Throws, starting nothing, when the store or the worker cannot be made.
    void Start(std::function<void()> Done);
    // Asks the worker to stop between pieces; the copy then counts as not made, however far it got.
    void Stop();
    bool Running() const { return FWorker != nullptr; }
    bool Copied() const { return FCopy != nullptr && !FStopped; }
    // The message of the store error that ended the copy; empty otherwise.
    const QString& Failure() const { return FFailure; }

    // ReceivedLength: the bytes of the sample now in SampleStore.
    void Take(qint32 ReceivedLength);

private:
    void ShowProgress();

    TStatusPanel& FPanel;
    QTimer FProgressTimer;
    TSoundCopyThread* FWorker = nullptr;
    TFileAndMemoryStream* FCopy = nullptr;
    bool FStopped = false;
    QString FFailure;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
