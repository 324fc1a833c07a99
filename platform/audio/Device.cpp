/*
 * Holds what the backends of a sound output share: the primary format, the creation of buffers,
 * loss and recovery, and the callback's counters. Callers take mutex_ around the format and the
 * backend's hooks, while the callback's side, Mix and CountDropouts, works through atomics and the
 * mixer without that lock. The mixer is shared with the buffers, so it can outlive the device, and
 * Detach cuts its link back. Loss is a flag in the mixer, set by MarkLost and cleared by
 * RecoverFromLoss.
 */
#include "platform/audio/Device.h"

#include <chrono>
#include <cstring>
#include <new>

#include "platform/audio/Buffer.h"
#include "platform/audio/Mixer.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#define KIV_HAVE_MXCSR 1
#endif

namespace plat::audio {

// The header only forward-declares the mixer, so the limit stands in two places; changing one
// alone stops the build here.
static_assert(Device::kMaxVoices == detail::Mixer::kMaxVoices);

namespace {

// Denormals (the tails of fades and filters) cost a hundred times a normal
// number on x86: the mixing thread takes them as zero, once per thread.
void FlushDenormalsToZero() noexcept {
#if defined(KIV_HAVE_MXCSR)
    thread_local bool done = false;
    if (done) return;
    done = true;
    // Two separate modes: the first turns tiny results into zero, the second also reads tiny
    // inputs as zero.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif
}

}  // namespace

Device::Device(std::string description, const WaveFormat& initial)
    : description_(std::move(description)),
      primary_(initial),
      mixer_(std::make_shared<detail::Mixer>()),
      mixerRaw_(mixer_.get()) {
    std::lock_guard lock(mixer_->ownerMutex);
    mixer_->owner = this;
    // The rate comes from the argument because a virtual call in this constructor would not reach
    // the backend's GetOutputFormat.
    mixer_->SetOutputRate(initial.samplesPerSec);
}

Device::~Device() {
    // The derived backend is already destroyed here, so its own destructor has to detach earlier;
    // this second call then finds no owner and returns.
    Detach();
}

void Device::Detach() {
    // Waits for a restore that is inside the device under this lock; once owner is null, no later
    // one gets in.
    std::lock_guard lock(mixer_->ownerMutex);
    if (!mixer_->owner) return;
    mixer_->owner = nullptr;
    mixer_->closed.store(true);
    mixer_->lost.store(true);
    mixer_->generation.fetch_add(1);
}

HRESULT Device::SetFormat(const WaveFormat& format) {
    if (!format.IsSupported()) return DSERR_BADFORMAT;
    {
        std::lock_guard lock(mutex_);
        const HRESULT result = ApplyFormat(format);
        if (Failed(result)) return result;
        primary_ = format;
    }
    // Outside the block because GetOutputFormat by default locks mutex_ through GetFormat, and a
    // std::mutex locked twice by one thread deadlocks.
    OutputRateChanged();
    return DS_OK;
}

void Device::SetPlaysNothing() {
    mixer_->playsNothing.store(true);
}

void Device::OutputRateChanged() {
    mixer_->SetOutputRate(GetOutputFormat().samplesPerSec);
}

WaveFormat Device::GetFormat() const {
    std::lock_guard lock(mutex_);
    return primary_;
}

HRESULT Device::CreateBuffer(const WaveFormat& format, DWORD bytes,
                             std::unique_ptr<Buffer>* buffer) {
    if (!buffer) return DSERR_INVALIDPARAM;
    // Emptied before the other checks, so a later refusal leaves null and not an old buffer.
    buffer->reset();
    if (!format.IsSupported()) return DSERR_BADFORMAT;
    if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    // With a blockAlign of 4, 1003 bytes become 1000; a size below one frame becomes 0 and is
    // refused.
    const DWORD whole = bytes - bytes % format.blockAlign;
    if (whole == 0) return DSERR_INVALIDPARAM;

    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[whole]);
    if (!data) return DSERR_OUTOFMEMORY;
    // 8-bit samples are unsigned with silence at 0x80; the wider ones are signed with silence at
    // 0.
    std::memset(data.get(), format.bitsPerSample == 8 ? 0x80 : 0, whole);
    auto family = std::make_shared<detail::Family>(format, whole, std::move(data));
    auto voice = std::make_unique<detail::Voice>(family, true, converterType_.load());
    if (!voice->fallback) return DSERR_OUTOFMEMORY;
    // The links to the mixer and the family are in place before Attach hands the voice over.
    voice->mixer = mixer_.get();
    family->leader = voice.get();
    family->members.push_back(voice.get());
    if (!mixer_->Attach(voice.get())) {
        ReportNoVoice();
        return DSERR_ALLOCATED;
    }
    buffer->reset(new Buffer(mixer_, std::move(voice)));
    return DS_OK;
}

uint32_t Device::GetVoicesInUse() const {
    return mixer_->VoicesInUse();
}

void Device::ReportNoVoice() {
    log::Warn("Sound output \"" + description_ + "\": all " + std::to_string(kMaxVoices) +
              " voices are in use; a sound was refused");
}

bool Device::IsLost() {
    const bool lost = PollLoss();
    ReportDropoutsNow();
    return lost;
}

bool Device::PollLoss() {
    std::lock_guard lock(mutex_);
    // A device already marked lost is not polled again: it stays lost until RecoverFromLoss clears
    // the flag.
    if (!mixer_->lost.load() && PollLost()) MarkLost();
    return mixer_->lost.load();
}

void Device::ReportDropoutsNow() {
    std::lock_guard lock(mutex_);
    ReportDropouts();
}

void Device::MarkLost() {
    // exchange returns the old value, so only one of several callers that notice the same loss
    // writes the warning.
    if (!mixer_->lost.exchange(true))
        log::Warn("Sound output \"" + description_ +
                  "\" stopped: its sounds are lost until restored");
    mixer_->generation.fetch_add(1);
}

bool Device::RecoverFromLoss() {
    if (mixer_->closed.load()) return false;
    {
        std::lock_guard lock(mutex_);
        if (!Recover()) {
            log::Warn("Sound output \"" + description_ + "\" could not be restored");
            return false;
        }
        // Cleared under the lock that covered Recover, so PollLoss sees a lost device or a
        // restored one, not the step between.
        mixer_->lost.store(false);
    }
    OutputRateChanged();
    log::Info("Sound output \"" + description_ + "\" restored");
    return true;
}

void Device::ReportDropouts() {
    const uint64_t dropouts = underruns_.load() + overruns_.load();
    if (dropouts == reportedDropouts_) return;
    // At most one line a second, however often callers look: the dropouts
    // of that second are counted into it.
    const uint64_t now = GetClock().Now64();
    // After a report at 5000 ms, a call at 5400 returns and one at 6000 writes. reported_ lets the
    // first report through even when the clock still reads under 1000.
    if (reported_ && now - reportedAtMs_ < 1000) return;
    reported_ = true;
    reportedAtMs_ = now;
    log::Warn("Sound output \"" + description_ +
              "\": " + std::to_string(dropouts - reportedDropouts_) + " dropout(s)");
    reportedDropouts_ = dropouts;
}

DeviceStatistics Device::GetStatistics() const {
    DeviceStatistics s;
    s.callbacks = callbacks_.load();
    s.underruns = underruns_.load();
    s.overruns = overruns_.load();
    s.lastCallbackUs = double(lastNs_.load()) / 1000;
    s.maxCallbackUs = double(maxNs_.load()) / 1000;
    s.totalCallbackUs = double(totalNs_.load()) / 1000;
    return s;
}

void Device::ResetStatistics() {
    std::lock_guard lock(mutex_);
    callbacks_.store(0);
    underruns_.store(0);
    overruns_.store(0);
    lastNs_.store(0);
    maxNs_.store(0);
    totalNs_.store(0);
    // Goes back together with the counters: left at 7 while they read 0, the unsigned difference
    // in ReportDropouts would wrap to a huge count.
    reportedDropouts_ = 0;
    reported_ = false;
}

void Device::CountDropouts(bool underrun, bool overrun) noexcept {
    if (underrun) underruns_.fetch_add(1, std::memory_order_relaxed);
    if (overrun) overruns_.fetch_add(1, std::memory_order_relaxed);
}

void Device::Mix(float* out, uint32_t frames, uint32_t rate, uint32_t channels,
                 uint32_t bits) noexcept {
    FlushDenormalsToZero();
    // Real time and not GetClock, since a manual clock would not show what the mixing costs.
    const auto start = std::chrono::steady_clock::now();
    mixerRaw_->Mix(out, frames, rate, channels, bits);
    const uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
    // One callback at a time: plain stores of the maximum are enough.
    lastNs_.store(ns, std::memory_order_relaxed);
    if (ns > maxNs_.load(std::memory_order_relaxed)) maxNs_.store(ns, std::memory_order_relaxed);
    totalNs_.fetch_add(ns, std::memory_order_relaxed);
    callbacks_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace plat::audio
