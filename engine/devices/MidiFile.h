#pragma once
// Standard MIDI Files (format 0 and 1): every track chunk decoded into a
// CMidiTrack, then all of them merged into one time-ordered list that play
// tracks share. Loading and freeing run on the user-interface thread; the
// merged list is not changed while play tracks made from it exist.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/devices/MidiTrack.h"
#include "platform/core/Types.h"

class CMidiFile {
public:
    CMidiFile();
    ~CMidiFile();
    CMidiFile(const CMidiFile&) = delete;
    CMidiFile& operator=(const CMidiFile&) = delete;

    // Reads the file at path (used unchanged: callers resolve relative names).
    // 1 on success, 0 when it cannot be read, is malformed or holds no events;
    // GetError() then says why and the reason is logged.
    int Load(const std::string& path);
    // The same over bytes already in memory.
    int LoadBytes(const uint8_t* data, size_t size);

    // A new idle track sharing the template's (the merged track's) events, and
    // taking its division, start tempo, total ticks, notify window, user data
    // and note tracking.
    std::unique_ptr<CMidiTrack> CreatePlayTrack(const CMidiTrack& templ) const;

    // Set on the file, every track and the merged track.
    void SetNotifyWnd(plat::HWND wnd);
    void SetUserData(plat::LPARAM data);

    // Whether played notes are tracked so a panic can end them; unless set
    // here, the setting is read when the file is loaded. A file loaded on
    // another thread is given it beforehand, so that thread reads no settings.
    void SetNoteTracking(bool track) { m_noteTracking = track; }

    // Deletes every track and the merged track.
    void FreeTracks();

    CMidiTrack* GetMergedTrack() const { return m_merged.get(); }
    size_t GetTrackCount() const { return m_tracks.size(); }
    const CMidiTrack& GetTrack(size_t i) const { return *m_tracks[i]; }

    const std::string& GetPath() const { return m_path; }
    int GetNumTracks() const { return m_numTracks; }
    int GetFormat() const { return m_format; }
    int16_t GetDivision() const { return m_division; }  // as stored, sign-extended
    // Ticks of one quarter note at 120 beats per minute; for a timecode division
    // ticks per frame x frames per second / 2, cut toward zero.
    int GetTicksPerQuarter() const { return m_ticksPerQuarter; }
    const std::string& GetError() const { return m_error; }

private:
    int Refuse(const std::string& why);
    int Merge();

    std::string m_path;
    int m_numTracks = 0;
    int m_format = 0;
    int16_t m_division = 0;
    int m_ticksPerQuarter = 0;
    // How ticks are timed: ticks per quarter note and the tempo the list
    // starts with. A timecode file gets a fixed tempo that makes its ticks
    // exactly frame duration / ticks per frame long.
    uint32_t m_timeDivision = 0;
    uint32_t m_startTempo = 0;
    bool m_timecode = false;
    std::optional<bool> m_noteTracking;
    plat::HWND m_notifyWnd = 0;
    plat::LPARAM m_userData = 0;
    std::vector<std::unique_ptr<CMidiTrack>> m_tracks;
    std::unique_ptr<CMidiTrack> m_merged;
    std::string m_error;
};
