// A VST 2 effect for the host tests, built several times with different entry-point names. What it
// is and does comes from the environment variable TEST_VST, read when the entry point is called:
// "key=value;key=value". Keys and defaults:
//   magic (0x56737450)    the structure's magic
//   identify (NvEf)       what effIdentify answers
//   null (0)              1: the entry point returns no effect
//   flags (16)            the flags word
//   in, out (2, 2)        declared inputs and outputs
//   params (3), programs (1)
//   text (0)              length of every parameter text; 0 gives short ones
//   editor (1)            what effEditOpen answers
//   rect (0,0,300,500)    top,left,bottom,right of the editor, or "null" to leave the pointer null
//   mode (pass)           pass: output k = input k (the last input for outputs beyond the inputs);
//                         emit: output 0 cycles through EmitValues, output 1 through their negatives
//   dirty (0)             1: after a block, write 1.0 into every input (as in-place plug-ins do)
//   fpe (0)               1: divide by zero in effOpen and in every block
//   inputs (0)            1: every block also writes "inputs equal" or "inputs differ" (the first two)
//   log                   file that receives one line per call; every call that arrives after
//                         effClose is written "after-close <call>"
//   hang (none)           open: effOpen hangs; off: effMainsChanged with 0 (switch-off) hangs;
//                         process: every block hangs
//   slow (0)              milliseconds every block takes
//   slowopen (0)          milliseconds effOpen takes
// A call that hangs does not return while the hang is armed: test_vst_arm_hang() arms it (it is armed
// when the library is loaded), test_vst_release_hang() lets every hanging call return and keeps later
// ones from hanging until the next arm; test_vst_hang_entered() tells how many calls have entered a
// hang so far.
// Parameter i starts at (i mod 5) / 4 (parameters beyond the first 65,536 stay 0).

#include "platform/vst/VstEffect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#ifndef TEST_VST_ENTRY
#define TEST_VST_ENTRY main
#endif
#define TEST_VST_TEXT2(x) #x
#define TEST_VST_TEXT(x) TEST_VST_TEXT2(x)

namespace {

const float EmitValues[] = {0.5f,  -0.5f, -0.00001f, 0.99999f, 1.0f,     1.5f,
                            -1.0f, -2.0f, 0.0f,      std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};

struct TConfig {
    int32_t Magic = vst::EffectMagic;
    intptr_t Identify = vst::IdentifyAnswer;
    bool NullEffect = false;
    int32_t Flags = vst::effFlagsCanReplacing;
    int32_t Inputs = 2;
    int32_t Outputs = 2;
    int32_t Params = 3;
    int32_t Programs = 1;
    int TextLength = 0;
    intptr_t EditorAnswer = 1;
    bool NullRect = false;
    vst::Rect EditorRect = {0, 0, 300, 500};
    bool Emit = false;
    bool Dirty = false;
    bool DivideByZero = false;
    bool LogInputs = false;
    std::string LogPath;
    std::string Hang;
    int SlowMs = 0;
    int SlowOpenMs = 0;
};

TConfig Config;
vst::Effect Fx;
vst::HostCallbackProc Host = nullptr;
std::vector<float> Values;
bool Closed = false;
vst::Rect EditorRect;
volatile float Zero = 0.0f;
volatile float Sink = 0.0f;
std::atomic<int> HangEntered{0};
// A hang waits until the generation it began in is released; arming starts a new generation.
std::atomic<int> HangGeneration{1};
std::atomic<int> ReleasedGeneration{0};

void Log(const char* Format, ...)
{
    if (Config.LogPath.empty())
        return;
    FILE* File = std::fopen(Config.LogPath.c_str(), "a");
    if (!File)
        return;
    if (Closed)
        std::fputs("after-close ", File);
    va_list Args;
    va_start(Args, Format);
    std::vfprintf(File, Format, Args);
    va_end(Args);
    std::fputc('\n', File);
    std::fclose(File);
}

void HangAt(const char* Point)
{
    if (Config.Hang != Point)
        return;
    Log("hang %s", Point);
    const int Generation = HangGeneration;
    ++HangEntered;
    while (ReleasedGeneration < Generation)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Log("returned %s", Point);
}

void ReadConfig()
{
    Config = TConfig();
    const char* Text = std::getenv("TEST_VST");
    std::string All = Text ? Text : "";
    size_t Pos = 0;
    while (Pos < All.size()) {
        size_t End = All.find(';', Pos);
        if (End == std::string::npos)
            End = All.size();
        const std::string Item = All.substr(Pos, End - Pos);
        Pos = End + 1;
        const size_t Eq = Item.find('=');
        if (Eq == std::string::npos)
            continue;
        const std::string Key = Item.substr(0, Eq);
        const std::string Value = Item.substr(Eq + 1);
        const long long Number = std::strtoll(Value.c_str(), nullptr, 0);
        if (Key == "magic")
            Config.Magic = int32_t(Number);
        else if (Key == "identify")
            Config.Identify = intptr_t(Number);
        else if (Key == "null")
            Config.NullEffect = Number != 0;
        else if (Key == "flags")
            Config.Flags = int32_t(Number);
        else if (Key == "in")
            Config.Inputs = int32_t(Number);
        else if (Key == "out")
            Config.Outputs = int32_t(Number);
        else if (Key == "params")
            Config.Params = int32_t(Number);
        else if (Key == "programs")
            Config.Programs = int32_t(Number);
        else if (Key == "text")
            Config.TextLength = int(Number);
        else if (Key == "editor")
            Config.EditorAnswer = intptr_t(Number);
        else if (Key == "rect" && Value == "null")
            Config.NullRect = true;
        else if (Key == "rect")
            std::sscanf(Value.c_str(), "%hd,%hd,%hd,%hd", &Config.EditorRect.top, &Config.EditorRect.left,
                        &Config.EditorRect.bottom, &Config.EditorRect.right);
        else if (Key == "mode")
            Config.Emit = Value == "emit";
        else if (Key == "dirty")
            Config.Dirty = Number != 0;
        else if (Key == "fpe")
            Config.DivideByZero = Number != 0;
        else if (Key == "inputs")
            Config.LogInputs = Number != 0;
        else if (Key == "log")
            Config.LogPath = Value;
        else if (Key == "hang")
            Config.Hang = Value;
        else if (Key == "slow")
            Config.SlowMs = int(Number);
        else if (Key == "slowopen")
            Config.SlowOpenMs = int(Number);
    }
}

// Text of the requested length (at least the stem), written with its terminator.
void WriteText(void* Ptr, const char* Stem, int32_t Index)
{
    char Short[64];
    std::snprintf(Short, sizeof Short, "%s%d", Stem, int(Index));
    std::string Text = Short;
    if (Config.TextLength > 0)
        Text.resize(size_t(Config.TextLength), 'x');
    std::memcpy(Ptr, Text.c_str(), Text.size() + 1);
}

intptr_t Dispatcher(vst::Effect*, int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt)
{
    switch (Opcode) {
    case vst::effOpen:
        Log("open");
        HangAt("open");
        if (Config.SlowOpenMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(Config.SlowOpenMs));
        if (Config.DivideByZero)
            Sink = 1.0f / Zero;
        return 0;
    case vst::effClose:
        Log("close");
        Closed = true;
        return 0;
    case vst::effSetProgram:
        Log("program %ld", long(Value));
        return 0;
    case vst::effGetParamLabel:
        Log("label %d", int(Index));
        WriteText(Ptr, "unit", Index);
        return 0;
    case vst::effGetParamDisplay:
        Log("display %d", int(Index));
        WriteText(Ptr, "value", Index);
        return 0;
    case vst::effGetParamName:
        Log("name %d", int(Index));
        WriteText(Ptr, "name", Index);
        return 0;
    case vst::effSetSampleRate:
        Log("rate %g", double(Opt));
        return 0;
    case vst::effSetBlockSize:
        Log("block %ld", long(Value));
        return 0;
    case vst::effMainsChanged:
        Log("mains %ld", long(Value));
        if (Value == 0)
            HangAt("off");
        return 0;
    case vst::effEditGetRect:
        Log("getrect");
        if (!Config.NullRect) {
            EditorRect = Config.EditorRect;
            *static_cast<vst::Rect**>(Ptr) = &EditorRect;
        }
        return 1;
    case vst::effEditOpen:
        Log("editopen %lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(Ptr)));
        return Config.EditorAnswer;
    case vst::effEditClose:
        Log("editclose");
        return 0;
    case vst::effEditIdle:
        Log("idle");
        return 0;
    case vst::effIdentify:
        Log("identify");
        return Config.Identify;
    default:
        Log("op %d", int(Opcode));
        return 0;
    }
}

void Produce(float** Inputs, float** Outputs, int32_t Frames, bool Add)
{
    HangAt("process");
    if (Config.SlowMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(Config.SlowMs));
    for (int32_t C = 0; C < Config.Outputs; ++C) {
        const float* From = Config.Inputs > 0 ? Inputs[C < Config.Inputs ? C : Config.Inputs - 1] : nullptr;
        for (int32_t I = 0; I < Frames; ++I) {
            float Value = From ? From[I] : 0.0f;
            if (Config.Emit) {
                const float E = EmitValues[size_t(I) % (sizeof EmitValues / sizeof EmitValues[0])];
                Value = C == 1 ? -E : E;
            }
            Outputs[C][I] = Add ? Outputs[C][I] + Value : Value;
        }
    }
    if (Config.DivideByZero)
        Sink = 1.0f / Zero;
    if (Config.Dirty) {
        for (int32_t C = 0; C < Config.Inputs; ++C)
            for (int32_t I = 0; I < Frames; ++I)
                Inputs[C][I] = 1.0f;
    }
}

// Every input beyond the second must arrive silent: the host owns them and has no sound for them.
void CheckExtraInputs(float** Inputs, int32_t Frames)
{
    for (int32_t C = 2; C < Config.Inputs; ++C)
        for (int32_t I = 0; I < Frames; ++I)
            if (Inputs[C][I] != 0.0f) {
                Log("dirty-input %d", int(C));
                return;
            }
}

void Process(vst::Effect*, float** Inputs, float** Outputs, int32_t Frames)
{
    Log("process %d", int(Frames));
    CheckExtraInputs(Inputs, Frames);
    Produce(Inputs, Outputs, Frames, true);
}

void ProcessReplacing(vst::Effect*, float** Inputs, float** Outputs, int32_t Frames)
{
    Log("replacing %d", int(Frames));
    if (Config.LogInputs && Config.Inputs >= 2)
        Log(std::memcmp(Inputs[0], Inputs[1], sizeof(float) * size_t(Frames)) == 0 ? "inputs equal" : "inputs differ");
    CheckExtraInputs(Inputs, Frames);
    Produce(Inputs, Outputs, Frames, false);
}

void SetParameter(vst::Effect*, int32_t Index, float Value)
{
    Log("set %d %g", int(Index), double(Value));
    if (Index >= 0 && size_t(Index) < Values.size())
        Values[size_t(Index)] = Value;
}

float GetParameter(vst::Effect*, int32_t Index)
{
    if (Closed)
        Log("get %d", int(Index));
    return Index >= 0 && size_t(Index) < Values.size() ? Values[size_t(Index)] : 0.0f;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int test_vst_hang_entered()
{
    return HangEntered;
}

extern "C" __attribute__((visibility("default"))) void test_vst_arm_hang()
{
    ++HangGeneration;
}

extern "C" __attribute__((visibility("default"))) void test_vst_release_hang()
{
    ReleasedGeneration = HangGeneration.load();
}

extern "C" __attribute__((visibility("default"))) vst::Effect* TestEntry(vst::HostCallbackProc Callback) __asm__(
    TEST_VST_TEXT(TEST_VST_ENTRY));

extern "C" vst::Effect* TestEntry(vst::HostCallbackProc Callback)
{
    ReadConfig();
    Closed = false;
    Host = Callback;
    Log("host-version %ld", long(Host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f)));
    Log("host-id %lx", long(Host(nullptr, vst::audioMasterCurrentId, 0, 0, nullptr, 0.0f)));
    Log("host-pin %ld", long(Host(nullptr, vst::audioMasterPinConnected, 0, 0, nullptr, 0.0f)));
    Log("host-other %ld", long(Host(nullptr, 16, 0, 0, nullptr, 0.0f)));
    if (Config.NullEffect)
        return nullptr;
    // A huge declared count keeps values for the first 65,536 parameters only; the rest read 0.
    Values.assign(size_t(std::clamp(Config.Params, 0, 65536)), 0.0f);
    for (size_t I = 0; I < Values.size(); ++I)
        Values[I] = float(I % 5) / 4.0f;
    Fx = vst::Effect();
    Fx.magic = Config.Magic;
    Fx.dispatcher = &Dispatcher;
    Fx.process = &Process;
    Fx.processReplacing = &ProcessReplacing;
    Fx.setParameter = &SetParameter;
    Fx.getParameter = &GetParameter;
    Fx.numPrograms = Config.Programs;
    Fx.numParams = Config.Params;
    Fx.numInputs = Config.Inputs;
    Fx.numOutputs = Config.Outputs;
    Fx.flags = Config.Flags;
    return &Fx;
}
