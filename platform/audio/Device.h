#pragma once
// A sound output: a primary format and the buffers that play on it.
//
// Every device mixes in software. Each period the backend asks for, the mixer
// reads every playing buffer from its position, converts its samples to
// floats (8-bit unsigned, 16, 24 and 32-bit signed PCM; 32-bit keeps the 24
// bits a float holds), converts its rate to the device's when the two differ
// (see SetConverterType), maps its channels, applies the buffer's gains and
// sums, all in floats. A float backend (RtAudio, the Null output) takes the
// sum as it is, clipped to full scale; an integer output (the TestDevice's
// capture) gets it rounded to the primary format's sample width, clipping.
// A buffer at the device's own format, at volume 0 and pan 0, comes out bit
// for bit either way. What is not a number never reaches the output.
//
// Channels: mono goes to the first two outputs; a source with more channels
// than the device keeps its first ones (front left and right come first in a
// wave file); a mono device gets the average of the first two. Left and right
// take the gains of the gain law (left dB = (volume + min(0, -pan)) / 100,
// right dB = (volume + min(0, pan)) / 100, -10000 and below exact silence);
// further channels the volume alone. A level change glides over 10 ms and a
// stop fades out over 5 ms (the buffer plays on meanwhile, see Buffer::Stop),
// so neither clicks; a buffer that starts takes its level at once. A buffer
// whose rate is more than 256 times the device's, or under 1/256 of it, is
// not converted: it advances in silence.
//
// The primary format may change while buffers play: the next period is mixed
// at the new rate and channel count, and every buffer keeps its position and
// pitch.
//
// Real time: the mixing runs on the backend's callback and never allocates,
// locks or touches a file; the mixing thread flushes denormals to zero.
// Scratch memory is allocated with the device and converters on a caller's
// thread, only for a buffer that is heard (a silent one costs none); commands
// reach the mixer through atomics only, and memory is freed off the audio
// thread (see Mixer.h for the protocol). Each device has kMaxVoices voices: a
// buffer or a duplicate takes one.
//
// Opening, loss and restore are written to the trace (plat::log), from the
// caller's thread that notices them, never from the callback.
//
// Methods are called on any thread but the audio thread.
#include <atomic>
#include <chrono>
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

// How the backend's callbacks went since the device opened (or the last
// ResetStatistics). Under- and overruns are the ones the backend reports.
struct DeviceStatistics {
    uint64_t callbacks = 0;
    uint64_t underruns = 0;
    uint64_t overruns = 0;
    double lastCallbackUs = 0;  // time spent mixing, per callback
    double maxCallbackUs = 0;
    double totalCallbackUs = 0;
};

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
    // and channel count.
    virtual WaveFormat GetOutputFormat() const { return GetFormat(); }

    static constexpr uint32_t kMaxVoices = 4096;

    // A silent, stopped buffer of `bytes` (rounded down to whole frames) in
    // `format`, at volume 0 and pan 0, positioned at 0. It takes one of the
    // device's voices: DSERR_ALLOCATED (and a warning in the trace) when every
    // one is in use.
    HRESULT CreateBuffer(const WaveFormat& format, DWORD bytes, std::unique_ptr<Buffer>* buffer);
    // Voices taken by buffers and duplicates on this device.
    uint32_t GetVoicesInUse() const;

    // The rate converter for buffers created from now on: HighQuality by
    // default (see bench/mixer.cpp for the cost of each).
    void SetConverterType(ConverterType type) { converterType_.store(type); }
    ConverterType GetConverterType() const { return converterType_.load(); }

    DeviceStatistics GetStatistics() const;
    void ResetStatistics();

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
    // Every buffer of the device stops and reports itself lost. A caller's
    // thread only (it writes to the trace).
    void MarkLost();

    // The backend's callback: see detail::Mixer::Mix; kFloatBits for a float
    // backend. Counts the callback and its time.
    static constexpr uint32_t kFloatBits = 0;  // as detail::Mixer::kFloatBits
    void Mix(float* out, uint32_t frames, uint32_t rate, uint32_t channels, uint32_t bits) noexcept;
    // From the callback: the backend reports an under- or overrun.
    void CountDropouts(bool underrun, bool overrun) noexcept;
    // For a backend that plays nothing (it mixes with a null output): its
    // buffers never get a converter. From its constructor.
    void SetPlaysNothing();
    // The backend now runs at GetOutputFormat()'s rate: a caller's thread,
    // without the device's lock.
    void OutputRateChanged();

    // Backends call this first in their destructor, before they stop their
    // callback: no caller reaches the backend afterwards, and buffers that
    // outlive the device are lost for good.
    void Detach();

private:
    friend class Buffer;
    // For Buffer::Restore, with the mixer's owner lock held.
    bool RecoverFromLoss();
    // A voice refused: written to the trace.
    void ReportNoVoice();
    // IsLost without the dropout report, and the report alone: for a play,
    // whose sound goes before the trace.
    bool PollLoss();
    void ReportDropoutsNow();
    // Dropouts counted since the last report, written to the trace.
    void ReportDropouts();

    const std::string description_;
    mutable std::mutex mutex_;
    WaveFormat primary_;
    std::atomic<ConverterType> converterType_{ConverterType::HighQuality};
    std::shared_ptr<detail::Mixer> mixer_;
    detail::Mixer* mixerRaw_;  // for the callback: never changes

    // Written by the callback, read by callers.
    std::atomic<uint64_t> callbacks_{0};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> overruns_{0};
    std::atomic<uint64_t> lastNs_{0};
    std::atomic<uint64_t> maxNs_{0};
    std::atomic<uint64_t> totalNs_{0};
    uint64_t reportedDropouts_ = 0;  // these two under mutex_
    uint64_t reportedAtMs_ = 0;  // on the installed clock
    bool reported_ = false;
};

}  // namespace plat::audio
