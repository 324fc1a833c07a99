#pragma once
// A device on a sound system RtAudio reaches: JACK, PulseAudio or ALSA.
//
// The stream always carries 32-bit floats, the mix at its full resolution
// (the primary sample width is not applied: a fade keeps its tail). It runs at the primary rate
// when the device offers it, else at the device's own rate (a JACK server has exactly one), with as
// many of the primary channels as the device has outputs. A format change that alters neither
// reopens nothing. Under JACK the client takes the name DeviceEnumerator::GetClientName() and its
// ports ("outport 0", ...) are connected to the device's inputs.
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

class RtAudio;

namespace plat::audio {

class RtAudioDevice : public Device {
public:
    // Opens the output called `name` of the RtAudio API `api` (RtAudio::Api);
    // null with the reason in *error when it cannot be opened.
    static std::unique_ptr<RtAudioDevice> Open(int api, const std::string& name,
                                               std::string description, std::string* error);
    ~RtAudioDevice() override;

    WaveFormat GetOutputFormat() const override;

protected:
    HRESULT ApplyFormat(const WaveFormat& format) override;
    bool Recover() override;
    bool PollLost() override;

private:
    RtAudioDevice(int api, std::string name, std::string description);
    bool OpenStream(const WaveFormat& primary, std::string* error);
    void CloseStream();
    static int Callback(void* out, void* in, unsigned int frames, double time, unsigned int status,
                        void* user);

    const int api_;
    const std::string name_;
    std::unique_ptr<RtAudio> audio_;
    WaveFormat applied_;  // as last applied, for reopening
    bool started_ = false;
    // What the device offers, as found when the stream was opened.
    std::vector<unsigned int> sampleRates_;
    unsigned int preferredRate_ = 0;
    unsigned int outputs_ = 0;
    // Read by the callback.
    std::atomic<uint32_t> rate_{0};
    std::atomic<uint32_t> channels_{0};
    std::atomic<uint32_t> bits_{16};  // reported only: the stream is float
};

}  // namespace plat::audio
