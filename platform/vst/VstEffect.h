#pragma once
// The VST 2 effect binary interface: the effect structure a plug-in's entry point hands back, the
// dispatcher opcodes, flags and host callback opcodes this system uses, and the editor rectangle.
// Declared from the interface's published behaviour; the layout is the one plug-ins built for
// 64-bit Linux use (checked below). Calls go in both directions with the C calling convention.
//
// A plug-in library exports an entry point (by convention "VSTPluginMain", older ones "main")
// that takes the host callback and returns a new effect, or null. The host talks to the effect
// through its dispatcher and the four function pointers; effClose destroys the effect, after which
// the structure must not be touched.

#include <cstddef>
#include <cstdint>

namespace vst {

struct Effect;

// Host callback and dispatcher share one signature: effect, opcode, index, value, pointer, float.
using HostCallbackProc = intptr_t (*)(Effect* Fx, int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr,
                                      float Opt);
using DispatcherProc = intptr_t (*)(Effect* Fx, int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr,
                                    float Opt);
// Both process calls take arrays of channel pointers, one per declared input and output.
using ProcessProc = void (*)(Effect* Fx, float** Inputs, float** Outputs, int32_t Frames);
using SetParameterProc = void (*)(Effect* Fx, int32_t Index, float Value);
using GetParameterProc = float (*)(Effect* Fx, int32_t Index);
using EntryProc = Effect* (*)(HostCallbackProc Host);

// 'VstP': every valid effect structure starts with it.
constexpr int32_t EffectMagic = 0x56737450;
// 'NvEf': the answer of effIdentify from plug-ins that still implement it.
constexpr int32_t IdentifyAnswer = 0x4E764566;

struct Effect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // accumulating: adds its output to what the output buffers hold
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;  // the plug-in's own
    void* user;    // the host's own
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;  // overwrites the output buffers
    void* processDoubleReplacing;
    char future[56];
};

#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(Effect, dispatcher) == 8);
static_assert(offsetof(Effect, numPrograms) == 40);
static_assert(offsetof(Effect, flags) == 56);
static_assert(offsetof(Effect, object) == 96);
static_assert(offsetof(Effect, uniqueID) == 112);
static_assert(offsetof(Effect, processReplacing) == 120);
static_assert(sizeof(Effect) == 192);
#endif

// Dispatcher opcodes.
enum : int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetParamLabel = 6,    // ptr: text buffer for the unit
    effGetParamDisplay = 7,  // ptr: text buffer for the value
    effGetParamName = 8,     // ptr: text buffer for the name
    effSetSampleRate = 10,   // opt: the rate
    effSetBlockSize = 11,    // value: the most frames one process call gets
    effMainsChanged = 12,    // value: 1 on, 0 off
    effEditGetRect = 13,     // ptr: Rect** the effect points at its rectangle (may leave it null)
    effEditOpen = 14,        // ptr: the parent window (an X11 window id)
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
};

// Flags word bits.
enum : int32_t {
    effFlagsHasEditor = 1,
    effFlagsCanMono = 8,
    effFlagsCanReplacing = 16,
    effFlagsIsSynth = 256,
};

// Host callback opcodes.
enum : int32_t {
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterPinConnected = 4,
};

// The editor's rectangle in pixels, in the plug-in's memory.
struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

}  // namespace vst
