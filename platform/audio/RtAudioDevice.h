#pragma once
// A device on a sound system RtAudio reaches: PulseAudio or ALSA, through
// the module that holds RtAudio (RtAudioModule.h).
//
// The stream always carries 32-bit floats, the mix at its full resolution
// (the primary sample width is not applied: a fade keeps its tail). It runs at the primary rate
// when the device offers it, else at the device's own rate, with as many of the primary channels as
// the device has outputs. A format change that alters neither reopens nothing. The stream takes the
// name DeviceEnumerator::GetClientName().
//
// Every RtAudio error is caught here: opening fails with a reason, and a
// stream that stops by itself (the server went away) makes the device lost
// until a buffer's Restore() reopens it. Under- and overruns the callback
// reports are counted (Device::GetStatistics).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Device.h"
#include "platform/audio/RtAudioModule.h"

namespace plat::audio {

class RtAudioDevice : public Device {
public:
    // Opens the output called `name` of `system`; null with the reason in
    // *error when it cannot be opened.
    static std::unique_ptr<RtAudioDevice> Open(const rtaudio::Module& module,
                                               rtaudio::System system, const std::string& name,
                                               std::string description, std::string* error);
    ~RtAudioDevice() override;

    WaveFormat GetOutputFormat() const override;

protected:
    HRESULT ApplyFormat(const WaveFormat& format) override;
    bool Recover() override;
    bool PollLost() override;

private:
    RtAudioDevice(const rtaudio::Module& module, rtaudio::System system, std::string name,
                  std::string description);
    bool OpenStream(const WaveFormat& primary, std::string* error);
    void CloseStream();
    static void Render(void* user, float* out, unsigned int frames, unsigned int rate,
                       unsigned int channels, bool underrun, bool overrun) noexcept;

    const rtaudio::Module& module_;
    const rtaudio::System system_;
    const std::string name_;
    // Holds what the device offers, as found when it was opened.
    std::unique_ptr<rtaudio::Stream> stream_;
    WaveFormat applied_;  // as last applied, for reopening
    // As opened, for GetOutputFormat.
    std::atomic<uint32_t> rate_{0};
    std::atomic<uint32_t> channels_{0};
    std::atomic<uint32_t> bits_{16};  // reported only: the stream is float
};

}  // namespace plat::audio
