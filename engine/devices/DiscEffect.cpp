/*
 * Plays a track, part of one or a whole audio CD as a cue, on the sound devices of its assigned
 * output groups. Cueing turns the stored times into frame positions and has the drive read ahead;
 * playing hands the drive its outputs and a completion callback, then enters the cue in its
 * groups. The callback touches the cue only through a shared notice record and posts a message to
 * the list window, and the release that answers it decides whether the end was a natural one. A
 * generation number in that record tells the present play from one already stopped or replaced.
 * Positions must come from a successful cue before a play can use them.
 */
#include "engine/devices/DiscEffect.h"

#include <algorithm>
#include <mutex>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"
#include "engine/devices/CDDriveList.h"
#include "platform/audio/Device.h"
#include "platform/cd/CdDrive.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/core/Strings.h"

KIV_REGISTER_EFFECT(EFFECT_CD, CDiscEffect)

namespace {

constexpr int kFps = plat::cd::kFramesPerSecond;

// Seconds and frames are not range-checked, they simply add up: 1 minute, 2 seconds, 10 frames at
// the CD rate of 75 gives 62 * 75 + 10 = 4660.
int ToFrames(int minutes, int seconds, int frames) {
    return (minutes * 60 + seconds) * kFps + frames;
}

}  // namespace

// What the drive's completion callback shares with the cue. The callback
// runs on the drive's timer thread (or inside one of the cue's own calls),
// and may come after the cue is gone.
struct CDiscEffect::Notice {
    // Guards the fields below. Where m_lock is held too, m_lock is taken first, as in
    // AdjustVolume. Never hold this mutex across a call to the drive: the callback may run inside
    // that call and would wait for it forever.
    std::mutex mutex;
    CDiscEffect* owner = nullptr;  // null once the cue is gone
    plat::HWND listWnd = 0;
    int generation = 0;    // raised by every play the cue starts and every stop it makes
    bool current = false;  // the drive is playing this generation
    int posted = -1;       // the generation of the last notice posted
    plat::cd::Completion reason = plat::cd::Completion::Finished;
    // Lets Release tell a finish that answers a notice, which must be checked against the
    // generation, from one that was asked for directly.
    int inFlight = 0;  // notices posted and not yet answered by a release
};

CDiscEffect::CDiscEffect(plat::HWND notifyWindow)
    : CEffect(notifyWindow), m_notice(std::make_shared<Notice>()) {
    m_nType = EFFECT_CD;
    m_strTypeName = "CD";
    m_nAuxDevice = plat::GetProfile().GetProfileInt("Disc", "AuxDevice", -1);
    m_notice->owner = this;
    RefreshDescription();
}

// The copy gets a notice record of its own, so a completion of the source's play never reaches it.
CDiscEffect::CDiscEffect(const CDiscEffect& source)
    : CEffect(source),
      m_strDrive(source.m_strDrive),
      m_bWholeDisc(source.m_bWholeDisc),
      m_nTrack(source.m_nTrack),
      m_nStartMinutes(source.m_nStartMinutes),
      m_nStartSeconds(source.m_nStartSeconds),
      m_nStartFrames(source.m_nStartFrames),
      m_nDurationMinutes(source.m_nDurationMinutes),
      m_nDurationSeconds(source.m_nDurationSeconds),
      m_nDurationFrames(source.m_nDurationFrames),
      m_nAuxDevice(source.m_nAuxDevice),
      m_notice(std::make_shared<Notice>()) {
    m_notice->owner = this;
}

CDiscEffect::~CDiscEffect() {
    // The list may be half gone: the drive stops without telling its groups.
    StopDrive();
    // Once the lock is held, a running callback has finished, and a later one finds no owner and
    // posts nothing.
    std::lock_guard lock(m_notice->mutex);
    m_notice->owner = nullptr;
}

std::unique_ptr<CEffect> CDiscEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CDiscEffect(*this));
}

std::string CDiscEffect::GetFailure() const {
    plat::ScopedLock guard(const_cast<plat::CriticalSection&>(m_lock));
    return m_strFailure;
}

// The text is set under m_lock, but the log is written after the lock is let go. The error flag is
// not touched here: the operations set it from their own result.
void CDiscEffect::Fail(const std::string& why) {
    {
        plat::ScopedLock guard(m_lock);
        m_strFailure = why;
    }
    plat::log::Warn(
        (m_strCueNumber.empty() ? std::string("CD cue: ") : "CD cue " + m_strCueNumber + ": ") +
        why);
}

// The drive is looked up by name at each use instead of being kept, so one that has gone gives
// null. Every caller has to test for that.
plat::cd::Drive* CDiscEffect::FindDrive() const {
    CCDDriveList* drives = GetCDDriveList();
    return drives ? drives->FindDrive(m_strDrive) : nullptr;
}

// ---------------------------------------------------------------------------
// The drive

// Works out the positions and has the drive read ahead from the start.
int CDiscEffect::CueDrive() {
    // The position members are written only after all the checks below have passed, so a failed
    // cue leaves the earlier positions as they were.
    plat::cd::Drive* drive = FindDrive();
    if (!drive) {
        Fail(m_strDrive.empty() ? std::string("No CD drive is chosen.")
                                : "The CD drive " + m_strDrive + " is not there.");
        return 0;
    }
    const plat::cd::Toc& toc = drive->GetToc();
    if (toc.Empty()) {
        Fail("There is no disc in " + m_strDrive + ".");
        return 0;
    }
    const int offset = ToFrames(m_nStartMinutes, m_nStartSeconds, m_nStartFrames);
    const int duration = ToFrames(m_nDurationMinutes, m_nDurationSeconds, m_nDurationFrames);
    // All three are frame positions on the disc: the play runs from `from` to `to`, while `end` is
    // where the track or disc itself ends. The length is in milliseconds.
    int from, to, end;
    long long length;
    if (m_bWholeDisc) {
        // The disc ends at its start plus its length: the lead-out.
        from = toc.Start() + offset;
        end = to = toc.leadOut;
        length = plat::cd::FramesToMs(std::max(0, to - from));
    } else {
        const plat::cd::Track* track = toc.Find(m_nTrack);
        if (!track) {
            Fail(plat::Format("Track %d is not on the disc in %s.", m_nTrack, m_strDrive.c_str()));
            return 0;
        }
        // A track at 10000 with 15000 frames and an offset of 750 gives from 10750 and end 25000.
        // A duration of 1500 stops the play at 12250, none plays to 25000. A duration longer than
        // the rest of the track runs on into the next one; only the lead-out cuts it.
        from = track->start + offset;
        end = track->start + track->length;
        to = duration != 0 ? from + duration : end;
        // The length goes by the minutes and seconds of the stored times, not by their frames. A
        // 200 second track started at 0:10 lasts 190000 ms; with a duration of 0:20 it lasts 20000
        // ms.
        length = plat::cd::FramesToMs(track->length);
        if (m_nStartMinutes || m_nStartSeconds)
            length -= (m_nStartMinutes * 60LL + m_nStartSeconds) * 1000;
        if (m_nDurationMinutes || m_nDurationSeconds)
            length = (m_nDurationMinutes * 60LL + m_nDurationSeconds) * 1000;
    }
    if (to > toc.leadOut) {
        // A duration past the end of the disc plays to the end, and lasts that long.
        to = toc.leadOut;
        length = std::min<long long>(length, plat::cd::FramesToMs(std::max(0, to - from)));
    }
    // Both tests are needed. With a track ending at 25000, a start at 25500 and a duration of
    // 1500, the span up to 27000 is not empty, yet the start is outside the track. The second test
    // catches a span that the lead-out left empty.
    if (from >= end || from >= to) {
        Fail(m_bWholeDisc
                 ? plat::Format("The start %s lies past the end of the disc: nothing plays.",
                                plat::cd::FormatMsf(plat::cd::Msf::FromFrames(offset)).c_str())
                 : plat::Format("The start %s lies past the end of track %d: nothing plays.",
                                plat::cd::FormatMsf(plat::cd::Msf::FromFrames(offset)).c_str(),
                                m_nTrack));
        return 0;
    }
    // The start position stays put for the whole cue, while the from position moves with a seek.
    // Their difference is how far into the cue a play begins.
    m_nFromPosition = m_nStartPosition = from;
    m_nToPosition = to;
    m_nLength = int(std::clamp<long long>(length, 0, INT32_MAX));
    drive->Cue(from);
    return 1;
}

// Plays from the from position on the devices of the assigned groups.
bool CDiscEffect::StartDrive(plat::cd::Drive& drive) {
    CEffectEngine* engine = GetEffectEngine();
    COutputDeviceList* devices =
        engine ? engine->GetOutputDeviceList(CSubMixer::MODE_WAVE) : nullptr;
    CSubMixer* groups = m_pOwnerList ? &m_pOwnerList->m_waveGroups : nullptr;
    std::vector<plat::cd::Output> outputs;
    {
        // Entry i of m_outputGroups is the group behind the drive's output i. AdjustVolume
        // addresses the outputs by that index, so both lists must grow together and groups without
        // a device are left out of both.
        plat::ScopedLock guard(m_lock);
        m_outputGroups.clear();
        for (int g = 1; g <= kGroups && devices && groups; ++g) {
            // Device numbers count from 1, and 0 or less means the group has none; the device list
            // counts from 0, hence the d - 1 below.
            const int d = groups->GetDevice(g);
            if (!m_assignments.GetAssignFlag(g) || d <= 0) continue;
            plat::audio::Device* device = devices->GetAudioDevice(d - 1);
            if (!device) continue;
            const int left = m_liveLevels.GetVolumeLeft(g);
            const int right = m_liveLevels.GetVolumeRight(g);
            // The louder side sets the volume and the difference sets the pan. With a full level
            // of 10000, left 8000 and right 9500 give volume -500 and pan 1500.
            outputs.push_back(
                {device, std::max(left, right) - CChannelMixer::kFullLevel, right - left});
            m_outputGroups.push_back(g);
        }
    }
    if (outputs.empty()) {
        Fail("The CD cue is assigned to no output group with a sound device.");
        return false;
    }
    drive.SetOutputs(std::move(outputs));
    int generation;
    {
        // The record is made ready before the drive starts, because the completion may come while
        // Play is still running. Raising `current` afterwards could overwrite the false set by a
        // play that ended at once.
        std::lock_guard lock(m_notice->mutex);
        generation = ++m_notice->generation;
        m_notice->listWnd = m_hListWnd;
        m_notice->current = true;
    }
    // The drive holds only a weak reference and no pointer to the cue, so a callback that outlives
    // the cue finds nothing to work on.
    std::weak_ptr<Notice> weak = m_notice;
    const bool ok =
        drive.Play(m_nFromPosition, m_nToPosition, [weak, generation](plat::cd::Completion why) {
            std::shared_ptr<Notice> n = weak.lock();
            if (!n) return;
            std::lock_guard lock(n->mutex);
            if (n->generation != generation) return;  // a stop of ours
            n->current = false;
            if (!n->owner) return;
            n->posted = generation;
            n->reason = why;
            // Counted before posting and taken back when there is no window or the post fails, so
            // the count covers only messages that will arrive. Release needs the same mutex, so it
            // cannot answer the message before the count is settled.
            ++n->inFlight;
            if (!n->listWnd || !plat::PostMessage(n->listWnd, WM_WAVE_DONE,
                                                  why == plat::cd::Completion::Finished ? 0 : 1,
                                                  reinterpret_cast<plat::LPARAM>(n->owner)))
                --n->inFlight;
        });
    if (!ok) {
        // The drive never took this play, so a later StopDrive or AdjustVolume must not act on it.
        std::lock_guard lock(m_notice->mutex);
        m_notice->current = false;
    }
    if (!ok) Fail(drive.GetLastError());
    m_bDrivePaused = false;
    return ok;
}

// Ends this cue's play on the drive; a play of another cue there is left alone.
void CDiscEffect::StopDrive() {
    bool current;
    {
        // The generation rises before the drive is told to stop, so a completion reported from
        // inside that stop is already out of date and is dropped. The lock ends with this block
        // because that callback takes it too.
        std::lock_guard lock(m_notice->mutex);
        ++m_notice->generation;
        current = m_notice->current;
        m_notice->current = false;
    }
    m_bDrivePaused = false;
    if (!current) return;
    if (plat::cd::Drive* drive = FindDrive()) drive->Stop();
}

// The drive plays one thing at a time: what plays on it in any list stops.
void CDiscEffect::StopOthersOnDrive() {
    // The cues are gathered first and stopped afterwards, so nothing a stop does to the lists can
    // disturb the walk. Paused cues count as well, since they still hold the drive.
    CEffectEngine* engine = GetEffectEngine();
    if (!engine) return;
    std::vector<CDiscEffect*> others;
    for (CEffectList* list : engine->GetLists()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* e = dynamic_cast<CDiscEffect*>(list->GetEffect(i));
            if (!e || e == this || e->m_strDrive != m_strDrive) continue;
            const int state = e->GetState();
            if (state == STATE_PLAYING || state == STATE_PAUSED) others.push_back(e);
        }
    }
    for (CDiscEffect* e : others) e->Stop();
}

void CDiscEffect::RemoveFromGroups() {
    if (!m_pOwnerList) return;
    // Goes through all groups, not only the assigned ones, so an assignment changed during the
    // play leaves no entry behind.
    for (int g = 1; g <= kGroups; ++g) m_pOwnerList->m_waveGroups.RemovePlaying(g, this);
}

// ---------------------------------------------------------------------------
// Operations

int CDiscEffect::SetGroupVolume(int group, int left, int right) {
    // AdjustVolume takes m_lock again below, so this relies on the lock letting its own thread in
    // a second time.
    plat::ScopedLock guard(m_lock);
    const int result = CEffect::SetGroupVolume(group, left, right);
    m_liveLevels.SetVolumeLeft(group, left);
    m_liveLevels.SetVolumeRight(group, right);
    AdjustVolume(m_liveLevels);
    return result;
}

int CDiscEffect::Properties(plat::Window* parent) {
    return EditWithWorkingCopy(parent);
}

void CDiscEffect::Serialize(plat::Archive& ar, CEffectRows* owner) {
    CEffect::Serialize(ar, owner);
    if (ar.IsStoring()) {
        // The order is the file format: the loading side reads the eight numbers after the drive
        // name into v[0] to v[7] in this same sequence.
        ar << plat::LONG(m_nAuxDevice) << m_strDrive << plat::LONG(m_nTrack)
           << plat::LONG(m_nStartMinutes) << plat::LONG(m_nStartSeconds)
           << plat::LONG(m_nStartFrames) << plat::LONG(m_nDurationMinutes)
           << plat::LONG(m_nDurationSeconds) << plat::LONG(m_nDurationFrames)
           << plat::LONG(m_bWholeDisc);
        return;
    }
    const int version = owner ? owner->m_nFormatVersion : LIST_FORMAT_VERSION;
    plat::LONG v[8];
    // Lists of formats 500 and 501 hold no aux device, so reading one would shift all that
    // follows; the member keeps its present value. Without an owner the current format is assumed.
    if (version != 500 && version != 501) {
        plat::LONG aux;
        ar >> aux;
        m_nAuxDevice = aux;
    }
    std::string drive;
    ar >> drive;
    for (plat::LONG& x : v) ar >> x;
    m_strDrive = std::move(drive);
    m_nTrack = v[0];
    m_nStartMinutes = v[1];
    m_nStartSeconds = v[2];
    m_nStartFrames = v[3];
    m_nDurationMinutes = v[4];
    m_nDurationSeconds = v[5];
    m_nDurationFrames = v[6];
    m_bWholeDisc = v[7];
}

int CDiscEffect::Cue() {
    const int state = m_nState;
    if (state == STATE_PAUSED || state == STATE_CUED) return 1;
    // The running sound is left alone. Only the from position goes back, so the next GO starts
    // from the top even after an earlier seek.
    if (state == STATE_PLAYING) {
        m_nFromPosition = m_nStartPosition;
        return 1;
    }
    if (state == STATE_STOPPED || state == STATE_SEEKING) return 0;
    int result = CueDrive();
    if (result) {
        m_strFailure.clear();
        result = CEffect::Cue();
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CDiscEffect::Play(int mode) {
    int result = 0;
    CSubMixer* groups = m_pOwnerList ? &m_pOwnerList->m_waveGroups : nullptr;
    switch (m_nState.load()) {
        case STATE_CUED: {
            // Each start begins at the stored levels, so changes made only to the live levels
            // during an earlier play do not carry over.
            m_liveLevels.CopyFrom(m_assignments);
            // Only the preempting groups this cue plays in; never the cue itself.
            if (groups)
                for (int g = 1; g <= kGroups; ++g) {
                    if (!m_assignments.GetAssignFlag(g) || !groups->GetPreempt(g)) continue;
                    // The cue leaves the group first, so that stopping the group cannot stop the
                    // cue being started.
                    groups->RemovePlaying(g, this);
                    groups->StopGroup(g);
                }
            // This has to come before StartDrive: another cue stopped later would stop the drive
            // under the new play.
            StopOthersOnDrive();
            plat::cd::Drive* drive = FindDrive();
            bool ok = drive && StartDrive(*drive);
            if (!ok) {
                // Once more from a fresh cue: a disc changed since it was cued.
                Release(RELEASE_STOPPED);
                if (Cue() == 1) {
                    m_liveLevels.CopyFrom(m_assignments);
                    drive = FindDrive();
                    ok = drive && StartDrive(*drive);
                }
            }
            if (ok) {
                result = CEffect::Play(mode);
                if (groups)
                    for (int g = 1; g <= kGroups; ++g) {
                        if (!m_assignments.GetAssignFlag(g)) continue;
                        // Removing before adding keeps the cue from standing in a group twice.
                        groups->RemovePlaying(g, this);
                        groups->AddPlaying(g, this);
                    }
            }
            break;
        }
        case STATE_PLAYING: {
            m_liveLevels.CopyFrom(m_assignments);
            plat::cd::Drive* drive = FindDrive();
            // StartDrive raises the generation, so the completion of the play being replaced is
            // ignored. The restart is at the from position: 2250 frames past the start, at 75 a
            // second, sets the time to 30000 ms.
            if (drive && StartDrive(*drive)) {
                m_nPosition = int(plat::cd::FramesToMs(m_nFromPosition - m_nStartPosition));
                result = CEffect::Play(mode);
            }
            break;
        }
        case STATE_PAUSED: {
            m_liveLevels.CopyFrom(m_assignments);
            plat::cd::Drive* drive = FindDrive();
            bool ok = false;
            // A plain pause resumes where the drive stands, with the levels set first so that the
            // sound comes back at the stored ones. The flag drops even when Resume fails, so the
            // next GO starts the drive anew from the from position.
            if (drive && m_bDrivePaused) {
                AdjustVolume(m_liveLevels);
                ok = drive->Resume();
                m_bDrivePaused = false;
            } else if (drive) {
                // Paused by a seek: the drive stands at the new from position.
                ok = StartDrive(*drive);
            }
            if (ok) result = CEffect::Play(mode);
            break;
        }
        default:
            break;
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CDiscEffect::Pause() {
    int result = 0;
    if (m_nState == STATE_PLAYING) {
        plat::cd::Drive* drive = FindDrive();
        bool current;
        {
            std::lock_guard lock(m_notice->mutex);
            current = m_notice->current;
        }
        // A play may have ended with its notice not yet answered, the state still being playing.
        // Then `current` is false and the pause fails instead of touching a drive that no longer
        // plays this cue.
        if (drive && current && drive->Pause()) {
            m_bDrivePaused = true;
            AdjustTime();
            result = CEffect::Pause();
        }
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CDiscEffect::Stop() {
    const int state = m_nState;
    if (state != STATE_PLAYING && state != STATE_PAUSED) return 1;
    // The drive is stopped here because Release does so only while the state is still playing or
    // paused, and the base Stop runs before it.
    StopDrive();
    RemoveFromGroups();
    CEffect::Stop();
    // A stop is no end: released as stopped, it chains nothing.
    Release(RELEASE_STOPPED);
    return 1;
}

// The drive plays for all groups at once, so losing any one group ends the whole cue. Release sees
// the state still playing or paused and stops the drive itself.
int CDiscEffect::StopInGroup(int /*group*/) {
    const int state = m_nState;
    if (state != STATE_PLAYING && state != STATE_PAUSED) return 1;
    Release(RELEASE_STOPPED);
    return 1;
}

int CDiscEffect::Seek(int mode, int value) {
    const int state = m_nState;
    switch (mode) {
        case SEEK_BEGIN:
            if (state == STATE_SEEKING) return 1;  // a second begin keeps the state to return to
            m_nStateBeforeSeek = state;
            m_nFromPosition = m_nStartPosition;
            AdjustTime();
            if (state == STATE_PLAYING) Pause();
            return CEffect::Seek(mode, value);
        case SEEK_RELATIVE:
        case SEEK_PERCENT:
        case SEEK_ABSOLUTE:
            // Scrubbing moves only the shown time; the drive is not sent anywhere until the scrub
            // ends.
            if (state == STATE_SEEKING) {
                AdjustTime();
                m_nPosition = ScrubPosition(mode, value, GetLength());
                m_bError = 0;
            }
            return 1;
        case SEEK_END_SCRUB: {
            if (state != STATE_SEEKING) return 1;
            // Whole seconds: what is below a second is dropped.
            const int seconds = m_nPosition / 1000;
            // A scrub left at 12800 ms becomes 12 seconds: the from position is the start plus 12
            // * 75 = 900 frames, and the shown time 12000 ms.
            m_nFromPosition = m_nStartPosition + seconds * kFps;
            m_nPosition = seconds * 1000;
            // This also clears m_bDrivePaused. Otherwise the next Play would resume at the old
            // place instead of starting at the new from position.
            StopDrive();
            if (plat::cd::Drive* drive = FindDrive()) drive->Cue(m_nFromPosition);
            switch (m_nStateBeforeSeek.exchange(STATE_IDLE)) {
                case STATE_PLAYING:
                    // Play has no case for a seeking cue. As a paused one without m_bDrivePaused
                    // it takes the branch that starts the drive at the from position.
                    m_nState = STATE_PAUSED;
                    if (Play(PLAY_MANUAL) == 0) Release(RELEASE_STOPPED);
                    break;
                case STATE_PAUSED:
                    // Stays paused; a GO plays on from the new position.
                    CEffect::Pause();
                    break;
                case STATE_CUED:
                    m_nState = STATE_CUED;
                    break;
                default:
                    break;
            }
            m_bError = 0;
            return 1;
        }
        default:
            return 1;
    }
}

int CDiscEffect::Goto(int ms, int keepRunning) {
    return MediaGoto(ms, keepRunning);
}

int CDiscEffect::Release(int reason) {
    bool failed = false;
    // Only a finished release is checked against the notice; a stop goes straight through. With no
    // notice in flight, a finish is taken at its word.
    if (reason == RELEASE_FINISHED) {
        std::lock_guard lock(m_notice->mutex);
        if (m_notice->inFlight > 0) {
            // Outdated notices are counted off too. Say play 4 ends and posts, then a stop raises
            // the generation to 5: the message that arrives still finds 4 posted, and the release
            // returns without changing the cue.
            --m_notice->inFlight;
            // A notice that arrives after the cue was stopped, or played again, is no end.
            if (m_notice->posted != m_notice->generation) return 1;
            if (m_notice->reason != plat::cd::Completion::Finished) {
                // Broken off, or taken by a play that is not ours: nothing chains.
                failed = m_notice->reason == plat::cd::Completion::Failed;
                reason = RELEASE_STOPPED;
            }
        }
    }
    const int state = m_nState;
    // After a natural end `current` is already false, so this only raises the generation and
    // leaves the drive alone.
    if (state == STATE_PLAYING || state == STATE_PAUSED) StopDrive();
    RemoveFromGroups();
    const int result = CEffect::Release(reason);
    // Set after the base release, so the error stands whatever that release does to the flag.
    if (failed) {
        m_bError = 1;
        plat::cd::Drive* drive = FindDrive();
        Fail(drive ? drive->GetLastError() : "The disc could not be read.");
    }
    return result;
}

void CDiscEffect::AdjustVolume(CChannelMixer& levels) {
    plat::ScopedLock guard(m_lock);
    {
        std::lock_guard lock(m_notice->mutex);
        if (!m_notice->current) return;  // the drive's outputs are another cue's
    }
    plat::cd::Drive* drive = FindDrive();
    if (!drive) return;
    for (size_t i = 0; i < m_outputGroups.size(); ++i) {
        const int g = m_outputGroups[i];
        // A group not assigned in `levels` keeps its present level, so a caller may pass a set
        // that covers only some of the groups.
        if (!levels.GetAssignFlag(g)) continue;
        const int left = levels.GetVolumeLeft(g);
        const int right = levels.GetVolumeRight(g);
        drive->SetOutputLevel(i, std::max(left, right) - CChannelMixer::kFullLevel, right - left);
    }
}

// A description the user has set is kept. Otherwise the start stands in the brackets and the
// duration in parentheses: track 3 from 1:05 for 30 seconds reads "Track 3 [01:05.00 (00:30.00)]".
void CDiscEffect::RefreshDescription() {
    if (m_bCustomDescription) return;
    if (m_bWholeDisc) {
        m_strDescription = "All Tracks";
    } else if (m_nStartMinutes == 0 && m_nStartSeconds == 0 && m_nStartFrames == 0 &&
               m_nDurationMinutes == 0 && m_nDurationSeconds == 0 && m_nDurationFrames == 0) {
        m_strDescription = plat::Format("Track %d", m_nTrack);
    } else if (m_nDurationMinutes == 0 && m_nDurationSeconds == 0 && m_nDurationFrames == 0) {
        m_strDescription = plat::Format("Track %d [%02d:%02d.%02d]", m_nTrack, m_nStartMinutes,
                                        m_nStartSeconds, m_nStartFrames);
    } else {
        m_strDescription = plat::Format("Track %d [%02d:%02d.%02d (%02d:%02d.%02d)]", m_nTrack,
                                        m_nStartMinutes, m_nStartSeconds, m_nStartFrames,
                                        m_nDurationMinutes, m_nDurationSeconds, m_nDurationFrames);
    }
}

int CDiscEffect::HasDuration() const {
    return 1;
}
