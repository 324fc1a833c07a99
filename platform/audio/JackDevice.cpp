/*
 * Plays a Device's mix through ports of the shared JACK client. Open checks the target, registers
 * the ports, enters the device in the client's process cycle and connects it. From then on each
 * cycle calls Process, which has Mix fill an interleaved buffer and spreads it over one buffer per
 * port. The port table and the channel count change only while the processor is out of the cycle,
 * so Process reads them without a lock. Connect runs from several threads (opening, a format
 * change, recovery, the client's listener) and is serialised by portsMutex_.
 */
#include "platform/audio/JackDevice.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Log.h"

namespace plat::audio {

// The base class reads the rate through the parameter `client` before it is moved from; after that
// only client_ may be used, as for xrunsSeen_. Starting from the present xrun count keeps earlier
// xruns from being counted against this output.
JackDevice::JackDevice(std::shared_ptr<jack::Client> client, std::string target,
                       std::string description)
    : Device(std::move(description), WaveFormat::Pcm(client->SampleRate(), 2, 16)),
      client_(std::move(client)),
      target_(std::move(target)),
      scratch_(size_t(kChunkFrames) * kMaxChannels),
      xrunsSeen_(client_->Xruns()) {}

std::unique_ptr<JackDevice> JackDevice::Open(const std::string& target, std::string description,
                                             std::string* error) {
    std::string reason;
    std::shared_ptr<jack::Client> client = jack::Client::Acquire(&reason);
    if (!client) {
        log::Warn("Sound output \"" + description + "\" could not be opened: " + reason);
        if (error) *error = reason;
        return nullptr;
    }
    const std::vector<std::string> targets = ListTargets();
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
        reason = "no such output";
        log::Warn("Sound output \"" + description + "\" could not be opened: " + reason);
        if (error) *error = reason;
        return nullptr;
    }
    std::unique_ptr<JackDevice> device(new JackDevice(client, target, description));
    if (!device->MakePorts(2)) {
        reason = "the JACK server refused its ports";
        log::Warn("Sound output \"" + description + "\" could not be opened: " + reason);
        if (error) *error = reason;
        return nullptr;
    }
    // The ports exist before the processor is added, since from AddProcessor on Process may run at
    // any moment.
    device->generation_ = client->Generation();
    device->client_->AddProcessor(device.get());
    device->Connect();
    device->listener_ = client->AddListener([raw = device.get()](jack::Client::Event event) {
        // The ports are the client's again: connect them as before.
        if (event == jack::Client::Event::Back) raw->Connect();
    });
    device->OutputRateChanged();
    const WaveFormat output = device->GetOutputFormat();
    log::Info("Sound output \"" + description + "\" opened at " +
              std::to_string(output.samplesPerSec) + " Hz, " + std::to_string(output.channels) +
              " channels");
    return device;
}

// The listener goes first because it holds a raw pointer to this object, then the processor, so
// that no cycle is using the ports when they are dropped.
JackDevice::~JackDevice() {
    Detach();
    client_->RemoveListener(listener_);
    client_->RemoveProcessor(this);
    DropPorts();
}

bool JackDevice::MakePorts(uint32_t channels) {
    std::lock_guard lock(portsMutex_);
    channels = std::clamp<uint32_t>(channels, 1, kMaxChannels);
    const std::string prefix = target_ == "system" ? "outport " : target_ + " outport ";
    for (uint32_t c = 0; c < channels; ++c) {
        jack::Port* port = client_->RegisterPort(prefix + std::to_string(c),
                                                 JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        ports_[c].store(port);
        if (!port) {
            DropPortsLocked();
            return false;
        }
    }
    // Published last, so the count never covers a slot whose port is not registered yet; after a
    // failure it stays 0.
    channels_.store(channels);
    return true;
}

void JackDevice::DropPorts() {
    std::lock_guard lock(portsMutex_);
    DropPortsLocked();
}

void JackDevice::DropPortsLocked() {
    channels_.store(0);
    for (std::atomic<jack::Port*>& port : ports_) client_->UnregisterPort(port.exchange(nullptr));
}

void JackDevice::Connect() {
    std::lock_guard lock(portsMutex_);
    const uint32_t channels = channels_.load();
    std::vector<std::string> sources;
    for (uint32_t c = 0; c < channels; ++c)
        if (jack::Port* port = ports_[c].load()) sources.push_back(port->FullName());
    client_->CallLocked([&](jack_client_t* client) {
        if (!client) return;
        const std::string pattern = "^" + target_ + ":";
        const char** targets =
            jack_get_ports(client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        if (!targets) return;
        // Pairs ports by position and stops at the shorter list: six outputs on a target with two
        // inputs connect only the first two. An output without a name is skipped but keeps its
        // place, so the others do not shift.
        for (size_t c = 0; c < sources.size() && targets[c]; ++c)
            if (!sources[c].empty()) jack_connect(client, sources[c].c_str(), targets[c]);
        jack_free(targets);
    });
}

std::vector<std::string> JackDevice::PortNames() const {
    std::lock_guard lock(portsMutex_);
    std::vector<std::string> names;
    for (uint32_t c = 0; c < channels_.load(); ++c) {
        jack::Port* port = ports_[c].load();
        names.push_back(port ? port->FullName() : std::string());
    }
    return names;
}

std::vector<std::string> JackDevice::ListTargets() {
    std::vector<std::string> targets;
    std::shared_ptr<jack::Client> client = jack::Client::Acquire();
    if (!client) return targets;
    const std::string own = client->Name();
    client->CallLocked([&](jack_client_t* raw) {
        if (!raw) return;
        const char** ports = jack_get_ports(raw, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        if (!ports) return;
        for (size_t i = 0; ports[i]; ++i) {
            const std::string name = ports[i];
            // Ports are named "client:port", so "system:playback_1" and "system:playback_2" yield
            // "system" once.
            const std::string owner = name.substr(0, name.find(':'));
            if (owner != own && std::find(targets.begin(), targets.end(), owner) == targets.end())
                targets.push_back(owner);
        }
        jack_free(ports);
    });
    return targets;
}

WaveFormat JackDevice::GetOutputFormat() const {
    // The count is 0 while the ports are being replaced; the format still reports at least one
    // channel.
    return WaveFormat::Pcm(client_->SampleRate(), WORD(std::max<uint32_t>(1, channels_.load())),
                           WORD(bits_.load()));
}

HRESULT JackDevice::ApplyFormat(const WaveFormat& format) {
    const uint32_t channels = std::clamp<uint32_t>(format.channels, 1, kMaxChannels);
    bits_.store(format.bitsPerSample);
    if (channels == channels_.load()) return DS_OK;  // same ports: only the width changes
    // New ports: out of the cycle meanwhile.
    const uint32_t previous = channels_.load();
    client_->RemoveProcessor(this);
    DropPorts();
    HRESULT result = DS_OK;
    if (!MakePorts(channels)) {
        result = DSERR_NODRIVER;
        // Even when the old channel count is restored the caller gets the error; the device is
        // marked lost only if that fails too.
        if (!MakePorts(previous)) MarkLost();
    }
    client_->AddProcessor(this);
    Connect();
    return result;
}

bool JackDevice::PollLost() {
    // The generation reveals a server that left and returned between two polls, when IsRunning
    // alone would look normal.
    return !client_->IsRunning() || client_->Generation() != generation_;
}

bool JackDevice::Recover() {
    if (!client_->IsRunning()) return false;
    // Noted before connecting, so a further return of the server during Connect still shows up in
    // the next PollLost.
    generation_ = client_->Generation();
    Connect();
    return true;
}

void JackDevice::Process(jack_client_t*, jack_nframes_t frames) noexcept {
    const std::uint64_t xruns = client_->Xruns();
    // However many xruns came since the last cycle, they make one CountDropouts call.
    if (xruns != xrunsSeen_) {
        xrunsSeen_ = xruns;
        CountDropouts(true, false);
    }
    const uint32_t channels = channels_.load(std::memory_order_relaxed);
    if (channels == 0) return;
    float* outs[kMaxChannels];
    for (uint32_t c = 0; c < channels; ++c) {
        jack::Port* owner = ports_[c].load(std::memory_order_acquire);
        jack_port_t* port = owner ? owner->Handle() : nullptr;
        outs[c] = port ? static_cast<float*>(jack_port_get_buffer(port, frames)) : nullptr;
    }
    const uint32_t rate = client_->SampleRate();
    // The period is cut to fit scratch_: 2500 frames are mixed as 1024, 1024 and 452. Mix runs
    // even when a port has no buffer, and only the copy for that channel is left out.
    for (jack_nframes_t done = 0; done < frames;) {
        const uint32_t n = std::min<uint32_t>(frames - done, kChunkFrames);
        Mix(scratch_.data(), n, rate, channels, kFloatBits);
        for (uint32_t c = 0; c < channels; ++c) {
            if (!outs[c]) continue;
            float* out = outs[c] + done;
            const float* in = scratch_.data() + c;
            // Takes one channel out of the interleaved mix: with 2 channels, frame 3 of channel 1
            // is scratch_[7].
            for (uint32_t f = 0; f < n; ++f) out[f] = in[size_t(f) * channels];
        }
        done += n;
    }
}

}  // namespace plat::audio
