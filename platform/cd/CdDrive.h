#pragma once
// CD audio: the machine's optical drives and the disc images named in the
// profile, read digitally and played through platform/audio buffers.
//
// Addresses are CD frames (sectors) at 75 a second on the disc's own scale,
// the one MSF positions use: frame 0 is 00:00:00 and the first track of a
// disc normally starts at 00:02:00 (frame 150, the lead-in gap). One frame
// holds 588 stereo 16-bit frames of sound at 44100 Hz (2352 bytes).
//
// Drives and images get letters from D: in a fixed order: the drives libcdio
// finds, sorted by device path, then the images of profile section
// "CDImages", values "Image1", "Image2", ... in number order (empty values
// are skipped; at most 23 letters in all, to Z:). The same machine and
// profile always give the same letters.
//
// A CUE sheet must name exactly one BINARY data file; it is refused when that
// file is missing, is not the file libcdio reads for the sheet (the sheet's
// own name with ".bin"), or is shorter than the sheet's last track start; the
// last track ends at the end of the data file. Sound is read with paranoia
// on the drive's own reader thread, never on the caller's thread and never
// on the audio thread; a Play whose start was read ahead by Cue starts the
// sound at once, any other Play starts it as soon as the reader has the
// first part (some milliseconds). A reader that falls behind (a disc that
// stalls) makes the sound wait, never play old sound again; a frame that
// cannot be read at all ends the play as Failed.
//
// Threading: a Drive is driven from one thread at a time (the user-interface
// thread, or the command interpreter's); no call waits for a read. The drive
// watches its buffers on a periodic multimedia timer (plat::MultimediaTimer,
// so under a ManualClock the test's Advance runs it), which feeds the reader
// and notices the end. The completion callback runs without any lock of the
// drive held, on the timer's thread for a natural end or a read failure and
// on the caller's thread when a call of the caller ends the play (Stop, Seek,
// a new Play, Close or the destructor); it must not call the drive: posting a
// message is what it is for.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace plat {
class Profile;
namespace audio {
class Device;
}
}  // namespace plat

namespace plat::cd {

constexpr int kFramesPerSecond = 75;
constexpr int kLeadInFrames = 150;     // 00:02:00
constexpr int kSamplesPerFrame = 588;  // stereo sample frames per CD frame
constexpr int kBytesPerFrame = 2352;   // 16-bit stereo little endian
constexpr int kSampleRate = 44100;

// Minutes, seconds, frames.
struct Msf {
    int minutes = 0;
    int seconds = 0;
    int frames = 0;

    constexpr int32_t ToFrames() const {
        return (minutes * 60 + seconds) * kFramesPerSecond + frames;
    }
    static constexpr Msf FromFrames(int32_t f) {
        if (f < 0) f = 0;
        return Msf{int(f / (60 * kFramesPerSecond)), int(f / kFramesPerSecond % 60),
                   int(f % kFramesPerSecond)};
    }
    constexpr bool operator==(const Msf&) const = default;
};

// "mm:ss:ff", minutes at least two digits.
std::string FormatMsf(const Msf& msf);
// "m:s:f", "m:s" or "m" (each part decimal, seconds 0..59, frames 0..74);
// false for anything else.
bool ParseMsf(const std::string& text, Msf& msf);
// Whole milliseconds of a frame count (rounded down), and the frame a
// millisecond falls in.
constexpr int64_t FramesToMs(int64_t frames) {
    return frames * 1000 / kFramesPerSecond;
}
constexpr int64_t MsToFrames(int64_t ms) {
    return ms * kFramesPerSecond / 1000;
}

struct Track {
    int number = 0;      // 1..99
    int32_t start = 0;   // frame of its index 01
    int32_t length = 0;  // frames, up to the next track or the end of the disc
    bool audio = true;
};

struct Toc {
    int firstTrack = 0;
    int lastTrack = 0;
    std::vector<Track> tracks;  // in number order
    int32_t leadOut = 0;        // the frame after the last track

    bool Empty() const { return tracks.empty(); }
    // Null for a number not on the disc.
    const Track* Find(int number) const;
    // From the first track's start to the lead-out.
    int32_t Length() const { return tracks.empty() ? 0 : leadOut - tracks.front().start; }
    int32_t Start() const { return tracks.empty() ? 0 : tracks.front().start; }
};

struct DriveEntry {
    char letter = 0;   // 'D'..'Z', 0 when opened by path
    std::string path;  // device path of a drive, file path of an image
    bool image = false;
    // "D:"; the path for a drive or image opened by path, which has no letter.
    std::string Name() const { return letter ? std::string(1, letter) + ":" : path; }
};

// The drives and images in letter order (see above). Looks for drives each
// time it is called; a machine without any gives the images alone.
std::vector<DriveEntry> ListDrives(Profile& profile);
// The profile section and value prefix of the images.
inline constexpr const char* kImageSection = "CDImages";
inline constexpr const char* kImageEntry = "Image";  // "Image1", "Image2", ...

enum class Mode { NotReady, Stopped, Playing, Paused };

// Why a play ended, given once per Play to its callback.
enum class Completion {
    Finished,    // it reached its end position by itself
    Aborted,     // Stop, Seek, Close, or the drive went away
    Superseded,  // another Play replaced it
    Failed,      // the disc could not be read (no end of the sound: a fault)
};
using CompletionCallback = std::function<void(Completion)>;

// One output of a drive: a device and its level there. Levels are hundredths
// of a decibel with the gain law of platform/audio (volume -10000..0, pan
// -10000..10000).
struct Output {
    audio::Device* device = nullptr;
    LONG volume = 0;
    LONG pan = 0;
};

class Drive {
public:
    // Opens "D:" (or "d", "D:\", "D:/") by its letter, or an image or device
    // by its path. Null with a message for the operator in `error` when it
    // cannot be opened; an open drive always has its table of contents (a
    // drive without a disc is open and NotReady).
    static std::unique_ptr<Drive> Open(const std::string& nameOrPath, Profile& profile,
                                       std::string* error);
    static std::unique_ptr<Drive> Open(const DriveEntry& entry, std::string* error);

    ~Drive();  // Close()
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    const DriveEntry& GetEntry() const;
    // The table of contents read when the drive opened (empty when NotReady).
    const Toc& GetToc() const;
    // Reads the table of contents again (a disc changed). Ends a play
    // (Aborted) and waits for a read in progress: not for the GO path.
    bool Refresh();

    // Where the sound goes from the next Play from a stopped or paused-and-
    // repositioned state; a playing drive keeps its devices and takes the new
    // levels at once. Without an output nothing plays and Play fails.
    void SetOutputs(std::vector<Output> outputs);
    // Changes the level of one output at once (glides as buffers do).
    void SetOutputLevel(size_t index, LONG volume, LONG pan);
    // The drive's own volume, added to every output's (hundredths of a dB,
    // -10000..0): the CD volume control. 0 at open.
    void SetVolume(LONG volume);
    LONG GetVolume() const;

    // Reads ahead from `from` so that a Play from there starts at once. A
    // playing or paused drive plays on undisturbed. The latest Cue counts.
    void Cue(int32_t from);
    // Plays from `from` (or from the position when negative) to `to` (the end
    // of the disc when negative). A play in progress ends Superseded first.
    // False, with GetLastError set and the callback never called, when there
    // is no disc or no output, or when from is not before to (a start at or
    // past the end plays nothing and says so). Both are clamped to the disc.
    bool Play(int32_t from, int32_t to, CompletionCallback done);
    // Playing: holds the sound where it is. False otherwise.
    bool Pause();
    // Paused: plays on to the same end, with the same callback. False otherwise.
    bool Resume();
    // Ends a play or a pause (Aborted); the position stays where it was.
    // Nothing when stopped.
    void Stop();
    // Stops as Stop does, then stands at `to` (clamped to the disc) and
    // reads ahead from there.
    bool Seek(int32_t to);
    // Stops and lets go of the buffers; the drive stays open.
    void Close();

    Mode GetMode() const;
    // The frame the sound stands at: where the devices have consumed up to
    // while playing or paused, else where the last play stopped or the last
    // seek went; the disc's start after opening.
    int32_t GetPosition() const;
    // The same in stereo sample frames from frame 0, for exact comparisons.
    int64_t GetPositionSamples() const;
    // The track `frame` lies in; 0 outside every track.
    int TrackAt(int32_t frame) const;
    // The message of the last failure, for the operator.
    std::string GetLastError() const;

    // For tests, which step time by hand: until the reader has done what it
    // was given.
    void WaitIdle();
    // For tests: while held, every drive's reader leaves the sound the
    // devices consumed unread, as a disc that stalls does. A play whose
    // reader falls 1.5 s behind stops sounding rather than play old sound
    // again, and goes on from where it stopped once the reader catches up.
    static void HoldReaders(bool hold);

private:
    struct Impl;
    explicit Drive(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat::cd
