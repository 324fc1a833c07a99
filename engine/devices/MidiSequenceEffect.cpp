#include "engine/devices/MidiSequenceEffect.h"

#include <algorithm>
#include <climits>

#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"
#include "engine/devices/MidiPlayer.h"
#include "engine/devices/WaveFile.h"
#include "platform/core/Log.h"
#include "platform/core/Strings.h"

KIV_REGISTER_EFFECT(EFFECT_MIDI_SEQUENCE, CMidiSequenceEffect)

namespace {

// Loads the file; false with the reason in `error`. A system-exclusive
// message holding a byte of 80 or above between its F0 and its F7 is
// refused: on the line that byte would end the message and start another.
bool LoadSequence(CMidiFile& file, const std::string& path, std::string& error) {
    if (file.Load(ResolveWavePath(path)) != 1) {
        error = file.GetError();
        return false;
    }
    bool inside = false;
    for (const MidiEvent& e : file.GetMergedTrack()->Events()) {
        if (e.status != 0xF0) continue;
        if (!inside) {
            inside = true;
        } else if (e.data1 == 0xF7) {
            inside = false;
        } else if (e.data1 >= 0x80) {
            error = plat::Format("a system-exclusive message holds the byte %02X", e.data1);
            plat::log::Warn("MIDI file " + file.GetPath() + ": " + error);
            file.FreeTracks();
            return false;
        }
    }
    return true;
}

}  // namespace

CMidiSequenceEffect::CMidiSequenceEffect(plat::HWND notifyWindow) : CEffect(notifyWindow) {
    m_nType = EFFECT_MIDI_SEQUENCE;
    m_strTypeName = "MIDI";
    m_strDescription = "MIDI Sequence";
}

CMidiSequenceEffect::CMidiSequenceEffect(const CMidiSequenceEffect& source) : CEffect(source) {}

CMidiSequenceEffect::~CMidiSequenceEffect() {
    // The tracks leave their players before the file's event list goes.
    ReleaseTracks();
}

CEffect* CMidiSequenceEffect::Clone() const {
    return new CMidiSequenceEffect(*this);
}

bool CMidiSequenceEffect::IsRunning() const {
    const int state = m_nState;
    return state == STATE_PLAYING || state == STATE_PAUSED;
}

int CMidiSequenceEffect::SetGroupVolume(int group, int left, int right) {
    const int result = CEffect::SetGroupVolume(group, left, right);
    AdjustVolume(m_assignments);
    return result;
}

int CMidiSequenceEffect::Properties(plat::Window* parent) {
    return EditWithWorkingCopy(parent);
}

int CMidiSequenceEffect::Cue() {
    const int state = m_nState;
    if (state == STATE_CUED || state == STATE_PAUSED || state == STATE_PLAYING) return 1;
    ReleaseTracks();  // a cue left seeking or stopped keeps nothing of its last play
    // A port that cannot play would hold the cue "playing" for ever.
    if (MidiGroupCueFails(*this, m_assignments, &m_strLastError)) {
        m_bError = 1;
        return 0;
    }
    int result = 0;
    if (LoadSequence(m_file, m_strFilePath, m_strLastError)) {
        m_strLastError.clear();
        m_nLength = int(std::min<uint32_t>(m_file.GetMergedTrack()->GetLengthMs(), INT_MAX));
        // Set before the play tracks are made: they take them from the merged track.
        m_file.SetNotifyWnd(m_hListWnd);
        m_file.SetUserData(reinterpret_cast<plat::LPARAM>(this));
        plat::ScopedLock guard(m_lock);  // a fade's step may adjust the tracks meanwhile
        for (int g = 1; g <= kGroups; ++g) {
            if (!m_assignments.GetAssignFlag(g)) continue;
            CMidiPlayer* player = MidiGroupPlayer(*this, g);
            if (!player) continue;
            m_tracks.Add(g, m_file.CreatePlayTrack(*m_file.GetMergedTrack()), player,
                         m_assignments);
        }
        m_liveLevels.CopyFrom(m_assignments);
        result = CEffect::Cue();
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CMidiSequenceEffect::ApplyChanges() {
    m_bReloading = 1;
    const int result = CEffect::ApplyChanges();
    m_bReloading = 0;
    return result;
}

int CMidiSequenceEffect::Play(int mode) {
    int started = 0;
    switch (m_nState.load()) {
        case STATE_PLAYING:
            // From the top again: the seek leaves it playing from 0.
            Seek(SEEK_BEGIN, 0);
            Seek(SEEK_ABSOLUTE, 0);
            Seek(SEEK_END_SCRUB, 0);
            return m_nState == STATE_PLAYING ? 1 : 0;
        case STATE_PAUSED:
            for (int g = 1; g <= kGroups; ++g) {
                CMidiTrack* track = m_tracks.Get(g);
                if (track && !m_tracks.IsTaken(g) && track->GetPlayState() == MIDI_TRACK_PAUSED &&
                    track->Play())
                    ++started;
            }
            break;
        case STATE_CUED: {
            AdjustVolume(m_assignments);
            m_liveLevels.CopyFrom(m_assignments);
            for (int g = 1; g <= kGroups; ++g)
                if (CMidiTrack* track = m_tracks.Get(g); track && track->Play()) ++started;
            if (CSubMixer* groups = m_pOwnerList ? &m_pOwnerList->m_waveGroups : nullptr) {
                for (int g = 1; g <= kGroups; ++g)
                    if (m_assignments.GetAssignFlag(g) && groups->GetPreempt(g))
                        groups->StopGroup(g);
                for (int g = 1; g <= kGroups; ++g)
                    if (m_assignments.GetAssignFlag(g)) groups->AddPlaying(g, this);
            }
            break;
        }
        default:
            break;
    }
    int result = 0;
    if (started > 0 || m_bReloading) result = CEffect::Play(mode);
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CMidiSequenceEffect::Pause() {
    int result = 0;
    if (m_nState == STATE_PLAYING && m_tracks.Any()) {
        for (int g = 1; g <= kGroups; ++g) {
            CMidiTrack* track = m_tracks.Get(g);
            if (track && !m_tracks.IsTaken(g) && track->GetPlayState() == MIDI_TRACK_PLAYING)
                track->Pause();
        }
        AdjustTime();
        result = CEffect::Pause();
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CMidiSequenceEffect::Stop() {
    if (!IsRunning()) return 1;
    // Out of their players now, playing or paused: no wait for a tick.
    m_tracks.TakeAllOut();
    if (m_pOwnerList)
        for (int g = 1; g <= kGroups; ++g) m_pOwnerList->m_waveGroups.RemovePlaying(g, this);
    CEffect::Stop();
    // A stop is no end: released as stopped, it chains nothing.
    Release(RELEASE_STOPPED);
    return 1;
}

int CMidiSequenceEffect::StopInGroup(int group) {
    if (group < 1 || group > kGroups || !IsRunning()) return 1;
    m_tracks.Take(group);
    if (!m_tracks.AnyLeft()) Release(RELEASE_STOPPED);
    return 1;
}

int CMidiSequenceEffect::Seek(int mode, int value) {
    const int state = m_nState;
    switch (mode) {
        case SEEK_BEGIN:
            // A second begin keeps the state to return to.
            if (state == STATE_SEEKING) break;
            AdjustTime();
            for (int g = 1; g <= kGroups; ++g) {
                CMidiTrack* track = m_tracks.Get(g);
                if (track && track->GetPlayState() == MIDI_TRACK_PLAYING) track->Pause();
            }
            m_nStateBeforeSeek = state;
            CEffect::Seek(mode, value);
            break;
        case SEEK_RELATIVE:
        case SEEK_PERCENT:
        case SEEK_ABSOLUTE:
            if (state == STATE_SEEKING) {
                AdjustTime();
                m_nPosition = ScrubPosition(mode, value, GetLength());
            }
            break;
        case SEEK_END_SCRUB: {
            if (state != STATE_SEEKING) break;
            const int before = m_nStateBeforeSeek.exchange(STATE_IDLE);
            const bool running = before == STATE_PLAYING || before == STATE_PAUSED;
            const int position = std::max(0, m_nPosition.load());
            if (!running && before != STATE_CUED) {
                // Sought before it was cued: it is cued now, at the position.
                m_nState = STATE_IDLE;
                if (Cue() != 1) break;
                m_nPosition = position;
            }
            m_tracks.SeekMs(uint32_t(position), running ? MIDI_TRACK_PAUSED : MIDI_TRACK_IDLE);
            if (before == STATE_PLAYING) {
                m_nState = STATE_PAUSED;
                Play(PLAY_MANUAL);
            } else if (before == STATE_PAUSED) {
                m_nState = STATE_PLAYING;
                Pause();
            } else {
                m_nState = STATE_CUED;
            }
            m_bError = 0;
            break;
        }
        default:
            break;
    }
    return 1;
}

int CMidiSequenceEffect::Goto(int ms, int keepRunning) {
    return MediaGoto(ms, keepRunning);
}

void CMidiSequenceEffect::ReleaseTracks() {
    // Under the effect's lock: a fade's step on the timer thread adjusts the
    // tracks' levels under it.
    plat::ScopedLock guard(m_lock);
    m_tracks.DestroyAll(m_assignments);
    m_file.FreeTracks();
}

int CMidiSequenceEffect::Release(int reason) {
    if (reason == RELEASE_FINISHED) {
        // A port's end report: stale once the cue was stopped or cued again,
        // and not the end while another port still plays it.
        if (!IsRunning() || m_tracks.AnyInPlayer()) return 1;
    }
    m_tracks.TakeAllOut();
    if (m_pOwnerList)
        for (int g = 1; g <= kGroups; ++g) m_pOwnerList->m_waveGroups.RemovePlaying(g, this);
    ReleaseTracks();
    return CEffect::Release(reason);
}

void CMidiSequenceEffect::AdjustVolume(CChannelMixer& levels) {
    plat::ScopedLock guard(m_lock);
    for (int g = 1; g <= kGroups; ++g) {
        CMidiTrack* track = m_tracks.Get(g);
        if (!track) continue;
        track->SetVolume(std::max(levels.GetVolumeLeft(g), levels.GetVolumeRight(g)) -
                         CChannelMixer::kFullLevel);
    }
}

int CMidiSequenceEffect::IntegrityCheck() {
    // The whole file is read, so a damaged one is found before the show, not at its cue.
    CMidiFile file;
    const int result = LoadSequence(file, m_strFilePath, m_strLastError) ? 1 : 0;
    if (result == 1) {
        m_nLength = int(std::min<uint32_t>(file.GetMergedTrack()->GetLengthMs(), INT_MAX));
        m_strLastError.clear();
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CMidiSequenceEffect::HasDuration() const {
    return 1;
}
