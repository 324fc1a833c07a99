/*
 * Open builds the device and opens its stream, or returns null. From then on the stream's thread
 * calls Render, which has the base class mix straight into the stream's buffer. First start,
 * format change and recovery all go through OpenStream, which publishes the rate and channels
 * obtained in atomics and keeps the requested format in applied_ for reopening.
 */
#include "platform/audio/RtAudioDevice.h"

#include <algorithm>

#include "platform/audio/DeviceEnumerator.h"
#include "platform/core/Log.h"

namespace plat::audio {

namespace {

// Periods of this many frames where the system lets us choose.
constexpr unsigned int kPeriodFrames = 512;

}  // namespace

RtAudioDevice::RtAudioDevice(const rtaudio::Module& module, rtaudio::System system,
                             std::string name, std::string description)
    : Device(std::move(description), WaveFormat::Pcm(44100, 2, 16)),
      module_(module),
      system_(system),
      name_(std::move(name)),
      applied_(WaveFormat::Pcm(44100, 2, 16)) {}

std::unique_ptr<RtAudioDevice> RtAudioDevice::Open(const rtaudio::Module& module,
                                                   rtaudio::System system,
                                                   const std::string& name,
                                                   std::string description, std::string* error) {
    std::unique_ptr<RtAudioDevice> device(new RtAudioDevice(module, system, name, description));
    std::string reason;
    if (!device->OpenStream(device->applied_, &reason)) {
        log::Warn("Sound output \"" + description + "\" could not be opened: " + reason);
        if (error) *error = reason;
        return nullptr;
    }
    // The base was built for 44100 Hz, but the stream may have settled on another rate.
    device->OutputRateChanged();
    const WaveFormat output = device->GetOutputFormat();
    log::Info("Sound output \"" + description + "\" opened at " +
              std::to_string(output.samplesPerSec) + " Hz, " + std::to_string(output.channels) +
              " channels");
    return device;
}

RtAudioDevice::~RtAudioDevice() {
    Detach();
    // Render uses this object through a raw pointer, so the stream ends while the object is still
    // whole.
    CloseStream();
}

bool RtAudioDevice::OpenStream(const WaveFormat& primary, std::string* error) {
    rtaudio::StreamRequest request;
    request.output = name_;
    request.clientName = DeviceEnumerator::GetClientName();
    request.rate = primary.samplesPerSec;
    request.channels = primary.channels;
    request.periodFrames = kPeriodFrames;
    request.render = &RtAudioDevice::Render;
    request.user = this;
    std::string reason;
    // The stream is already started when this returns, so Render may run before stream_ and the
    // atomics are set; it takes rate and channels from its arguments. Callers close the old stream
    // first, as this assignment would otherwise open the second beside it. On failure stream_ is
    // null and applied_ keeps the earlier format.
    stream_ = module_.open(system_, request, &reason);
    if (!stream_) {
        if (error) *error = reason;
        return false;
    }
    rate_.store(stream_->rate);
    channels_.store(stream_->channels);
    bits_.store(primary.bitsPerSample);
    applied_ = primary;
    return true;
}

void RtAudioDevice::CloseStream() { stream_.reset(); }

void RtAudioDevice::Render(void* user, float* out, unsigned int frames, unsigned int rate,
                           unsigned int channels, bool underrun, bool overrun) noexcept {
    auto* self = static_cast<RtAudioDevice*>(user);
    if (underrun || overrun) self->CountDropouts(underrun, overrun);
    // The stream carries floats: the mix goes out at its full resolution.
    self->Mix(out, frames, rate, channels, kFloatBits);
}

WaveFormat RtAudioDevice::GetOutputFormat() const {
    return WaveFormat::Pcm(rate_.load(), WORD(channels_.load()), WORD(bits_.load()));
}

HRESULT RtAudioDevice::ApplyFormat(const WaveFormat& format) {
    // On an output that offers only 48000 Hz, going from 44100 to 22050 Hz still yields 48000, so
    // the stream is kept.
    if (stream_ &&
        rtaudio::RateFor(stream_->sampleRates, stream_->preferredRate, format.samplesPerSec) ==
            rate_.load() &&
        std::min<unsigned int>(format.channels, stream_->outputs) == channels_.load()) {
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
    // Returned even when the old format plays again, since the requested one was not applied.
    return DSERR_NODRIVER;
}

bool RtAudioDevice::Recover() {
    CloseStream();
    // applied_ holds the wanted rate, not the one obtained, so it is matched afresh against what
    // the output offers now.
    return OpenStream(applied_, nullptr);
}

// Without a stream the answer is false; ApplyFormat marks the device lost itself when both its
// opens fail.
bool RtAudioDevice::PollLost() { return stream_ && !stream_->IsRunning(); }

}  // namespace plat::audio
