#pragma once
// The store of its own a SCSI driver receives a sample into. It is made beside the receive stream (a
// new temporary file in the same folder, or memory when the receive stream is in memory) and reaches
// the receive stream only through CommitTo, once every byte has arrived; a receive that fails frees it
// and leaves the receive stream as it was.
//
// One thread at a time: Begin and the rest on the thread that runs the receive's steps, once the
// sampler's header was accepted. Free (also from the destructor) deletes a temporary file.

#include <QtGlobal>

class TFileAndMemoryStream;

class TReceiveStaging {
public:
    TReceiveStaging() = default;
    ~TReceiveStaging();
    TReceiveStaging(const TReceiveStaging&) = delete;
    TReceiveStaging& operator=(const TReceiveStaging&) = delete;

    // Frees the store of an earlier receive and makes an empty one beside Target. Throws when no file
    // can be made.
    void Begin(const TFileAndMemoryStream& Target);
    // The store; null before Begin and after Free.
    TFileAndMemoryStream* Store() const { return FStore; }
    // Empties the store and positions it at 0; it grows as the received bytes are written to it, so
    // what a sampler announces reserves nothing.
    void Prepare();
    // Replaces Target's contents with the store's first Length bytes (Target left at position 0),
    // then frees the store. Throws on a failed read or write.
    void CommitTo(TFileAndMemoryStream& Target, qint32 Length);
    void Free();

private:
    TFileAndMemoryStream* FStore = nullptr;
};
