/*
 * A DirectShow transform filter whose behaviour is picked by its Kind. It accepts 16-bit PCM,
 * derives one output format from the connected input, and in Transform scales by a gain,
 * duplicates mono, averages stereo, drops alternate frames or cuts to 8 bits, while two kinds fail
 * every sample. Async and Hoarder queue incoming samples instead; for Async a worker started by
 * StartStreaming drains the queue, GetState waits for it, and StopStreaming joins it and releases
 * what is left. Kinds with state bytes persist the gain, and Gain adds presets and property pages;
 * Load and Select change FGain under the receive lock.
 */
#include "tests/peers/dshow/TestFilter.h"

#include "tests/peers/dshow/TestFilterLog.h"

#include "platform/dshow/MediaType.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace plat;

namespace testfilters {

namespace {

std::int16_t Sample16(const std::uint8_t* P)
{
    return std::int16_t(std::uint16_t(P[0] | (P[1] << 8)));
}

void Put16(std::uint8_t* P, int Value)
{
    // Clamps before storing, so a gain above 1 saturates instead of wrapping, e.g. 30000 at gain 2
    // stores 32767.
    const auto V = std::uint16_t(std::int16_t(Value < -32768 ? -32768 : Value > 32767 ? 32767 : Value));
    P[0] = std::uint8_t(V);
    P[1] = std::uint8_t(V >> 8);
}

// Bytes 0 to 3 hold the gain's float bits low byte first; the rest follow a pattern fixed by Kind,
// so Load can tell a stream saved by another kind.
std::vector<std::uint8_t> StateImage(std::uint8_t Kind, float Gain)
{
    std::vector<std::uint8_t> Bytes(std::size_t(StateBytes(Kind)));
    std::uint32_t Bits;
    std::memcpy(&Bits, &Gain, 4);
    for (std::size_t I = 0; I < Bytes.size(); ++I)
        Bytes[I] = I < 4 ? std::uint8_t(Bits >> (8 * I)) : std::uint8_t((I * 7 + Kind) & 0xFF);
    return Bytes;
}

}  // namespace

TTestFilter::TTestFilter(std::uint8_t Kind)
    : CTransformFilter(FilterClass(Kind))
    , FKind(Kind)
{
}

TTestFilter::~TTestFilter()
{
    // Joins the worker and releases held samples before the base class is torn down.
    StopStreaming();
}

HRESULT TTestFilter::NonDelegatingQueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    // Each interface goes only to the kinds that implement it; other requests fall to the base
    // filter.
    if (IsEqualGUID(Iid, IID_ISpecifyPropertyPages) && (FKind == Gain || FKind == FailingPage))
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), Object);
    if (IsEqualGUID(Iid, IID_IPersistStream) && StateBytes(FKind) > 0)
        return GetInterface(static_cast<IPersistStream*>(this), Object);
    if (IsEqualGUID(Iid, IID_IInternalPresets) && FKind == Gain)
        return GetInterface(static_cast<IInternalPresets*>(this), Object);
    return CTransformFilter::NonDelegatingQueryInterface(Iid, Object);
}

HRESULT TTestFilter::CheckInputType(const CMediaType* In)
{
    WAVEFORMATEX F;
    // Only 16-bit PCM audio with one or two channels and a nonzero rate passes; the kind checks
    // below narrow the channel count.
    if (!IsEqualGUID(In->majortype, MEDIATYPE_Audio) || !ReadWaveFormat(*In, F) || F.wFormatTag != WAVE_FORMAT_PCM
        || F.wBitsPerSample != 16 || F.nChannels < 1 || F.nChannels > 2 || F.nSamplesPerSec == 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (FKind == MonoToStereo && F.nChannels != 1)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if ((FKind == StereoToMono || FKind == StereoOnly) && F.nChannels != 2)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

bool TTestFilter::OutputFormat(WAVEFORMATEX& Out) const
{
    WAVEFORMATEX In;
    // The output follows the input pin's current type, so this fails until the input is connected.
    // RateHalver on 44,100 Hz stereo gives 22,050 Hz, block align 4, 88,200 bytes a second.
    if (!ReadWaveFormat(InputPin()->CurrentMediaType(), In))
        return false;
    std::uint16_t Channels = In.nChannels;
    std::uint32_t Rate = In.nSamplesPerSec;
    std::uint16_t Bits = 16;
    if (FKind == MonoToStereo)
        Channels = 2;
    if (FKind == StereoToMono)
        Channels = 1;
    if (FKind == RateHalver)
        Rate /= 2;
    if (FKind == EightBit)
        Bits = 8;
    Out = WAVEFORMATEX{};
    Out.wFormatTag = WAVE_FORMAT_PCM;
    Out.nChannels = Channels;
    Out.nSamplesPerSec = Rate;
    Out.wBitsPerSample = Bits;
    Out.nBlockAlign = std::uint16_t(Channels * Bits / 8);
    Out.nAvgBytesPerSec = Out.nBlockAlign * Rate;
    return true;
}

HRESULT TTestFilter::CheckTransform(const CMediaType* In, const CMediaType* Out)
{
    WAVEFORMATEX Wanted, Offered;
    if (FAILED(CheckInputType(In)) || !OutputFormat(Wanted) || !ReadWaveFormat(*Out, Offered))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Tag, channels, rate and bit depth must equal the derived format; block align and byte rate
    // are not compared.
    if (Offered.wFormatTag != WAVE_FORMAT_PCM || Offered.nChannels != Wanted.nChannels || Offered.nSamplesPerSec != Wanted.nSamplesPerSec
        || Offered.wBitsPerSample != Wanted.wBitsPerSample)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT TTestFilter::GetMediaType(int Position, CMediaType* Out)
{
    if (Position < 0)
        return E_INVALIDARG;
    WAVEFORMATEX Format;
    // There is a single output type, at position 0.
    if (Position > 0 || !OutputFormat(Format))
        return VFW_S_NO_MORE_ITEMS;
    *Out = WaveMediaType(Format);
    return S_OK;
}

HRESULT TTestFilter::DecideBufferSize(IMemAllocator* Allocator, ALLOCATOR_PROPERTIES* Props)
{
    Props->cbBuffer = 32768;
    Props->cBuffers = 4;
    ALLOCATOR_PROPERTIES Actual;
    return Allocator->SetProperties(Props, &Actual);
}

HRESULT TTestFilter::Transform(IMediaSample* In, IMediaSample* Out)
{
    // One kind fails each sample with E_FAIL, the other throws.
    if (FKind == FailingDelivery)
        return E_FAIL;
    if (FKind == ThrowingDelivery)
        throw std::runtime_error("test filter raised in its delivery");
    WAVEFORMATEX InFormat;
    ReadWaveFormat(InputPin()->CurrentMediaType(), InFormat);
    std::uint8_t* Source = nullptr;
    std::uint8_t* Target = nullptr;
    In->GetPointer(&Source);
    Out->GetPointer(&Target);
    // Only whole input blocks count; Written advances by the output block size per frame.
    const LONG Frames = In->GetActualDataLength() / InFormat.nBlockAlign;
    const int Channels = InFormat.nChannels;
    LONG Written = 0;
    for (LONG F = 0; F < Frames; ++F) {
        const std::uint8_t* Frame = Source + std::size_t(F) * InFormat.nBlockAlign;
        switch (FKind) {
        case MonoToStereo:
            Put16(Target + Written, Sample16(Frame));
            Put16(Target + Written + 2, Sample16(Frame));
            Written += 4;
            break;
        case StereoToMono:
            // Integer division truncates toward zero: 3 and -6 give -1.
            Put16(Target + Written, (Sample16(Frame) + Sample16(Frame + 2)) / 2);
            Written += 2;
            break;
        case RateHalver:
            // Frame numbers restart in each sample, so even frames of each buffer survive and a
            // buffer of 5 frames keeps 3.
            if (F % 2 == 0) {
                std::memcpy(Target + Written, Frame, InFormat.nBlockAlign);
                Written += InFormat.nBlockAlign;
            }
            break;
        case EightBit:
            for (int C = 0; C < Channels; ++C)
                Target[Written++] = std::uint8_t((Sample16(Frame + 2 * C) >> 8) + 128);
            break;
        default:
            for (int C = 0; C < Channels; ++C) {
                // Every other kind scales each sample by FGain, rounded to nearest, then clamped.
                Put16(Target + Written, int(std::lround(Sample16(Frame + 2 * C) * FGain)));
                Written += 2;
            }
            break;
        }
    }
    Out->SetActualDataLength(Written);
    return S_OK;
}

HRESULT TTestFilter::Receive(IMediaSample* Sample)
{
    REFERENCE_TIME Start = 0, End = 0;
    // Times are recorded for every kind before its sample goes on, when the sample carries both.
    if (Sample->GetTime(&Start, &End) == S_OK)
        RecordSampleTimes(FKind, Start, End);
    if (FKind != Async && FKind != Hoarder)
        return CTransformFilter::Receive(Sample);
    // The queue keeps its own reference until the worker or StopStreaming releases it; with no
    // worker, Hoarder samples stay queued.
    Sample->AddRef();
    std::lock_guard<std::mutex> Guard(FQueueLock);
    FQueue.push_back(Sample);
    FQueueChanged.notify_all();
    return S_OK;
}

void TTestFilter::AsyncLoop()
{
    std::unique_lock<std::mutex> Guard(FQueueLock);
    for (;;) {
        // A stop wins over queued samples; those left are released by StopStreaming.
        FQueueChanged.wait(Guard, [this] { return FStopping || !FQueue.empty(); });
        if (FStopping)
            return;
        IMediaSample* In = FQueue.front();
        FBusy = true;
        // The sample stays at the queue's front while processed unlocked, so Receive can keep
        // queuing and GetState still sees it pending.
        Guard.unlock();
        // Holds the buffer a while, as an effect with latency would.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ComPtr<IMediaSample> Out;
        // When no output buffer is obtained, the sample is dropped undelivered.
        if (SUCCEEDED(InitializeOutputSample(In, Out.Receive()))) {
            Transform(In, Out.Get());
            OutputPin()->Deliver(Out.Get());
        }
        Out.Reset();
        Guard.lock();
        FQueue.pop_front();
        FBusy = false;
        In->Release();
        FQueueChanged.notify_all();
    }
}

HRESULT TTestFilter::StartStreaming()
{
    // Only Async runs a worker, one per run; FStopping is reset so a filter stopped earlier loops
    // again.
    if (FKind == Async && !FWorker.joinable()) {
        FStopping = false;
        FWorker = std::thread([this] { AsyncLoop(); });
    }
    return S_OK;
}

HRESULT TTestFilter::StopStreaming()
{
    // The flag is set under the lock so the waiting worker cannot miss the wake-up; join happens
    // after the lock is released, since the worker relocks to finish.
    if (FWorker.joinable()) {
        {
            std::lock_guard<std::mutex> Guard(FQueueLock);
            FStopping = true;
            FQueueChanged.notify_all();
        }
        FWorker.join();
    }
    // Samples still queued lose the reference Receive took.
    std::lock_guard<std::mutex> Guard(FQueueLock);
    for (IMediaSample* Held : FQueue)
        Held->Release();
    FQueue.clear();
    return S_OK;
}

HRESULT TTestFilter::GetState(DWORD TimeoutMs, FILTER_STATE* State)
{
    const HRESULT Hr = CTransformFilter::GetState(TimeoutMs, State);
    if (FKind != Async || FAILED(Hr))
        return Hr;
    std::unique_lock<std::mutex> Guard(FQueueLock);
    // Waits up to TimeoutMs for everything queued to be delivered; otherwise the state change is
    // reported as still in progress.
    const bool Drained = FQueueChanged.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [this] { return FQueue.empty() && !FBusy; });
    return Drained ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT TTestFilter::GetPages(CAUUID* Pages)
{
    if (!Pages)
        return E_POINTER;
    // Gain lists two pages, FailingPage one; the array comes from CoTaskMemAlloc for the caller to
    // free.
    const std::vector<std::uint8_t> Kinds = FKind == Gain ? std::vector<std::uint8_t>{SmallPage, LargePage} : std::vector<std::uint8_t>{BrokenPage};
    Pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * Kinds.size()));
    Pages->cElems = ULONG(Kinds.size());
    for (std::size_t I = 0; I < Kinds.size(); ++I)
        Pages->pElems[I] = PageClass(Kinds[I]);
    return S_OK;
}

HRESULT TTestFilter::GetClassID(CLSID* Class)
{
    return CTransformFilter::GetClassID(Class);
}

HRESULT TTestFilter::IsDirty()
{
    return S_FALSE;
}

HRESULT TTestFilter::Load(IStream* Stream)
{
    const std::vector<std::uint8_t> Expected = StateImage(FKind, 0.0f);
    // One byte more than expected is requested so a longer stream fails the size check; bytes 4
    // onward must match this kind's pattern, bytes 0 to 3 become the gain.
    std::vector<std::uint8_t> Bytes(Expected.size() + 1);
    ULONG Done = 0;
    Stream->Read(Bytes.data(), ULONG(Bytes.size()), &Done);
    if (Done != Expected.size() || std::memcmp(Bytes.data() + 4, Expected.data() + 4, Expected.size() - 4) != 0)
        return E_FAIL;
    std::uint32_t Bits = std::uint32_t(Bytes[0]) | (std::uint32_t(Bytes[1]) << 8) | (std::uint32_t(Bytes[2]) << 16) | (std::uint32_t(Bytes[3]) << 24);
    CAutoLock Lock(ReceiveLock());
    std::memcpy(&FGain, &Bits, 4);
    return S_OK;
}

HRESULT TTestFilter::Save(IStream* Stream, BOOL)
{
    const std::vector<std::uint8_t> Bytes = StateImage(FKind, FGain);
    ULONG Done = 0;
    return Stream->Write(Bytes.data(), ULONG(Bytes.size()), &Done);
}

HRESULT TTestFilter::GetSizeMax(std::uint64_t* Size)
{
    *Size = std::uint64_t(StateBytes(FKind));
    return S_OK;
}

HRESULT TTestFilter::GetCount(LONG* Count)
{
    *Count = 2;
    return S_OK;
}

HRESULT TTestFilter::GetName(LONG Index, WCHAR* Buffer, LONG Length)
{
    // Index 0 is Unity, any other Half; the copy stops at Length-1 characters to leave room for
    // the terminator.
    const char16_t* Name = Index == 0 ? u"Unity" : u"Half";
    LONG I = 0;
    for (; Name[I] && I < Length - 1; ++I)
        Buffer[I] = Name[I];
    Buffer[I] = 0;
    return S_OK;
}

HRESULT TTestFilter::Select(LONG Index)
{
    CAutoLock Lock(ReceiveLock());
    // Matches GetName: preset 0 sets gain 1, any other 0.5.
    FGain = Index == 0 ? 1.0f : 0.5f;
    return S_OK;
}

}  // namespace testfilters
