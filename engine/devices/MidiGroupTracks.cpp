/*
 * Maps an effect's output groups to MIDI players and keeps the play track of each group. Add puts
 * a track in its slot, in the mixer's output slot and in the player; all removal goes through
 * TakeOut, which first checks that the engine still has that player. A taken track stays in its
 * slot but is passed over by seeks until Add or DestroyAll clears the mark.
 */
#include "engine/devices/MidiGroupTracks.h"

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/ChannelMixer.h"
#include "engine/devices/MidiPlayer.h"
#include "platform/core/Log.h"

namespace {

COutputDeviceList* MidiOutputs() {
    CEffectEngine* engine = GetEffectEngine();
    return engine ? engine->GetOutputDeviceList(CSubMixer::MODE_MIDI) : nullptr;
}

}  // namespace

// Devices in the map count from 1 and 0 means no port, while the output list counts from 0: device
// 3 is player 2.
CMidiPlayer* MidiGroupPlayer(const CEffect& effect, int group) {
    const CEffectList* list = effect.GetOwnerList();
    COutputDeviceList* outputs = MidiOutputs();
    if (!list || !outputs) return nullptr;
    const int device = list->m_midiGroups.GetDevice(group);
    return device > 0 ? outputs->GetMidiPlayer(device - 1) : nullptr;
}

// Groups are tried from 1 upwards, so with faults on groups 2 and 5 the text for 2 is returned. No
// list or no engine also gives an empty string.
std::string MidiGroupFault(const CEffect& effect, const CChannelMixer& assignments) {
    const CEffectList* list = effect.GetOwnerList();
    COutputDeviceList* outputs = MidiOutputs();
    if (!list || !outputs) return {};
    for (int g = 1; g <= CMidiGroupTracks::kGroups; ++g) {
        if (!assignments.GetAssignFlag(g)) continue;
        const int device = list->m_midiGroups.GetDevice(g);
        if (device <= 0) continue;
        std::string fault = outputs->GetFault(device - 1);
        if (!fault.empty()) return fault;
    }
    return {};
}

bool MidiGroupCueFails(const CEffect& effect, const CChannelMixer& assignments,
                       std::string* error) {
    std::string fault = MidiGroupFault(effect, assignments);
    if (fault.empty()) return false;
    const std::string cue = effect.m_strCueNumber.empty()
                                ? effect.m_strDescription
                                : "Q" + effect.m_strCueNumber + " " + effect.m_strDescription;
    plat::log::Warn(cue + " cannot play: " + fault);
    if (error) *error = std::move(fault);
    return true;
}

CMidiGroupTracks::~CMidiGroupTracks() {
    for (Slot& slot : m_slots) {
        TakeOut(slot);
        slot.track.reset();
    }
}

// Compares addresses only and never follows the stored pointer, which may point to a player
// already freed.
CMidiPlayer* CMidiGroupTracks::Live(CMidiPlayer* player) {
    COutputDeviceList* outputs = player ? MidiOutputs() : nullptr;
    if (!outputs) return nullptr;
    for (int p = 0; p < outputs->GetCount(); ++p)
        if (outputs->GetMidiPlayer(p) == player) return player;
    return nullptr;
}

// The track leaves the player before its state changes, so no tick is using it by then. Slot and
// player pointer are kept, so calling this again is harmless.
void CMidiGroupTracks::TakeOut(Slot& slot) {
    if (!slot.track) return;
    if (CMidiPlayer* player = Live(slot.player)) player->RemoveTrack(slot.track.get());
    slot.track->SetPlayState(MIDI_TRACK_IDLE);
}

void CMidiGroupTracks::Add(int group, std::unique_ptr<CMidiTrack> track, CMidiPlayer* player,
                           CChannelMixer& slots) {
    if (group < 1 || group > kGroups || !track || !player) return;
    Slot& slot = m_slots[group];
    // The old track must be out of its player before the assignment below deletes it.
    TakeOut(slot);  // never two tracks for one group
    slot.track = std::move(track);
    slot.player = player;
    slot.taken = false;
    slots.SetChannelOn(group, slot.track.get());
    player->AddTrack(slot.track.get());
}

CMidiTrack* CMidiGroupTracks::Get(int group) const {
    return group >= 1 && group <= kGroups ? m_slots[group].track.get() : nullptr;
}

bool CMidiGroupTracks::Any() const {
    for (int g = 1; g <= kGroups; ++g)
        if (m_slots[g].track) return true;
    return false;
}

bool CMidiGroupTracks::Take(int group) {
    if (group < 1 || group > kGroups || !m_slots[group].track) return false;
    Slot& slot = m_slots[group];
    TakeOut(slot);
    // The track itself is kept, so Get and Any still report it, and taking it a second time also
    // returns true.
    slot.taken = true;
    return true;
}

bool CMidiGroupTracks::IsTaken(int group) const {
    return group >= 1 && group <= kGroups && m_slots[group].taken;
}

bool CMidiGroupTracks::AnyLeft() const {
    for (int g = 1; g <= kGroups; ++g)
        if (m_slots[g].track && !m_slots[g].taken) return true;
    return false;
}

// A track whose player the engine no longer has counts as gone, so a caller is not left waiting on
// it.
bool CMidiGroupTracks::AnyInPlayer() const {
    for (int g = 1; g <= kGroups; ++g) {
        const Slot& slot = m_slots[g];
        if (!slot.track || slot.taken) continue;
        CMidiPlayer* player = Live(slot.player);
        if (player && player->HasTrack(slot.track.get())) return true;
    }
    return false;
}

void CMidiGroupTracks::TakeAllOut() {
    for (Slot& slot : m_slots) TakeOut(slot);
}

void CMidiGroupTracks::SeekMs(uint32_t ms, int playState) {
    for (int g = 1; g <= kGroups; ++g) {
        Slot& slot = m_slots[g];
        if (!slot.track || slot.taken) continue;
        // Out of the player while it moves: no tick reads the position meanwhile.
        CMidiPlayer* player = Live(slot.player);
        // Removal comes first even for a track that had ended; the AddTrack below then puts it
        // back exactly once, with position and state already set.
        if (player) player->RemoveTrack(slot.track.get());
        slot.track->SeekMs(ms);
        slot.track->SetPlayState(playState);
        if (player) player->AddTrack(slot.track.get());
    }
}

void CMidiGroupTracks::DestroyAll(CChannelMixer& slots) {
    // Slot 0 is covered too but stays empty, since Add accepts only groups 1 to 8.
    for (int g = 0; g <= kGroups; ++g) {
        Slot& slot = m_slots[g];
        if (!slot.track) continue;
        // The mixer holds a plain pointer to the track, so it is cleared before the track is
        // destroyed.
        slots.SetChannelOn(g, nullptr);
        TakeOut(slot);
        CMidiTrack::Destroy(slot.track);
        slot.player = nullptr;
        slot.taken = false;
    }
}
