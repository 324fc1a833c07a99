#pragma once
// A sound output: a primary format and the buffers that play on it.
//
// Every device mixes in software. Each period the backend asks for, the mixer
// reads every playing buffer from its position, converts its samples to
// floats (8-bit unsigned, 16, 24 and 32-bit signed PCM; 32-bit keeps the 24
// bits a float holds), converts its rate to the device's with libsamplerate
// when the two differ, maps its channels, applies the buffer's gains, sums,
// and rounds the sum to the primary format's sample width, clipping. A buffer
// at the device's own format, at volume 0 and pan 0, comes out bit for bit.
//
// Channels: mono goes to the first two outputs; a source with more channels
// than the device keeps its first ones (front left and right come first in a
// wave file); a mono device gets the average of the first two. Left and right
// take the gains of the gain law (left dB = (volume + min(0, -pan)) / 100,
// right dB = (volume + min(0, pan)) / 100, -10000 and below exact silence);
// further channels the volume alone. A level change glides over one period,
// so it does not click; a buffer that starts takes its level at once. A buffer
// whose rate is more than 256 times the device's, or under 1/256 of it, is
// not converted: it advances in silence.
//
// The primary format may change while buffers play: the next period is mixed
// at the new rate and channel count, and every buffer keeps its position and
// pitch.
//
// Real time: the mixing runs on the backend's callback and never allocates,
// locks or touches a file. Converters and scratch memory are allocated on the
// caller's thread (with the device and with each buffer); commands reach the
// mixer through atomics only, and memory is freed off the audio thread (see
// Mixer.h for the protocol).
//
// Methods are called on any thread but the audio thread.
#include <samplerate.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/WaveFormat.h"

namespace plat::audio {

class Buffer;

namespace detail {
class Mixer;
}

class Device {
public:
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& GetDescription() const { return description_; }

    // The primary format: the rate, channels and sample width the device is
    // mixed at. DSERR_BADFORMAT for a format the mixer cannot produce (see
    // WaveFormat::IsSupported); the format then stays as it was.
    HRESULT SetFormat(const WaveFormat& format);
    WaveFormat GetFormat() const;
    // The format the backend really runs at. A JACK server has one rate and
    // a card a limited number of outputs: the mixer then mixes at that rate
    // and channel count, still rounded to the primary sample width.
    virtual WaveFormat GetOutputFormat() const { return GetFormat(); }

    // A silent, stopped buffer of `bytes` (rounded down to whole frames) in
    // `format`, at volume 0 and pan 0, positioned at 0.
    HRESULT CreateBuffer(const WaveFormat& format, DWORD bytes, std::unique_ptr<Buffer>* buffer);

    // The libsamplerate converter for buffers created from now on (SRC_LINEAR
    // by default: see bench/mixer.cpp for the cost of each).
    void SetConverterType(int type) { converterType_.store(type); }
    int GetConverterType() const { return converterType_.load(); }

    // True while the backend has stopped by itself (a sound server that went
    // away). Its buffers then report DSBSTATUS_BUFFERLOST until restored.
    bool IsLost();

protected:
    Device(std::string description, const WaveFormat& initial);

    // The backend takes a new primary format. Called with the device's lock
    // held, on a caller's thread. The mixer adapts by itself.
    virtual HRESULT ApplyFormat(const WaveFormat& format) = 0;
    // Brings a lost backend back; true when it runs again.
    virtual bool Recover() { return true; }
    // Whether the backend stopped by itself since it was started.
    virtual bool PollLost() { return false; }
    // Every buffer of the device stops and reports itself lost.
    void MarkLost();

    // The backend's callback: see detail::Mixer::Mix.
    void Mix(float* out, uint32_t frames, uint32_t rate, uint32_t channels, uint32_t bits) noexcept;

    // Backends call this first in their destructor, before they stop their
    // callback: no caller reaches the backend afterwards, and buffers that
    // outlive the device are lost for good.
    void Detach();

private:
    friend class Buffer;
    // For Buffer::Restore, with the mixer's owner lock held.
    bool RecoverFromLoss();

    const std::string description_;
    mutable std::mutex mutex_;
    WaveFormat primary_;
    std::atomic<int> converterType_{SRC_LINEAR};
    std::shared_ptr<detail::Mixer> mixer_;
    detail::Mixer* mixerRaw_;  // for the callback: never changes
};

}  // namespace plat::audio
