#pragma once
// The software mixer behind every Device. Internal to platform/audio: Device
// and Buffer are the interface.
//
// Real-time rules (the mixer runs on the backend's callback thread):
// - Mix() never allocates, never takes a lock, never touches a file. Every
//   buffer, converter and scratch area it uses was allocated on a caller's
//   thread: scratch with the mixer, a voice's converter with its buffer.
// - Callers reach a voice only through atomics: the requested play state,
//   the packed volume and pan, the family's seek request, the loss
//   generation. The mixer latches them once at the start of each Mix() and
//   publishes the position back through atomics at its end.
// - A voice is added to a fixed array of slots with a compare-and-swap. It is
//   removed by clearing its slot and then waiting, on the caller's thread,
//   until a Mix() that may have seen it has ended (the epoch counter is odd
//   while a Mix() runs), so memory is always freed off the audio thread.
//   Sample memory is owned by shared pointers held by buffers and voices, and
//   voices are only ever deleted by callers.
//
// Families: a buffer and its duplicates share one sample memory (a Family).
// The master's voice leads: it publishes where its last period began (where
// its device plays now). A duplicate that starts playing starts there, and
// while both play it follows the master: when it drifts more than
// kFollowToleranceMs from it (devices on different clocks) it jumps back to
// it. The family's write cursor is the least advanced of the playing members,
// so everything before it has been consumed by every mixer that plays it.
#include <samplerate.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/WaveFormat.h"

namespace plat::audio {

class Device;

namespace detail {

class Mixer;
struct Voice;

struct Family {
    // `data` holds `bytes`, a whole number of frames.
    Family(const WaveFormat& format, DWORD bytes, std::unique_ptr<uint8_t[]> data);

    const WaveFormat format;
    const DWORD bytes;  // a whole number of frames
    const uint32_t frames;
    const std::unique_ptr<uint8_t[]> data;

    // A position request for every member: (sequence << 32) | frame.
    std::atomic<uint64_t> seek{0};
    // Where the master's last period began, or where it stands when stopped:
    // (seek sequence << 32) | frame.
    std::atomic<uint64_t> leaderState{0};
    std::atomic<bool> leaderRunning{false};
    std::atomic<bool> leaderAlive{true};

    // Caller side only.
    std::mutex mutex;
    std::vector<Voice*> members;
    Voice* leader = nullptr;
    uint32_t seekSequence = 0;
};

// One buffer's presence on one device.
struct Voice {
    static constexpr uint32_t kPlay = 1, kLoop = 2;
    static constexpr uint32_t kRunningBit = 0x80000000u;  // in the published word

    Voice(std::shared_ptr<Family> family, bool leader, int converterType);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    const std::shared_ptr<Family> family;
    const bool isLeader;
    SRC_STATE* converter = nullptr;
    Mixer* mixer = nullptr;  // of the device it plays on; set by Attach
    int slot = -1;

    // Written by callers, latched by the mixer.
    std::atomic<uint32_t> request{0};
    std::atomic<uint64_t> levels{0};  // (uint32 volume << 32) | uint32 pan
    std::atomic<uint32_t> generation{0};

    // Written by the mixer: (seek sequence << 32) | running bit | frame.
    std::atomic<uint64_t> published{0};
    std::atomic<uint32_t> playCursor{0};

    // The mixer's own state.
    uint32_t pos = 0;
    uint32_t periodStart = 0;
    uint32_t appliedSequence = 0;
    uint32_t latchedRequest = 0;
    bool running = false;
    bool looping = false;
    bool finished = false;
    bool flushing = false;       // the end of the data was given to the converter
    bool converterStale = true;  // reset the converter before it is used again
    double converterRatio = 0;
    uint64_t fraction = 0;  // of a source frame, in 1/device-rate units
    uint64_t seenLevels = ~0ull;
    float gain[3] = {0, 0, 0};  // left, right, further channels, as last applied
    float target[3] = {0, 0, 0};
};

class Mixer {
public:
    static constexpr uint32_t kMaxVoices = 1024;
    static constexpr uint32_t kBlock = 512;   // frames mixed per pass
    static constexpr uint32_t kChunk = 2048;  // source frames converted per pass
    static constexpr uint32_t kFollowToleranceMs = 100;

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Caller side.
    bool Attach(Voice* voice);
    void Detach(Voice* voice);

    // The backend's callback: fills `out` with `frames` interleaved frames of
    // `channels` at `rate`, quantised to `bits`. A null `out` only advances
    // every playing voice in real time (the silent output). One thread at a
    // time: a backend never runs two periods at once.
    void Mix(float* out, uint32_t frames, uint32_t rate, uint32_t channels, uint32_t bits) noexcept;

    // Loss: a backend that stopped bumps the generation; every voice of an
    // older generation is stopped and reports itself lost until restored.
    std::atomic<uint32_t> generation{1};
    std::atomic<bool> lost{false};
    std::atomic<bool> closed{false};

    // The device, for recovery and loss polling; cleared when it goes away.
    std::mutex ownerMutex;
    Device* owner = nullptr;

private:
    void Latch(Voice& v, uint32_t rate, uint32_t generation) noexcept;
    void Render(Voice& v, float* acc, uint32_t frames, uint32_t rate, uint32_t channels,
                bool audible) noexcept;
    void Publish(Voice& v) noexcept;

    std::unique_ptr<std::atomic<Voice*>[]> slots_;
    std::atomic<uint32_t> slotEnd_{0};
    std::atomic<uint64_t> epoch_{0};

    // Scratch of the mixing thread, allocated once.
    std::vector<Voice*> active_;
    std::vector<float> acc_;
    std::vector<float> in_;
    std::vector<float> converted_;
};

uint32_t FrameOf(uint64_t word);  // of a published, leader or seek word
uint32_t SequenceOf(uint64_t word);

// Gains of the gain law for a volume and pan in hundredths of a decibel:
// left, right and the further channels (volume only). -10000 and below is 0.
void GainsOf(LONG volume, LONG pan, float gains[3]);

// Signed distance from b to a round a ring of `frames`, in (-frames/2, frames/2].
int64_t RingDistance(uint32_t a, uint32_t b, uint32_t frames);

}  // namespace detail
}  // namespace plat::audio
