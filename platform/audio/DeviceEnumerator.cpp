#include "platform/audio/DeviceEnumerator.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/audio/JackClient.h"
#include "platform/audio/JackDevice.h"
#include "platform/audio/NullDevice.h"
#include "platform/audio/RtAudioDevice.h"
#include "platform/audio/RtAudioModule.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Thread.h"

namespace plat::audio {

namespace {

// JACK is reached through the program's own client; the others through the
// RtAudio module, loaded when first asked.
enum class SystemKind { Jack, PulseAudio, Alsa };

struct System {
    SystemKind kind;
    const char* prefix;  // of the entry ids
    const char* label;   // in the descriptions
};

constexpr System kSystems[] = {
    {SystemKind::Jack, "jack", "JACK"},
    {SystemKind::PulseAudio, "pulse", "PulseAudio"},
    {SystemKind::Alsa, "alsa", "ALSA"},
};

rtaudio::System RtAudioSystem(SystemKind kind) {
    return kind == SystemKind::PulseAudio ? rtaudio::System::PulseAudio : rtaudio::System::Alsa;
}

// A sound system that has not answered by then is left out.
constexpr auto kProbeTimeout = std::chrono::seconds(5);

constexpr size_t kSystemCount = std::size(kSystems);

std::mutex g_mutex;  // the two below
// The output names of each system, once it was asked (none when it is absent,
// failed or did not answer in time).
std::optional<std::vector<std::string>> g_names[kSystemCount];
std::string g_clientName = "KIV";

// Names of the devices of one system that have outputs; none when the
// system is absent or fails.
std::vector<std::string> ProbeOutputs(SystemKind kind) {
    // JACK is asked through the program's own client: RtAudio would open one
    // of its own just to look.
    if (kind == SystemKind::Jack) return JackDevice::ListTargets();
    const rtaudio::Module* module = rtaudio::LoadModule();
    if (module == nullptr) return {};
    return module->probeOutputs(RtAudioSystem(kind));
}

// Each system is asked on a thread of its own, so one that hangs (a frozen
// server) costs the timeout and not the program.
struct Probe {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::vector<std::string> names;
};

// Asks the systems from `first` to `last` that were not asked yet, each on a
// thread of its own, and waits for their answers (under g_mutex).
void AskSystems(size_t first, size_t last) {
    std::vector<std::pair<size_t, std::shared_ptr<Probe>>> probes;
    for (size_t i = first; i <= last; ++i) {
        if (g_names[i]) continue;
        auto probe = std::make_shared<Probe>();
        try {
            std::thread([probe, kind = kSystems[i].kind] {
                SetThreadName("kiv-sound-probe");
                std::vector<std::string> names = ProbeOutputs(kind);
                std::lock_guard lock(probe->mutex);
                probe->names = std::move(names);
                probe->finished = true;
                probe->done.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            probe->finished = true;
        }
        probes.emplace_back(i, std::move(probe));
    }
    const auto deadline = std::chrono::steady_clock::now() + kProbeTimeout;
    for (const auto& [i, probe] : probes) {
        std::unique_lock lock(probe->mutex);
        // One that has not answered by then counts as absent.
        if (probe->done.wait_until(lock, deadline, [&probe] { return probe->finished; }))
            g_names[i] = probe->names;
        else
            g_names[i].emplace();
    }
}

// The entries of the systems asked so far, in order, up to the first one not
// asked (under g_mutex); `whole` when every system was asked.
DeviceListing EntriesAsked() {
    DeviceListing listing;
    for (size_t i = 0; i < kSystemCount; ++i) {
        if (!g_names[i]) return listing;
        for (const std::string& name : *g_names[i])
            listing.entries.push_back({name + " (" + kSystems[i].label + ")",
                                       std::string(kSystems[i].prefix) + ":" + name});
    }
    listing.whole = true;
    return listing;
}

// Every system asked, and the list ended (under g_mutex).
std::vector<DeviceEntry> WholeList() {
    const bool asked = std::all_of(std::begin(g_names), std::end(g_names),
                                   [](const auto& names) { return names.has_value(); });
    AskSystems(0, kSystemCount - 1);
    std::vector<DeviceEntry> entries = EntriesAsked().entries;
    // One line on the terminal says why nothing is heard, once per asking.
    if (entries.empty() && !asked)
        log::Warn("No sound output answered (JACK, PulseAudio or ALSA): playing to the silent "
                  "\"Null output\".");
    entries.push_back({DeviceEnumerator::kNullDescription, DeviceEnumerator::kNullId});
    return entries;
}

}  // namespace

std::vector<DeviceEntry> DeviceEnumerator::Enumerate(bool refresh) {
    if (GetClock().IsManual()) return {{kNullDescription, kNullId}};
    std::lock_guard lock(g_mutex);
    if (refresh)
        for (auto& names : g_names) names.reset();
    return WholeList();
}

DeviceListing DeviceEnumerator::EnumerateFirst(size_t count) {
    if (GetClock().IsManual()) return {{{kNullDescription, kNullId}}, true};
    std::lock_guard lock(g_mutex);
    // JACK alone while the program's client is open (its answer is quick and
    // likely enough); without it, all of them together, as Enumerate asks.
    AskSystems(0, jack::Client::IsOpenNow() ? 0 : kSystemCount - 1);
    if (DeviceListing listing = EntriesAsked(); listing.entries.size() >= count) {
        listing.entries.resize(count);
        listing.whole = false;
        return listing;
    }
    return {WholeList(), true};
}

std::unique_ptr<Device> DeviceEnumerator::Open(const DeviceEntry& entry, std::string* error) {
    if (entry.id == kNullId) return std::make_unique<NullDevice>(entry.description);
    const size_t colon = entry.id.find(':');
    if (colon != std::string::npos) {
        const std::string prefix = entry.id.substr(0, colon);
        for (const System& system : kSystems) {
            if (prefix != system.prefix) continue;
            if (system.kind == SystemKind::Jack)
                return JackDevice::Open(entry.id.substr(colon + 1), entry.description, error);
            std::string failure;
            const rtaudio::Module* module = rtaudio::LoadModule(&failure);
            if (module == nullptr) {
                if (error) *error = failure;
                return nullptr;
            }
            return RtAudioDevice::Open(*module, RtAudioSystem(system.kind),
                                       entry.id.substr(colon + 1), entry.description, error);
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
