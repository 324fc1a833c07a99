#pragma once
// What the wave cue tests share: wave files written byte by byte from the
// RIFF layout into the harness's folder, an engine whose sound outputs are
// test devices, a cue list on them, and a stepper that moves the clock and
// the devices on together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "engine/devices/DSWaveEffect.h"
#include "engine/devices/SoundDeviceList.h"
#include "engine/devices/WaveReader.h"
#include "platform/audio/TestDevice.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"

namespace wavetest {

using plat::audio::TestDevice;
using plat::audio::WaveFormat;

// Rate of the test outputs and of the files: small, so that seconds of sound
// are quick to mix, and not a multiple of 1000, so that milliseconds fall
// between frames (multiples of 40 ms do not).
constexpr int kRate = 11025;
constexpr int kStepMs = 10;
constexpr int kRefillMs = 250;

// Sound for a file: interleaved samples in the integer range of their width
// (8-bit ones as -128..127).
struct Wave {
    int rate = kRate;
    int channels = 2;
    int bits = 16;
    std::vector<int32_t> samples;
    int formatTag = 1;
    bool dataChunk = true;

    size_t Frames() const { return samples.size() / size_t(channels); }
    int DurationMs() const { return int(Frames() * 1000 / size_t(rate)); }
    int32_t At(size_t frame, int channel = 0) const {
        return samples[frame * size_t(channels) + size_t(channel)];
    }
};

// Frames made by f(frame, channel).
inline Wave MakeWave(size_t frames, std::function<int32_t(size_t, int)> f, int channels = 2,
                     int bits = 16, int rate = kRate) {
    Wave w;
    w.rate = rate;
    w.channels = channels;
    w.bits = bits;
    w.samples.reserve(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) w.samples.push_back(f(i, c));
    return w;
}

// Every frame tells where it lies in the file: the left sample counts frames
// from 1 up to 30000 and round again, the right one counts the rounds, so no
// two frames of a file under about 100 s are alike and none is silent.
inline int32_t RampLeft(size_t frame) {
    return int32_t(frame % 30000) + 1;
}
inline int32_t RampRight(size_t frame) {
    return -(int32_t(frame / 30000) + 1) * 100;
}
inline Wave Ramp(size_t frames) {
    return MakeWave(frames, [](size_t i, int c) { return c == 0 ? RampLeft(i) : RampRight(i); });
}
// The file frame a captured 16-bit frame came from; -1 for anything else.
inline long long FrameOfRamp(int32_t left, int32_t right) {
    if (left < 1 || left > 30000 || right > -100 || right % 100 != 0) return -1;
    return (long long)(-right / 100 - 1) * 30000 + (left - 1);
}

// A constant level on every channel: tells cues apart by what they add up to.
inline Wave Level(size_t frames, int32_t value, int channels = 2) {
    return MakeWave(
        frames, [value](size_t, int) { return value; }, channels);
}

// The RIFF layout: "RIFF" size "WAVE", a 16-byte "fmt " chunk, "data".
inline void WriteWave(const std::string& path, const Wave& w) {
    const unsigned width = unsigned(w.bits + 7) / 8;
    std::vector<uint8_t> data;
    data.reserve(w.samples.size() * width);
    for (int32_t s : w.samples) {
        if (w.bits == 8) {
            data.push_back(uint8_t(s + 128));
            continue;
        }
        for (unsigned b = 0; b < width; ++b) data.push_back(uint8_t(uint32_t(s) >> (8 * b)));
    }
    std::vector<uint8_t> file;
    file.reserve(44 + data.size() + 1);
    auto put16 = [&file](uint32_t v) {
        file.push_back(uint8_t(v));
        file.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    auto tag = [&file](const char* t) {
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(t[i]));
    };
    const uint32_t align = uint32_t(w.channels) * width;
    const uint32_t dataBytes = uint32_t(data.size());
    const uint32_t pad = dataBytes % 2;
    tag("RIFF");
    put32(4 + 8 + 16 + (w.dataChunk ? 8 + dataBytes + pad : 0));
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(uint32_t(w.formatTag));
    put16(uint32_t(w.channels));
    put32(uint32_t(w.rate));
    put32(uint32_t(w.rate) * align);
    put16(align);
    put16(uint32_t(w.bits));
    if (w.dataChunk) {
        tag("data");
        put32(dataBytes);
        file.insert(file.end(), data.begin(), data.end());
        if (pad) file.push_back(0);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Two outputs, "Card A [1]" and "Card B [2]", test devices at kRate; a cue
// list on them whose group 1 is card A; a document window that records.
class WaveCueTest : public ::testing::Test {
protected:
    WaveCueTest() {
        CDSWaveEffect::SetBusyWaitLimit(1000);
        // Full level on group 1 for every new cue: the files come out bit for bit.
        engine.m_masterMixer.SetVolumeLeft(1, CChannelMixer::kFullLevel);
        engine.m_masterMixer.SetVolumeRight(1, CChannelMixer::kFullLevel);
    }
    ~WaveCueTest() override {
        owner.DestroyWindow();
        ResetWaveSettings();
    }

    TestDevice& Device(const std::string& id) {
        EXPECT_TRUE(opened.count(id)) << "device " << id << " is not open";
        return *opened.at(id);
    }
    TestDevice& A() { return Device("a"); }
    TestDevice& B() { return Device("b"); }

    std::string File(const std::string& name, const Wave& w) {
        std::string path = harness.TempPath(name);
        WriteWave(path, w);
        return path;
    }

    // A wave row before the end-of-show row, at full level on the given groups.
    CDSWaveEffect* AddWave(const std::string& path, std::set<int> groups = {1}, int loops = 1) {
        std::unique_ptr<CEffect> made = list->CreateEffect(EFFECT_WAVE);
        EXPECT_NE(dynamic_cast<CDSWaveEffect*>(made.get()), nullptr);
        if (!dynamic_cast<CDSWaveEffect*>(made.get())) return nullptr;
        return AddWave(std::unique_ptr<CDSWaveEffect>(static_cast<CDSWaveEffect*>(made.release())),
                       path, std::move(groups), loops);
    }
    // The same for a wave cue made by the test (a subclass).
    template <class T>
    T* AddWave(std::unique_ptr<T> made, const std::string& path, std::set<int> groups = {1},
               int loops = 1) {
        T* wave = made.get();
        wave->m_strFilePath = path;
        wave->m_nPlayCount = loops;
        for (int g = 1; g <= 8; ++g) {
            wave->m_assignments.SetAssignFlag(g, groups.count(g) ? 1 : 0);
            wave->m_assignments.SetVolumeLeft(g, CChannelMixer::kFullLevel);
            wave->m_assignments.SetVolumeRight(g, CChannelMixer::kFullLevel);
        }
        Insert(std::move(made));
        return wave;
    }
    template <class T = CEffect>
    T* AddRow(int type) {
        std::unique_ptr<CEffect> ownedE = list->CreateEffect(type);
        auto* e = dynamic_cast<T*>(ownedE.get());
        EXPECT_NE(e, nullptr) << "type " << type;
        if (e) Insert(std::move(ownedE));
        return e;
    }
    void Insert(std::unique_ptr<CEffect> e) {
        int last = list->GetCount() - 1;
        int index = list->GetType(last) == EFFECT_END ? last : list->GetCount();
        EXPECT_GE(list->InsertEffect(index, std::move(e)), 0);
    }
    // Cue and play through the list, as a GO does.
    // The reader is given its time between the two, as between a cue and
    // its GO in a show.
    void Go(CEffect* e) {
        int i = list->GetIndex(e);
        ASSERT_GE(i, 0);
        ASSERT_EQ(list->Cue(i), 1);
        Readers();
        ASSERT_EQ(list->Play(i, PLAY_MANUAL), 1);
    }
    // Lets the reader threads finish what they were given.
    static void Readers() { CWaveReader::Instance().WaitIdle(); }
    // Lets the reader prepare what was cued and the ready timer put it into
    // the buffers; the devices play nothing meanwhile.
    void Prepared() {
        Readers();
        harness.Advance(kStepMs);
    }

    // Moves time on in steps of 10 ms: the timer ticks (refills, fades, what
    // they post), then every open device plays the same time.
    void Run(int ms) {
        for (int t = 0; t < ms; t += kStepMs) Step();
    }
    void Step() {
        Readers();
        harness.Advance(kStepMs);
        for (auto& [id, device] : opened) {
            device->RenderMs(kStepMs);
            // Kept here, growing as vectors do: the device's own capture grows
            // by exactly what each render adds.
            std::vector<int32_t>& kept = heard[device];
            kept.insert(kept.end(), device->Captured().begin(), device->Captured().end());
            device->ClearCapture();
        }
    }
    // Everything a device played, interleaved stereo 16-bit values.
    const std::vector<int32_t>& Heard(const TestDevice& d) { return heard[&d]; }
    void ClearHeard(const TestDevice& d) { heard[&d].clear(); }
    // Runs until done() holds, at most maxMs; true when it did.
    bool RunUntil(const std::function<bool()>& done, int maxMs) {
        for (int t = 0; t < maxMs; t += kStepMs) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    std::vector<int32_t> Channel(const TestDevice& d, int channel, size_t from = 0) {
        std::vector<int32_t> out;
        const auto& c = Heard(d);
        for (size_t i = from * 2 + size_t(channel); i < c.size(); i += 2) out.push_back(c[i]);
        return out;
    }
    size_t CapturedFrames(const TestDevice& d) { return Heard(d).size() / 2; }

    // The ramp frames a device played from capture frame `from` on, -1 for
    // silence or anything not of the ramp.
    std::vector<long long> RampFrames(const TestDevice& d, size_t from = 0) {
        std::vector<long long> out;
        const auto& c = Heard(d);
        for (size_t i = from * 2; i + 1 < c.size(); i += 2) {
            if (c[i] == 0 && c[i + 1] == 0)
                out.push_back(-1);
            else
                out.push_back(FrameOfRamp(c[i], c[i + 1]));
        }
        return out;
    }

    // Before the devices open: they take the rate of the settings.
    bool Configure() {
        harness.Profile().WriteProfileInt("DSWave", "Samples", kRate);
        ResetWaveSettings();
        return true;
    }

    kivtest::Harness harness;
    bool configured = Configure();
    kivtest::TimeCodeAtRest timeCode;
    std::map<std::string, TestDevice*> opened;
    std::map<const TestDevice*, std::vector<int32_t>> heard;
    CEffectEngine engine;
    bool outputs = HandOutputs();
    // The engine owns its sound outputs: two test devices.
    bool HandOutputs() {
        engine.SetOutputDeviceList(
            CSubMixer::MODE_WAVE,
            std::make_unique<CSoundDeviceList>(
                nullptr, 0, std::vector<plat::audio::DeviceEntry>{{"Card A", "a"}, {"Card B", "b"}},
                [this](
                    const plat::audio::DeviceEntry& entry) -> std::unique_ptr<plat::audio::Device> {
                    auto device = std::make_unique<TestDevice>(WaveFormat::Pcm(kRate, 2, 16),
                                                               entry.description);
                    opened[entry.id] = device.get();
                    return device;
                }));
        return true;
    }
    kivtest::RecordingWindow owner;
    CEffectList* list = new CEffectList(&owner, 0);
};

}  // namespace wavetest
