/*
 * Allocates one zeroed block holding every channel end to end, inputs first, plus two arrays of
 * pointers into it. The clear methods zero a frame range per channel between uses.
 */
#include "hostlibs/quillet/ChannelBuffers.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quillet {

TChannelBuffers* TChannelBuffers::Create(int32_t Frames, int32_t Inputs, int32_t Outputs)
{
    if (Frames <= 0)
        return nullptr;
    const int32_t InputCount = std::max<int32_t>(2, Inputs);
    const int32_t OutputCount = std::max<int32_t>(2, Outputs);
    // For example, 512 frames, 1 input and 6 outputs become 2 + 6 channels, 4096 floats.
    const size_t Total = size_t(Frames) * size_t(InputCount + OutputCount);
    std::unique_ptr<TChannelBuffers> Buffers(new (std::nothrow) TChannelBuffers);
    if (!Buffers)
        return nullptr;
    Buffers->FStorage.reset(new (std::nothrow) float[Total]());
    Buffers->FInputs.reset(new (std::nothrow) float*[size_t(InputCount)]);
    Buffers->FOutputs.reset(new (std::nothrow) float*[size_t(OutputCount)]);
    // On a failed allocation, the unique_ptrs free whatever was obtained when Buffers goes out of
    // scope.
    if (!Buffers->FStorage || !Buffers->FInputs || !Buffers->FOutputs)
        return nullptr;
    Buffers->FFrames = Frames;
    Buffers->FInputCount = InputCount;
    Buffers->FOutputCount = OutputCount;
    float* Next = Buffers->FStorage.get();
    // Input C starts at C x Frames, and output C at (InputCount + C) x Frames.
    for (int32_t C = 0; C < InputCount; ++C, Next += Frames)
        Buffers->FInputs[size_t(C)] = Next;
    for (int32_t C = 0; C < OutputCount; ++C, Next += Frames)
        Buffers->FOutputs[size_t(C)] = Next;
    return Buffers.release();
}

void TChannelBuffers::ClearInputsFrom(int32_t First, int32_t Count)
{
    // Count must not exceed Frames, or the clear runs into the next channel.
    for (int32_t C = First; C < FInputCount; ++C)
        std::memset(FInputs[size_t(C)], 0, sizeof(float) * size_t(Count));
}

void TChannelBuffers::ClearOutputs(int32_t Count)
{
    for (int32_t C = 0; C < FOutputCount; ++C)
        std::memset(FOutputs[size_t(C)], 0, sizeof(float) * size_t(Count));
}

}  // namespace quillet
