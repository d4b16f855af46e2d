// The eight exports of libQuillet.so over one module-global effect. The main thread opens, asks,
// idles and removes; one worker at a time processes. The worker and the main thread meet only on
// two atomics: the worker raises Processing before it reads CurrentEffect, and the main thread
// clears CurrentEffect before it reads Processing, so a block either sees no effect (and passes
// through) or is seen by the main thread, which then keeps the module and the buffers it may be
// using until a later call finds no block running.

#include "hostlibs/quillet/Quillet.h"

#include "hostlibs/quillet/ChannelBuffers.h"
#include "hostlibs/quillet/FloatExceptionMask.h"
#include "hostlibs/quillet/HostCallback.h"
#include "hostlibs/quillet/SampleConversion.h"
#include "platform/vst/VstEffect.h"

#include <atomic>
#include <cmath>

#include <dlfcn.h>

#define QUILLET_EXPORT __attribute__((visibility("default")))

namespace {

using quillet::TChannelBuffers;
using quillet::TFloatExceptionMask;

// More channels than this is taken for a broken structure, not for an effect.
constexpr int32_t MaxChannels = 256;

constexpr EditorRect DefaultEditorRect = {0, 0, 400, 400};

// Main thread only.
void* PluginModule = nullptr;
void* LeftLoadedModule = nullptr;  // removed while a block ran; unloaded once none runs
vst::Effect* OpenEffect = nullptr;  // started (effOpen sent) and not yet closed
bool EditorOpen = false;
int32_t BlockFrames = 0;
float SampleRate = 0.0f;
TChannelBuffers* RetiredBuffers = nullptr;  // replaced while a block ran
EditorRect CurrentRect = DefaultEditorRect;

// Shared with the processing thread.
std::atomic<vst::Effect*> CurrentEffect{nullptr};
std::atomic<TChannelBuffers*> Buffers{nullptr};
std::atomic<bool> Processing{false};
std::atomic<bool> Replacing{false};

// The open in progress (numbered from 1; 0 while none runs) and the one its caller gave up, which
// AbandonOpen may name from any thread.
std::atomic<uint32_t> OpenRunning{0};
std::atomic<uint32_t> OpenAbandoned{0};
uint32_t OpensBegun = 0;

bool OpenGivenUp()
{
    const uint32_t Running = OpenRunning.load();
    return Running != 0 && OpenAbandoned.load() == Running;
}

intptr_t Dispatch(vst::Effect* Fx, int32_t Opcode, int32_t Index = 0, intptr_t Value = 0, void* Ptr = nullptr,
                  float Opt = 0.0f)
{
    return Fx->dispatcher(Fx, Opcode, Index, Value, Ptr, Opt);
}

bool BlockRunning()
{
    return Processing.load();
}

// Frees what a block may have been using, once no block runs.
void ReleaseRetired()
{
    if (BlockRunning())
        return;
    delete RetiredBuffers;
    RetiredBuffers = nullptr;
    if (LeftLoadedModule) {
        dlclose(LeftLoadedModule);
        LeftLoadedModule = nullptr;
    }
}

// Replaces the buffers with Next (may be null). CurrentEffect must be null while this runs.
void ReplaceBuffers(TChannelBuffers* Next)
{
    TChannelBuffers* Old = Buffers.exchange(Next);
    if (!Old)
        return;
    if (BlockRunning()) {
        delete RetiredBuffers;  // an older set no block can be using any more
        RetiredBuffers = Old;
    } else {
        delete Old;
    }
}

// Buffers for the stored block size and the open effect's channels (two and two without one).
TChannelBuffers* MakeBuffers()
{
    return TChannelBuffers::Create(BlockFrames, OpenEffect ? OpenEffect->numInputs : 2,
                                   OpenEffect ? OpenEffect->numOutputs : 2);
}

void CopyRect(const vst::Rect& From)
{
    CurrentRect.Top = From.top;
    CurrentRect.Left = From.left;
    CurrentRect.Bottom = From.bottom;
    CurrentRect.Right = From.right;
}

// The editor's rectangle, or the default when the effect leaves its pointer null.
void AskEditorRect(vst::Effect* Fx)
{
    vst::Rect* Reported = nullptr;
    Dispatch(Fx, vst::effEditGetRect, 0, 0, &Reported);
    if (Reported)
        CopyRect(*Reported);
    else
        CurrentRect = DefaultEditorRect;
}

// Switches the open effect off, closes its editor and closes it. Main thread.
void CloseOpenEffect()
{
    vst::Effect* Fx = OpenEffect;
    OpenEffect = nullptr;
    if (!Fx || !PluginModule || !Fx->dispatcher)
        return;
    Dispatch(Fx, vst::effMainsChanged, 0, 0);
    if ((Fx->flags & vst::effFlagsHasEditor) && EditorOpen)
        Dispatch(Fx, vst::effEditClose);
    EditorOpen = false;
    Dispatch(Fx, vst::effClose);
}

void UnloadModule()
{
    if (!PluginModule)
        return;
    if (BlockRunning()) {
        if (LeftLoadedModule)
            dlclose(LeftLoadedModule);  // from an earlier removal; no block can be inside it now
        LeftLoadedModule = PluginModule;
    } else {
        dlclose(PluginModule);
    }
    PluginModule = nullptr;
}

void* FindEntry(void* Module)
{
    for (const char* Name : {"main", "Main", "VSTPluginMain"}) {
        if (void* Entry = dlsym(Module, Name))
            return Entry;
    }
    return nullptr;
}

// Steps of OpenPlugin up to a started effect; 0 or 1 as OpenPlugin answers. An open given up stops
// after the call into the effect it was in: the effect, never switched on, is closed.
int32_t StartEffect(const char* Path)
{
    const auto Abandoned = [](vst::Effect* Fx) {
        if (!OpenGivenUp())
            return false;
        Dispatch(Fx, vst::effClose);
        OpenEffect = nullptr;
        return true;
    };
    PluginModule = Path ? dlopen(Path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!PluginModule)
        return 1;
    void* EntrySymbol = FindEntry(PluginModule);
    if (!EntrySymbol)
        return 1;
    const auto Entry = reinterpret_cast<vst::EntryProc>(EntrySymbol);
    vst::Effect* Fx = Entry(&quillet::HostCallback);
    // A structure without the magic is not an effect: none of its fields can be trusted.
    if (!Fx || Fx->magic != vst::EffectMagic || !Fx->dispatcher || Abandoned(Fx))
        return 1;
    // Plug-ins that dropped the identify call answer 0; anything else is not an effect we know.
    const intptr_t Identity = Dispatch(Fx, vst::effIdentify);
    if (Identity != 0 && int32_t(Identity) != vst::IdentifyAnswer) {
        Dispatch(Fx, vst::effClose);
        return 1;
    }
    if (Abandoned(Fx))
        return 1;
    OpenEffect = Fx;
    // One call of the set-up; false when the open was given up meanwhile.
    const auto SetUp = [Fx, &Abandoned](int32_t Opcode, intptr_t Value = 0, float Opt = 0.0f) {
        Dispatch(Fx, Opcode, 0, Value, nullptr, Opt);
        return !Abandoned(Fx);
    };
    if (!SetUp(vst::effOpen) || !SetUp(vst::effSetProgram) || (SampleRate > 0.0f && !SetUp(vst::effSetSampleRate, 0, SampleRate))
        || (BlockFrames > 0 && !SetUp(vst::effSetBlockSize, BlockFrames)))
        return 1;
    Dispatch(Fx, vst::effMainsChanged, 0, 1);
    if (Fx->numInputs < 0 || Fx->numInputs > MaxChannels || Fx->numOutputs < 0 || Fx->numOutputs > MaxChannels) {
        CloseOpenEffect();
        return 1;
    }
    if (BlockFrames > 0) {
        TChannelBuffers* Sized = MakeBuffers();
        if (!Sized) {
            CloseOpenEffect();
            return 1;
        }
        ReplaceBuffers(Sized);
    }
    Replacing.store((Fx->flags & vst::effFlagsCanReplacing) != 0);
    CurrentEffect.store(Fx);
    return 0;
}

void OpenEditor(void* ParentWindow)
{
    vst::Effect* Fx = OpenEffect;
    CurrentRect = DefaultEditorRect;
    if (!(Fx->flags & vst::effFlagsHasEditor) || !ParentWindow)
        return;
    if (Dispatch(Fx, vst::effEditOpen, 0, 0, ParentWindow) != 0) {
        AskEditorRect(Fx);
        EditorOpen = true;
    }
}

void RemoveEffect()
{
    CurrentEffect.store(nullptr);
    CloseOpenEffect();
    UnloadModule();
    ReplaceBuffers(nullptr);
    ReleaseRetired();
}

void CopyThrough(const int16_t* In, int16_t* OutLeft, int16_t* OutRight, int32_t Frames, int16_t Channels)
{
    for (int32_t I = 0; I < Frames; ++I) {
        OutLeft[I] = In[Channels * I];
        OutRight[I] = In[Channels * I + Channels - 1];
    }
}

void RunEffect(vst::Effect* Fx, TChannelBuffers& Work, const int16_t* In, int16_t* OutLeft, int16_t* OutRight,
               int32_t Frames, int16_t Channels)
{
    float* InLeft = Work.Inputs()[0];
    float* InRight = Work.Inputs()[1];
    for (int32_t I = 0; I < Frames; ++I) {
        InLeft[I] = quillet::SampleToFloat(In[Channels * I]);
        InRight[I] = quillet::SampleToFloat(In[Channels * I + Channels - 1]);
    }
    Work.ClearInputsFrom(2, Frames);
    Work.ClearOutputs(Frames);
    vst::ProcessProc Process = Replacing.load() ? Fx->processReplacing : Fx->process;
    if (!Process)
        Process = Fx->processReplacing ? Fx->processReplacing : Fx->process;
    if (Process)
        Process(Fx, Work.Inputs(), Work.Outputs(), Frames);
    const float* Left = Work.Outputs()[0];
    // A single output is the sound of both sides.
    const float* Right = Fx->numOutputs == 1 ? Left : Work.Outputs()[1];
    for (int32_t I = 0; I < Frames; ++I) {
        OutLeft[I] = quillet::FloatToSample(Left[I]);
        OutRight[I] = quillet::FloatToSample(Right[I]);
    }
}

bool ParamIndexValid(vst::Effect* Fx, int32_t Index)
{
    return Index >= 0 && Index < Fx->numParams;
}

}  // namespace

extern "C" {

QUILLET_EXPORT int32_t OpenPlugin(void* ParentWindow, const char* Path, EditorRect** Rect)
{
    TFloatExceptionMask Masked;
    OpenRunning.store(++OpensBegun);
    struct TEnd {
        ~TEnd() { OpenRunning.store(0); }
    } End;
    if (PluginModule || OpenEffect)
        RemoveEffect();
    CurrentRect = DefaultEditorRect;
    if (Rect)
        *Rect = &CurrentRect;
    if (StartEffect(Path) != 0)
        return 1;
    // A given-up caller may have closed the window meant for the editor.
    if (OpenGivenUp())
        return 1;
    OpenEditor(ParentWindow);
    return 0;
}

QUILLET_EXPORT void AbandonOpen()
{
    OpenAbandoned.store(OpenRunning.load());
}

QUILLET_EXPORT uint8_t RemovePlugin()
{
    TFloatExceptionMask Masked;
    RemoveEffect();
    return 1;
}

QUILLET_EXPORT uint8_t SetSampleParams(int32_t Frames, float Rate)
{
    TFloatExceptionMask Masked;
    BlockFrames = Frames;
    SampleRate = Rate;
    vst::Effect* Fx = CurrentEffect.exchange(nullptr);
    ReplaceBuffers(nullptr);
    ReplaceBuffers(MakeBuffers());
    ReleaseRetired();
    CurrentEffect.store(Fx);
    if (!Fx || !Fx->dispatcher)
        return 0;
    Dispatch(Fx, vst::effSetSampleRate, 0, 0, nullptr, Rate);
    Dispatch(Fx, vst::effSetBlockSize, 0, Frames);
    return 1;
}

QUILLET_EXPORT int32_t GetSetInfo(int32_t Selector, int32_t Index, int32_t Value, int32_t Reserved, char* Text)
{
    vst::Effect* Fx = OpenEffect;
    if (!Fx || !Fx->dispatcher)
        return 0;
    TFloatExceptionMask Masked;
    switch (Selector) {
    case vst::effGetParamLabel:
    case vst::effGetParamDisplay:
    case vst::effGetParamName:
        if (Text && ParamIndexValid(Fx, Index))
            Dispatch(Fx, Selector, Index, 0, Text);
        return 0;
    case vst::effEditIdle:
        Dispatch(Fx, vst::effEditIdle);
        return 0;
    case 64:
        if (Fx->setParameter && ParamIndexValid(Fx, Index))
            Fx->setParameter(Fx, Index, float(Value) / 256.0f);
        return 0;
    case 128: {
        if (!Fx->getParameter || !ParamIndexValid(Fx, Index))
            return 0;
        const float Scaled = Fx->getParameter(Fx, Index) * 256.0f;
        if (!(Scaled > 0.0f))
            return 0;  // also NaN
        return Scaled >= 256.0f ? 256 : int32_t(Scaled);
    }
    case 0x2000:
        return Fx->numPrograms;
    case 0x4000:
        return Fx->numParams;
    default:
        Dispatch(Fx, Selector);
        return 0;
    }
}

QUILLET_EXPORT int32_t ProcessPlugInToo(const int16_t* In, int16_t* OutLeft, int16_t* OutRight, int32_t Frames,
                                        int16_t Channels, int32_t Reserved)
{
    if (Channels != 1 && Channels != 2)
        return 0;
    if (Frames <= 0)
        return 1;
    if (!In || !OutLeft || !OutRight)
        return 0;
    Processing.store(true);
    vst::Effect* Fx = CurrentEffect.load();
    if (!Fx) {
        Processing.store(false);
        CopyThrough(In, OutLeft, OutRight, Frames, Channels);
        return 1;
    }
    TChannelBuffers* Work = Buffers.load();
    if (!Work || Frames > Work->Frames()) {
        Processing.store(false);
        return 0;
    }
    {
        TFloatExceptionMask Masked;
        RunEffect(Fx, *Work, In, OutLeft, OutRight, Frames, Channels);
    }
    Processing.store(false);
    return 1;
}

QUILLET_EXPORT void* ReturnPointer()
{
    return nullptr;
}

QUILLET_EXPORT uint8_t checkFlag(int32_t Mask)
{
    return OpenEffect && (OpenEffect->flags & Mask) != 0 ? 1 : 0;
}

}  // extern "C"
