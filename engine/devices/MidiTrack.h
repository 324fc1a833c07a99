#pragma once
// One MIDI track: the raw bytes of a track chunk decoded into 8-byte event
// records, and the play state a MIDI output player acts on. The tracks of a
// file are merged into one list (CMidiFile); play tracks share that list.
//
// Threading: decoding, the setters of tempo and position (SetTempo, SeekMs)
// and the sharing calls run on the user-interface thread before a track is
// handed to a player or while the player leaves it alone (idle, paused). The
// play state is atomic: the user-interface thread sets it, the player's timer
// thread acts on it. The event list is never changed once a file is loaded, so
// any number of threads may read a shared list.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

// Kinds of record by status: 0x80-0xEF channel messages, 0xF0 one byte of a
// system-exclusive message (data 1; the first record carries 0xF0 and the
// last 0xF7), other 0xF1-0xFF system messages, 0 a tempo change (data 1-3:
// microseconds per quarter note, most significant byte first).
struct MidiEvent {
    uint32_t delta;  // ticks since the previous event of the same list
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t data3;
};
static_assert(sizeof(MidiEvent) == 8);

enum MidiPlayState : int {
    MIDI_TRACK_IDLE = 0,
    MIDI_TRACK_PLAYING = 1,
    MIDI_TRACK_PAUSED = 2,
    MIDI_TRACK_ABORTED = 3,
    MIDI_TRACK_ENDED = 6,
    MIDI_TRACK_STOPPING = 7,
};

// Standard data-byte count of a status byte (channel or system).
int MidiDataBytes(uint8_t status);

class CMidiTrack {
public:
    // Allocates rawSize bytes of raw data (filled by the file reader) and an
    // empty event list: 480 ticks per quarter note at 120 beats per minute.
    explicit CMidiTrack(uint32_t rawSize);
    virtual ~CMidiTrack();
    CMidiTrack(const CMidiTrack&) = delete;
    CMidiTrack& operator=(const CMidiTrack&) = delete;

    uint8_t* RawData() { return m_raw.data(); }
    uint32_t RawSize() const { return uint32_t(m_raw.size()); }

    // Decodes the whole raw data; returns the number of events. A malformed
    // track stops the decoding and leaves a reason in GetError(). In a track of
    // a timecode-timed file (SetTimecodeTiming) tempo changes are skipped: its
    // ticks have a fixed length.
    int Parse();
    bool Malformed() const { return !m_error.empty(); }
    const std::string& GetError() const { return m_error; }
    void SetTimecodeTiming(bool on) { m_timecode = on; }

    // Retunes playback: ticks per ms = division x beats per minute / 60000, from
    // the values given (their integer parts are what GetDivision/GetBpm report).
    void SetTempo(double division, double beatsPerMinute);
    // The same from a tempo record: microseconds per quarter note, kept exact
    // for the time calculations.
    void SetTempoMicros(uint32_t microsPerQuarter);
    // The tempo the list starts with, before any tempo record; also the current one.
    void SetStartTempo(uint32_t division, uint32_t microsPerQuarter);

    int GetDivision() const { return m_division; }
    int GetBpm() const { return m_bpm; }
    uint32_t GetTempoMicros() const { return m_tempo; }
    uint32_t GetStartTempoMicros() const { return m_startTempo; }
    double GetTicksPerMs() const { return m_ticksPerMs; }
    double GetTicksPer10Ms() const { return m_ticksPer10Ms; }

    // State setters. Play only from idle or paused; false otherwise.
    bool Play();
    void Pause() { m_state = MIDI_TRACK_PAUSED; }
    void Abort() { m_state = MIDI_TRACK_ABORTED; }
    void End() { m_state = MIDI_TRACK_ENDED; }
    void Stop() { m_state = MIDI_TRACK_STOPPING; }
    int GetPlayState() const { return m_state; }
    void SetPlayState(int state) { m_state = state; }

    // Length of the list, every tempo change applied from the start; cut
    // toward zero, at most 0xFFFFFFFF.
    uint32_t GetLengthMs() const;
    // Moves to the first event at or after ms (past the end when none), with
    // the tempo in force there and the ticks already elapsed toward that event
    // in the tick accumulator, so playing on keeps the file's timing.
    void SeekMs(uint32_t ms);

    // A new track sharing this one's events, start and current tempo, total
    // ticks, notify window, user data and note tracking.
    std::unique_ptr<CMidiTrack> Clone() const;
    // Deletes the track; a shared event list stays with its other holders.
    static void Destroy(std::unique_ptr<CMidiTrack>& track) { track.reset(); }

    // The event list.
    size_t GetEventCount() const { return m_events->size(); }
    const MidiEvent& GetEvent(size_t i) const { return (*m_events)[i]; }
    const std::vector<MidiEvent>& Events() const { return *m_events; }
    uint64_t GetTotalTicks() const { return m_totalTicks; }
    // Used by the merge: appends a record to this track's own list.
    void AppendEvent(const MidiEvent& e);
    // Used by the merge: the next event of a source track, changed in place.
    MidiEvent& EventAt(size_t i) { return (*m_events)[i]; }

    // Play position (the player's).
    size_t GetEventIndex() const { return m_eventIndex; }
    void SetEventIndex(size_t i) { m_eventIndex = i; }
    double GetTickAccumulator() const { return m_tickAccumulator; }
    void SetTickAccumulator(double ticks) { m_tickAccumulator = ticks; }

    // System-exclusive message being collected during play.
    struct SysexPlayState {
        bool collecting = false;
        uint32_t firstIndex = 0;
        uint32_t byteCount = 0;
    };
    SysexPlayState& SysexState() { return m_sysexPlay; }

    int GetVolume() const { return m_volume; }
    void SetVolume(int volume) { m_volume = volume; }
    bool GetNoteTracking() const { return m_noteTracking; }
    void SetNoteTracking(bool on) { m_noteTracking = on; }
    plat::HWND GetNotifyWnd() const { return m_notifyWnd; }
    void SetNotifyWnd(plat::HWND wnd) { m_notifyWnd = wnd; }
    plat::LPARAM GetUserData() const { return m_userData; }
    void SetUserData(plat::LPARAM data) { m_userData = data; }

    // Held notes: a note-on with a velocity sets the channel's bit of the note,
    // a note-off or a note-on at velocity 0 clears it. Nothing when note
    // tracking is off.
    void NoteTrack(plat::DWORD shortMessage);
    // Bit n of note k: note k held on channel n + 1.
    uint16_t GetHeldChannels(int note) const { return m_heldNotes[note & 0x7F]; }
    // Sends a note-on at velocity 0 through send(DWORD) for every held note and
    // clears the table. No allocation: callable on the player's timer thread.
    template <class Send>
    void NoteOffAll(Send&& send) {
        for (int note = 0; note < 128; ++note) {
            for (int ch = 0; ch < 16; ++ch) {
                if (m_heldNotes[note] & (1u << ch)) {
                    send(plat::DWORD(0x90 | ch) | (plat::DWORD(note) << 8));
                    m_heldNotes[note] = uint16_t(m_heldNotes[note] & ~(1u << ch));
                }
            }
        }
    }

private:
    bool DecodeEvent(MidiEvent& e);
    bool ReadVarLen(uint32_t& value);
    bool Fail(const std::string& why);

    std::vector<uint8_t> m_raw;
    uint32_t m_readPos = 0;
    bool m_endReached = false;
    uint32_t m_sysexLeft = 0;  // bytes of the current packet still to decode
    uint64_t m_pendingDelta = 0;
    uint64_t m_sysexCarry = 0;  // deltas of continuation packets, due after the message
    bool m_inSysex = false;
    uint8_t m_runningStatus = 0;
    bool m_timecode = false;
    std::string m_error;

    size_t m_eventIndex = 0;
    std::atomic<int> m_state{MIDI_TRACK_IDLE};
    uint16_t m_heldNotes[128] = {};
    std::atomic<int> m_volume{0};  // set on the user-interface thread, read on the player's
    bool m_noteTracking = false;
    SysexPlayState m_sysexPlay;
    std::shared_ptr<std::vector<MidiEvent>> m_events;
    uint64_t m_totalTicks = 0;
    double m_tickAccumulator = 0;
    double m_ticksPer10Ms = 0;
    double m_ticksPerMs = 0;
    int m_division = 480;
    int m_bpm = 120;
    uint32_t m_tempo = 500000;       // microseconds per quarter note, now
    uint32_t m_startTempo = 500000;  // at the start of the list
    plat::HWND m_notifyWnd = 0;
    plat::LPARAM m_userData = 0;
};
