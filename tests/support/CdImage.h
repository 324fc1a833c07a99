#pragma once
// Disc images the CD tests write themselves: a CUE sheet and its BIN data
// file of generated sound, track by track.
//
// Every sample tells where it lies: the left channel is a tone whose pitch
// names the track and the second within it (110 Hz x track + 55 Hz x second),
// the right channel counts the disc's sample frames from the first track's
// start, 1 to 30000 and round again, so no stretch of 30000 frames repeats
// and nothing is silent. The data file is 16-bit stereo little endian at
// 44100 Hz, 2352 bytes a CD frame.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Strings.h"

namespace kivtest {

constexpr int kCdRate = 44100;
constexpr int kCdFrameSamples = 588;  // sample frames a CD frame

inline int CdToneHz(int track, int64_t sampleInTrack) {
    return 110 * track + 55 * int(sampleInTrack / kCdRate);
}
inline int16_t CdLeft(int track, int64_t sampleInTrack) {
    const double t = double(sampleInTrack) / kCdRate;
    return int16_t(std::lround(8000 * std::sin(2 * M_PI * CdToneHz(track, sampleInTrack) * t)));
}
inline int16_t CdRight(int64_t discSample) {
    return int16_t(discSample % 30000 + 1);
}

struct CdImage {
    std::vector<int32_t> trackFrames;  // length of each track in CD frames
    std::string cuePath, binPath;

    int64_t TrackStartSample(int track) const {
        int64_t at = 0;
        for (int t = 1; t < track; ++t) at += int64_t(trackFrames[size_t(t - 1)]) * kCdFrameSamples;
        return at;
    }
    int64_t TotalSamples() const { return TrackStartSample(int(trackFrames.size()) + 1); }
    // The left and right samples at a disc sample frame (0: the first track's start).
    std::pair<int16_t, int16_t> At(int64_t discSample) const {
        int track = 1;
        while (track < int(trackFrames.size()) && discSample >= TrackStartSample(track + 1))
            ++track;
        return {CdLeft(track, discSample - TrackStartSample(track)), CdRight(discSample)};
    }
    // Interleaved samples from `from` for `count` sample frames.
    std::vector<int32_t> Samples(int64_t from, int64_t count) const {
        std::vector<int32_t> out;
        out.reserve(size_t(count) * 2);
        for (int64_t i = from; i < from + count; ++i) {
            auto [l, r] = At(i);
            out.push_back(l);
            out.push_back(r);
        }
        return out;
    }
};

// Writes <dir>/<name>.cue naming `dataName` (by default <name>.bin) and the
// data file <dir>/<name>.bin with tracks of the given lengths, less
// `cutBytes` at its end.
inline CdImage WriteCdImage(const std::string& dir, const std::string& name,
                            std::vector<int32_t> trackFrames, std::string dataName = "",
                            int64_t cutBytes = 0) {
    CdImage image;
    image.trackFrames = std::move(trackFrames);
    image.cuePath = dir + "/" + name + ".cue";
    image.binPath = dir + "/" + name + ".bin";
    if (dataName.empty()) dataName = name + ".bin";
    std::string cue = "REM generated for the tests\r\nFILE \"" + dataName + "\" BINARY\r\n";
    int64_t frame = 0;
    for (size_t t = 0; t < image.trackFrames.size(); ++t) {
        cue += plat::Format("  TRACK %02d AUDIO\r\n    INDEX 01 %02d:%02d:%02d\r\n", int(t + 1),
                            int(frame / 4500), int(frame / 75 % 60), int(frame % 75));
        frame += image.trackFrames[t];
    }
    std::ofstream(image.cuePath, std::ios::binary) << cue;
    std::vector<char> data;
    const int64_t total = image.TotalSamples();
    data.reserve(size_t(total) * 4);
    for (int64_t i = 0; i < total; ++i) {
        auto [l, r] = image.At(i);
        for (int16_t v : {l, r}) {
            data.push_back(char(uint16_t(v) & 0xFF));
            data.push_back(char(uint16_t(v) >> 8));
        }
    }
    data.resize(size_t(std::max<int64_t>(0, int64_t(data.size()) - cutBytes)));
    std::ofstream(image.binPath, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    return image;
}

}  // namespace kivtest
