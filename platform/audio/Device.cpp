#include "platform/audio/Device.h"

#include <cstring>
#include <new>

#include "platform/audio/Buffer.h"
#include "platform/audio/Mixer.h"

namespace plat::audio {

Device::Device(std::string description, const WaveFormat& initial)
    : description_(std::move(description)),
      primary_(initial),
      mixer_(std::make_shared<detail::Mixer>()),
      mixerRaw_(mixer_.get()) {
    std::lock_guard lock(mixer_->ownerMutex);
    mixer_->owner = this;
}

Device::~Device() {
    Detach();
}

void Device::Detach() {
    std::lock_guard lock(mixer_->ownerMutex);
    if (!mixer_->owner) return;
    mixer_->owner = nullptr;
    mixer_->closed.store(true);
    mixer_->lost.store(true);
    mixer_->generation.fetch_add(1);
}

HRESULT Device::SetFormat(const WaveFormat& format) {
    if (!format.IsSupported()) return DSERR_BADFORMAT;
    std::lock_guard lock(mutex_);
    const HRESULT result = ApplyFormat(format);
    if (Failed(result)) return result;
    primary_ = format;
    return DS_OK;
}

WaveFormat Device::GetFormat() const {
    std::lock_guard lock(mutex_);
    return primary_;
}

HRESULT Device::CreateBuffer(const WaveFormat& format, DWORD bytes,
                             std::unique_ptr<Buffer>* buffer) {
    if (!buffer) return DSERR_INVALIDPARAM;
    buffer->reset();
    if (!format.IsSupported()) return DSERR_BADFORMAT;
    if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    const DWORD whole = bytes - bytes % format.blockAlign;
    if (whole == 0) return DSERR_INVALIDPARAM;

    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[whole]);
    if (!data) return DSERR_OUTOFMEMORY;
    std::memset(data.get(), format.bitsPerSample == 8 ? 0x80 : 0, whole);
    auto family = std::make_shared<detail::Family>(format, whole, std::move(data));
    auto voice = std::make_unique<detail::Voice>(family, true, converterType_.load());
    if (!voice->converter) return DSERR_OUTOFMEMORY;
    voice->mixer = mixer_.get();
    family->leader = voice.get();
    family->members.push_back(voice.get());
    if (!mixer_->Attach(voice.get())) return DSERR_OUTOFMEMORY;
    buffer->reset(new Buffer(mixer_, std::move(voice)));
    return DS_OK;
}

bool Device::IsLost() {
    std::lock_guard lock(mutex_);
    if (!mixer_->lost.load() && PollLost()) MarkLost();
    return mixer_->lost.load();
}

void Device::MarkLost() {
    mixer_->lost.store(true);
    mixer_->generation.fetch_add(1);
}

bool Device::RecoverFromLoss() {
    if (mixer_->closed.load()) return false;
    std::lock_guard lock(mutex_);
    if (!Recover()) return false;
    mixer_->lost.store(false);
    return true;
}

void Device::Mix(float* out, uint32_t frames, uint32_t rate, uint32_t channels,
                 uint32_t bits) noexcept {
    mixerRaw_->Mix(out, frames, rate, channels, bits);
}

}  // namespace plat::audio
