#pragma once
// The play tracks of one MIDI effect, one per output group (1 to 8), each
// handed to the player of the MIDI port its group is mapped to. The player a
// track went to is kept with it, so the track always leaves that player, even
// after the operator has mapped the group elsewhere.
//
// Taking a track out of its player (RemoveTrack) waits only for a tick in
// progress, never for one to come: stops, preemptions and releases do it
// themselves instead of waiting for the player to drop the track, so a port
// whose player does not run, or a paused track, never holds them up. Once
// out, the port keeps nothing of the track (a long message still being sent
// owns its bytes), so the track may be deleted.
//
// Threading: every call runs on the user-interface thread; the players'
// ticks act on the tracks' play states on their timer threads.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/MidiTrack.h"

class CChannelMixer;
class CEffect;
class CMidiPlayer;

// The player of the MIDI port the effect's list maps the group to; null when
// the group has no port or the engine no such output.
CMidiPlayer* MidiGroupPlayer(const CEffect& effect, int group);
// Why the port of a group the effect is assigned to cannot play now (it did
// not open, or its server went away), for the first such group; empty when
// every assigned group's port can play or has none.
std::string MidiGroupFault(const CEffect& effect, const CChannelMixer& assignments);
// At cue: the fault of MidiGroupFault, when there is one, is kept in *error
// and written to the trace, and true is returned (the cue must fail).
bool MidiGroupCueFails(const CEffect& effect, const CChannelMixer& assignments, std::string* error);

class CMidiGroupTracks {
public:
    static constexpr int kGroups = 8;

    CMidiGroupTracks() = default;
    // Whatever is left leaves its player and is deleted.
    ~CMidiGroupTracks();
    CMidiGroupTracks(const CMidiGroupTracks&) = delete;
    CMidiGroupTracks& operator=(const CMidiGroupTracks&) = delete;

    // Keeps the track as the group's, in the channel's output slot of
    // `slots`, and hands it to the player (idle until played).
    void Add(int group, std::unique_ptr<CMidiTrack> track, CMidiPlayer* player,
             CChannelMixer& slots);
    // Null for a group without a track.
    CMidiTrack* Get(int group) const;
    bool Any() const;

    // Preemption: the group's track leaves its player for the rest of this
    // play. False when the group had no track.
    bool Take(int group);
    bool IsTaken(int group) const;
    // Some group still has a track that was not taken.
    bool AnyLeft() const;
    // Some track that was not taken is still with its player: it has not
    // played to its end (or it never will, its player not running).
    bool AnyInPlayer() const;

    // Every track leaves its player (its held notes are silenced) and is idle.
    void TakeAllOut();
    // Every track that was not taken is moved to ms and given the play
    // state, and is with its player again (one that had ended included).
    void SeekMs(uint32_t ms, int playState);
    // Every track leaves its player and is deleted; the output slots are cleared.
    void DestroyAll(CChannelMixer& slots);

private:
    struct Slot {
        std::unique_ptr<CMidiTrack> track;
        CMidiPlayer* player = nullptr;
        bool taken = false;
    };
    // The player when the engine still has it (a list that outlives the
    // engine must not reach into its freed players).
    static CMidiPlayer* Live(CMidiPlayer* player);
    void TakeOut(Slot& slot);

    Slot m_slots[kGroups + 1];
};
