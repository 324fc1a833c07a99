#include "platform/audio/RtAudioDevice.h"

#include <RtAudio.h>

#include <algorithm>

#include "platform/audio/DeviceEnumerator.h"
#include "platform/core/Log.h"

namespace plat::audio {

namespace {

// Periods of this many frames where the system lets us choose (not JACK).
constexpr unsigned int kPeriodFrames = 512;

// Without an error callback RtAudio throws from its own threads. Errors that
// matter show as a stream that no longer runs.
void IgnoreError(RtAudioError::Type, const std::string&) {}

// The rate to run at: the primary rate when offered, else the device's own.
unsigned int RateFor(const std::vector<unsigned int>& rates, unsigned int preferred,
                     unsigned int wanted) {
    if (std::find(rates.begin(), rates.end(), wanted) != rates.end()) return wanted;
    if (preferred) return preferred;
    if (!rates.empty()) return rates.back();
    return wanted;
}

}  // namespace

RtAudioDevice::RtAudioDevice(int api, std::string name, std::string description)
    : Device(std::move(description), WaveFormat::Pcm(44100, 2, 16)),
      api_(api),
      name_(std::move(name)),
      applied_(WaveFormat::Pcm(44100, 2, 16)) {}

std::unique_ptr<RtAudioDevice> RtAudioDevice::Open(int api, const std::string& name,
                                                   std::string description, std::string* error) {
    std::unique_ptr<RtAudioDevice> device(new RtAudioDevice(api, name, description));
    std::string reason;
    if (!device->OpenStream(device->applied_, &reason)) {
        log::Warn("Sound output \"" + description + "\" could not be opened: " + reason);
        if (error) *error = reason;
        return nullptr;
    }
    device->OutputRateChanged();
    const WaveFormat output = device->GetOutputFormat();
    log::Info("Sound output \"" + description + "\" opened at " +
              std::to_string(output.samplesPerSec) + " Hz, " + std::to_string(output.channels) +
              " channels");
    return device;
}

RtAudioDevice::~RtAudioDevice() {
    Detach();
    CloseStream();
}

bool RtAudioDevice::OpenStream(const WaveFormat& primary, std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        audio_.reset();
        started_ = false;
        return false;
    };
    try {
        audio_ = std::make_unique<RtAudio>(RtAudio::Api(api_));
        audio_->showWarnings(false);
        // RtAudio falls back to another system when asked for one it lacks.
        if (audio_->getCurrentApi() != RtAudio::Api(api_)) return fail("sound system not built in");
        const unsigned int count = audio_->getDeviceCount();
        for (unsigned int id = 0; id < count; ++id) {
            const RtAudio::DeviceInfo info = audio_->getDeviceInfo(id);
            if (!info.probed || info.name != name_ || info.outputChannels == 0) continue;

            sampleRates_ = info.sampleRates;
            preferredRate_ = info.preferredSampleRate;
            outputs_ = info.outputChannels;

            RtAudio::StreamParameters parameters;
            parameters.deviceId = id;
            parameters.nChannels = std::min<unsigned int>(primary.channels, info.outputChannels);
            parameters.firstChannel = 0;
            RtAudio::StreamOptions options;
            options.streamName = DeviceEnumerator::GetClientName();
            options.flags = RTAUDIO_SCHEDULE_REALTIME;
            unsigned int frames = kPeriodFrames;
            audio_->openStream(
                &parameters, nullptr, RTAUDIO_FLOAT32,
                RateFor(info.sampleRates, info.preferredSampleRate, primary.samplesPerSec), &frames,
                &RtAudioDevice::Callback, this, &options, &IgnoreError);
            rate_.store(audio_->getStreamSampleRate());
            channels_.store(parameters.nChannels);
            bits_.store(primary.bitsPerSample);
            audio_->startStream();
            if (!audio_->isStreamRunning()) return fail("the stream did not start");
            started_ = true;
            applied_ = primary;
            return true;
        }
        return fail("no such output");
    } catch (const RtAudioError& e) {
        return fail(e.getMessage());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

void RtAudioDevice::CloseStream() {
    if (!audio_) return;
    try {
        // Closing stops a running stream without waiting for it to drain.
        if (audio_->isStreamOpen()) audio_->closeStream();
    } catch (const RtAudioError&) {
        // Closing what the server already closed: nothing left to do.
    }
    audio_.reset();
    started_ = false;
}

int RtAudioDevice::Callback(void* out, void*, unsigned int frames, double, unsigned int status,
                            void* user) {
    auto* self = static_cast<RtAudioDevice*>(user);
    if (status)
        self->CountDropouts((status & RTAUDIO_OUTPUT_UNDERFLOW) != 0,
                            (status & RTAUDIO_INPUT_OVERFLOW) != 0);
    // The stream carries floats: the mix goes out at its full resolution.
    self->Mix(static_cast<float*>(out), frames, self->rate_.load(std::memory_order_relaxed),
              self->channels_.load(std::memory_order_relaxed), kFloatBits);
    return 0;
}

WaveFormat RtAudioDevice::GetOutputFormat() const {
    return WaveFormat::Pcm(rate_.load(), WORD(channels_.load()), WORD(bits_.load()));
}

HRESULT RtAudioDevice::ApplyFormat(const WaveFormat& format) {
    if (started_ && audio_ &&
        RateFor(sampleRates_, preferredRate_, format.samplesPerSec) == rate_.load() &&
        std::min<unsigned int>(format.channels, outputs_) == channels_.load()) {
        // Same stream: only the width changes, at the next period.
        bits_.store(format.bitsPerSample);
        applied_ = format;
        return DS_OK;
    }
    const WaveFormat previous = applied_;
    CloseStream();
    if (OpenStream(format, nullptr)) return DS_OK;
    // Keep sounding in the old format when the new one cannot be had.
    if (!OpenStream(previous, nullptr)) MarkLost();
    return DSERR_NODRIVER;
}

bool RtAudioDevice::Recover() {
    CloseStream();
    return OpenStream(applied_, nullptr);
}

bool RtAudioDevice::PollLost() {
    return started_ && audio_ && !audio_->isStreamRunning();
}

}  // namespace plat::audio
