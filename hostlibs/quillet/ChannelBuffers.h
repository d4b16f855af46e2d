#pragma once
// The float buffers one effect processes in: an array of input channel pointers and one of output
// channel pointers, each with at least two channels of the same number of frames, so an effect that
// declares fewer channels still gets a left and a right, and one that declares more gets all it
// reads and writes. Allocated once per block size and effect, reused for every block.

#include <cstdint>
#include <memory>

namespace quillet {

class TChannelBuffers {
public:
    // Buffers of Frames floats for max(2, Inputs) inputs and max(2, Outputs) outputs, zeroed; null
    // when Frames is not positive or the memory cannot be had.
    static TChannelBuffers* Create(int32_t Frames, int32_t Inputs, int32_t Outputs);

    int32_t Frames() const { return FFrames; }
    int32_t InputCount() const { return FInputCount; }
    int32_t OutputCount() const { return FOutputCount; }
    float** Inputs() { return FInputs.get(); }
    float** Outputs() { return FOutputs.get(); }

    // Zeroes the first Count frames of the inputs from First on, and of every output.
    void ClearInputsFrom(int32_t First, int32_t Count);
    void ClearOutputs(int32_t Count);

private:
    TChannelBuffers() = default;

    int32_t FFrames = 0;
    int32_t FInputCount = 0;
    int32_t FOutputCount = 0;
    std::unique_ptr<float[]> FStorage;
    std::unique_ptr<float*[]> FInputs;
    std::unique_ptr<float*[]> FOutputs;
};

}  // namespace quillet
