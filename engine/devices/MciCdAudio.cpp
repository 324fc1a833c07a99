// The cdaudio device type of the media control interface: a drive or disc
// image of platform/cd, named by its letter, played on the MCI output.
#include <atomic>
#include <cctype>
#include <memory>

#include "engine/devices/MciMedia.h"
#include "platform/cd/CdDrive.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/mci/MciDriver.h"
#include "platform/mci/MciErrors.h"

namespace {

using plat::mci::Driver;
using plat::mci::kTicksPerFrame;
using plat::mci::MCIERROR;
using plat::mci::Ticks;

// "d", "d:", "d:\" or "d:/": the drive's letter in upper case; 0 for
// anything else. A path is never taken: scripts reach images through the
// letters the profile gives them, never a device node of their choosing.
char DriveLetter(const std::string& element) {
    if (element.empty() || !std::isalpha(static_cast<unsigned char>(element[0]))) return 0;
    const std::string rest = element.substr(1);
    if (!rest.empty() && rest != ":" && rest != ":\\" && rest != ":/") return 0;
    return char(std::toupper(static_cast<unsigned char>(element[0])));
}

class CdAudioDriver : public Driver {
public:
    explicit CdAudioDriver(std::unique_ptr<plat::cd::Drive> drive) : drive_(std::move(drive)) {}
    ~CdAudioDriver() override {
        // The drive goes first: its last notices must find this object whole.
        drive_.reset();
    }

    Ticks GetLength() const override { return Ticks(drive_->GetToc().Length()) * kTicksPerFrame; }
    Ticks GetStart() const override { return Ticks(drive_->GetToc().Start()) * kTicksPerFrame; }
    int GetTrackCount() const override { return int(drive_->GetToc().tracks.size()); }
    bool GetTrack(int n, Ticks& start, Ticks& length) const override {
        const plat::cd::Track* track = drive_->GetToc().Find(n);
        if (!track) return false;
        start = Ticks(track->start) * kTicksPerFrame;
        length = Ticks(track->length) * kTicksPerFrame;
        return true;
    }
    bool IsReady() const override { return drive_->GetMode() != plat::cd::Mode::NotReady; }
    plat::mci::TimeFormat GetDefaultTimeFormat() const override {
        return plat::mci::TimeFormat::Msf;
    }

    MCIERROR Play(Ticks from, Ticks to) override {
        const int serial = ++serial_;
        ended_.store(kNone);
        const bool ok = drive_->Play(int32_t(from / kTicksPerFrame), int32_t(to / kTicksPerFrame),
                                     [this, serial](plat::cd::Completion how) {
                                         // Runs on the drive's timer thread for a natural end.
                                         if (serial_.load() == serial) ended_.store(int(how));
                                     });
        if (!ok) {
            plat::log::Warn("cdaudio: " + drive_->GetLastError());
            return plat::mci::MCIERR_HARDWARE;
        }
        return 0;
    }
    MCIERROR Stop() override {
        ++serial_;
        drive_->Stop();
        return 0;
    }
    MCIERROR Pause() override {
        return drive_->Pause() ? 0u : MCIERROR(plat::mci::MCIERR_HARDWARE);
    }
    MCIERROR Resume(Ticks /*to*/) override {
        return drive_->Resume() ? 0u : MCIERROR(plat::mci::MCIERR_HARDWARE);
    }
    Ticks GetPosition() const override { return Ticks(drive_->GetPosition()) * kTicksPerFrame; }
    MCIERROR Seek(Ticks to) override {
        ++serial_;
        return drive_->Seek(int32_t(to / kTicksPerFrame)) ? 0u
                                                          : MCIERROR(plat::mci::MCIERR_OUTOFRANGE);
    }

    void WaitIdle() override { drive_->WaitIdle(); }

    Run Poll() override {
        switch (ended_.exchange(kNone)) {
            case int(plat::cd::Completion::Finished):
                return Run::Ended;
            case int(plat::cd::Completion::Aborted):
            case int(plat::cd::Completion::Failed):
                return Run::Failed;
            default:
                break;
        }
        // Every play ends with its notice, which may come a moment after the
        // drive stopped: until then it still plays.
        return Run::Playing;
    }

private:
    static constexpr int kNone = -1;
    std::atomic<int> serial_{0};
    std::atomic<int> ended_{kNone};
    std::unique_ptr<plat::cd::Drive> drive_;
};

class CdAudioType : public plat::mci::DeviceType {
public:
    bool TakesFiles() const override { return false; }
    std::string MediaKey(const std::string& element) const override {
        const char letter = element.empty() ? 'D' : DriveLetter(element);
        return std::string(1, letter ? letter : '?') + ":";
    }
    MCIERROR Open(const std::string& element, std::unique_ptr<Driver>& driver) override {
        std::string name = "D:";
        if (!element.empty()) {
            const char letter = DriveLetter(element);
            if (!letter) return plat::mci::MCIERR_NO_ELEMENT_ALLOWED;
            name = std::string(1, letter) + ":";
        }
        plat::audio::Device* output = MciSoundOutput();
        if (!output) return plat::mci::MCIERR_DEVICE_NOT_INSTALLED;
        std::string error;
        std::unique_ptr<plat::cd::Drive> drive =
            plat::cd::Drive::Open(name, plat::GetProfile(), &error);
        if (!drive) {
            plat::log::Warn("cdaudio " + name + ": " + error);
            return plat::mci::MCIERR_DEVICE_NOT_INSTALLED;
        }
        drive->SetOutputs({plat::cd::Output{output, 0, 0}});
        driver = std::make_unique<CdAudioDriver>(std::move(drive));
        return 0;
    }
};

const plat::mci::DeviceTypeRegistrar kCdAudio{"cdaudio", std::make_shared<CdAudioType>()};

}  // namespace
