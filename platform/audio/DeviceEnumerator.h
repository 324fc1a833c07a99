#pragma once
// The sound outputs of the machine: every output JACK (through the program's
// own client), PulseAudio and ALSA (through RtAudio, in a module loaded when
// first asked: RtAudioModule.h) report, in that order, then "Null output". A sound system
// that is absent, fails or does not answer within a few seconds contributes
// nothing: a machine without a sound server lists "Null output" alone.
//
// Under a ManualClock (tests) the list is "Null output" alone: time there is
// simulated, and a device playing on its own clock could not follow it. It
// also keeps engine tests the same on every machine.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Device.h"

namespace plat::audio {

struct DeviceEntry {
    std::string description;  // for people: "system (JACK)", "Null output"
    std::string id;           // stable across runs: "jack:system", "null"

    bool operator==(const DeviceEntry&) const = default;
};

// The beginning of the list of outputs, or all of it.
struct DeviceListing {
    std::vector<DeviceEntry> entries;
    bool whole = false;  // every system was asked; "Null output" ends it
};

class DeviceEnumerator {
public:
    static constexpr const char* kNullId = "null";
    static constexpr const char* kNullDescription = "Null output";

    // The outputs, asked once per process (they are not expected to change
    // while the program runs); `refresh` asks again. Under a manual clock,
    // "Null output" alone, and nothing is asked.
    static std::vector<DeviceEntry> Enumerate(bool refresh = false);
    // The first `count` outputs of that list, or all of it when it is not
    // longer. While the program's JACK client is open, JACK is asked first,
    // alone: when it has that many outputs, PulseAudio and ALSA are not asked
    // (the list opening its first JACK output at start does not wait for
    // them); else, and without that client, they are asked together, as
    // Enumerate asks. Each system is asked once per process either way, so
    // what this returns always begins what Enumerate returns.
    static DeviceListing EnumerateFirst(size_t count);
    // Opens the device of an entry; null, with the reason in *error, when it
    // cannot be opened.
    static std::unique_ptr<Device> Open(const DeviceEntry& entry, std::string* error = nullptr);

    // The client name sound servers show for this program ("KIV"); on JACK
    // the name of the program's one client from its next opening on.
    static void SetClientName(const std::string& name);
    static std::string GetClientName();
};

}  // namespace plat::audio
