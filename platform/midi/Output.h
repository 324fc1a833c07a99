#pragma once
// One MIDI output port, in the manner of the multimedia MIDI output calls.
//
// Threading: Open and Close on one thread (the owner's), not from the done
// callback. ShortMsg, LongMsg and Reset may be called from any thread while the
// port is open, also at once. The done callback runs on a thread of the
// port (or, for Reset and Close, on the caller's) and never after Close
// returns; it may free the header and its data, but calls nothing of the port.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "platform/midi/MidiTypes.h"

namespace plat::midi {

class Output {
public:
    // Called when the port no longer holds a long message (MHDR_DONE set,
    // MHDR_INQUEUE clear): sent, or handed back by Reset or Close.
    using DoneCallback = std::function<void(MidiHeader*)>;

    explicit Output(PortInfo info) : info_(std::move(info)) {}
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    const PortInfo& Info() const { return info_; }
    bool IsOpen() const;

    // Fails (and stays closed) when the device cannot be reached;
    // MMSYSERR_ALLOCATED when already open.
    MMRESULT Open(DoneCallback onDone);
    // Hands back every long message still held (the done callback) first.
    MMRESULT Close();

    // A packed short message, status in the low byte.
    MMRESULT ShortMsg(DWORD message) { return ShortMsgAt(message, 0); }
    // The same, placed delayUs microseconds from now where the backend can.
    MMRESULT ShortMsgAt(DWORD message, std::int64_t delayUs);

    MMRESULT PrepareHeader(MidiHeader* header);
    // MIDIERR_STILLPLAYING while the port holds the header.
    MMRESULT UnprepareHeader(MidiHeader* header);
    // A prepared header's data (a whole system-exclusive message, F0 .. F7).
    MMRESULT LongMsg(MidiHeader* header) { return LongMsgAt(header, 0); }
    MMRESULT LongMsgAt(MidiHeader* header, std::int64_t delayUs);

    // Hands back every long message not yet sent (the done callbacks may come
    // on the port's thread just after Reset returns; Close waits for them) and
    // silences every note: sustain off and all-notes-off on all 16 channels.
    MMRESULT Reset();

    // How far ahead of now a message must be placed for the port to put it
    // at its time: a backend that works in periods reads what was sent only
    // at the start of its next one. 0 where placing is not done or is exact.
    virtual std::int64_t PlacementLeadUs() const { return 0; }
    // How far ahead of their time the port takes placed messages and holds
    // them until then. A player that sends this much early loses nothing to
    // a late wake of its own thread. 0: send each message only as it falls due.
    virtual std::int64_t ScheduleAheadUs() const { return 0; }

    // True while the port's server is gone (a JACK server that shut down):
    // sending fails until the port is back. Any thread.
    virtual bool IsLost() const { return false; }

protected:
    virtual MMRESULT DoOpen() = 0;
    virtual void DoClose() = 0;  // hands back what it holds through Done first
    virtual MMRESULT DoShort(const std::uint8_t* bytes, std::size_t size, std::int64_t delayUs) = 0;
    virtual MMRESULT DoLong(MidiHeader* header, std::int64_t delayUs) = 0;
    virtual MMRESULT DoReset() = 0;

    // For backends: the port no longer holds the header.
    void Done(MidiHeader* header);
    // The messages Reset sends, packed: for each channel sustain off, then
    // all notes off.
    static constexpr int kResetMessages = 32;
    static DWORD ResetMessage(int index);

private:
    PortInfo info_;
    std::mutex lifecycleMutex_;     // Open against Close
    mutable std::mutex openMutex_;  // Open/Close against the senders' check
    bool open_ = false;
    DoneCallback onDone_;
};

}  // namespace plat::midi
