#pragma once
// The texts a Sample Dump send and a receive (or the driver that starts them) both show, for the same
// failure.

namespace sds {

constexpr const char* NoAnswerText = "No answer from the sampler!";
constexpr const char* HeldTooLongText = "The sampler kept the dump waiting too long!";
constexpr const char* CancelledText = "The sampler cancelled the dump!";
constexpr const char* FormatText = "Incorrect sample format (must be 16 bit!)";

}  // namespace sds
