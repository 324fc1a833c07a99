#pragma once
// What a device type gives the interpreter (Mci.h): a way to open its media
// and, per open device, the media's tracks and the transport. Device types
// join the interpreter by name ("waveaudio", "sequencer", "cdaudio") from
// their own source files; the ones that need the engine's outputs live in
// the engine library and register themselves there.
//
// Threading: everything here is called on the user-interface thread, the
// thread that sends command strings; Poll comes from the interpreter's own
// window timer on that thread. A driver's own threads (the audio mixer, a
// MIDI player) are its business.
#include <memory>
#include <string>

#include "platform/mci/MciCommand.h"

namespace plat::mci {

// One open device: times in Ticks from the start of the media.
class Driver {
public:
    virtual ~Driver() = default;

    virtual Ticks GetLength() const = 0;
    // Where the media starts (a disc's first track); 0 for files.
    virtual Ticks GetStart() const { return 0; }
    virtual int GetTrackCount() const { return 1; }
    // Track n from 1; false when there is none.
    virtual bool GetTrack(int n, Ticks& start, Ticks& length) const {
        if (n != 1) return false;
        start = GetStart();
        length = GetLength();
        return true;
    }
    // False while there is nothing to play (no disc).
    virtual bool IsReady() const { return true; }
    virtual TimeFormat GetDefaultTimeFormat() const { return TimeFormat::Milliseconds; }

    // Plays from `from` and ends by itself at `to` (from < to, both within
    // the media). A play while playing replaces the one before.
    virtual MCIERROR Play(Ticks from, Ticks to) = 0;
    // Halts where it is; Play from GetPosition() goes on from there.
    virtual MCIERROR Stop() = 0;
    // Holds the play, and goes on with it to the same end.
    virtual MCIERROR Pause() { return Stop(); }
    virtual MCIERROR Resume(Ticks to) { return Play(GetPosition(), to); }
    // The position heard now (while playing) or held (otherwise).
    virtual Ticks GetPosition() const = 0;
    // Moves the held position while halted.
    virtual MCIERROR Seek(Ticks to) = 0;

    // For tests, which step time by hand: until the driver's own threads
    // have done what they were given.
    virtual void WaitIdle() {}
    // Until the media is read, for a driver that reads it on a thread of its
    // own after the open: 0, or why it cannot be played. The interpreter asks
    // before every command that needs the media's length or contents, so a
    // file that cannot be read fails that command with the reason.
    virtual MCIERROR WaitForMedia() { return 0; }

    enum class Run { Halted, Playing, Ended, Failed };
    // How the last Play is doing. Ended: it reached its `to` by itself (the
    // position is `to` now); Failed: it broke off (a device lost). Each end
    // is reported once; afterwards Halted.
    virtual Run Poll() = 0;
};

class DeviceType {
public:
    virtual ~DeviceType() = default;
    // Whether the type plays files ("open x.wav type waveaudio") or a device
    // of its own ("open cdaudio", "open d: type cdaudio").
    virtual bool TakesFiles() const = 0;
    // The media an element names, for telling two opens of the same media
    // apart from two different ones (the "shareable" rule); empty element:
    // the type's default device.
    virtual std::string MediaKey(const std::string& element) const = 0;
    // Opens the media as written in the command (the type resolves paths by
    // its own rules and opens only media it plays). 0 or the error.
    virtual MCIERROR Open(const std::string& element, std::unique_ptr<Driver>& driver) = 0;
};

// Adds or replaces a device type (a null type removes it). Names compare
// without case.
void RegisterDeviceType(const std::string& name, std::shared_ptr<DeviceType> type);
std::shared_ptr<DeviceType> FindDeviceType(const std::string& name);

struct DeviceTypeRegistrar {
    DeviceTypeRegistrar(const std::string& name, std::shared_ptr<DeviceType> type) {
        RegisterDeviceType(name, std::move(type));
    }
};

}  // namespace plat::mci
