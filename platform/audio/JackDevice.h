#pragma once
// A sound output on the JACK server: ports of the program's one JACK client
// (JackClient.h), mixed on its process thread and connected to the inputs of
// another client of the server (the target, "system" for the sound card).
//
// The stream carries 32-bit floats at the server's rate, the mix at its full
// resolution (the primary sample width is only reported), with as many ports
// as the primary format has channels. The ports are "outport 0", "outport 1",
// ... for the target "system" and "<target> outport 0", ... for any other.
//
// When the server goes away the device is lost (Device::IsLost) and its
// buffers report DSBSTATUS_BUFFERLOST; when it returns the client registers
// the ports again, the device connects them again, and a buffer's Restore()
// finds it running. Xruns the server reports are counted as underruns.
//
// Threading: as Device. The process thread runs Process only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/Device.h"
#include "platform/audio/JackClient.h"

namespace plat::audio {

class JackDevice : public Device, private jack::Processor {
public:
    // The output whose ports connect to the inputs of client `target`; null
    // with the reason in *error when no server answers.
    static std::unique_ptr<JackDevice> Open(const std::string& target, std::string description,
                                            std::string* error);
    ~JackDevice() override;

    WaveFormat GetOutputFormat() const override;
    // "client:port" of each output port, in channel order.
    std::vector<std::string> PortNames() const;

    // The sound-card clients (any with audio inputs) of the running server
    // but our own, in the server's order; empty without a server.
    static std::vector<std::string> ListTargets();

protected:
    HRESULT ApplyFormat(const WaveFormat& format) override;
    bool Recover() override;
    bool PollLost() override;

private:
    static constexpr uint32_t kMaxChannels = 32;
    // Mixed in chunks of this many frames whatever the server's period.
    static constexpr uint32_t kChunkFrames = 1024;

    JackDevice(std::shared_ptr<jack::Client> client, std::string target, std::string description);
    void Process(jack_client_t* client, jack_nframes_t frames) noexcept override;
    bool MakePorts(uint32_t channels);  // with the processor removed
    void DropPorts();
    void DropPortsLocked();
    void Connect();

    std::shared_ptr<jack::Client> client_;
    const std::string target_;
    int listener_ = 0;
    std::uint64_t generation_ = 0;  // the client's, when last connected
    // The ports are made, dropped and connected under portsMutex_ (the
    // process callback never takes it: it runs only while they stay).
    mutable std::mutex portsMutex_;
    std::atomic<jack::Port*> ports_[kMaxChannels] = {};
    std::atomic<uint32_t> channels_{0};
    std::atomic<uint32_t> bits_{16};
    std::vector<float> scratch_;  // kChunkFrames x kMaxChannels, the process thread's
    std::uint64_t xrunsSeen_ = 0;  // the process thread's
};

}  // namespace plat::audio
