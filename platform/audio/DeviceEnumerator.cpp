#include "platform/audio/DeviceEnumerator.h"

#include <RtAudio.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/audio/JackDevice.h"
#include "platform/audio/NullDevice.h"
#include "platform/audio/RtAudioDevice.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Thread.h"

namespace plat::audio {

namespace {

struct System {
    RtAudio::Api api;
    const char* prefix;  // of the entry ids
    const char* label;   // in the descriptions
};

constexpr System kSystems[] = {
    {RtAudio::UNIX_JACK, "jack", "JACK"},
    {RtAudio::LINUX_PULSE, "pulse", "PulseAudio"},
    {RtAudio::LINUX_ALSA, "alsa", "ALSA"},
};

// A sound system that has not answered by then is left out.
constexpr auto kProbeTimeout = std::chrono::seconds(5);

std::mutex g_mutex;
std::optional<std::vector<DeviceEntry>> g_entries;
std::string g_clientName = "KIV";

// The ALSA library reports every card it fails to find on standard error;
// looking for outputs on a machine without any is not worth a page of that.
extern "C" void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

class QuietAlsa {
public:
    QuietAlsa() {
        set_ = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"));
        if (set_) set_(&SilentAlsaError);
    }
    ~QuietAlsa() {
        if (set_) set_(nullptr);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    SetHandler set_ = nullptr;
};

// Names of the devices of one system that have outputs. Every RtAudio error
// means "none".
std::vector<std::string> ProbeOutputs(RtAudio::Api api) {
    // JACK is asked through the program's own client: RtAudio would open one
    // of its own just to look.
    if (api == RtAudio::UNIX_JACK) return JackDevice::ListTargets();
    std::vector<std::string> names;
    try {
        std::vector<RtAudio::Api> compiled;
        RtAudio::getCompiledApi(compiled);
        if (std::find(compiled.begin(), compiled.end(), api) == compiled.end()) return names;
        std::optional<QuietAlsa> quiet;
        if (api == RtAudio::LINUX_ALSA) quiet.emplace();
        RtAudio audio(api);
        audio.showWarnings(false);
        if (audio.getCurrentApi() != api) return names;
        const unsigned int count = audio.getDeviceCount();
        for (unsigned int id = 0; id < count; ++id) {
            try {
                const RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
                if (info.probed && info.outputChannels > 0) names.push_back(info.name);
            } catch (const RtAudioError&) {
                // A device that cannot be probed is not listed.
            }
        }
    } catch (const RtAudioError&) {
        names.clear();
    } catch (const std::exception&) {
        names.clear();
    }
    return names;
}

// Each system is asked on a thread of its own, so one that hangs (a frozen
// server) costs the timeout and not the program.
struct Probe {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::vector<std::string> names;
};

std::vector<DeviceEntry> EnumerateNow() {
    std::vector<std::shared_ptr<Probe>> probes;
    for (const System& system : kSystems) {
        auto probe = std::make_shared<Probe>();
        try {
            std::thread([probe, api = system.api] {
                SetThreadName("kiv-sound-probe");
                std::vector<std::string> names = ProbeOutputs(api);
                std::lock_guard lock(probe->mutex);
                probe->names = std::move(names);
                probe->finished = true;
                probe->done.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            probe->finished = true;
        }
        probes.push_back(std::move(probe));
    }

    std::vector<DeviceEntry> entries;
    const auto deadline = std::chrono::steady_clock::now() + kProbeTimeout;
    for (size_t i = 0; i < probes.size(); ++i) {
        Probe& probe = *probes[i];
        std::unique_lock lock(probe.mutex);
        if (!probe.done.wait_until(lock, deadline, [&probe] { return probe.finished; })) continue;
        for (const std::string& name : probe.names)
            entries.push_back({name + " (" + kSystems[i].label + ")",
                               std::string(kSystems[i].prefix) + ":" + name});
    }
    // One line on the terminal says why nothing is heard.
    if (entries.empty())
        log::Warn("No sound output answered (JACK, PulseAudio or ALSA): playing to the silent "
                  "\"Null output\".");
    entries.push_back({DeviceEnumerator::kNullDescription, DeviceEnumerator::kNullId});
    return entries;
}

}  // namespace

std::vector<DeviceEntry> DeviceEnumerator::Enumerate(bool refresh) {
    if (GetClock().IsManual()) return {{kNullDescription, kNullId}};
    std::lock_guard lock(g_mutex);
    if (refresh || !g_entries) g_entries = EnumerateNow();
    return *g_entries;
}

std::unique_ptr<Device> DeviceEnumerator::Open(const DeviceEntry& entry, std::string* error) {
    if (entry.id == kNullId) return std::make_unique<NullDevice>(entry.description);
    const size_t colon = entry.id.find(':');
    if (colon != std::string::npos) {
        const std::string prefix = entry.id.substr(0, colon);
        for (const System& system : kSystems) {
            if (prefix != system.prefix) continue;
            if (system.api == RtAudio::UNIX_JACK)
                return JackDevice::Open(entry.id.substr(colon + 1), entry.description, error);
            return RtAudioDevice::Open(int(system.api), entry.id.substr(colon + 1),
                                       entry.description, error);
        }
    }
    if (error) *error = "unknown output";
    return nullptr;
}

void DeviceEnumerator::SetClientName(const std::string& name) {
    std::lock_guard lock(g_mutex);
    g_clientName = name;
    jack::Client::SetName(name);
}

std::string DeviceEnumerator::GetClientName() {
    std::lock_guard lock(g_mutex);
    return g_clientName;
}

}  // namespace plat::audio
