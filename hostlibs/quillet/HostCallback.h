#pragma once
// The host callback every effect gets from its entry point. It answers the version (2), the current
// id ("TEST") and pin questions (1) and nothing else; it keeps no state, so any thread may call it.

#include "platform/vst/VstEffect.h"

namespace quillet {

intptr_t HostCallback(vst::Effect* Fx, int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt);

}  // namespace quillet
