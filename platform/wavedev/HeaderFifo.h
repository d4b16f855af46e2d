#pragma once
// First-in first-out list of queued headers, linked through WaveHeader::next so that the audio
// thread never allocates. Not synchronised: the owner holds its lock around every call.

#include "platform/wavedev/WaveHeader.h"

namespace plat {

class HeaderFifo {
public:
    WaveHeader* Front() const { return FHead; }

    void PushBack(WaveHeader* Header)
    {
        Header->next = nullptr;
        if (FTail)
            FTail->next = Header;
        else
            FHead = Header;
        FTail = Header;
    }

    WaveHeader* PopFront()
    {
        WaveHeader* header = FHead;
        if (header) {
            FHead = header->next;
            if (!FHead)
                FTail = nullptr;
            header->next = nullptr;
        }
        return header;
    }

private:
    WaveHeader* FHead = nullptr;
    WaveHeader* FTail = nullptr;
};

}  // namespace plat
