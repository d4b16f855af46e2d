#include "platform/wavedev/PortAudioDevice.h"

#include "platform/midi/MidiPortNames.h"
#include "platform/wavedev/PcmDecode.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_jack.h>
#include <portaudio.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr unsigned long FramesPerCallback = 512;

MMResult FromPaError(PaError Error)
{
    switch (Error) {
    case paNoError:
        return MMSYSERR_NOERROR;
    case paInvalidSampleRate:
    case paInvalidChannelCount:
    case paSampleFormatNotSupported:
        return WAVERR_BADFORMAT;
    case paDeviceUnavailable:
        return MMSYSERR_ALLOCATED;
    case paInsufficientMemory:
        return MMSYSERR_NOMEM;
    case paInvalidDevice:
        return MMSYSERR_BADDEVICEID;
    default:
        return MMSYSERR_ERROR;
    }
}

PaSampleFormat SampleFormatFor(int Bits)
{
    switch (Bits) {
    case 8:
        return paUInt8;
    case 16:
        return paInt16;
    case 24:
        return paInt24;
    default:
        return paInt32;
    }
}

QString DeviceName(int Index)
{
    const PaDeviceInfo* info = Pa_GetDeviceInfo(Index);
    return info ? QString::fromUtf8(info->name) : QString();
}

// Checks, opens and starts a stream; Stream stays null on failure.
MMResult StartStream(PaStream*& Stream, const PaStreamParameters* Input, const PaStreamParameters* Output,
                     double Rate, PaStreamCallback* Callback, void* User)
{
    Stream = nullptr;
    PaError error = Pa_IsFormatSupported(Input, Output, Rate);
    if (error == paFormatIsSupported)
        error = Pa_OpenStream(&Stream, Input, Output, Rate, FramesPerCallback, paNoFlag, Callback, User);
    if (error == paNoError) {
        error = Pa_StartStream(Stream);
        if (error != paNoError) {
            Pa_CloseStream(Stream);
            Stream = nullptr;
        }
    }
    return FromPaError(error);
}

void StopStream(PaStream* Stream)
{
    if (Stream) {
        Pa_AbortStream(Stream);
        Pa_CloseStream(Stream);
    }
}

class PortAudioOutput : public WaveOutputStream {
public:
    PortAudioOutput(const WaveFormat& Format, int OutChannels, OutputQueue& Queue)
        : FFormat(Format), FOutChannels(OutChannels), FQueue(Queue),
          FScratch(FramesPerCallback * Format.BlockAlign())
    {
    }
    ~PortAudioOutput() override { StopStream(FStream); }

    MMResult Start(int Device)
    {
        PaStreamParameters output{};
        output.device = Device;
        output.channelCount = FOutChannels;
        output.sampleFormat = paFloat32;
        output.suggestedLatency = Pa_GetDeviceInfo(Device)->defaultHighOutputLatency;
        return StartStream(FStream, nullptr, &output, FFormat.rate, &Callback, this);
    }

    void SetVolume(std::uint32_t Volume) override { FVolume = Volume; }

private:
    // PortAudio's audio thread: the queue's blocks as floats, silence where the queue ran dry.
    static int Callback(const void*, void* Output, unsigned long Frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* User)
    {
        auto* self = static_cast<PortAudioOutput*>(User);
        auto* out = static_cast<float*>(Output);
        const std::uint32_t align = self->FFormat.BlockAlign();
        const std::uint32_t volume = self->FVolume;
        while (Frames > 0) {
            const auto frames = std::uint32_t(std::min(Frames, FramesPerCallback));
            const std::uint32_t got = self->FQueue.Pull(self->FScratch.data(), frames * align) / align;
            DecodeFrames(self->FScratch.data(), got, self->FFormat, self->FOutChannels, LeftGain(volume),
                         RightGain(volume), out);
            std::fill(out + std::size_t(got) * self->FOutChannels, out + std::size_t(frames) * self->FOutChannels,
                      0.0f);
            out += std::size_t(frames) * self->FOutChannels;
            Frames -= frames;
        }
        return paContinue;
    }

    const WaveFormat FFormat;
    const int FOutChannels;
    OutputQueue& FQueue;
    std::vector<char> FScratch;
    std::atomic<std::uint32_t> FVolume{0xFFFFFFFF};
    PaStream* FStream = nullptr;
};

class PortAudioInput : public WaveInputStream {
public:
    PortAudioInput(const WaveFormat& Format, InputQueue& Queue) : FAlign(Format.BlockAlign()), FQueue(Queue) {}
    ~PortAudioInput() override { StopStream(FStream); }

    MMResult Start(int Device, const WaveFormat& Format)
    {
        PaStreamParameters input{};
        input.device = Device;
        input.channelCount = Format.channels;
        input.sampleFormat = SampleFormatFor(Format.bits);
        input.suggestedLatency = Pa_GetDeviceInfo(Device)->defaultHighInputLatency;
        return StartStream(FStream, &input, nullptr, Format.rate, &Callback, this);
    }

private:
    // PortAudio's audio thread: the recorded frames, already in the device's format.
    static int Callback(const void* Input, void*, unsigned long Frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* User)
    {
        auto* self = static_cast<PortAudioInput*>(User);
        if (Input)
            self->FQueue.Push(static_cast<const char*>(Input), std::uint32_t(Frames) * self->FAlign);
        return paContinue;
    }

    const std::uint32_t FAlign;
    InputQueue& FQueue;
    PaStream* FStream = nullptr;
};

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}

// While PortAudio probes its host APIs, ALSA and JACK print a screenful of complaints about cards and
// servers that are not there. The probe is kept quiet: a JACK server is used only when one runs, and
// ALSA's handler is given back afterwards so later device errors still show. Not everything goes
// through those handlers: the database library under libjack writes to the standard error itself
// (that a file of JACK's shared database in /dev/shm is missing, after other servers have come and
// gone), so the standard error is also sent to /dev/null while the probe runs. The probe runs once,
// when the wave devices are first used; what another thread writes meanwhile is lost with it.
class TQuietProbe {
public:
    TQuietProbe()
    {
        if (!qEnvironmentVariableIsSet("JACK_NO_START_SERVER"))
            qputenv("JACK_NO_START_SERVER", "1");
        jack_set_error_function(QuietJack);
        jack_set_info_function(QuietJack);
        snd_lib_error_set_handler(QuietAlsa);
        std::fflush(stderr);
        FSavedError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int Null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (FSavedError >= 0 && Null >= 0)
            ::dup2(Null, STDERR_FILENO);
        if (Null >= 0)
            ::close(Null);
    }
    ~TQuietProbe()
    {
        std::fflush(stderr);
        if (FSavedError >= 0) {
            ::dup2(FSavedError, STDERR_FILENO);
            ::close(FSavedError);
        }
        snd_lib_error_set_handler(nullptr);
    }
    TQuietProbe(const TQuietProbe&) = delete;
    TQuietProbe& operator=(const TQuietProbe&) = delete;

private:
    int FSavedError = -1;
};

}  // namespace

std::unique_ptr<PortAudioDevice> PortAudioDevice::Create()
{
    std::unique_ptr<PortAudioDevice> device;
    std::string Failure;
    {
        TQuietProbe Quiet;
        device = Probe(Failure);
    }
    if (!device)
        std::fprintf(stderr, "%s\n", Failure.c_str());
    return device;
}

std::unique_ptr<PortAudioDevice> PortAudioDevice::Probe(std::string& Failure)
{
    // On a JACK server the sound goes through a client of this process's own name (the one its MIDI
    // ports have): libjack names a client's socket after the client alone, so two programs whose
    // clients shared PortAudio's name would take each other's notices, each on its own server.
    PaJack_SetClientName(MidiClientName().c_str());
    if (const PaError Error = Pa_Initialize(); Error != paNoError) {
        Failure = std::string("Sound devices unavailable (") + Pa_GetErrorText(Error) + "); using the null device.";
        return nullptr;
    }
    std::unique_ptr<PortAudioDevice> device(new PortAudioDevice);
    const int count = std::max(0, int(Pa_GetDeviceCount()));
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxOutputChannels > 0)
            device->FOutputs.push_back(i);
        if (info && info->maxInputChannels > 0)
            device->FInputs.push_back(i);
    }
    if (device->FOutputs.empty() && device->FInputs.empty()) {
        Failure = "No sound device found; using the null device.";
        return nullptr;  // the destructor terminates PortAudio
    }
    return device;
}

PortAudioDevice::~PortAudioDevice()
{
    Pa_Terminate();
}

QString PortAudioDevice::OutputName(int Device) const
{
    return DeviceName(FOutputs[Device]);
}

QString PortAudioDevice::InputName(int Device) const
{
    return DeviceName(FInputs[Device]);
}

MMResult PortAudioDevice::OpenOutput(int Device, const WaveFormat& Format, OutputQueue& Queue,
                                     std::unique_ptr<WaveOutputStream>& Stream)
{
    const int index = Device == -1 ? Pa_GetDefaultOutputDevice() : FOutputs[Device];
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (!info)
        return MMSYSERR_BADDEVICEID;
    if (!IsLinearPcm(Format))
        return WAVERR_BADFORMAT;
    const int outChannels = Format.channels == 1 && info->maxOutputChannels >= 2 ? 2 : Format.channels;
    auto output = std::make_unique<PortAudioOutput>(Format, outChannels, Queue);
    const MMResult result = output->Start(index);
    if (result == MMSYSERR_NOERROR)
        Stream = std::move(output);
    return result;
}

MMResult PortAudioDevice::OpenInput(int Device, const WaveFormat& Format, InputQueue& Queue,
                                    std::unique_ptr<WaveInputStream>& Stream)
{
    const int index = Device == -1 ? Pa_GetDefaultInputDevice() : FInputs[Device];
    if (!Pa_GetDeviceInfo(index))
        return MMSYSERR_BADDEVICEID;
    if (!IsLinearPcm(Format))
        return WAVERR_BADFORMAT;
    auto input = std::make_unique<PortAudioInput>(Format, Queue);
    const MMResult result = input->Start(index, Format);
    if (result == MMSYSERR_NOERROR)
        Stream = std::move(input);
    return result;
}

}  // namespace plat
