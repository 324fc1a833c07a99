#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/audio/Converter.h"

namespace plat::audio::detail {

namespace {

constexpr uint32_t kFrameMask = 0x0FFFFFFF;  // buffers hold under 2^28 bytes

// Converters refuse ratios beyond these; such buffers advance silently.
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
// channels), the gains moving from g0 to g1 across the first `rampFrames`
// and held at g1 after.
void MixFrames(float* acc, int outputs, const float* src, int sources, uint32_t frames,
               const float g0[3], const float g1[3], uint32_t rampFrames) {
    const bool steady = rampFrames == 0 || (g0[0] == g1[0] && g0[1] == g1[1] && g0[2] == g1[2]);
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
            if (steady || a == b) {
                for (uint32_t i = 0; i < frames; ++i)
                    d[size_t(i) * outputs] += s[size_t(i) * sources] * b;
            } else {
                for (uint32_t i = 0; i < frames; ++i) {
                    const float g = i + 1 >= rampFrames ? b : a + (b - a) * float(i + 1) * step;
                    d[size_t(i) * outputs] += s[size_t(i) * sources] * g;
                }
            }
        }
    }
}

// Hands the sum on: rounded to the device's sample width and clipped, so an
// integer device gets exactly what it plays, or as floats, clipped, for a
// float backend. What is not a number never gets through.
void Output(const float* acc, float* out, size_t samples, uint32_t bits) {
    if (bits == Mixer::kFloatBits || bits >= 32) {
        for (size_t i = 0; i < samples; ++i)
            out[i] = std::isfinite(acc[i]) ? std::clamp(acc[i], -1.0f, 1.0f) : 0.0f;
        return;
    }
    const float scale = float(1u << (bits - 1));
    const float inverse = 1.0f / scale;
    for (size_t i = 0; i < samples; ++i) {
        const float x = std::isfinite(acc[i]) ? acc[i] : 0.0f;
        const float v = std::clamp(std::nearbyint(x * scale), -scale, scale - 1);
        out[i] = v * inverse;
    }
}

bool IsZero(const float g[3]) {
    return g[0] == 0 && g[1] == 0 && g[2] == 0;
}

bool Same(const float a[3], const float b[3]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

uint32_t FramesOfMs(uint32_t rate, uint32_t ms) {
    return std::max<uint32_t>(1, uint32_t(uint64_t(rate) * ms / 1000));
}

// Starts a straight ramp from the present gains to `to` over `frames`.
void StartRamp(Voice& v, const float to[3], uint32_t frames) {
    std::copy(to, to + 3, v.rampTo);
    if (Same(v.gain, to)) {
        v.rampLeft = 0;
        return;
    }
    for (int k = 0; k < 3; ++k) v.rampStep[k] = (to[k] - v.gain[k]) / float(frames);
    v.rampLeft = frames;
}

// The voice moved without its converters seeing the frames.
void MarkStale(Voice& v) {
    v.activeStale = true;
    v.fallbackStale = true;
    v.fraction = 0;
    v.padded = 0;
    if (v.active && !v.active->ResetsInPlace() && !v.wantsConverter.load(std::memory_order_relaxed))
        v.wantsConverter.store(true, std::memory_order_release);
}

// A free slot to hand a converter back through, or -1.
int FreeRetiredSlot(const Voice& v) {
    for (int i = 0; i < 2; ++i)
        if (!v.retired[i].load(std::memory_order_acquire)) return i;
    return -1;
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

bool IsSilentLevel(uint64_t levels) {
    float gains[3];
    GainsOf(LONG(int32_t(uint32_t(levels >> 32))), LONG(int32_t(uint32_t(levels))), gains);
    return IsZero(gains);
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

Voice::Voice(std::shared_ptr<Family> f, bool leader, ConverterType type)
    : family(std::move(f)), isLeader(leader), converterType(type) {
    const uint32_t rate = family->format.samplesPerSec;
    fallback = Converter::Make(ConverterType::Linear, family->format.channels, rate, rate);
}

Voice::~Voice() {
    delete active;
    delete pending.exchange(nullptr);
    for (auto& r : retired) delete r.exchange(nullptr);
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
    std::lock_guard lock(slotsMutex_);
    // The caller set voice->mixer before the voice became visible to others.
    voice->generation.store(generation.load());
    for (uint32_t i = firstFree_; i < kMaxVoices; ++i) {
        if (slots_[i].load()) continue;
        voice->slot = int(i);
        slots_[i].store(voice);
        // The slot is filled before the range grows to take it in.
        if (slotEnd_.load() < i + 1) slotEnd_.store(i + 1);
        firstFree_ = i + 1;
        ++inUse_;
        return true;
    }
    firstFree_ = kMaxVoices;
    return false;
}

void Mixer::Detach(Voice* voice) {
    if (voice->slot < 0) return;
    {
        std::lock_guard lock(slotsMutex_);
        const uint32_t slot = uint32_t(voice->slot);
        slots_[slot].store(nullptr);
        uint32_t end = slotEnd_.load();
        while (end > 0 && !slots_[end - 1].load()) --end;
        slotEnd_.store(end);
        firstFree_ = std::min(firstFree_, slot);
        --inUse_;
    }
    voice->slot = -1;
    // A Mix() already running may hold the voice: wait for it to end.
    const uint64_t epoch = epoch_.load();
    if (epoch & 1) {
        while (epoch_.load() == epoch) std::this_thread::yield();
    }
}

uint32_t Mixer::VoicesInUse() const {
    std::lock_guard lock(slotsMutex_);
    return inUse_;
}

void Mixer::PrepareConverter(Voice& v, PrepareReason why) {
    for (auto& r : v.retired) delete r.exchange(nullptr, std::memory_order_acq_rel);
    if (v.converterType == ConverterType::Linear) return;  // the fallback is the converter
    if (playsNothing.load(std::memory_order_relaxed)) return;
    const Family& f = *v.family;
    const uint32_t rate = outputRate_.load(std::memory_order_relaxed);
    const uint32_t sourceRate = f.format.samplesPerSec;
    if (rate == 0 || rate == sourceRate) return;
    const double ratio = double(rate) / double(sourceRate);
    if (ratio < kMinRatio || ratio > kMaxRatio) return;
    if (why != PrepareReason::Ahead && IsSilentLevel(v.levels.load(std::memory_order_acquire)))
        return;
    Converter* present = v.pending.load(std::memory_order_acquire);
    if (present && present->Matches(sourceRate, rate)) return;
    bool wanted = v.wantsConverter.load(std::memory_order_acquire);
    switch (why) {
        case PrepareReason::Level:
            break;
        case PrepareReason::Poll:
            // A voice that is not playing waits for its level or its Play.
            wanted = wanted && (v.request.load(std::memory_order_acquire) & Voice::kPlay);
            break;
        case PrepareReason::Seek:
            wanted = wanted || v.converterFed.load(std::memory_order_acquire);
            break;
        case PrepareReason::Rate:
        case PrepareReason::Ahead:
            wanted = true;
            break;
    }
    if (!wanted) return;
    std::unique_ptr<Converter> made =
        Converter::Make(v.converterType, f.format.channels, sourceRate, rate);
    if (!made) return;  // the linear fallback goes on
    // Only callers put into the mailbox and only the mixer empties it, so
    // what is replaced here was never taken.
    if (v.pending.compare_exchange_strong(present, made.get(), std::memory_order_acq_rel)) {
        made.release();
        delete present;
    }
}

void Mixer::SetOutputRate(uint32_t rate) {
    outputRate_.store(rate, std::memory_order_relaxed);
    std::lock_guard lock(slotsMutex_);
    const uint32_t end = slotEnd_.load();
    for (uint32_t i = 0; i < end; ++i) {
        Voice* v = slots_[i].load();
        if (!v) continue;
        PrepareConverter(*v, PrepareReason::Rate);
    }
}

void Mixer::Latch(Voice& v, uint32_t rate, uint32_t currentGeneration) noexcept {
    Family& f = *v.family;
    v.finished = false;
    if (v.generation.load() != currentGeneration) {
        v.running = false;  // lost with its device: still until restored
        v.stopping = false;
        return;
    }
    // Pairs with Unlock: what the writer put in the ring before is seen now.
    (void)f.writes.load(std::memory_order_acquire);
    const uint64_t seek = f.seek.load(std::memory_order_acquire);
    if (SequenceOf(seek) != v.appliedSequence) {
        v.appliedSequence = SequenceOf(seek);
        v.pos = std::min(FrameOf(seek), f.frames);
        MarkStale(v);
    }
    const uint32_t request = v.request.load(std::memory_order_acquire);
    v.latchedRequest = request;
    v.looping = (request & Voice::kLoop) != 0;
    const uint64_t levels = v.levels.load(std::memory_order_acquire);
    if (levels != v.seenLevels) {
        v.seenLevels = levels;
        GainsOf(LONG(int32_t(uint32_t(levels >> 32))), LONG(int32_t(uint32_t(levels))), v.level);
    }

    auto jumpTo = [&v](uint32_t pos) {
        if (pos == v.pos) return;
        v.pos = pos;
        MarkStale(v);
    };
    // Joins the master where its last period began: frames it consumed, that
    // a writer may be rewriting. So the position is published (running)
    // before a frame is read, and the master's is read again: unchanged, a
    // writer that missed ours had a bound no later than it (Buffer::
    // GetCurrentPosition reads the master's before the members').
    auto joinLeader = [&](uint64_t seen) {
        for (int tries = 0; tries < 8 && SequenceOf(seen) == v.appliedSequence; ++tries) {
            jumpTo(FrameOf(seen));
            v.published.store(uint64_t(v.appliedSequence) << 32 | Voice::kRunningBit |
                              (v.pos & kFrameMask));
            const uint64_t again = f.leaderState.load();
            if (again == seen) break;
            seen = again;
        }
    };
    const bool wanted = (request & Voice::kPlay) != 0;
    const bool followLeader = !v.isLeader && f.leaderAlive.load();
    const uint64_t leader = f.leaderState.load(std::memory_order_acquire);
    const bool leaderCurrent = followLeader && SequenceOf(leader) == v.appliedSequence;
    if (wanted && !v.running) {
        v.running = true;
        v.stopping = false;
        // Starts at its level, no fade in.
        std::copy(v.level, v.level + 3, v.gain);
        std::copy(v.level, v.level + 3, v.rampTo);
        v.rampLeft = 0;
        if (leaderCurrent) joinLeader(leader);
    } else if (!wanted && v.running) {
        if (!v.stopping) {
            // Fades out before it stops: a cut would click.
            v.stopping = true;
            const float silence[3] = {0, 0, 0};
            StartRamp(v, silence, FramesOfMs(rate, kStopRampMs));
        }
        if (v.rampLeft == 0) {
            v.running = false;
            v.stopping = false;
        }
    } else if (wanted && v.stopping) {
        v.stopping = false;  // played again while fading out: back up to its level
    } else if (wanted && leaderCurrent && f.leaderRunning.load()) {
        // Devices on different clocks drift apart: past the tolerance the
        // duplicate jumps back to its master.
        const uint32_t srcRate = f.format.samplesPerSec;
        const int64_t tolerance = int64_t(srcRate) * kFollowToleranceMs / 1000 +
                                  2 * int64_t(kBlock) * srcRate / std::max<uint32_t>(rate, 1);
        const uint32_t lp = FrameOf(leader);
        const int64_t d =
            v.looping ? RingDistance(v.pos, lp, f.frames) : int64_t(v.pos) - int64_t(lp);
        if (d > tolerance || d < -tolerance) joinLeader(leader);
    }
    if (v.running && !v.stopping && !Same(v.level, v.rampTo))
        StartRamp(v, v.level, FramesOfMs(rate, kGlideMs));
    // A converter given the end (or the silence after it) is spent for a loop.
    if (v.looping && (v.flushing || v.padded > 0)) MarkStale(v);
    // At the end: a new pass starts from the top, unless the converter is
    // still giving out what it read ahead.
    if (v.pos >= f.frames && (v.looping || !v.running)) v.pos = 0;
    v.periodStart = v.pos;
    v.playCursor.store(v.pos, std::memory_order_release);
}

Converter* Mixer::SelectConverter(Voice& v, uint32_t sourceRate, uint32_t rate) noexcept {
    if (v.converterType != ConverterType::Linear) {
        Converter* a = v.active;
        if (a && (v.activeStale || !a->Matches(sourceRate, rate)) && a->ResetsInPlace()) {
            a->Reset();
            if (!a->Matches(sourceRate, rate)) a->SetRates(sourceRate, rate);
            v.activeStale = false;
            v.flushing = false;
            v.skip = 0;
        }
        if (!a || v.activeStale || !a->Matches(sourceRate, rate)) {
            const int slot = FreeRetiredSlot(v);
            Converter* fresh = slot >= 0 && v.pending.load(std::memory_order_acquire)
                                   ? v.pending.exchange(nullptr, std::memory_order_acq_rel)
                                   : nullptr;
            if (fresh && !fresh->Matches(sourceRate, rate)) {
                v.retired[slot].store(fresh, std::memory_order_release);  // made for another rate
            } else if (fresh) {
                if (a) v.retired[slot].store(a, std::memory_order_release);
                v.active = a = fresh;
                v.activeStale = false;
                v.flushing = false;
                v.skip = fresh->StartSkip();
                v.padded = 0;
                v.converterFed.store(false, std::memory_order_release);
            }
        }
        if (a && !v.activeStale && a->Matches(sourceRate, rate)) {
            if (v.wantsConverter.load(std::memory_order_relaxed))
                v.wantsConverter.store(false, std::memory_order_release);
            return a;
        }
        if (!v.wantsConverter.load(std::memory_order_relaxed))
            v.wantsConverter.store(true, std::memory_order_release);
    }
    Converter* fallback = v.fallback.get();
    if (v.fallbackStale || !fallback->Matches(sourceRate, rate)) {
        fallback->Reset();
        if (!fallback->Matches(sourceRate, rate)) fallback->SetRates(sourceRate, rate);
        v.fallbackStale = false;
        v.flushing = false;
        v.skip = 0;
    }
    return fallback;
}

uint32_t Mixer::Convert(Voice& v, Converter& c, uint32_t frames, uint32_t rate) noexcept {
    const Family& f = *v.family;
    const uint32_t srcRate = f.format.samplesPerSec;
    const int sources = f.format.channels;
    const long padding = c.EndPadding();
    uint32_t got = 0;
    while (got < frames) {
        const uint32_t want = frames - got;
        long input = 0;
        uint32_t real = 0;  // of the input, frames of the buffer; silence after
        bool end = v.flushing;
        if (!v.flushing) {
            uint64_t k = (uint64_t(want) * srcRate + rate - 1) / rate + 1;
            k = std::min<uint64_t>(k, kChunk);
            real = uint32_t(k);
            if (!v.looping) {
                real = uint32_t(std::min<uint64_t>(k, f.frames - v.pos));
                const uint64_t left =
                    uint64_t(f.frames - v.pos) + uint64_t(std::max(0L, padding - v.padded));
                if (padding > 0 && left < 2) {
                    v.finished = true;  // the padding is through
                    break;
                }
                if (k >= left) {
                    // The last frames there are go with the end mark (or the
                    // silence after them): a converter must never look past
                    // its input.
                    k = left;
                    end = padding == 0;
                }
            }
            // A lone last frame goes with a silent one after it: a linear
            // converter reads the frame before its first even at the end.
            if (k == 1) k = 2;
            if (real > 0) ReadFrames(f, v.pos, real, in_.data());
            std::fill(in_.begin() + long(real) * sources, in_.begin() + long(k) * sources, 0.0f);
            input = long(k);
        }
        long used = 0, generated = 0;
        if (!c.Process(in_.data(), input, end, converted_.data() + size_t(got) * sources,
                       long(want), &used, &generated)) {
            v.finished = true;
            break;
        }
        const uint32_t usedReal = std::min(uint32_t(used), real);
        v.pos = Advance(v.pos, usedReal, f.frames, v.looping);
        v.padded += used - long(usedReal);
        if (end && used == input) v.flushing = true;
        if (v.skip > 0 && generated > 0) {
            const long drop = std::min(v.skip, generated);
            float* at = converted_.data() + size_t(got) * sources;
            std::memmove(at, at + size_t(drop) * sources,
                         size_t(generated - drop) * sources * sizeof(float));
            v.skip -= drop;
            generated -= drop;
            if (generated == 0) continue;  // still dropping: not the end
        }
        got += uint32_t(generated);
        if (used == 0 && generated == 0) {
            if (v.flushing) v.finished = true;
            break;
        }
    }
    if (&c == v.active) {
        v.fallbackStale = true;
        if (!v.converterFed.load(std::memory_order_relaxed))
            v.converterFed.store(true, std::memory_order_release);
    } else {
        v.activeStale = true;
    }
    // A converter that went wrong is silenced and starts again.
    float* out = converted_.data();
    for (size_t i = 0, n = size_t(got) * sources; i < n; ++i) {
        if (std::isfinite(out[i])) continue;
        out[i] = 0;
        if (&c == v.active)
            v.activeStale = true;
        else
            v.fallbackStale = true;
    }
    return got;
}

void Mixer::Render(Voice& v, float* acc, uint32_t n, uint32_t rate, uint32_t channels,
                   bool audible) noexcept {
    const Family& f = *v.family;
    const uint32_t srcRate = f.format.samplesPerSec;
    const int sources = f.format.channels;
    const double ratio = double(rate) / double(srcRate);
    const bool convertible = v.fallback && ratio >= kMinRatio && ratio <= kMaxRatio;

    // A voice fading out stops where its ramp ends.
    const uint32_t frames = v.stopping ? std::min(n, v.rampLeft) : n;
    const uint32_t rampFrames = std::min(v.rampLeft, frames);
    float g0[3], g1[3];
    std::copy(v.gain, v.gain + 3, g0);
    for (int k = 0; k < 3; ++k) {
        if (v.rampLeft == 0)
            g1[k] = v.gain[k];
        else if (v.rampLeft <= frames)
            g1[k] = v.rampTo[k];
        else
            g1[k] = v.gain[k] + v.rampStep[k] * float(frames);
    }

    if (!audible || (IsZero(g0) && IsZero(g1)) || (!convertible && srcRate != rate)) {
        // Silent: advance in real time without reading or converting.
        const uint64_t total = v.fraction + uint64_t(frames) * srcRate;
        const uint64_t by = total / rate;
        if (!v.looping && uint64_t(v.pos) + by >= f.frames) v.finished = true;
        v.pos = Advance(v.pos, by, f.frames, v.looping);
        MarkStale(v);
        v.fraction = total % rate;
        // A silent voice keeps no converter it cannot reuse.
        const int slot = FreeRetiredSlot(v);
        if (v.active && !v.active->ResetsInPlace() && slot >= 0) {
            v.retired[slot].store(v.active, std::memory_order_release);
            v.active = nullptr;
            v.converterFed.store(false, std::memory_order_release);
        }
    } else {
        const float* src = in_.data();
        uint32_t got = 0;
        if (srcRate == rate) {
            MarkStale(v);  // whatever the converters held is left behind
            const uint32_t count = v.looping ? frames : std::min(frames, f.frames - v.pos);
            ReadFrames(f, v.pos, count, in_.data());
            v.pos = Advance(v.pos, count, f.frames, v.looping);
            if (!v.looping && v.pos >= f.frames) v.finished = true;
            got = count;
        } else {
            got = Convert(v, *SelectConverter(v, srcRate, rate), frames, rate);
            src = converted_.data();
        }
        MixFrames(acc, int(channels), src, sources, got, g0, g1, rampFrames);
    }

    std::copy(g1, g1 + 3, v.gain);
    v.rampLeft -= rampFrames;
    if (v.stopping && v.rampLeft == 0) {
        v.running = false;
        v.stopping = false;
    }
}

void Mixer::Publish(Voice& v) noexcept {
    if (v.finished) {
        // Played to the end: stopped, and the next Play starts from the top.
        v.running = false;
        v.stopping = false;
        v.finished = false;
        v.pos = 0;
        MarkStale(v);
        // Its converter holds the end: the next Play needs another.
        const int slot = FreeRetiredSlot(v);
        if (v.active && !v.active->ResetsInPlace() && slot >= 0) {
            v.retired[slot].store(v.active, std::memory_order_release);
            v.active = nullptr;
            v.converterFed.store(false, std::memory_order_release);
        }
        uint32_t expected = v.latchedRequest;
        v.request.compare_exchange_strong(expected, expected & ~Voice::kPlay);
    }
    const uint64_t word = uint64_t(v.appliedSequence) << 32 | (v.running ? Voice::kRunningBit : 0) |
                          (v.pos & kFrameMask);
    v.published.store(word, std::memory_order_release);
    if (v.isLeader) {
        Family& f = *v.family;
        const uint32_t at = v.running ? v.periodStart : v.pos;
        f.leaderState.store(uint64_t(v.appliedSequence) << 32 | (at & kFrameMask),
                            std::memory_order_release);
        f.leaderRunning.store(v.running, std::memory_order_release);
    }
}

void Mixer::Mix(float* out, uint32_t frames, uint32_t rate, uint32_t channels,
                uint32_t bits) noexcept {
    epoch_.fetch_add(1);
    channels = std::clamp<uint32_t>(channels, 1, WaveFormat::kMaxChannels);
    rate = std::max<uint32_t>(rate, 1);
    if (bits != kFloatBits) bits = std::clamp<uint32_t>(bits, 8, 32);
    if (outputRate_.load(std::memory_order_relaxed) != rate)
        outputRate_.store(rate, std::memory_order_relaxed);
    const uint32_t currentGeneration = generation.load();
    const uint32_t end = slotEnd_.load();
    size_t count = 0;
    for (uint32_t i = 0; i < end; ++i) {
        Voice* v = slots_[i].load();
        if (!v) continue;
        Latch(*v, rate, currentGeneration);
        active_[count++] = v;
    }
    // Nothing sounds (the program waits for a GO): silence at once.
    const bool anySounds = std::any_of(active_.begin(), active_.begin() + long(count),
                                       [](const Voice* v) { return v->running && !v->finished; });
    if (!anySounds && out) std::fill(out, out + size_t(frames) * channels, 0.0f);
    for (uint32_t done = 0; anySounds && done < frames;) {
        const uint32_t n = std::min(kBlock, frames - done);
        const size_t samples = size_t(n) * channels;
        if (out) std::fill(acc_.begin(), acc_.begin() + long(samples), 0.0f);
        for (size_t k = 0; k < count; ++k) {
            Voice& v = *active_[k];
            if (!v.running || v.finished) continue;
            Render(v, acc_.data(), n, rate, channels, out != nullptr);
        }
        if (out) Output(acc_.data(), out + size_t(done) * channels, samples, bits);
        done += n;
    }
    for (size_t k = 0; k < count; ++k) Publish(*active_[k]);
    epoch_.fetch_add(1);
}

}  // namespace plat::audio::detail
