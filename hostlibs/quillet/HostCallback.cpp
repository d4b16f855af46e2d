/*
 * Answers three opcodes with fixed values and every other opcode with 0, ignoring all other
 * arguments.
 */
#include "hostlibs/quillet/HostCallback.h"

namespace quillet {

intptr_t HostCallback(vst::Effect* Fx, int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt)
{
    switch (Opcode) {
    case vst::audioMasterVersion:
        return 2;
    case vst::audioMasterCurrentId:
        return 0x54455354;  // "TEST"
    case vst::audioMasterPinConnected:
        return 1;
    default:
        return 0;
    }
}

}  // namespace quillet
