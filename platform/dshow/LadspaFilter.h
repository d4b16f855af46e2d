#pragma once
// The LADSPA adapter filter: one LADSPA descriptor as a DirectShow audio effect.
//
// Types: 16-bit PCM in and out at one rate. A descriptor with one audio input and one audio output
// takes mono and stereo (one plug-in instance per channel); one input and two outputs takes mono and
// gives stereo; two inputs take stereo only, giving mono (one output) or stereo (two). The plug-in is
// instantiated at the rate of the input connection, activated while the filter streams.
//
// Samples: each 16-bit value v reaches the plug-in as v / 32768; each result f leaves as f x 32768
// rounded to the nearest integer (halves to even) and saturated to -32768..32767 (NaN gives 0).
// Receive runs the plug-in on the delivering thread and delivers as many output samples as the input
// needs.
//
// Controls (ILadspaControls, for the property page): the control input ports in descriptor order,
// starting at their default values. The values have a lock of their own, never held across a call
// into the plug-in, so the page and the presets reach them also while a block is inside a plug-in that
// does not return; each block copies them onto the ports before it runs, so a change reaches the
// ports before the next block. The page class is CLSID_LadspaPropertyPage; a descriptor without control inputs has
// no page.
//
// Persistent state (IPersistStream), little-endian: the tag "LDSP", u32 unique id, u32 entry count,
// then per entry u32 port number and the port's value as an IEEE-754 single. Load refuses (E_FAIL,
// nothing changed) a short or damaged state, another unique id, a port that is not a control input, a
// value that is not finite.

#include "platform/dshow/LadspaCatalogue.h"
#include "platform/dshow/LadspaControls.h"
#include "platform/dshow/OleInterfaces.h"
#include "platform/dshow/TransformFilter.h"

#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class CLadspaFilter : public CTransformFilter, public ISpecifyPropertyPages, public IPersistStream, public ILadspaControls {
public:
    explicit CLadspaFilter(std::shared_ptr<const TLadspaPlugin> Plugin);
    ~CLadspaFilter() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override;

    // The output channel count for an input of Channels, 0 when the plug-in does not take it.
    int OutputChannelsFor(int Channels) const;

    HRESULT CheckInputType(const CMediaType* In) override;
    HRESULT CheckTransform(const CMediaType* In, const CMediaType* Out) override;
    HRESULT GetMediaType(int Position, CMediaType* Out) override;
    HRESULT DecideBufferSize(IMemAllocator* Allocator, ALLOCATOR_PROPERTIES* Props) override;
    HRESULT Receive(IMediaSample* Sample) override;
    HRESULT CompleteConnect(PIN_DIRECTION Direction, IPin* Receiver) override;
    HRESULT BreakConnect(PIN_DIRECTION Direction) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* Pages) override;
    // IPersistStream
    HRESULT GetClassID(CLSID* Class) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* Stream) override;
    HRESULT Save(IStream* Stream, BOOL ClearDirty) override;
    HRESULT GetSizeMax(std::uint64_t* Size) override;
    // ILadspaControls
    LONG GetControlCount() override;
    HRESULT GetControlInfo(LONG Index, TLadspaControlInfo* Info) override;
    HRESULT GetControlValue(LONG Index, float* Value) override;
    HRESULT SetControlValue(LONG Index, float Value) override;

private:
    struct TInstance {
        LADSPA_Handle Handle = nullptr;
        std::vector<std::vector<LADSPA_Data>> Inputs;   // per audio input port
        std::vector<std::vector<LADSPA_Data>> Outputs;  // per audio output port
        std::vector<LADSPA_Data> ControlOutputs;        // indexed by port number
    };

    float RateForHints() const;
    void ResetDefaults(bool OnlyUnset);
    bool Instantiate();
    void Cleanup();
    void Process(const std::uint8_t* Source, std::uint8_t* Target, LONG Frames);

    // Copies the control input values onto the ports (streaming lock held).
    void TakeControlValues();

    std::shared_ptr<const TLadspaPlugin> FPlugin;
    const LADSPA_Descriptor* FDescriptor;
    // Guards FPortValues, FSet and FDirty.
    std::mutex FValuesLock;
    std::vector<LADSPA_Data> FPortValues;  // control input values, indexed by port number
    std::vector<bool> FSet;                // per control input: set by the page or a state
    std::vector<LADSPA_Data> FPortData;    // what the control input ports read, indexed by port number
    std::vector<TInstance> FInstances;
    int FInChannels = 0;
    int FOutChannels = 0;
    std::uint32_t FRate = 0;
    bool FActive = false;
    bool FDirty = false;
};

}  // namespace plat
