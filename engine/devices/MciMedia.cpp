#include "engine/devices/MciMedia.h"

#include <filesystem>
#include <memory>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectTimer.h"
#include "engine/devices/MidiFile.h"
#include "engine/devices/MidiFileRead.h"
#include "engine/devices/MidiPlayer.h"
#include "engine/devices/SoundDeviceList.h"
#include "engine/devices/WaveFile.h"
#include "engine/devices/WaveReader.h"
#include "engine/devices/WaveStream.h"
#include "platform/audio/Buffer.h"
#include "platform/audio/Device.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/mci/MciDriver.h"
#include "platform/mci/MciErrors.h"

using plat::mci::Driver;
using plat::mci::MCIERROR;
using plat::mci::Ticks;

std::string ResolveMciMediaFile(const std::string& element, unsigned* error) {
    const std::string path = ResolveWavePath(element);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        if (error) *error = plat::mci::MCIERR_FILE_NOT_FOUND;
        return {};
    }
    // A device node or a pipe is no media file, and reading one may never end.
    if (!std::filesystem::is_regular_file(status)) {
        if (error) *error = plat::mci::MCIERR_INVALID_FILE;
        return {};
    }
    if (error) *error = 0;
    return path;
}

plat::audio::Device* MciSoundOutput() {
    CEffectEngine* engine = GetEffectEngine();
    COutputDeviceList* outputs =
        engine ? engine->GetOutputDeviceList(CSubMixer::MODE_WAVE) : nullptr;
    if (!outputs) return nullptr;
    for (int i = 0; i < outputs->GetCountAsked(); ++i)
        if (plat::audio::Device* device = outputs->GetAudioDevice(i)) return device;
    if (outputs->HasOutput(0) && outputs->Open(outputs->GetDisplayName(0)))
        return outputs->GetAudioDevice(0);
    return nullptr;
}

namespace {

// The first MIDI output whose player is open, opening the first one when none is.
CMidiPlayer* FirstMidiPlayer() {
    CEffectEngine* engine = GetEffectEngine();
    COutputDeviceList* outputs =
        engine ? engine->GetOutputDeviceList(CSubMixer::MODE_MIDI) : nullptr;
    if (!outputs) return nullptr;
    auto openPlayer = [outputs](int i) {
        CMidiPlayer* player = outputs->GetMidiPlayer(i);
        return player && player->IsOpen() ? player : nullptr;
    };
    for (int i = 0; i < outputs->GetCount(); ++i)
        if (CMidiPlayer* player = openPlayer(i)) return player;
    if (outputs->GetCount() > 0 && outputs->Open(outputs->GetDisplayName(0))) return openPlayer(0);
    return nullptr;
}

// ---------------------------------------------------------------------------
// waveaudio

// Only the header is read on the calling thread. The sound streams through
// the wave cues' reader threads into a ring buffer, as a wave cue's does: a
// stream is prepared (its first ringful read) when the file is opened and
// when it is sought, so a play from there starts at once; a play from
// anywhere else asks for a new stream and starts as soon as its first
// ringful is read. A refill timer of the effect timer service tells the
// stream what the device consumed, and starts a play that waits for its
// stream.
//
// Threads: the driver's calls come on the user-interface thread, the refill
// round on the effect timer service's thread; what both touch is guarded by
// the service's lock, which no file read ever holds.
class WaveAudioDriver : public Driver {
public:
    ~WaveAudioDriver() override {
        plat::ScopedLock guard(GetEffectTimerLock());
        DropStream();
    }

    MCIERROR Load(const std::string& path) {
        plat::RiffFile* file = nullptr;
        plat::audio::WaveFormat* format = nullptr;
        plat::ChunkInfo riff;
        if (const WaveFileError rc = OpenWaveFile(path, file, format, riff); rc != WAVE_OK) {
            plat::log::Warn("waveaudio: cannot open " + path + ": " + WaveFileErrorText(rc));
            return plat::mci::MCIERR_INVALID_FILE;
        }
        struct Closer {
            plat::RiffFile*& f;
            plat::audio::WaveFormat*& w;
            ~Closer() { CloseWaveFile(f, w); }
        } closer{file, format};
        format_ = *format;
        if (!format_.IsSupported()) return plat::mci::MCIERR_INVALID_FILE;
        plat::ChunkInfo data;
        if (FindWaveData(file, data, riff) != 0) return plat::mci::MCIERR_INVALID_FILE;
        frames_ = data.size / format_.blockAlign;
        path_ = path;
        if (frames_ == 0) return 0;  // a file without sound: length 0, nothing to play
        if (!MciSoundOutput()) return plat::mci::MCIERR_DEVICE_NOT_INSTALLED;
        plat::ScopedLock guard(GetEffectTimerLock());
        OpenStream(0);
        return 0;
    }

    Ticks GetLength() const override { return TicksOf(frames_); }

    MCIERROR Play(Ticks from, Ticks to) override {
        if (frames_ == 0) return plat::mci::MCIERR_HARDWARE;
        // Looked up here, on the user-interface thread: it may open the output.
        plat::audio::Device* device = MciSoundOutput();
        if (!device) return plat::mci::MCIERR_DEVICE_NOT_INSTALLED;
        plat::ScopedLock guard(GetEffectTimerLock());
        // A resume goes on where the stop's fade left the ring, without a
        // jump; any other start is placed.
        const bool resume = !playing_ && held_ < 0 && buffer_ && from == PositionNow();
        if (!resume) {
            const plat::DWORD frame = FrameOf(from);
            // The stream prepared at the open or the last seek serves a play
            // from there; any other play needs a stream of its own.
            if (!stream_ || buffer_ || streamFrame_ != frame) {
                OpenStream(frame);
            } else if (stream_->GetStatus() == CWaveStream::FAILED) {
                plat::log::Warn("waveaudio: cannot read " + path_);
                return plat::mci::MCIERR_INVALID_FILE;
            }
            device_ = device;
        }
        playing_ = true;
        to_ = to;
        held_ = -1;
        failed_ = false;
        // Not read yet: the refill round starts it once it is, or fails it.
        startPending_ = !StartRing();
        NewTimer();
        return 0;
    }

    MCIERROR Stop() override {
        plat::ScopedLock guard(GetEffectTimerLock());
        if (!playing_) return 0;
        timer_.reset();
        playing_ = false;
        if (buffer_) {
            buffer_->Stop();  // its position holds: Play from GetPosition() goes on
        } else {
            held_ = TicksOf(streamFrame_);  // stopped before it started
        }
        startPending_ = false;
        return 0;
    }

    Ticks GetPosition() const override {
        plat::ScopedLock guard(GetEffectTimerLock());
        return PositionNow();
    }

    MCIERROR Seek(Ticks to) override {
        plat::ScopedLock guard(GetEffectTimerLock());
        held_ = to;
        // The next play most likely starts here: its ringful is read now.
        if (frames_ > 0 && !playing_ && (!stream_ || buffer_ || streamFrame_ != FrameOf(to)))
            OpenStream(FrameOf(to));
        return 0;
    }

    void WaitIdle() override { CWaveReader::Instance().WaitIdle(); }

    Run Poll() override {
        plat::ScopedLock guard(GetEffectTimerLock());
        if (!playing_) return Run::Halted;
        if (failed_) {
            plat::log::Warn("waveaudio: cannot read " + path_);
            Halt(TicksOf(streamFrame_));
            return Run::Failed;
        }
        if (!buffer_) return Run::Playing;  // waiting for its first ringful
        plat::DWORD status = 0;
        buffer_->GetStatus(&status);
        if (status & plat::audio::DSBSTATUS_BUFFERLOST) {
            Halt(PositionNow());
            return Run::Failed;
        }
        if (playedOut_ || PositionNow() >= to_) {
            // A read error broke the sound off: that is no end.
            const bool broken = stream_->HasReadError();
            if (broken) plat::log::Warn("waveaudio: read error in " + path_);
            Halt(broken ? PositionNow() : to_);
            return broken ? Run::Failed : Run::Ended;
        }
        return Run::Playing;
    }

private:
    static void TimerCallback(int, int, void* owner) {
        static_cast<WaveAudioDriver*>(owner)->Tick();
    }

    // Under the service lock, from here on.

    Ticks TicksOf(plat::DWORD frames) const {
        return format_.samplesPerSec
                   ? Ticks(frames) * plat::mci::kTicksPerSecond / Ticks(format_.samplesPerSec)
                   : 0;
    }
    plat::DWORD FrameOf(Ticks t) const {
        const Ticks f = t * Ticks(format_.samplesPerSec) / plat::mci::kTicksPerSecond;
        return plat::DWORD(std::clamp<Ticks>(f, 0, frames_));
    }

    // A fresh stream from the frame, its first ringful read on a reader thread.
    void OpenStream(plat::DWORD frame) {
        DropStream();
        CWaveStream::Request request;
        request.path = path_;
        request.startFrame = frame;
        request.ringSeconds = std::max(1, g_nWaveBuffers);
        stream_ = std::make_shared<CWaveStream>(std::move(request));
        streamFrame_ = frame;
        CWaveReader::Instance().Submit(stream_);
    }

    void DropStream() {
        timer_.reset();
        if (buffer_) buffer_->Stop();
        if (stream_) stream_->Cancel();
        stream_.reset();
        buffer_.reset();
        consumed_ = 0;
        writeOffset_ = 0;
        playedOut_ = false;
        startPending_ = false;
    }

    // Puts the stream's first ringful into a ring on the device and plays
    // it, or plays the ring on from where a stop left it. False while the
    // ringful is not read, and when it cannot play.
    bool StartRing() {
        if (!buffer_) {
            if (!stream_ || stream_->GetStatus() != CWaveStream::PREPARED || !device_) return false;
            std::unique_ptr<plat::audio::Buffer> made;
            if (plat::audio::Failed(
                    device_->CreateBuffer(stream_->GetFormat(), stream_->GetRingSize(), &made)))
                return false;
            std::shared_ptr<plat::audio::Buffer> ring(std::move(made));
            if (!stream_->Install(ring, {ring})) return false;
            buffer_ = std::move(ring);
            ringSize_ = stream_->GetRingSize();
            writeOffset_ = 0;
            consumed_ = 0;
            CWaveReader::Instance().Submit(stream_);  // for the converter
        }
        return !plat::audio::Failed(buffer_->Play(true));
    }

    void NewTimer() {
        timer_ =
            std::make_unique<CEffectTimer>(-1, std::max(1, g_nWaveTimer), &TimerCallback, this);
        timer_->SetState(CEffectTimer::TIMER_RUNNING);
    }

    void Halt(Ticks held) {
        timer_.reset();
        if (buffer_) buffer_->Stop();
        playing_ = false;
        startPending_ = false;
        held_ = held;
    }

    // The effect timer thread: a play that waits for its ringful starts, and
    // what the device consumed goes back to the reader to be filled again.
    void Tick() {
        if (!stream_ || !playing_) return;
        if (startPending_) {
            if (stream_->GetStatus() == CWaveStream::OPENING) return;
            startPending_ = false;
            if (!StartRing()) {
                failed_ = true;
                return;
            }
        }
        if (!buffer_) return;
        plat::DWORD play = 0, write = 0;
        if (plat::audio::Failed(buffer_->GetCurrentPosition(&play, &write))) return;
        if (write != writeOffset_ && ringSize_ > 0) {
            const plat::DWORD consumed = (write + ringSize_ - writeOffset_) % ringSize_;
            if (stream_->Consumed(writeOffset_, consumed)) CWaveReader::Instance().Submit(stream_);
            consumed_ += consumed;
            writeOffset_ = write;
        }
        if (stream_->IsPlayedOut()) playedOut_ = true;
    }

    // Where the device stands: held, or the stream's start and what the
    // device consumed of the ring since.
    Ticks PositionNow() const {
        if (held_ >= 0) return held_;
        if (!buffer_) return TicksOf(streamFrame_);
        plat::DWORD play = 0, write = 0;
        if (plat::audio::Failed(buffer_->GetCurrentPosition(&play, &write))) return 0;
        const plat::DWORD since = ringSize_ ? (write + ringSize_ - writeOffset_) % ringSize_ : 0;
        const unsigned long long frames =
            streamFrame_ + (consumed_ + since) / std::max<unsigned>(1, format_.blockAlign);
        return std::min(TicksOf(plat::DWORD(std::min<unsigned long long>(frames, frames_))), to_);
    }

    std::string path_;
    plat::audio::WaveFormat format_;
    plat::DWORD frames_ = 0;
    plat::audio::Device* device_ = nullptr;
    std::shared_ptr<CWaveStream> stream_;
    plat::DWORD streamFrame_ = 0;                  // where the stream starts in the file
    std::shared_ptr<plat::audio::Buffer> buffer_;  // the ring, once the first ringful is in
    plat::DWORD ringSize_ = 0;
    plat::DWORD writeOffset_ = 0;      // the device's write cursor at the last round
    unsigned long long consumed_ = 0;  // bytes the device consumed before it
    std::unique_ptr<CEffectTimer> timer_;
    bool playing_ = false;
    bool startPending_ = false;
    bool failed_ = false;
    bool playedOut_ = false;
    Ticks to_ = 0;
    // Where the device stands after a seek or an end; -1 while the ring's
    // own position counts (playing, or held by a stop).
    Ticks held_ = 0;
};

// ---------------------------------------------------------------------------
// sequencer

// The file is read by the reader threads, as a MIDI sequence cue's is: the
// open only hands its path over, and the first command that needs what the
// file holds (a play, a seek, its length) waits for the read. A file that
// cannot be read fails that command, and every later one, with
// MCIERR_INVALID_FILE; the reason goes to the log.
class SequencerDriver : public Driver {
public:
    ~SequencerDriver() override {
        Stop();
        if (read_) read_->Cancel();  // a read still queued is skipped
    }

    MCIERROR Load(const std::string& path) {
        path_ = path;
        read_ = std::make_shared<CMidiFileRead>(path, plat::HWND(0), 0u);
        CWaveReader::Instance().Submit(read_);
        return 0;
    }

    MCIERROR WaitForMedia() override {
        if (read_) {
            read_->Wait();
            const std::shared_ptr<CMidiFileRead> read = std::move(read_);
            std::string error = read->GetError();
            if (read->GetStatus() == CMidiFileRead::READ) {
                file_ = read->TakeFile();
                if (file_ && file_->GetMergedTrack())
                    length_ = Ticks(file_->GetMergedTrack()->GetLengthMs()) * plat::mci::kTicksPerMs;
                else
                    error = "the file holds no events";
            }
            if (!error.empty()) {
                file_.reset();
                unreadable_ = true;
                plat::log::Warn("sequencer: cannot read " + path_ + ": " + error);
            }
        }
        return unreadable_ ? MCIERROR(plat::mci::MCIERR_INVALID_FILE) : 0;
    }

    void WaitIdle() override {
        if (read_) read_->Wait();
    }

    Ticks GetLength() const override { return length_; }

    MCIERROR Play(Ticks from, Ticks to) override {
        Stop();
        CMidiPlayer* player = FirstMidiPlayer();
        if (!player) return plat::mci::MCIERR_DEVICE_NOT_INSTALLED;
        if (!file_) return plat::mci::MCIERR_INVALID_FILE;
        track_ = file_->CreatePlayTrack(*file_->GetMergedTrack());
        if (!track_) return plat::mci::MCIERR_OUT_OF_MEMORY;
        track_->SetNotifyWnd(0);  // the end is polled, not posted
        track_->SeekMs(plat::DWORD(from / plat::mci::kTicksPerMs));
        if (!track_->Play() || !player->AddTrack(track_.get())) {
            track_.reset();
            return plat::mci::MCIERR_HARDWARE;
        }
        player_ = player;
        started_ = plat::GetClock().Now64();
        from_ = held_ = from;
        to_ = to;
        return 0;
    }

    MCIERROR Stop() override {
        if (!track_) return 0;
        held_ = GetPosition();
        player_->RemoveTrack(track_.get());
        track_.reset();
        player_ = nullptr;
        return 0;
    }

    Ticks GetPosition() const override {
        if (!track_) return held_;
        const Ticks elapsed = Ticks(plat::GetClock().Now64() - started_) * plat::mci::kTicksPerMs;
        return std::min(from_ + elapsed, to_);
    }

    MCIERROR Seek(Ticks to) override {
        held_ = to;
        return 0;
    }

    Run Poll() override {
        if (!track_) return Run::Halted;
        const int state = track_->GetPlayState();
        const bool ended = state == MIDI_TRACK_ENDED;
        if (!ended && state != MIDI_TRACK_PLAYING) {
            Stop();
            return Run::Failed;  // the player let go of it: its port closed
        }
        // A play to the end ends with the player's last event, not by the clock.
        if (ended || (to_ < length_ && GetPosition() >= to_)) {
            Stop();
            held_ = to_;
            return Run::Ended;
        }
        return Run::Playing;
    }

private:
    std::string path_;
    std::shared_ptr<CMidiFileRead> read_;  // until a command needs the file
    std::unique_ptr<CMidiFile> file_;
    bool unreadable_ = false;
    Ticks length_ = 0;
    std::unique_ptr<CMidiTrack> track_;
    CMidiPlayer* player_ = nullptr;
    std::uint64_t started_ = 0;
    Ticks from_ = 0;
    Ticks to_ = 0;
    Ticks held_ = 0;
};

// A device type that plays one media file, found by the wave cues' path
// rules, through its driver.
template <class MediaDriver>
class MediaFileType : public plat::mci::DeviceType {
public:
    bool TakesFiles() const override { return true; }
    std::string MediaKey(const std::string& element) const override {
        return ResolveWavePath(element);
    }
    MCIERROR Open(const std::string& element, std::unique_ptr<Driver>& driver) override {
        unsigned error = 0;
        const std::string path = ResolveMciMediaFile(element, &error);
        if (path.empty()) return error;
        auto media = std::make_unique<MediaDriver>();
        if (MCIERROR rc = media->Load(path)) return rc;
        driver = std::move(media);
        return 0;
    }
};

const plat::mci::DeviceTypeRegistrar kWaveAudio{"waveaudio",
                                                std::make_shared<MediaFileType<WaveAudioDriver>>()};
const plat::mci::DeviceTypeRegistrar kSequencer{"sequencer",
                                                std::make_shared<MediaFileType<SequencerDriver>>()};

}  // namespace
