#pragma once
// The software mixer behind every Device. Internal to platform/audio: Device
// and Buffer are the interface.
//
// Real-time rules (the mixer runs on the backend's callback thread):
// - Mix() never allocates, never takes a lock, never touches a file. Every
//   buffer, converter and scratch area it uses was allocated on a caller's
//   thread: scratch with the mixer, a voice's converters by callers.
// - Callers reach a voice only through atomics: the requested play state,
//   the packed volume and pan, the family's seek request, the loss
//   generation, the family's write sequence. The mixer latches them once at
//   the start of each Mix() (acquire) and publishes the position back at its
//   end (release): a caller that read a write cursor may then rewrite what
//   lies behind it, and what a caller wrote before Unlock (release) is seen
//   by the next Mix().
// - Voices live in a fixed array of kMaxVoices slots. Attach takes the
//   lowest free slot and Detach lowers the end of the used range, both under
//   a caller-side lock, so Mix() visits only up to the highest used slot.
//   Detach clears the slot and then waits, on the caller's thread, until a
//   Mix() that may have seen it has ended (the epoch counter is odd while a
//   Mix() runs), so memory is always freed off the audio thread. Sample
//   memory is owned by shared pointers held by buffers and voices, and voices
//   are only ever deleted by callers.
// - Converters: a voice whose rate differs from the device's needs one, and
//   a silent voice never does, so it is made on a caller's thread when a
//   caller asks for an audible level or playing (PrepareConverter), and left
//   in the voice's `pending` mailbox. The mixer takes it when it needs a
//   fresh converter (the first audible period, after a jump, a seek, the end
//   of the data or a new device rate) and hands the one it drops back
//   through `retired`, which callers delete. A converter that can be reset in
//   place (libsamplerate) is reused. Until a fresh one is there the voice is
//   converted by its linear fallback, made with the voice (a few hundred
//   bytes), and the mixer raises `wantsConverter` for the next caller.
//
// Families: a buffer and its duplicates share one sample memory (a Family).
// The master's voice leads: it publishes where its last period began (where
// its device plays now). A duplicate that starts playing starts there, and
// while both play it follows the master: when it drifts more than
// kFollowToleranceMs from it (devices on different clocks) it jumps back to
// it. The family's write cursor is the least advanced of the playing members,
// and while a member is still, no later than where it would start (the
// master's last period), so everything before it has been consumed by every
// mixer that plays it or may start to. A duplicate publishes the position it
// joins at before it reads a frame and checks that the master's did not move
// meanwhile (see Latch), so a writer never rewrites what it is about to read.
//
// Stopping and levels: Stop ramps the gains to zero over kStopRampMs, and
// the voice really stops where the ramp ends; a level change ramps over
// kGlideMs, across periods whatever their size. Play takes the level at once.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/WaveFormat.h"

namespace plat::audio {

class Device;

namespace detail {

class Converter;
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
    // Counts Unlocks: released by the writer, acquired by each Mix() before
    // it reads the samples.
    std::atomic<uint64_t> writes{0};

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

    // Without memory for its linear fallback the voice has none (`fallback`).
    Voice(std::shared_ptr<Family> family, bool leader, ConverterType converterType);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    const std::shared_ptr<Family> family;
    const bool isLeader;
    const ConverterType converterType;
    Mixer* mixer = nullptr;  // of the device it plays on; set by Attach
    int slot = -1;

    // Written by callers, latched by the mixer.
    std::atomic<uint32_t> request{0};
    std::atomic<uint64_t> levels{0};  // (uint32 volume << 32) | uint32 pan
    std::atomic<uint32_t> generation{0};
    // Converter mailboxes: made by callers, taken by the mixer; dropped by
    // the mixer, deleted by callers.
    std::atomic<Converter*> pending{nullptr};
    std::atomic<Converter*> retired[2] = {nullptr, nullptr};

    // Written by the mixer: (seek sequence << 32) | running bit | frame.
    std::atomic<uint64_t> published{0};
    std::atomic<uint32_t> playCursor{0};
    // The next audible period needs a fresh converter it does not have.
    std::atomic<bool> wantsConverter{true};
    // The converter in use has been given frames (a seek will need another).
    std::atomic<bool> converterFed{false};

    // The mixer's own state.
    std::unique_ptr<Converter> fallback;  // linear, resets in place
    Converter* active = nullptr;          // taken from `pending`
    bool activeStale = true;              // its history is not the frames before pos
    bool fallbackStale = true;
    bool flushing = false;  // the end of the data was given to the converter in use
    long skip = 0;          // output frames of the converter in use still to drop
    long padded = 0;        // frames of silence given after the end
    Converter* lastUsed = nullptr;
    uint32_t pos = 0;
    uint32_t periodStart = 0;
    uint32_t appliedSequence = 0;
    uint32_t latchedRequest = 0;
    bool running = false;
    bool stopping = false;  // ramping down to silence before it stops
    bool looping = false;
    bool finished = false;
    uint64_t fraction = 0;  // of a source frame, in 1/device-rate units
    uint64_t seenLevels = ~0ull;
    // Gains: left, right, further channels.
    float level[3] = {0, 0, 0};   // of the latched volume and pan
    float gain[3] = {0, 0, 0};    // now
    float rampTo[3] = {0, 0, 0};  // where the ramp under way ends
    float rampStep[3] = {0, 0, 0};
    uint32_t rampLeft = 0;  // device frames
};

class Mixer {
public:
    static constexpr uint32_t kMaxVoices = 4096;
    static constexpr uint32_t kBlock = 512;   // frames mixed per pass
    static constexpr uint32_t kChunk = 2048;  // source frames converted per pass
    static constexpr uint32_t kFollowToleranceMs = 100;
    static constexpr uint32_t kStopRampMs = 5;  // a stop fades out over this
    static constexpr uint32_t kGlideMs = 10;    // a level change glides over this
    // Mix() with this many bits hands floats on as they are (clipped to
    // [-1, 1]): a float backend.
    static constexpr uint32_t kFloatBits = 0;

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Caller side.
    bool Attach(Voice* voice);
    void Detach(Voice* voice);
    uint32_t VoicesInUse() const;
    // Makes the voice's converter for the device rate when it is audible,
    // needs one and has none ready, and deletes what the mixer dropped.
    enum class PrepareReason {
        Level,  // an audible level or Play: made now, so GO does not wait for it
        Poll,   // a status or position call: only for a playing voice
        Seek,   // a seek is coming: a converter already fed will not do
        Ahead,  // asked for before the voice sounds: made whatever its level
        Rate,   // the device rate changed: one made for the old rate will not do
    };
    void PrepareConverter(Voice& voice, PrepareReason why);
    // The device rate changed: every voice gets a converter for the new one.
    void SetOutputRate(uint32_t rate);
    uint32_t GetOutputRate() const { return outputRate_.load(std::memory_order_relaxed); }

    // The backend's callback: fills `out` with `frames` interleaved frames of
    // `channels` at `rate`, rounded to `bits` (or floats for kFloatBits). A
    // null `out` only advances every playing voice in real time (the silent
    // output). One thread at a time: a backend never runs two periods at once.
    void Mix(float* out, uint32_t frames, uint32_t rate, uint32_t channels, uint32_t bits) noexcept;

    // Loss: a backend that stopped bumps the generation; every voice of an
    // older generation is stopped and reports itself lost until restored.
    std::atomic<uint32_t> generation{1};
    std::atomic<bool> lost{false};
    std::atomic<bool> closed{false};

    // Set before any voice comes: a device that plays nothing (the Null
    // output) never needs a converter.
    std::atomic<bool> playsNothing{false};

    // The device, for recovery and loss polling; cleared when it goes away.
    std::mutex ownerMutex;
    Device* owner = nullptr;

private:
    void Latch(Voice& v, uint32_t rate, uint32_t generation) noexcept;
    void Render(Voice& v, float* acc, uint32_t frames, uint32_t rate, uint32_t channels,
                bool audible) noexcept;
    Converter* SelectConverter(Voice& v, uint32_t sourceRate, uint32_t rate) noexcept;
    uint32_t Convert(Voice& v, Converter& c, uint32_t frames, uint32_t rate) noexcept;
    void Publish(Voice& v) noexcept;

    std::unique_ptr<std::atomic<Voice*>[]> slots_;
    std::atomic<uint32_t> slotEnd_{0};
    std::atomic<uint64_t> epoch_{0};
    std::atomic<uint32_t> outputRate_{0};
    mutable std::mutex slotsMutex_;  // callers: Attach, Detach, SetOutputRate
    uint32_t inUse_ = 0;
    uint32_t firstFree_ = 0;  // no free slot below it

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
bool IsSilentLevel(uint64_t levels);  // a packed volume and pan

// Signed distance from b to a round a ring of `frames`, in (-frames/2, frames/2].
int64_t RingDistance(uint32_t a, uint32_t b, uint32_t frames);

}  // namespace detail
}  // namespace plat::audio
