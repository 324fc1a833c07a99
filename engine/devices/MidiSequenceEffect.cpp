#include "engine/devices/MidiSequenceEffect.h"

#include <algorithm>
#include <climits>

#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "engine/devices/MidiFileRead.h"
#include "engine/devices/MidiPlayer.h"
#include "engine/devices/WaveFile.h"
#include "engine/devices/WaveReader.h"
#include "platform/core/Log.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"
#include "platform/core/Window.h"

KIV_REGISTER_EFFECT(EFFECT_MIDI_SEQUENCE, CMidiSequenceEffect)

namespace {

// The one message a cue's read window takes: its read is done.
constexpr plat::UINT kFileReadMessage = 0x8401;

}  // namespace

// The cue's own window, to which its reader posts that the file is read: a
// cue deleted meanwhile took the window with it, and the notice goes nowhere.
class CMidiSequenceEffect::ReadNotice : public plat::Window {
public:
    explicit ReadNotice(CMidiSequenceEffect* effect) : m_pEffect(effect) {
        Create("MidiSequenceRead", nullptr, 0);
    }
    ~ReadNotice() override { DestroyWindow(); }
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (msg != kFileReadMessage) return plat::Window::OnMessage(msg, wParam, lParam);
        m_pEffect->OnFileRead();
        return 0;
    }

private:
    CMidiSequenceEffect* const m_pEffect;
};

CMidiSequenceEffect::CMidiSequenceEffect(plat::HWND notifyWindow)
    : CMidiSequenceEffect(notifyWindow, EffectForLoading{}) {}

CMidiSequenceEffect::CMidiSequenceEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CEffect(notifyWindow, how) {
    m_nType = EFFECT_MIDI_SEQUENCE;
    m_strTypeName = "MIDI";
    m_strDescription = "MIDI Sequence";
}

CMidiSequenceEffect::CMidiSequenceEffect(const CMidiSequenceEffect& source) : CEffect(source) {}

CMidiSequenceEffect::~CMidiSequenceEffect() {
    // The tracks leave their players before the file's event list goes; a
    // read in flight is let go, and its notice finds no window.
    ReleaseTracks();
    m_pReadNotice.reset();
}

std::unique_ptr<CEffect> CMidiSequenceEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CMidiSequenceEffect(*this));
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
    if (!StartRead()) {
        m_strLastError = "the file could not be handed to a reader";
        m_bError = 1;
        return 0;
    }
    m_strLastError.clear();
    m_nStartMs = 0;
    std::fill(std::begin(m_bTakenEarly), std::end(m_bTakenEarly), false);
    m_liveLevels.CopyFrom(m_assignments);
    const int result = CEffect::Cue();
    m_bError = result != 1 ? 1 : 0;
    return result;
}

bool CMidiSequenceEffect::StartRead() {
    if (!m_pReadNotice) m_pReadNotice = std::make_unique<ReadNotice>(this);
    if (!m_pReadNotice->GetSafeHwnd()) return false;
    m_read = std::make_shared<CMidiFileRead>(ResolveWavePath(m_strFilePath),
                                             m_pReadNotice->GetSafeHwnd(), kFileReadMessage);
    CWaveReader::Instance().Submit(m_read);
    return true;
}

// The read is done: the tracks are made and take up what was asked of the
// cue meanwhile (a start, a pause, a scrub's position).
void CMidiSequenceEffect::OnFileRead() {
    if (!m_read || m_read->GetStatus() == CMidiFileRead::READING) return;
    const std::shared_ptr<CMidiFileRead> read = std::move(m_read);
    if (read->GetStatus() == CMidiFileRead::FAILED) {
        FailRead(read->GetError());
        return;
    }
    m_file = read->TakeFile();
    if (!m_file || !m_file->GetMergedTrack()) {
        FailRead("the file holds no events");
        return;
    }
    const int length = int(std::min<uint32_t>(m_file->GetMergedTrack()->GetLengthMs(), INT_MAX));
    const bool lengthChanged = m_nLength.exchange(length) != length;
    MakeTracks();
    for (int g = 1; g <= kGroups; ++g)
        if (m_bTakenEarly[g]) m_tracks.Take(g);
    const int state = m_nState;
    const auto start = uint32_t(std::max(0, m_nStartMs));
    switch (state) {
        case STATE_CUED:
            if (start > 0) m_tracks.SeekMs(start, MIDI_TRACK_IDLE);
            break;
        case STATE_PAUSED:
            AdjustVolume(m_liveLevels);
            m_tracks.SeekMs(start, MIDI_TRACK_PAUSED);
            break;
        case STATE_PLAYING:
            AdjustVolume(m_liveLevels);
            if (start > 0) m_tracks.SeekMs(start, MIDI_TRACK_IDLE);
            // The position counts from now: nothing sounded while it was read.
            m_nPosition = int(start);
            m_nLastTick = GetEngineTick();
            if (StartTracks() == 0) {
                FailRead("no group of the cue has a MIDI port that plays");
                return;
            }
            break;
        default:
            break;  // sought: the end of the scrub places the tracks
    }
    if (lengthChanged) Notify(WM_EFFECT_CHANGED, 0);
}

// The file cannot be played: the cue ends as stopped, marked, with the reason.
void CMidiSequenceEffect::FailRead(const std::string& why) {
    m_strLastError = why;
    const bool started = m_nState == STATE_PLAYING;
    plat::log::Warn("MIDI sequence cue " + m_strFilePath + ": " + why);
    if (m_nState != STATE_IDLE) Release(RELEASE_STOPPED);
    m_bError = 1;
    // Never a box: the show goes on and the next GO must reach the program.
    // A page's preview copy is no row, and its page says it itself.
    if (started && m_pOwnerList && m_pOwnerList->GetIndex(this) >= 0)
        plat::ShowNotice(
            plat::Format("The MIDI file %s could not be read (%s): the cue was stopped.",
                         m_strFilePath.c_str(), why.c_str()));
}

void CMidiSequenceEffect::MakeTracks() {
    // Set before the play tracks are made: they take them from the merged track.
    m_file->SetNotifyWnd(m_hListWnd);
    m_file->SetUserData(reinterpret_cast<plat::LPARAM>(this));
    plat::ScopedLock guard(m_lock);  // a fade's step may adjust the tracks meanwhile
    for (int g = 1; g <= kGroups; ++g) {
        if (!m_assignments.GetAssignFlag(g)) continue;
        CMidiPlayer* player = MidiGroupPlayer(*this, g);
        if (!player) continue;
        m_tracks.Add(g, m_file->CreatePlayTrack(*m_file->GetMergedTrack()), player, m_assignments);
    }
}

// Starts every track of a cued cue and takes its groups: what plays in a
// preempting group stops. The number of tracks started.
int CMidiSequenceEffect::StartTracks() {
    int started = 0;
    for (int g = 1; g <= kGroups; ++g)
        if (CMidiTrack* track = m_tracks.Get(g); track && !m_tracks.IsTaken(g) && track->Play())
            ++started;
    if (CSubMixer* groups = m_pOwnerList ? &m_pOwnerList->m_waveGroups : nullptr) {
        for (int g = 1; g <= kGroups; ++g)
            if (m_assignments.GetAssignFlag(g) && groups->GetPreempt(g)) groups->StopGroup(g);
        for (int g = 1; g <= kGroups; ++g)
            if (m_assignments.GetAssignFlag(g)) groups->AddPlaying(g, this);
    }
    return started;
}

bool CMidiSequenceEffect::AnyGroupCanPlay() const {
    for (int g = 1; g <= kGroups; ++g)
        if (m_assignments.GetAssignFlag(g) && !m_bTakenEarly[g] && MidiGroupPlayer(*this, g))
            return true;
    return false;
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
            if (IsReading()) {
                // Resumed before the file was read: the tracks start when made.
                if (AnyGroupCanPlay()) ++started;
                break;
            }
            for (int g = 1; g <= kGroups; ++g) {
                CMidiTrack* track = m_tracks.Get(g);
                if (track && !m_tracks.IsTaken(g) && track->GetPlayState() == MIDI_TRACK_PAUSED &&
                    track->Play())
                    ++started;
            }
            break;
        case STATE_CUED:
            AdjustVolume(m_assignments);
            m_liveLevels.CopyFrom(m_assignments);
            if (IsReading()) {
                // GOne before the file was read: it starts as soon as it is.
                if (AnyGroupCanPlay()) ++started;
                break;
            }
            started = StartTracks();
            break;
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
    if (m_nState == STATE_PLAYING && IsReading()) {
        // Nothing sounded yet: held where the tracks will start.
        result = CEffect::Pause();
        m_nPosition = m_nStartMs;
    } else if (m_nState == STATE_PLAYING && m_tracks.Any()) {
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
    if (IsReading()) {
        // No tracks yet: the group stays silent once they are made.
        m_bTakenEarly[group] = true;
        if (!AnyGroupCanPlay()) Release(RELEASE_STOPPED);
        return 1;
    }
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
            if (IsReading()) m_nPosition = m_nStartMs;  // nothing sounded yet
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
                // Until the file is read its length is not known for sure:
                // past the end, the tracks find nothing left to play.
                m_nPosition = ScrubPosition(mode, value, IsReading() ? INT_MAX : GetLength());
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
            // Tracks still to be made start there; those made move there.
            m_nStartMs = position;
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
    // A read in flight finishes on its reader and frees what it read there.
    if (m_read) m_read->Cancel();
    m_read.reset();
    // Under the effect's lock: a fade's step on the timer thread adjusts the
    // tracks' levels under it.
    plat::ScopedLock guard(m_lock);
    m_tracks.DestroyAll(m_assignments);
    m_file.reset();
}

int CMidiSequenceEffect::Release(int reason) {
    if (reason == RELEASE_FINISHED) {
        // A port's end report: stale once the cue was stopped or cued again
        // (its file is then still being read, maybe), and not the end while
        // another port still plays it.
        if (!IsRunning() || IsReading() || m_tracks.AnyInPlayer()) return 1;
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
    const int result =
        LoadMidiSequence(file, ResolveWavePath(m_strFilePath), m_strLastError) ? 1 : 0;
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
