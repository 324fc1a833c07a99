#pragma once
// A MIDI sequence cue: a Standard MIDI File played on the MIDI port of every
// output group its channels are assigned to, each group at its own level.
// Cue hands the file to the reader service (CMidiFileRead on a reader
// thread), so that no GO and no autofollow reads a file on the user-interface
// thread. When the read is done, the cue's own window hears of it: the file
// (merged into one event list) gives each group's port an idle play track
// sharing that list. Play starts them, Pause and Seek hold and move them,
// Release deletes them and frees the file.
//
// Until the read is done the cue is cued, playing, paused or sought without
// tracks: a Play, Pause or scrub then only says where the tracks start and
// whether they run, and the tracks are made, placed and started as soon as
// the file is read. The length is the stored one until then. A file that
// cannot be read fails the cue with the reason (GetLastError): it is
// released as stopped, chains nothing and never sits "playing"; a cue that
// was GOne also says so in a notice.
//
// Ends: each port's player reports its track's natural end to the list
// window (WM_MIDITRACK_DONE), and the list releases the cue as finished;
// that release waits until every group's port has reported, so the cue ends
// once, when the last one has played out. A stop, a preemption in every
// group or a panic is no end: released as stopped, it chains nothing.
//
// Threading: every operation, and the read's notice, runs on the
// user-interface thread, except
// AdjustVolume, which a fade also calls on the effect timer's thread; the
// effect's lock (m_lock) orders it against the making and deleting of the
// tracks. The players' ticks play the tracks on their timer threads, and the
// tracks' play states are what the two share (see CMidiGroupTracks).
#include <memory>
#include <string>

#include "engine/core/Effect.h"
#include "engine/devices/MidiFile.h"
#include "engine/devices/MidiGroupTracks.h"

class CMidiFileRead;

class CMidiSequenceEffect : public CEffect {
public:
    static constexpr int kGroups = CMidiGroupTracks::kGroups;

    explicit CMidiSequenceEffect(plat::HWND notifyWindow = 0);
    CMidiSequenceEffect(plat::HWND notifyWindow, EffectForLoading how);
    // Copies the effect; holds no file and no track.
    CMidiSequenceEffect(const CMidiSequenceEffect& source);
    ~CMidiSequenceEffect() override;

    int SetGroupVolume(int group, int left, int right) override;
    int Properties(plat::Window* parent) override;
    // Has the file read; once it is, every assigned group with a MIDI port
    // gets its track. Cued, paused or playing: 1 and nothing changes. 0 (and
    // the error flag) when an assigned group's port cannot play.
    int Cue() override;
    int ApplyChanges() override;
    // Cued: starts every track (as soon as the file is read). Paused:
    // resumes. Playing: from the top again. 0 when no assigned group has a
    // MIDI port.
    int Play(int mode) override;
    int Pause() override;
    // Ends the cue at once and releases it as stopped.
    int Stop() override;
    // Preemption: the group's track is silenced for the rest of this play;
    // with no group left the cue is released as stopped.
    int StopInGroup(int group) override;
    int Seek(int mode, int value) override;
    int Goto(int ms, int keepRunning) override;
    // A finished release (a port reporting its end) releases only once no
    // port still plays the cue, and only a playing or paused cue.
    int Release(int reason) override;
    // Per group with a track: volume max(L, R) - 10000.
    void AdjustVolume(CChannelMixer& levels) override;
    // Reads the whole file: 0 (and the error flag) when it is missing or
    // malformed; otherwise the length is taken from it.
    int IntegrityCheck() override;
    int HasDuration() const override;
    std::unique_ptr<CEffect> Clone() const override;

    // Why the last cue or check failed; empty when it did not.
    const std::string& GetLastError() const { return m_strLastError; }
    // For the views and the tests.
    CMidiTrack* GetTrack(int group) const { return m_tracks.Get(group); }
    // Null until the file is read.
    const CMidiFile* GetFile() const { return m_file.get(); }
    // The file is being read: the cue has no tracks yet.
    bool IsReading() const { return m_read != nullptr; }

private:
    class ReadNotice;

    bool IsRunning() const;
    bool StartRead();
    void OnFileRead();
    void FailRead(const std::string& why);
    void MakeTracks();
    int StartTracks();
    bool AnyGroupCanPlay() const;
    void ReleaseTracks();

    int m_bReloading = 0;
    std::unique_ptr<ReadNotice> m_pReadNotice;  // made at the first cue
    std::shared_ptr<CMidiFileRead> m_read;      // the read in flight
    // Where the tracks start once made: 0, or where a scrub left the cue.
    int m_nStartMs = 0;
    // Groups preempted before the tracks were made.
    bool m_bTakenEarly[kGroups + 1] = {};
    std::unique_ptr<CMidiFile> m_file;
    CMidiGroupTracks m_tracks;
    std::string m_strLastError;
};
