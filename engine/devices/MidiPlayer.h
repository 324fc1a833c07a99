#pragma once
// One MIDI output port played on its own 10 ms periodic timer: the tracks
// that effects hand to it, and MIDI time code from the engine's time-code
// clock when the port is the time-code output. Each tick works out what falls
// due before the next one and places every message at its own time on the
// port (ShortMsgAt), so neither notes nor quarter frames are quantised to the
// tick. A port that holds placed messages until their time (ScheduleAheadUs)
// gets the track events that much early: a tick that comes late then shifts
// none of them; a thread held up for longer (up to a second) sends what fell
// due meanwhile at once, and the rest of the track keeps its times. A track
// keeps the port's placement lead it started with. Notes silenced by a stop
// or pause then go out after the last event already handed over, and an
// ended track is done once that event's time has passed. A track whose first
// event is handed over after its time (the thread was held up) keeps the
// file's timing from there.
//
// Threading: Open, Close, AddTrack, RemoveTrack, SetTimeCode, Reset and
// SendShortMsg run on the user-interface thread. The tick runs on the timer's
// thread and takes the track lock for its whole walk, so AddTrack and
// RemoveTrack wait for a tick in progress. The done callback of the port
// (long messages handed back) takes only the long-message lock and touches
// no track. Tracks are not owned: effects create and delete them. A track the
// tick takes out (ended, stopped, aborted) leaves the array, gets its final
// state and, when ended, its WM_MIDITRACK_DONE only once the port has handed
// back every long message made from it. A port that is lost (its server went
// away) ends every track at once with WM_MIDITRACK_DONE and wParam 1: the
// cue failed.
//
// With no track in the array and no time code to send the timer is
// suspended: a waiting program takes no wake-ups. AddTrack, SetTimeCode and
// the time-code clock starting wake it; the ticks keep their 10 ms grid.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/devices/MidiTrack.h"
#include "platform/core/MultimediaTimer.h"
#include "platform/midi/Output.h"

class CMidiPlayer {
public:
    static constexpr plat::UINT kTickMs = 10;
    // Allowed distance between the clock and the time code's own run before
    // it counts as a locate: the internal clock moves in 100 ms steps.
    static constexpr int kLocateMs = 200;

    // The port is not owned and must outlive the player.
    explicit CMidiPlayer(plat::midi::Output* output);
    ~CMidiPlayer();  // Close
    CMidiPlayer(const CMidiPlayer&) = delete;
    CMidiPlayer& operator=(const CMidiPlayer&) = delete;

    // Opens the port and starts the timer; false when either fails (then no
    // tick runs, the port is left closed and *reason says why).
    bool Open(std::string* reason = nullptr);
    // Stops the timer (waiting for a tick in progress), resets the port when
    // a long message went out, closes it. True when the port closed cleanly.
    bool Close();
    bool IsOpen() const { return m_open; }

    // Resets the port when a long message went out since the last reset:
    // held long messages come back and every note is silenced.
    void Reset();
    bool HasSentLongMessage() const { return m_longSent; }

    // Appends a track; a null track is refused.
    bool AddTrack(CMidiTrack* track);
    // Takes a track out; its held notes are silenced. The port keeps no
    // reference to the track's memory, so the caller may then delete it.
    void RemoveTrack(CMidiTrack* track);
    bool HasTrack(const CMidiTrack* track) const;
    // Long messages made from the track that the port has not handed back.
    int PendingLongMessages(const CMidiTrack* track) const;

    void SendShortMsg(plat::DWORD message);

    // On the time-code output the ticks send MIDI time code while the clock
    // runs: a full frame when it starts and after a locate, then quarter
    // frames at four per frame. Nothing in the computer-clock format.
    void SetTimeCode(bool on);
    bool GetTimeCode() const { return m_timeCode; }

    plat::midi::Output* GetOutput() const { return m_output; }

    // One tick at the clock's present time; the timer calls it.
    void Tick();
    // Whether the timer waits without ticks (nothing to play, no time code).
    bool IsSuspended() const { return m_timer.IsSuspended(); }

private:
    static void TapSent(plat::DWORD message);
    struct Entry {
        CMidiTrack* track = nullptr;
        bool retiring = false;  // out of play, waiting for its long messages
        int finalState = MIDI_TRACK_IDLE;
        bool notify = false;
        bool failed = false;  // its port was lost: ends failed, waits for nothing
        std::uint64_t lastTickUs = 0;  // the tick that last played it, 0 while not playing
        std::uint64_t lastDueUs = 0;   // the time of the last event handed over
        std::uint64_t shiftUs = 0;     // how late its first event was handed over
        bool starting = false;         // no event handed over since it (re)started
        // The port's lead when it (re)started, for all its events: a lead
        // the port changes during play then shifts none of them.
        std::int64_t leadUs = 0;
    };
    struct LongMessage {
        plat::midi::MidiHeader header;
        std::vector<std::uint8_t> data;
        const CMidiTrack* track = nullptr;  // compared only, never followed
    };

    // The clock's present time in microseconds, read afresh.
    static std::uint64_t NowUs();
    // The delay that puts a message at dueUs (without the port's lead) from now.
    std::int64_t DelayTo(std::uint64_t dueUs) const;
    void PlayTrack(Entry& entry, std::uint64_t elapsedUs);
    void SendTrackLong(CMidiTrack& track, std::int64_t delayUs);
    bool SendLong(std::vector<std::uint8_t> data, const CMidiTrack* track, std::int64_t delayUs);
    void OnDone(plat::midi::MidiHeader* header);
    void Retire(Entry& entry, int finalState, bool notify);
    bool Finish(const Entry& entry);
    // Silences the track's held notes, after every event already handed over.
    void NoteOffAll(const Entry& entry);
    bool Idle() const;

    // MIDI time code.
    void TimeCodeTick();
    void Locate(plat::DWORD clockMs, int format);

    plat::midi::Output* m_output;
    plat::MultimediaTimer m_timer;
    int m_runWaker = 0;  // the time-code clock's call when it starts running
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_timeCode{false};
    std::atomic<bool> m_longSent{false};
    std::uint64_t m_nowUs = 0;  // the tick's time, timer thread only
    std::int64_t m_leadUs = 0;  // the port's placement lead, timer thread only
    std::int64_t m_aheadUs = 0;  // how early the port takes track events, timer thread only
    bool m_lostReported = false;  // timer thread only

    mutable std::mutex m_trackLock;
    std::vector<Entry> m_tracks;

    mutable std::mutex m_longLock;
    std::list<std::unique_ptr<LongMessage>> m_pending;

    // Time code, timer thread only. The code runs on its own from the clock
    // value taken at the anchor; the clock is only watched for locates.
    bool m_tcRunning = false;
    int m_tcFormat = 0;
    plat::DWORD m_tcAnchorClock = 0;
    std::uint64_t m_tcAnchorUs = 0;
    std::int64_t m_tcStartFrame = 0;
    std::uint64_t m_tcPiece = 0;  // quarter frames since the anchor
    int m_tcLabel[4] = {};        // h, m, s, f of the cycle being sent
};

// Frame numbers and labels of the MIDI time-code formats (exposed for tests).
namespace miditc {
// Frames per second as a fraction; false for a format time code cannot carry.
bool Rate(int format, int& num, int& den);
// The rate code of the full-frame and quarter-frame hour fields.
int RateCode(int format);
// The frame count of a clock value; in drop-frame the clock reads as the
// label, a dropped label moving on to frame 2.
std::int64_t FrameOfClock(int format, plat::DWORD ms);
// The label of a frame count: hours, minutes, seconds, frames.
void Label(int format, std::int64_t frame, int label[4]);
// The data byte of quarter-frame piece 0..7 for a label.
std::uint8_t QuarterFrame(int format, int piece, const int label[4]);
}  // namespace miditc
