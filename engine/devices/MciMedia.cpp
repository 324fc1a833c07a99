#include "engine/devices/MciMedia.h"

#include <filesystem>
#include <memory>

#include "engine/core/EffectEngine.h"
#include "engine/devices/MidiFile.h"
#include "engine/devices/MidiPlayer.h"
#include "engine/devices/WaveFile.h"
#include "platform/audio/Buffer.h"
#include "platform/audio/Device.h"
#include "platform/core/Clock.h"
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
    for (int i = 0; i < outputs->GetCount(); ++i)
        if (plat::audio::Device* device = outputs->GetAudioDevice(i)) return device;
    if (outputs->GetCount() > 0 && outputs->Open(outputs->GetDisplayName(0)))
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

class WaveAudioDriver : public Driver {
public:
    MCIERROR Load(const std::string& path) {
        plat::RiffFile* file = nullptr;
        plat::audio::WaveFormat* format = nullptr;
        plat::ChunkInfo riff;
        if (OpenWaveFile(path, file, format, riff) != WAVE_OK)
            return plat::mci::MCIERR_INVALID_FILE;
        struct Closer {
            plat::RiffFile*& f;
            plat::audio::WaveFormat*& w;
            ~Closer() { CloseWaveFile(f, w); }
        } closer{file, format};
        format_ = *format;
        if (!format_.IsSupported()) return plat::mci::MCIERR_INVALID_FILE;
        plat::ChunkInfo data;
        if (FindWaveData(file, data, riff) != 0) return plat::mci::MCIERR_INVALID_FILE;
        const plat::DWORD bytes = data.size - data.size % format_.blockAlign;
        frames_ = bytes / format_.blockAlign;
        if (bytes == 0) return 0;  // a file without sound: length 0, nothing to play

        plat::audio::Device* device = MciSoundOutput();
        if (!device) return plat::mci::MCIERR_DEVICE_NOT_INSTALLED;
        std::unique_ptr<plat::audio::Buffer> buffer;
        if (plat::audio::Failed(device->CreateBuffer(format_, bytes, &buffer)))
            return plat::mci::MCIERR_OUT_OF_MEMORY;
        void* p = nullptr;
        plat::DWORD n = 0;
        if (plat::audio::Failed(buffer->Lock(0, bytes, &p, &n))) return plat::mci::MCIERR_HARDWARE;
        plat::UINT read = 0;
        bool failed = false;
        ReadWaveData(file, n, p, data, read, &failed);
        buffer->Unlock(p, n);
        if (failed || read != n) return plat::mci::MCIERR_INVALID_FILE;
        buffer->PrepareConverter();
        buffer_ = std::move(buffer);
        return 0;
    }

    Ticks GetLength() const override { return TicksOf(frames_); }

    MCIERROR Play(Ticks from, Ticks to) override {
        if (!buffer_) return plat::mci::MCIERR_HARDWARE;
        // A resume goes on where the stop's fade left the buffer, without a
        // jump; any other start is placed.
        const bool resume = !playing_ && held_ < 0 && from == GetPosition();
        buffer_->Stop();
        if (!resume &&
            plat::audio::Failed(buffer_->SetCurrentPosition(FrameOf(from) * format_.blockAlign)))
            return plat::mci::MCIERR_HARDWARE;
        if (plat::audio::Failed(buffer_->Play(false))) return plat::mci::MCIERR_HARDWARE;
        playing_ = true;
        to_ = to;
        held_ = -1;
        return 0;
    }

    MCIERROR Stop() override {
        if (!playing_) return 0;
        buffer_->Stop();
        playing_ = false;
        return 0;
    }

    Ticks GetPosition() const override {
        if (held_ >= 0 || !buffer_) return std::max<Ticks>(held_, 0);
        plat::DWORD play = 0;
        plat::DWORD write = 0;
        if (plat::audio::Failed(buffer_->GetCurrentPosition(&play, &write))) return 0;
        return std::min(TicksOf(play / format_.blockAlign), to_);
    }

    MCIERROR Seek(Ticks to) override {
        held_ = to;
        return 0;
    }

    Run Poll() override {
        if (!playing_) return Run::Halted;
        plat::DWORD status = 0;
        buffer_->GetStatus(&status);
        if (status & plat::audio::DSBSTATUS_BUFFERLOST) {
            held_ = GetPosition();
            buffer_->Stop();
            playing_ = false;
            return Run::Failed;
        }
        // A buffer played without looping stops by itself at its end.
        if (!(status & plat::audio::DSBSTATUS_PLAYING) || GetPosition() >= to_) {
            buffer_->Stop();
            playing_ = false;
            held_ = to_;
            return Run::Ended;
        }
        return Run::Playing;
    }

private:
    Ticks TicksOf(plat::DWORD frames) const {
        return format_.samplesPerSec
                   ? Ticks(frames) * plat::mci::kTicksPerSecond / Ticks(format_.samplesPerSec)
                   : 0;
    }
    plat::DWORD FrameOf(Ticks t) const {
        const Ticks f = t * Ticks(format_.samplesPerSec) / plat::mci::kTicksPerSecond;
        return plat::DWORD(std::clamp<Ticks>(f, 0, frames_));
    }

    plat::audio::WaveFormat format_;
    plat::DWORD frames_ = 0;
    std::unique_ptr<plat::audio::Buffer> buffer_;
    bool playing_ = false;
    Ticks to_ = 0;
    // Where the device stands after a seek or an end; -1 while the buffer's
    // own position counts (playing, or held by a stop).
    Ticks held_ = 0;
};

// ---------------------------------------------------------------------------
// sequencer

class SequencerDriver : public Driver {
public:
    ~SequencerDriver() override { Stop(); }

    MCIERROR Load(const std::string& path) {
        if (!file_.Load(path) || !file_.GetMergedTrack()) return plat::mci::MCIERR_INVALID_FILE;
        length_ = Ticks(file_.GetMergedTrack()->GetLengthMs()) * plat::mci::kTicksPerMs;
        return 0;
    }

    Ticks GetLength() const override { return length_; }

    MCIERROR Play(Ticks from, Ticks to) override {
        Stop();
        CMidiPlayer* player = FirstMidiPlayer();
        if (!player) return plat::mci::MCIERR_DEVICE_NOT_INSTALLED;
        track_ = file_.CreatePlayTrack(*file_.GetMergedTrack());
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
    CMidiFile file_;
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
