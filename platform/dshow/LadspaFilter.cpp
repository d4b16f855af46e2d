/*
 * Adapts one loaded LADSPA plug-in as a 16-bit PCM transform filter whose control values can be
 * edited and persisted. Connecting the input fixes channels and rate, fills unset defaults and
 * instantiates the plug-in; starting and stopping activate and deactivate those instances. Receive
 * spreads each input sample over as many output buffers as needed, and Process runs the plug-in in
 * chunks of BlockFrames. Control values live in FPortValues under FValuesLock and are copied at
 * each Process call into FPortData, which the plug-in reads. Save and Load use a little-endian
 * record.
 */
#include "platform/dshow/LadspaFilter.h"

#include "platform/dshow/ComMemory.h"
#include "platform/dshow/SampleConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

constexpr LONG BlockFrames = 1024;
// The state record is a 12-byte header (this tag, the unique id, the entry count) followed by 8
// bytes per control (port number, value bits). With three controls it is 12 + 3 × 8 = 36 bytes.
constexpr char StateTag[4] = {'L', 'D', 'S', 'P'};
constexpr std::uint32_t StateHeaderBytes = 12;
constexpr std::uint32_t StateEntryBytes = 8;

// Little-endian regardless of host: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::uint8_t* P, std::uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        P[I] = std::uint8_t(V >> (8 * I));
}

std::uint32_t GetU32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) | (std::uint32_t(P[1]) << 8) | (std::uint32_t(P[2]) << 16) | (std::uint32_t(P[3]) << 24);
}

// memcpy reinterprets the bits without breaking aliasing rules, so every value round-trips exactly
// through Save and Load.
std::uint32_t FloatBits(float Value)
{
    std::uint32_t Bits;
    std::memcpy(&Bits, &Value, sizeof Bits);
    return Bits;
}

float BitsFloat(std::uint32_t Bits)
{
    float Value;
    std::memcpy(&Value, &Bits, sizeof Value);
    return Value;
}

// Reads exactly Count bytes; false when the stream ends early or fails.
bool ReadAll(IStream* Stream, void* Buffer, ULONG Count)
{
    ULONG Done = 0;
    return SUCCEEDED(Stream->Read(Buffer, Count, &Done)) && Done == Count;
}

}  // namespace

// Requires a loaded plug-in, since Descriptor is dereferenced at once. FPortValues and FPortData
// are indexed by port number, FSet by control index. Defaults start from RateForHints' 44100,
// because FRate is still zero here.
CLadspaFilter::CLadspaFilter(std::shared_ptr<const TLadspaPlugin> Plugin)
    : CTransformFilter(Plugin->Class)
    , FPlugin(std::move(Plugin))
    , FDescriptor(FPlugin->Descriptor)
    , FPortValues(FDescriptor->PortCount, 0.0f)
    , FSet(FPlugin->ControlIns.size(), false)
    , FPortData(FDescriptor->PortCount, 0.0f)
{
    ResetDefaults(false);
}

CLadspaFilter::~CLadspaFilter()
{
    Cleanup();
}

HRESULT CLadspaFilter::NonDelegatingQueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    if (IsEqualGUID(Iid, IID_ISpecifyPropertyPages))
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), Object);
    if (IsEqualGUID(Iid, IID_IPersistStream))
        return GetInterface(static_cast<IPersistStream*>(this), Object);
    if (IsEqualGUID(Iid, IID_ILadspaControls))
        return GetInterface(static_cast<ILadspaControls*>(this), Object);
    return CTransformFilter::NonDelegatingQueryInterface(Iid, Object);
}

// Returns the output channel count, or 0 when the input is unsupported. A 1-in 1-out plug-in
// passes mono or stereo through with one instance per channel. A 1-in 2-out plug-in takes mono
// only and makes stereo. Two inputs take stereo only and give as many channels as outputs, so 2-in
// 1-out turns stereo into mono.
int CLadspaFilter::OutputChannelsFor(int Channels) const
{
    const std::size_t Ins = FPlugin->AudioIns.size();
    const std::size_t Outs = FPlugin->AudioOuts.size();
    if (Ins == 1 && Outs == 1)
        return Channels == 1 || Channels == 2 ? Channels : 0;
    if (Ins == 1)
        return Channels == 1 ? 2 : 0;
    return Channels == 2 ? int(Outs) : 0;
}

HRESULT CLadspaFilter::CheckInputType(const CMediaType* In)
{
    WAVEFORMATEX Format;
    if (!IsEqualGUID(In->majortype, MEDIATYPE_Audio) || !ReadWaveFormat(*In, Format))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Accepts only 16-bit PCM with a non-zero rate and two bytes per channel per frame, in a
    // channel count this plug-in can map.
    if (Format.wFormatTag != WAVE_FORMAT_PCM || Format.wBitsPerSample != 16 || Format.nSamplesPerSec == 0
        || Format.nBlockAlign != Format.nChannels * 2 || OutputChannelsFor(Format.nChannels) == 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CLadspaFilter::CheckTransform(const CMediaType* In, const CMediaType* Out)
{
    WAVEFORMATEX InFormat, OutFormat;
    if (!ReadWaveFormat(*In, InFormat) || !IsEqualGUID(Out->majortype, MEDIATYPE_Audio) || !ReadWaveFormat(*Out, OutFormat))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The output must keep the input's rate and have exactly the channel count OutputChannelsFor
    // gives.
    if (OutFormat.wFormatTag != WAVE_FORMAT_PCM || OutFormat.wBitsPerSample != 16 || OutFormat.nSamplesPerSec != InFormat.nSamplesPerSec
        || OutFormat.nChannels != OutputChannelsFor(InFormat.nChannels) || OutFormat.nBlockAlign != OutFormat.nChannels * 2)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CLadspaFilter::GetMediaType(int Position, CMediaType* Out)
{
    if (Position < 0)
        return E_INVALIDARG;
    // A single output type is offered, derived from the connected input.
    if (Position > 0)
        return VFW_S_NO_MORE_ITEMS;
    WAVEFORMATEX In;
    if (!ReadWaveFormat(InputPin()->CurrentMediaType(), In))
        return E_UNEXPECTED;
    *Out = PcmMediaType(std::uint16_t(OutputChannelsFor(In.nChannels)), In.nSamplesPerSec, 16);
    return S_OK;
}

HRESULT CLadspaFilter::DecideBufferSize(IMemAllocator* Allocator, ALLOCATOR_PROPERTIES* Props)
{
    // Room for the output of one input buffer of the upstream allocator.
    LONG InBytes = 8192;
    ComPtr<IMemAllocator> InAllocator;
    if (SUCCEEDED(InputPin()->GetAllocator(InAllocator.Receive())) && InAllocator) {
        ALLOCATOR_PROPERTIES InProps;
        if (SUCCEEDED(InAllocator->GetProperties(&InProps)) && InProps.cbBuffer > 0)
            InBytes = InProps.cbBuffer;
    }
    // Before CompleteConnect the channel counts are 0, so the frame sizes fall back to one byte.
    const LONG InAlign = std::max(1, FInChannels * 2);
    const LONG OutAlign = std::max(1, FOutChannels * 2);
    ALLOCATOR_PROPERTIES Request = *Props;
    // Whole input frames, rounded up, times the output frame size. Example: an 8192-byte stereo
    // input (4-byte frames, 2048 frames) into mono output (2-byte frames) asks for 4096 bytes.
    Request.cbBuffer = std::max<LONG>(((InBytes + InAlign - 1) / InAlign) * OutAlign, OutAlign);
    Request.cBuffers = std::max<LONG>(Props->cBuffers, 2);
    Request.cbAlign = std::max<LONG>(Props->cbAlign, 1);
    ALLOCATOR_PROPERTIES Actual;
    const HRESULT Hr = Allocator->SetProperties(&Request, &Actual);
    if (FAILED(Hr))
        return Hr;
    // Receive can spread frames over several buffers, but each buffer must hold at least one
    // output frame.
    return Actual.cbBuffer < OutAlign ? E_FAIL : S_OK;
}

float CLadspaFilter::RateForHints() const
{
    // Rate-relative hints use 44100 until the input connection sets FRate.
    return FRate ? float(FRate) : 44100.0f;
}

HRESULT CLadspaFilter::GetControlInfo(LONG Index, TLadspaControlInfo* Info)
{
    if (!Info)
        return E_POINTER;
    if (Index < 0 || std::size_t(Index) >= FPlugin->ControlIns.size())
        return E_INVALIDARG;
    const unsigned long Port = FPlugin->ControlIns[std::size_t(Index)];
    const LADSPA_PortRangeHint& Hint = FDescriptor->PortRangeHints[Port];
    const LADSPA_PortRangeHintDescriptor H = Hint.HintDescriptor;
    const float Scale = LADSPA_IS_HINT_SAMPLE_RATE(H) ? RateForHints() : 1.0f;
    float Value;
    // Read through GetControlValue so it is taken under FValuesLock; it shapes the range of
    // unbounded ports.
    GetControlValue(Index, &Value);
    Info->Name = FDescriptor->PortNames[Port];
    Info->Port = LONG(Port);
    Info->Toggled = LADSPA_IS_HINT_TOGGLED(H);
    Info->Integer = LADSPA_IS_HINT_INTEGER(H);
    Info->Logarithmic = LADSPA_IS_HINT_LOGARITHMIC(H);
    if (Info->Toggled) {
        Info->Lower = 0.0f;
        Info->Upper = 1.0f;
        return S_OK;
    }
    // Unbounded sides follow the current value: below, min(0, value); above, at least lower + 1,
    // and ten times the value when it is positive. Example: no bounds with value 5 gives 0 to 50;
    // value -3 gives -3 to 1.
    Info->Lower = LADSPA_IS_HINT_BOUNDED_BELOW(H) ? Hint.LowerBound * Scale : std::min(0.0f, Value);
    Info->Upper = LADSPA_IS_HINT_BOUNDED_ABOVE(H) ? Hint.UpperBound * Scale
                                                   : std::max(Info->Lower + 1.0f, Value > 0 ? Value * 10.0f : 1.0f);
    // Also catches equal bounds, reversed bounds and NaN, since any comparison with NaN is false;
    // bounds of 1 and 1 become 1 to 2.
    if (!(Info->Upper > Info->Lower))
        Info->Upper = Info->Lower + 1.0f;
    return S_OK;
}

// Callers either own the filter alone (the constructor) or hold FValuesLock (CompleteConnect).
// With OnlyUnset, values set through SetControlValue or Load are kept and only the rest are
// recomputed for the real rate.
void CLadspaFilter::ResetDefaults(bool OnlyUnset)
{
    const float Rate = RateForHints();
    for (std::size_t I = 0; I < FPlugin->ControlIns.size(); ++I) {
        if (OnlyUnset && FSet[I])
            continue;
        const unsigned long Port = FPlugin->ControlIns[I];
        const LADSPA_PortRangeHint& Hint = FDescriptor->PortRangeHints[Port];
        const LADSPA_PortRangeHintDescriptor H = Hint.HintDescriptor;
        // Rate-relative bounds are scaled, so an upper bound of 0.5 at 48000 Hz becomes 24000.
        const float Scale = LADSPA_IS_HINT_SAMPLE_RATE(H) ? Rate : 1.0f;
        const float Lo = Hint.LowerBound * Scale;
        const float Hi = Hint.UpperBound * Scale;
        // Logarithmic interpolation needs both bounds positive, otherwise it is linear. Example:
        // 20 to 20000, logarithmic, DEFAULT_MIDDLE → exp((ln 20 + ln 20000) / 2) ≈ 632.5, where
        // linear would give 10010.
        const bool Log = LADSPA_IS_HINT_LOGARITHMIC(H) && Lo > 0 && Hi > 0;
        auto Between = [&](float Weight) {
            return Log ? std::exp(std::log(Lo) * (1 - Weight) + std::log(Hi) * Weight) : Lo * (1 - Weight) + Hi * Weight;
        };
        float Value;
        switch (H & LADSPA_HINT_DEFAULT_MASK) {
        case LADSPA_HINT_DEFAULT_MINIMUM:
            Value = Lo;
            break;
        case LADSPA_HINT_DEFAULT_LOW:
            Value = Between(0.25f);
            break;
        case LADSPA_HINT_DEFAULT_MIDDLE:
            Value = Between(0.5f);
            break;
        case LADSPA_HINT_DEFAULT_HIGH:
            Value = Between(0.75f);
            break;
        case LADSPA_HINT_DEFAULT_MAXIMUM:
            Value = Hi;
            break;
        case LADSPA_HINT_DEFAULT_1:
            Value = 1.0f;
            break;
        case LADSPA_HINT_DEFAULT_100:
            Value = 100.0f;
            break;
        case LADSPA_HINT_DEFAULT_440:
            Value = 440.0f;
            break;
        // With no default hint, 0 is moved into whatever bounds the port has.
        default:
            Value = 0.0f;
            if (LADSPA_IS_HINT_BOUNDED_BELOW(H) && Value < Lo)
                Value = Lo;
            if (LADSPA_IS_HINT_BOUNDED_ABOVE(H) && Value > Hi)
                Value = Hi;
            break;
        }
        if (LADSPA_IS_HINT_INTEGER(H))
            Value = std::round(Value);
        // Non-finite results become 0, so a default never hands the plug-in NaN or infinity.
        FPortValues[Port] = std::isfinite(Value) ? Value : 0.0f;
    }
}

bool CLadspaFilter::Instantiate()
{
    // Dropping earlier instances first lets a reconnection in another format start from nothing.
    Cleanup();
    // A 1-in 1-out plug-in gets one instance per input channel, each fed one channel, so stereo
    // into a mono plug-in makes two instances; other plug-ins get a single instance.
    const int Count = FPlugin->AudioIns.size() == 1 && FPlugin->AudioOuts.size() == 1 ? FInChannels : 1;
    for (int I = 0; I < Count; ++I) {
        TInstance Instance;
        Instance.Handle = FDescriptor->instantiate(FDescriptor, FRate);
        // A failed instantiate discards every instance made so far, so FInstances is all or
        // nothing.
        if (!Instance.Handle) {
            Cleanup();
            return false;
        }
        Instance.Inputs.assign(FPlugin->AudioIns.size(), std::vector<LADSPA_Data>(BlockFrames, 0.0f));
        Instance.Outputs.assign(FPlugin->AudioOuts.size(), std::vector<LADSPA_Data>(BlockFrames, 0.0f));
        Instance.ControlOutputs.assign(FDescriptor->PortCount, 0.0f);
        FInstances.push_back(std::move(Instance));
        // Ports are connected through the element already stored in FInstances. Later growth moves
        // the TInstance but not its inner vectors' heap storage, so the connected buffer addresses
        // stay valid.
        TInstance& Made = FInstances.back();
        for (std::size_t J = 0; J < FPlugin->AudioIns.size(); ++J)
            FDescriptor->connect_port(Made.Handle, FPlugin->AudioIns[J], Made.Inputs[J].data());
        for (std::size_t J = 0; J < FPlugin->AudioOuts.size(); ++J)
            FDescriptor->connect_port(Made.Handle, FPlugin->AudioOuts[J], Made.Outputs[J].data());
        // Every instance reads the same control-input memory; control outputs get per-instance
        // slots indexed by port number.
        for (unsigned long Port : FPlugin->ControlIns)
            FDescriptor->connect_port(Made.Handle, Port, &FPortData[Port]);
        for (unsigned long Port : FPlugin->ControlOuts)
            FDescriptor->connect_port(Made.Handle, Port, &Made.ControlOutputs[Port]);
    }
    // Fills FPortData before any run, so the first block sees the current values.
    TakeControlValues();
    return true;
}

void CLadspaFilter::Cleanup()
{
    for (TInstance& Instance : FInstances) {
        // deactivate is called only after an activate, as FActive records.
        if (FActive && FDescriptor->deactivate)
            FDescriptor->deactivate(Instance.Handle);
        FDescriptor->cleanup(Instance.Handle);
    }
    FInstances.clear();
    FActive = false;
}

HRESULT CLadspaFilter::CompleteConnect(PIN_DIRECTION Direction, IPin*)
{
    if (Direction != PINDIR_INPUT)
        return S_OK;
    WAVEFORMATEX Format;
    if (!ReadWaveFormat(InputPin()->CurrentMediaType(), Format))
        return E_UNEXPECTED;
    // Holding the receive lock keeps Receive from running while channels, rate and instances
    // change.
    CAutoLock Streaming(&m_csReceive);
    FInChannels = Format.nChannels;
    FOutChannels = OutputChannelsFor(FInChannels);
    // FRate is set before ResetDefaults so rate-relative defaults use the real rate.
    FRate = Format.nSamplesPerSec;
    {
        std::lock_guard<std::mutex> Values(FValuesLock);
        ResetDefaults(true);
    }
    return Instantiate() ? S_OK : E_FAIL;
}

HRESULT CLadspaFilter::BreakConnect(PIN_DIRECTION Direction)
{
    if (Direction == PINDIR_INPUT) {
        CAutoLock Streaming(&m_csReceive);
        Cleanup();
    }
    return S_OK;
}

HRESULT CLadspaFilter::StartStreaming()
{
    // Instances exist only after a successful input connection.
    if (FInstances.empty())
        return VFW_E_NOT_CONNECTED;
    // FActive keeps a repeated start from activating the instances twice.
    if (!FActive && FDescriptor->activate) {
        for (TInstance& Instance : FInstances)
            FDescriptor->activate(Instance.Handle);
    }
    FActive = true;
    return S_OK;
}

HRESULT CLadspaFilter::StopStreaming()
{
    if (FActive && FDescriptor->deactivate) {
        for (TInstance& Instance : FInstances)
            FDescriptor->deactivate(Instance.Handle);
    }
    FActive = false;
    return S_OK;
}

void CLadspaFilter::TakeControlValues()
{
    std::lock_guard<std::mutex> Values(FValuesLock);
    // The plug-in reads FPortData during run, and this copy is its only writer, so a value set
    // from another thread takes effect at the next Process call, never mid-run.
    for (unsigned long Port : FPlugin->ControlIns)
        FPortData[Port] = FPortValues[Port];
}

void CLadspaFilter::Process(const std::uint8_t* Source, std::uint8_t* Target, LONG Frames)
{
    TakeControlValues();
    // With one instance per channel, instance K takes channel K through its single port; otherwise
    // input or output J maps to channel J.
    const bool PerChannel = FInstances.size() > 1;
    // Chunks of at most BlockFrames match the buffers connected to the audio ports.
    for (LONG Offset = 0; Offset < Frames; Offset += BlockFrames) {
        const LONG Count = std::min(BlockFrames, Frames - Offset);
        for (std::size_t K = 0; K < FInstances.size(); ++K) {
            TInstance& Instance = FInstances[K];
            for (std::size_t J = 0; J < Instance.Inputs.size(); ++J) {
                const int Channel = int(PerChannel ? K : J);
                // The source address is the channel's sample in the chunk's first frame: stereo,
                // Offset 1024, channel 1 → byte (1024 × 2 + 1) × 2 = 4098.
                SamplesToFloats(Source + (std::size_t(Offset) * FInChannels + Channel) * 2, FInChannels, Count, Instance.Inputs[J].data());
            }
            FDescriptor->run(Instance.Handle, static_cast<unsigned long>(Count));
            for (std::size_t J = 0; J < Instance.Outputs.size(); ++J) {
                const int Channel = int(PerChannel ? K : J);
                FloatsToSamples(Instance.Outputs[J].data(), Count, FOutChannels, Target + (std::size_t(Offset) * FOutChannels + Channel) * 2);
            }
        }
    }
}

HRESULT CLadspaFilter::Receive(IMediaSample* Sample)
{
    if (!OutputPin()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (FInstances.empty() || FInChannels == 0 || FOutChannels == 0)
        return E_UNEXPECTED;
    std::uint8_t* Source = nullptr;
    HRESULT Hr = Sample->GetPointer(&Source);
    if (FAILED(Hr))
        return Hr;
    // A trailing partial frame is ignored.
    const LONG Frames = Sample->GetActualDataLength() / (FInChannels * 2);
    const LONG OutAlign = FOutChannels * 2;
    for (LONG Done = 0; Done < Frames;) {
        ComPtr<IMediaSample> Out;
        // Only the first output sample is made from the input sample by InitializeOutputSample;
        // any further ones are plain delivery buffers.
        Hr = Done == 0 ? InitializeOutputSample(Sample, Out.Receive()) : OutputPin()->GetDeliveryBuffer(Out.Receive(), nullptr, nullptr, 0);
        if (FAILED(Hr))
            return Hr;
        // Whole frames that fit; the rest goes into the next buffer. Example: 4096 stereo frames
        // into mono buffers of 4096 bytes → two deliveries of 2048 frames.
        const LONG Room = Out->GetSize() / OutAlign;
        if (Room <= 0)
            return VFW_E_BUFFER_OVERFLOW;
        const LONG Count = std::min(Room, Frames - Done);
        std::uint8_t* Target = nullptr;
        Hr = Out->GetPointer(&Target);
        if (FAILED(Hr))
            return Hr;
        Process(Source + std::size_t(Done) * FInChannels * 2, Target, Count);
        Out->SetActualDataLength(Count * OutAlign);
        Hr = OutputPin()->Deliver(Out.Get());
        // Any result other than S_OK, S_FALSE included, stops this sample and is passed back.
        if (Hr != S_OK)
            return Hr;
        Done += Count;
    }
    return S_OK;
}

HRESULT CLadspaFilter::GetPages(CAUUID* Pages)
{
    if (!Pages)
        return E_POINTER;
    Pages->cElems = 0;
    Pages->pElems = nullptr;
    // A plug-in without control inputs gets no property page.
    if (FPlugin->ControlIns.empty())
        return S_OK;
    // The caller frees pElems with CoTaskMemFree.
    Pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!Pages->pElems)
        return E_OUTOFMEMORY;
    Pages->pElems[0] = CLSID_LadspaPropertyPage;
    Pages->cElems = 1;
    return S_OK;
}

HRESULT CLadspaFilter::GetClassID(CLSID* Class)
{
    return CTransformFilter::GetClassID(Class);
}

HRESULT CLadspaFilter::IsDirty()
{
    std::lock_guard<std::mutex> Values(FValuesLock);
    // S_OK means control values changed since the last Load or the last Save with ClearDirty.
    return FDirty ? S_OK : S_FALSE;
}

// Reports exactly the size Save writes.
HRESULT CLadspaFilter::GetSizeMax(std::uint64_t* Size)
{
    if (!Size)
        return E_POINTER;
    *Size = StateHeaderBytes + StateEntryBytes * FPlugin->ControlIns.size();
    return S_OK;
}

HRESULT CLadspaFilter::Save(IStream* Stream, BOOL ClearDirty)
{
    if (!Stream)
        return E_POINTER;
    std::vector<std::uint8_t> Bytes(StateHeaderBytes + StateEntryBytes * FPlugin->ControlIns.size());
    {
        // The values are copied under the lock; the stream is written outside it.
        std::lock_guard<std::mutex> Values(FValuesLock);
        std::memcpy(Bytes.data(), StateTag, 4);
        PutU32(Bytes.data() + 4, std::uint32_t(FDescriptor->UniqueID));
        PutU32(Bytes.data() + 8, std::uint32_t(FPlugin->ControlIns.size()));
        std::uint8_t* P = Bytes.data() + StateHeaderBytes;
        for (unsigned long Port : FPlugin->ControlIns) {
            PutU32(P, std::uint32_t(Port));
            PutU32(P + 4, FloatBits(FPortValues[Port]));
            P += StateEntryBytes;
        }
    }
    ULONG Done = 0;
    const HRESULT Hr = Stream->Write(Bytes.data(), ULONG(Bytes.size()), &Done);
    if (FAILED(Hr))
        return Hr;
    // A short write fails and leaves the dirty flag set.
    if (Done != Bytes.size())
        return STG_E_WRITEFAULT;
    if (ClearDirty) {
        std::lock_guard<std::mutex> Values(FValuesLock);
        FDirty = false;
    }
    return S_OK;
}

HRESULT CLadspaFilter::Load(IStream* Stream)
{
    if (!Stream)
        return E_POINTER;
    std::uint8_t Header[StateHeaderBytes];
    // Everything is checked before any value changes, so a bad record leaves the filter untouched.
    // The tag and unique id must match, Count may not exceed the control count, and each entry
    // must name a control input with a finite value.
    if (!ReadAll(Stream, Header, StateHeaderBytes) || std::memcmp(Header, StateTag, 4) != 0
        || GetU32(Header + 4) != std::uint32_t(FDescriptor->UniqueID))
        return E_FAIL;
    const std::uint32_t Count = GetU32(Header + 8);
    if (Count > FPlugin->ControlIns.size())
        return E_FAIL;
    std::vector<std::uint8_t> Entries(std::size_t(Count) * StateEntryBytes);
    if (Count && !ReadAll(Stream, Entries.data(), ULONG(Entries.size())))
        return E_FAIL;
    std::vector<std::pair<std::size_t, float>> Values;
    for (std::uint32_t I = 0; I < Count; ++I) {
        const std::uint8_t* P = Entries.data() + std::size_t(I) * StateEntryBytes;
        const std::uint32_t Port = GetU32(P);
        const float Value = BitsFloat(GetU32(P + 4));
        const auto Found = std::find(FPlugin->ControlIns.begin(), FPlugin->ControlIns.end(), Port);
        if (Found == FPlugin->ControlIns.end() || !std::isfinite(Value))
            return E_FAIL;
        // Kept as a control index. A port listed twice takes its last value, and controls absent
        // from the record keep their current values.
        Values.emplace_back(std::size_t(Found - FPlugin->ControlIns.begin()), Value);
    }
    std::lock_guard<std::mutex> Guard(FValuesLock);
    for (const auto& [Index, Value] : Values) {
        FPortValues[FPlugin->ControlIns[Index]] = Value;
        // Marked as set so a later CompleteConnect does not overwrite loaded values with defaults.
        FSet[Index] = true;
    }
    FDirty = false;
    return S_OK;
}

LONG CLadspaFilter::GetControlCount()
{
    return LONG(FPlugin->ControlIns.size());
}

HRESULT CLadspaFilter::GetControlValue(LONG Index, float* Value)
{
    if (!Value)
        return E_POINTER;
    if (Index < 0 || std::size_t(Index) >= FPlugin->ControlIns.size())
        return E_INVALIDARG;
    std::lock_guard<std::mutex> Values(FValuesLock);
    *Value = FPortValues[FPlugin->ControlIns[std::size_t(Index)]];
    return S_OK;
}

// Index counts control inputs, not ports: with controls on ports 2 and 5, index 1 sets port 5. The
// value reaches the plug-in at the next Process call.
HRESULT CLadspaFilter::SetControlValue(LONG Index, float Value)
{
    if (Index < 0 || std::size_t(Index) >= FPlugin->ControlIns.size() || !std::isfinite(Value))
        return E_INVALIDARG;
    std::lock_guard<std::mutex> Values(FValuesLock);
    FPortValues[FPlugin->ControlIns[std::size_t(Index)]] = Value;
    FSet[std::size_t(Index)] = true;
    FDirty = true;
    return S_OK;
}

}  // namespace plat
