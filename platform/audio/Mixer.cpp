#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace plat::audio::detail {

namespace {

constexpr uint32_t kFrameMask = 0x0FFFFFFF;  // buffers hold under 2^28 bytes

// libsamplerate refuses ratios beyond these; such buffers advance silently.
constexpr double kMinRatio = 1.0 / 256, kMaxRatio = 256;

// Converts `samples` interleaved samples of PCM to floats in [-1, 1).
void ToFloat(const uint8_t* p, size_t samples, WORD bits, float* out) {
    switch (bits) {
        case 8:
            for (size_t i = 0; i < samples; ++i) out[i] = float(int(p[i]) - 128) * (1.0f / 128);
            break;
        case 16:
            for (size_t i = 0; i < samples; ++i, p += 2) {
                int16_t s;
                std::memcpy(&s, p, 2);
                out[i] = float(s) * (1.0f / 32768);
            }
            break;
        case 24:
            for (size_t i = 0; i < samples; ++i, p += 3) {
                int32_t s =
                    int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
                out[i] = float(s >> 8) * (1.0f / 8388608);
            }
            break;
        default:
            for (size_t i = 0; i < samples; ++i, p += 4) {
                int32_t s;
                std::memcpy(&s, p, 4);
                out[i] = float(s) * (1.0f / 2147483648.0f);
            }
            break;
    }
}

// Reads `count` frames from `pos` on, round the ring.
void ReadFrames(const Family& f, uint32_t pos, uint32_t count, float* out) {
    const WORD align = f.format.blockAlign;
    const WORD channels = f.format.channels;
    while (count > 0) {
        if (pos >= f.frames) pos = 0;
        const uint32_t n = std::min(count, f.frames - pos);
        ToFloat(f.data.get() + size_t(pos) * align, size_t(n) * channels, f.format.bitsPerSample,
                out);
        out += size_t(n) * channels;
        pos += n;
        count -= n;
    }
}

uint32_t Advance(uint32_t pos, uint64_t by, uint32_t frames, bool looping) {
    if (looping) return frames ? uint32_t((pos + by) % frames) : 0;
    return uint32_t(std::min<uint64_t>(uint64_t(pos) + by, frames));
}

// One term of an output channel: a source channel and which gain applies.
struct Term {
    int source;
    int gain;  // 0 left, 1 right, 2 further channels
    float weight;
};

// Channel mapping: a mono source goes to the first two outputs; a source with
// more channels than the device keeps its first ones; a mono device gets the
// average of the first two source channels. Further source channels on a
// device with more than two go one to one at the volume alone.
int TermsOf(int outChannel, int sources, int outputs, Term terms[2]) {
    if (outputs == 1) {
        terms[0] = {0, 0, 0.5f};
        terms[1] = {sources == 1 ? 0 : 1, 1, 0.5f};
        return 2;
    }
    if (sources == 1) {
        if (outChannel > 1) return 0;
        terms[0] = {0, outChannel, 1.0f};
        return 1;
    }
    if (outChannel >= sources) return 0;
    terms[0] = {outChannel, std::min(outChannel, 2), 1.0f};
    return 1;
}

// Adds `frames` frames of `src` (`sources` channels) into `acc` (`outputs`
// channels), the gains moving from g0 to g1 across `rampFrames`.
void MixFrames(float* acc, int outputs, const float* src, int sources, uint32_t frames,
               const float g0[3], const float g1[3], uint32_t rampFrames) {
    const bool steady = g0[0] == g1[0] && g0[1] == g1[1] && g0[2] == g1[2];
    if (steady && outputs == 2 && sources == 2) {
        const float l = g1[0], r = g1[1];
        for (uint32_t i = 0; i < frames; ++i) {
            acc[2 * i] += src[2 * i] * l;
            acc[2 * i + 1] += src[2 * i + 1] * r;
        }
        return;
    }
    if (steady && outputs == 2 && sources == 1) {
        const float l = g1[0], r = g1[1];
        for (uint32_t i = 0; i < frames; ++i) {
            acc[2 * i] += src[i] * l;
            acc[2 * i + 1] += src[i] * r;
        }
        return;
    }
    const float step = 1.0f / float(std::max<uint32_t>(rampFrames, 1));
    for (int c = 0; c < outputs; ++c) {
        Term terms[2];
        const int n = TermsOf(c, sources, outputs, terms);
        for (int t = 0; t < n; ++t) {
            const Term term = terms[t];
            const float a = g0[term.gain] * term.weight;
            const float b = g1[term.gain] * term.weight;
            const float* s = src + term.source;
            float* d = acc + c;
            if (a == b) {
                for (uint32_t i = 0; i < frames; ++i)
                    d[size_t(i) * outputs] += s[size_t(i) * sources] * b;
            } else {
                for (uint32_t i = 0; i < frames; ++i) {
                    const float g = a + (b - a) * std::min(1.0f, float(i + 1) * step);
                    d[size_t(i) * outputs] += s[size_t(i) * sources] * g;
                }
            }
        }
    }
}

// Rounds to the device's sample width and clips, so every backend hands on
// exactly what a device of that width would play.
void Quantise(const float* acc, float* out, size_t samples, uint32_t bits) {
    if (bits >= 32) {
        for (size_t i = 0; i < samples; ++i) out[i] = std::clamp(acc[i], -1.0f, 1.0f);
        return;
    }
    const float scale = float(1u << (bits - 1));
    const float inverse = 1.0f / scale;
    for (size_t i = 0; i < samples; ++i) {
        const float v = std::clamp(std::nearbyint(acc[i] * scale), -scale, scale - 1);
        out[i] = v * inverse;
    }
}

bool IsSilent(const float a[3], const float b[3]) {
    return a[0] == 0 && a[1] == 0 && a[2] == 0 && b[0] == 0 && b[1] == 0 && b[2] == 0;
}

}  // namespace

uint32_t FrameOf(uint64_t word) {
    return uint32_t(word) & kFrameMask;
}

uint32_t SequenceOf(uint64_t word) {
    return uint32_t(word >> 32);
}

void GainsOf(LONG volume, LONG pan, float gains[3]) {
    auto gain = [](int64_t hundredths) {
        return hundredths <= -10000 ? 0.0f : float(std::pow(10.0, double(hundredths) / 2000.0));
    };
    gains[0] = gain(int64_t(volume) + std::min<int64_t>(0, -int64_t(pan)));
    gains[1] = gain(int64_t(volume) + std::min<int64_t>(0, pan));
    gains[2] = gain(volume);
}

int64_t RingDistance(uint32_t a, uint32_t b, uint32_t frames) {
    int64_t d = int64_t(a) - int64_t(b);
    if (frames == 0) return d;
    const int64_t n = frames;
    d %= n;
    if (d > n / 2) d -= n;
    if (d <= -(n - n / 2)) d += n;
    return d;
}

Family::Family(const WaveFormat& f, DWORD b, std::unique_ptr<uint8_t[]> d)
    : format(f), bytes(b), frames(f.blockAlign ? b / f.blockAlign : 0), data(std::move(d)) {}

Voice::Voice(std::shared_ptr<Family> f, bool leader, int converterType)
    : family(std::move(f)), isLeader(leader) {
    int error = 0;
    converter = src_new(converterType, family->format.channels, &error);
}

Voice::~Voice() {
    if (converter) src_delete(converter);
}

Mixer::Mixer()
    : slots_(new std::atomic<Voice*>[kMaxVoices]),
      active_(kMaxVoices),
      acc_(size_t(kBlock) * WaveFormat::kMaxChannels),
      in_(size_t(kChunk) * WaveFormat::kMaxChannels),
      converted_(size_t(kBlock) * WaveFormat::kMaxChannels) {
    for (uint32_t i = 0; i < kMaxVoices; ++i) slots_[i].store(nullptr);
}

Mixer::~Mixer() = default;

bool Mixer::Attach(Voice* voice) {
    // The caller set voice->mixer before the voice became visible to others.
    voice->generation.store(generation.load());
    for (uint32_t i = 0; i < kMaxVoices; ++i) {
        Voice* expected = nullptr;
        if (slots_[i].compare_exchange_strong(expected, voice)) {
            voice->slot = int(i);
            uint32_t end = slotEnd_.load();
            while (end < i + 1 && !slotEnd_.compare_exchange_weak(end, i + 1)) {
            }
            return true;
        }
    }
    return false;
}

void Mixer::Detach(Voice* voice) {
    if (voice->slot < 0) return;
    slots_[size_t(voice->slot)].store(nullptr);
    voice->slot = -1;
    // A Mix() already running may hold the voice: wait for it to end.
    const uint64_t epoch = epoch_.load();
    if (epoch & 1) {
        while (epoch_.load() == epoch) std::this_thread::yield();
    }
}

void Mixer::Latch(Voice& v, uint32_t rate, uint32_t currentGeneration) noexcept {
    Family& f = *v.family;
    v.finished = false;
    if (v.generation.load() != currentGeneration) {
        v.running = false;  // lost with its device: still until restored
        return;
    }
    const uint64_t seek = f.seek.load();
    if (SequenceOf(seek) != v.appliedSequence) {
        v.appliedSequence = SequenceOf(seek);
        v.pos = std::min(FrameOf(seek), f.frames);
        v.converterStale = true;
        v.fraction = 0;
    }
    const uint32_t request = v.request.load();
    v.latchedRequest = request;
    v.looping = (request & Voice::kLoop) != 0;
    const uint64_t levels = v.levels.load();
    if (levels != v.seenLevels) {
        v.seenLevels = levels;
        GainsOf(LONG(int32_t(uint32_t(levels >> 32))), LONG(int32_t(uint32_t(levels))), v.target);
    }

    auto jumpTo = [&v](uint32_t pos) {
        if (pos == v.pos) return;
        v.pos = pos;
        v.converterStale = true;
        v.fraction = 0;
    };
    const bool wanted = (request & Voice::kPlay) != 0;
    const bool followLeader = !v.isLeader && f.leaderAlive.load();
    const uint64_t leader = f.leaderState.load();
    const bool leaderCurrent = followLeader && SequenceOf(leader) == v.appliedSequence;
    if (wanted && !v.running) {
        v.running = true;
        std::copy(v.target, v.target + 3, v.gain);  // starts at its level, no fade in
        if (leaderCurrent) jumpTo(FrameOf(leader));
    } else if (!wanted) {
        v.running = false;
    } else if (leaderCurrent && f.leaderRunning.load()) {
        // Devices on different clocks drift apart: past the tolerance the
        // duplicate jumps back to its master.
        const uint32_t srcRate = f.format.samplesPerSec;
        const int64_t tolerance = int64_t(srcRate) * kFollowToleranceMs / 1000 +
                                  2 * int64_t(kBlock) * srcRate / std::max<uint32_t>(rate, 1);
        const uint32_t lp = FrameOf(leader);
        const int64_t d =
            v.looping ? RingDistance(v.pos, lp, f.frames) : int64_t(v.pos) - int64_t(lp);
        if (d > tolerance || d < -tolerance) jumpTo(lp);
    }
    if (v.pos >= f.frames) v.pos = 0;  // at the end: a new pass starts from the top
    if (v.looping && v.flushing) v.converterStale = true;
    v.periodStart = v.pos;
    v.playCursor.store(v.pos);
}

void Mixer::Render(Voice& v, float* acc, uint32_t frames, uint32_t rate, uint32_t channels,
                   bool audible) noexcept {
    const Family& f = *v.family;
    const uint32_t srcRate = f.format.samplesPerSec;
    const int sources = f.format.channels;
    const double ratio = double(rate) / double(srcRate);
    const bool convertible = v.converter && ratio >= kMinRatio && ratio <= kMaxRatio;

    if (!audible || IsSilent(v.gain, v.target) || (!convertible && srcRate != rate)) {
        // Silent: advance in real time without reading or converting.
        const uint64_t total = v.fraction + uint64_t(frames) * srcRate;
        const uint64_t by = total / rate;
        v.fraction = total % rate;
        if (!v.looping && uint64_t(v.pos) + by >= f.frames) v.finished = true;
        v.pos = Advance(v.pos, by, f.frames, v.looping);
        std::copy(v.target, v.target + 3, v.gain);
        v.converterStale = true;
        return;
    }

    const float* src = in_.data();
    uint32_t got = 0;
    if (srcRate == rate) {
        v.converterStale = true;  // whatever the converter held is left behind
        const uint32_t n = v.looping ? frames : std::min(frames, f.frames - v.pos);
        ReadFrames(f, v.pos, n, in_.data());
        v.pos = Advance(v.pos, n, f.frames, v.looping);
        if (!v.looping && v.pos >= f.frames) v.finished = true;
        got = n;
    } else {
        if (v.converterStale) {
            src_reset(v.converter);
            v.converterStale = false;
            v.flushing = false;
            v.converterRatio = 0;
        }
        if (ratio != v.converterRatio) {
            src_set_ratio(v.converter, ratio);
            v.converterRatio = ratio;
        }
        while (got < frames) {
            const uint32_t want = frames - got;
            long input = 0;
            if (!v.flushing) {
                uint64_t k = (uint64_t(want) * srcRate + rate - 1) / rate + 1;
                k = std::min<uint64_t>(k, kChunk);
                if (!v.looping) k = std::min<uint64_t>(k, f.frames - v.pos);
                if (k == 0) {
                    v.flushing = true;
                } else {
                    ReadFrames(f, v.pos, uint32_t(k), in_.data());
                    input = long(k);
                }
            }
            SRC_DATA data{};
            data.data_in = in_.data();
            data.data_out = converted_.data() + size_t(got) * sources;
            data.input_frames = input;
            data.output_frames = long(want);
            data.end_of_input = v.flushing ? 1 : 0;
            data.src_ratio = ratio;
            if (src_process(v.converter, &data) != 0) {
                v.finished = true;
                break;
            }
            v.pos = Advance(v.pos, uint64_t(data.input_frames_used), f.frames, v.looping);
            got += uint32_t(data.output_frames_gen);
            if (data.input_frames_used == 0 && data.output_frames_gen == 0) {
                if (v.flushing) v.finished = true;
                break;
            }
        }
        src = converted_.data();
    }
    MixFrames(acc, int(channels), src, sources, got, v.gain, v.target, frames);
    std::copy(v.target, v.target + 3, v.gain);
}

void Mixer::Publish(Voice& v) noexcept {
    if (v.finished) {
        // Played to the end: stopped, and the next Play starts from the top.
        v.running = false;
        v.finished = false;
        v.pos = 0;
        v.converterStale = true;
        v.fraction = 0;
        uint32_t expected = v.latchedRequest;
        v.request.compare_exchange_strong(expected, expected & ~Voice::kPlay);
    }
    const uint64_t word = uint64_t(v.appliedSequence) << 32 | (v.running ? Voice::kRunningBit : 0) |
                          (v.pos & kFrameMask);
    v.published.store(word);
    if (v.isLeader) {
        Family& f = *v.family;
        const uint32_t at = v.running ? v.periodStart : v.pos;
        f.leaderState.store(uint64_t(v.appliedSequence) << 32 | (at & kFrameMask));
        f.leaderRunning.store(v.running);
    }
}

void Mixer::Mix(float* out, uint32_t frames, uint32_t rate, uint32_t channels,
                uint32_t bits) noexcept {
    epoch_.fetch_add(1);
    channels = std::clamp<uint32_t>(channels, 1, WaveFormat::kMaxChannels);
    rate = std::max<uint32_t>(rate, 1);
    bits = std::clamp<uint32_t>(bits, 8, 32);
    const uint32_t currentGeneration = generation.load();
    const uint32_t end = slotEnd_.load();
    size_t count = 0;
    for (uint32_t i = 0; i < end; ++i) {
        Voice* v = slots_[i].load();
        if (!v) continue;
        Latch(*v, rate, currentGeneration);
        active_[count++] = v;
    }
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(kBlock, frames - done);
        const size_t samples = size_t(n) * channels;
        if (out) std::fill(acc_.begin(), acc_.begin() + long(samples), 0.0f);
        for (size_t k = 0; k < count; ++k) {
            Voice& v = *active_[k];
            if (!v.running || v.finished) continue;
            Render(v, acc_.data(), n, rate, channels, out != nullptr);
        }
        if (out) Quantise(acc_.data(), out + size_t(done) * channels, samples, bits);
        done += n;
    }
    for (size_t k = 0; k < count; ++k) Publish(*active_[k]);
    epoch_.fetch_add(1);
}

}  // namespace plat::audio::detail
