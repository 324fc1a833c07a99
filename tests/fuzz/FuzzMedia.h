#pragma once
// What the fuzz targets that play share: short wave files and tunes written
// byte by byte, and sound outputs that are in-process test devices.
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/SoundDeviceList.h"
#include "platform/audio/TestDevice.h"

namespace kivfuzz {

using Bytes = std::vector<uint8_t>;

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// `v` in its `bytes` lowest bytes, least significant first.
inline void PutLittle(Bytes& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A mono 16-bit wave file of `frames` frames at `rate`, a ramp rising by
// `step` a frame.
inline Bytes MonoRampWave(uint32_t rate, uint32_t frames, int step) {
    Bytes b = {'R', 'I', 'F', 'F'};
    PutLittle(b, 36 + frames * 2, 4);
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    PutLittle(b, 16, 4);
    PutLittle(b, 1, 2);
    PutLittle(b, 1, 2);
    PutLittle(b, rate, 4);
    PutLittle(b, rate * 2, 4);
    PutLittle(b, 2, 2);
    PutLittle(b, 16, 2);
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    PutLittle(b, frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i) PutLittle(b, uint16_t(int16_t(i * step)), 2);
    return b;
}

// A MIDI file of format 0 holding `track`, 100 ticks a quarter note.
inline Bytes OneTrackTune(const Bytes& track) {
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 100, 'M', 'T', 'r', 'k', 0, 0};
    b.push_back(uint8_t(track.size() >> 8));
    b.push_back(uint8_t(track.size()));
    b.insert(b.end(), track.begin(), track.end());
    return b;
}

// An engine's sound-output list of one stereo 16-bit test device at `rate`
// per entry; each device opened is noted in `opened` by its id.
inline std::unique_ptr<CSoundDeviceList> TestSoundOutputs(
    std::vector<plat::audio::DeviceEntry> entries, int rate,
    std::map<std::string, plat::audio::TestDevice*>& opened) {
    return std::make_unique<CSoundDeviceList>(
        nullptr, 0, std::move(entries),
        [&opened,
         rate](const plat::audio::DeviceEntry& entry) -> std::unique_ptr<plat::audio::Device> {
            auto device = std::make_unique<plat::audio::TestDevice>(
                plat::audio::WaveFormat::Pcm(rate, 2, 16), entry.description);
            opened[entry.id] = device.get();
            return device;
        });
}

}  // namespace kivfuzz
