/*
 * Supplies the behaviour an effect has when its class overrides nothing: the transport operations
 * set the state and post a message to the document window, while other operations are neutral
 * defaults. Settings arrive through the copy constructor, Assign or Serialize, and triggers enter
 * their registries through ReloadTriggers. ApplyChanges carries an edit into a running effect by
 * releasing, cueing, seeking and playing it again through the virtual operations, so overrides
 * take part. Time runs from the tick that Play records, and AdjustTime adds what has elapsed
 * since.
 */
#include "engine/core/Effect.h"

#include <algorithm>
#include <memory>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectSheet.h"
#include "engine/core/EffectTimer.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Strings.h"

namespace {

// Without an engine the mixer simply keeps the values it was constructed with.
void CopyFromMasterMixer(CChannelMixer& assignments) {
    if (CEffectEngine* engine = GetEffectEngine()) assignments.CopyFrom(engine->m_masterMixer);
}

}  // namespace

CEffect::CEffect(plat::HWND notifyWindow) : m_hNotifyWnd(notifyWindow) {
    CopyFromMasterMixer(m_assignments);
}

CEffect::CEffect(plat::HWND notifyWindow, EffectForLoading how) : m_hNotifyWnd(notifyWindow) {
    if (!how.apart) CopyFromMasterMixer(m_assignments);
}

// Members missing from this list and the body start from their defaults, so a copy of a playing
// effect is idle, has no error mark or pending change level, and carries id 0 rather than a
// duplicate.
CEffect::CEffect(const CEffect& source)
    : m_bTimeCode(source.m_bTimeCode),
      m_nStampHours(source.m_nStampHours),
      m_nStampMinutes(source.m_nStampMinutes),
      m_nStampSeconds(source.m_nStampSeconds),
      m_nStampFrames(source.m_nStampFrames),
      m_bHotKey(source.m_bHotKey),
      m_hotKey(source.m_hotKey),
      m_bHotMidi(source.m_bHotMidi),
      m_hotMidi(source.m_hotMidi),
      m_nType(source.m_nType),
      m_strTypeName(source.m_strTypeName),
      m_nReserved(source.m_nReserved),
      m_strDescription(source.m_strDescription),
      m_strFilePath(source.m_strFilePath),
      m_strCueNumber(source.m_strCueNumber),
      m_strNotes(source.m_strNotes),
      m_hNotifyWnd(source.m_hNotifyWnd),
      m_pOwnerList(source.m_pOwnerList),
      m_nPlayCount(source.m_nPlayCount),
      m_nPlaysLeft(source.m_nPlaysLeft),
      m_bCustomDescription(source.m_bCustomDescription) {
    // An atomic cannot be copied from another atomic, so the value is loaded and then stored.
    m_nLength = source.m_nLength.load();
    m_nPosition = source.m_nPosition.load();
    m_assignments.CopyFrom(source.m_assignments);
    m_segments = source.m_segments;
    // The copy's triggers name the copy, but are entered only when it is inserted.
    m_hotKey.m_pOwnerEffect = m_bHotKey ? this : nullptr;
    m_hotMidi.m_pOwnerEffect = m_bHotMidi ? this : nullptr;
}

CEffect::~CEffect() {
    // The registries are given the addresses of these members, so the entries must go before the
    // memory does. Removal is requested whatever the flags say, also for a copy that was never
    // entered.
    RemoveHotKey(&m_hotKey);
    RemoveHotMidi(&m_hotMidi);
    RemoveTimeCodeTriggers(this);
}

// The message is posted, not sent: the caller does not wait, and by the time the window handles it
// the state may have moved on. With no window set, nothing happens.
void CEffect::Notify(plat::UINT message, plat::WPARAM wParam) const {
    if (m_hNotifyWnd)
        plat::PostMessage(m_hNotifyWnd, message, wParam, reinterpret_cast<plat::LPARAM>(this));
}

void CEffect::SetDuration(int) {}

// Changes the stored assignment only; m_liveLevels stays as it is.
int CEffect::SetGroupVolume(int group, int left, int right) {
    m_assignments.SetVolumeLeft(group, left);
    m_assignments.SetVolumeRight(group, right);
    return 1;
}

int CEffect::Properties(plat::Window*) {
    return 2;
}

int CEffect::EditWithWorkingCopy(plat::Window* parent) {
    bool wasCued = m_nState == STATE_CUED;
    if (wasCued) Release(RELEASE_STOPPED);
    // The copy is made for the effect's own list, so that it keeps its targets.
    std::unique_ptr<CEffect> copy = m_pOwnerList ? m_pOwnerList->CreateEffect(this) : Clone();
    int result = OpenEffectPropertySheet(parent, this, copy.get());
    if (result == 1 && m_strDescription.empty()) RefreshDescription();
    // Runs whatever the sheet returned, so a cancelled edit also leaves a formerly cued effect
    // cued.
    if (wasCued) Cue();
    return result;
}

// The nonzero result matters: ApplyChanges and MediaGoto test it before they seek or play.
int CEffect::Cue() {
    m_nState = STATE_CUED;
    m_nPosition = 0;
    Notify(WM_EFFECT_CUED, 0);
    return 1;
}

int CEffect::Play(int mode) {
    m_nState = STATE_PLAYING;
    // AdjustTime counts from this tick. Without the fresh mark, the time spent paused or cued
    // would be added to the position.
    m_nLastTick = GetEngineTick();
    // While the list is learning, each start overwrites the stamp with the clock's present time
    // and turns the time code trigger on.
    if (m_pOwnerList && m_pOwnerList->m_bLearnTimeCode) {
        m_bTimeCode = 1;
        StampFromClock();
        Notify(WM_EFFECT_CHANGED, 0);
    }
    Notify(WM_EFFECT_PLAYING, static_cast<plat::WPARAM>(mode));
    return 1;
}

int CEffect::Pause() {
    m_nState = STATE_PAUSED;
    Notify(WM_EFFECT_PAUSED, 0);
    return 1;
}

int CEffect::Stop() {
    m_nState = STATE_STOPPED;
    Notify(WM_EFFECT_STOPPED, 0);
    return 1;
}

int CEffect::StopInGroup(int) {
    return 1;
}

// Only marks and announces the state; neither argument moves the position here. A class with a
// real position has to override this.
int CEffect::Seek(int, int) {
    m_nState = STATE_SEEKING;
    Notify(WM_EFFECT_SEEKING, 0);
    return 1;
}

int CEffect::Goto(int, int) {
    Notify(WM_EFFECT_CHANGED, 0);
    return 0;
}

int CEffect::MediaGoto(int ms, int keepRunning) {
    if (Cue()) {
        bool wasPlaying = m_nState == STATE_PLAYING;
        // A seek is made as a whole scrub: begin, locate, end. ApplyChanges uses the same three
        // steps.
        Seek(SEEK_BEGIN, 0);
        Seek(SEEK_ABSOLUTE, ms);
        Seek(SEEK_END_SCRUB, 0);
        if (m_nState != STATE_PLAYING) Play(PLAY_MANUAL);
        if (!keepRunning && !wasPlaying) Pause();
    }
    // The qualified name avoids virtual dispatch; an override of Goto that calls MediaGoto would
    // otherwise be entered again without end. The result is therefore the base's 0.
    return CEffect::Goto(ms, keepRunning);
}

// RELEASE_QUIET suppresses only the messages; state, position and error mark are reset for every
// reason.
int CEffect::Release(int reason) {
    m_nState = STATE_IDLE;
    m_nPosition = 0;
    if (reason != RELEASE_QUIET) {
        auto self = reinterpret_cast<plat::LPARAM>(this);
        if (m_hListWnd)
            plat::PostMessage(m_hListWnd, WM_EFFECT_RELEASED, static_cast<plat::WPARAM>(reason),
                              self);
        if (m_hNotifyWnd)
            plat::PostMessage(m_hNotifyWnd, WM_EFFECT_RELEASED, static_cast<plat::WPARAM>(reason),
                              self);
    }
    m_bError = 0;
    return 1;
}

void CEffect::AdjustVolume(CChannelMixer&) {}

int CEffect::IntegrityCheck() {
    return 1;
}

std::unique_ptr<CIntegrityProbe> CEffect::MakeIntegrityProbe() {
    return nullptr;
}

// The base makes no probe, so there is nothing to use from one and the ordinary check runs.
int CEffect::IntegrityCheckWith(const CIntegrityProbe&) {
    return IntegrityCheck();
}

std::string CEffect::GetDescription() const {
    return m_strDescription;
}

std::string CEffect::GetTypeName() const {
    return m_strTypeName;
}

std::string CEffect::GetListText() const {
    if (m_strCueNumber.empty()) return GetDescription();
    // The cue number is right-aligned in four columns: "12" gives "Q  12 " before the description.
    // A longer number is not cut.
    return plat::Format("Q%4s %s", m_strCueNumber.c_str(), GetDescription().c_str());
}

void CEffect::GetDetails(std::string&) const {}

void CEffect::RefreshDescription() {}

int CEffect::HasDuration() const {
    return 0;
}

// A derived class has to override this, or its copy would be a plain CEffect without the derived
// part.
std::unique_ptr<CEffect> CEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CEffect(*this));
}

int CEffect::DropTarget(CEffect*) {
    return TARGET_NONE;
}

void CEffect::ReplaceTarget(CEffect*, CEffect*) {}

void CEffect::ResolveTargetAfterLoad(CEffectList*) {}

int CEffect::GetTriggerAction() const {
    return 0;
}

// Removing first makes repeated calls harmless: a trigger is not entered twice, and one whose flag
// was cleared drops out.
void CEffect::ReloadTriggers() {
    RemoveHotKey(&m_hotKey);
    if (m_bHotKey == 1) {
        m_hotKey.m_pOwnerEffect = this;
        AddHotKey(&m_hotKey);
    }
    RemoveHotMidi(&m_hotMidi);
    if (m_bHotMidi == 1) {
        m_hotMidi.m_pOwnerEffect = this;
        AddHotMidi(&m_hotMidi);
    }
}

// The change level decides how far this goes: 0 only reloads triggers and clears the error mark, 1
// also announces the change, and higher levels release and cue again. Exactly 2 also returns to
// the old position; any other higher level leaves a paused or playing effect cued.
int CEffect::ApplyChanges() {
    m_bError = 0;
    ReloadTriggers();
    int level = m_nChangeLevel;
    if (level == 0) return 0;
    Notify(WM_EFFECT_CHANGED, 1);
    if (level == 1) return 0;

    // Both are saved now because Release resets them to idle and 0.
    int state = m_nState;
    int position = m_nPosition;
    m_nChangeLevel = 0;
    switch (state) {
        case STATE_CUED:
            Release(RELEASE_STOPPED);
            return Cue();
        // At level 2, an effect paused at 5000 is released, cued, asked to seek to 5000, played
        // and at once paused again.
        case STATE_PAUSED: {
            Release(RELEASE_STOPPED);
            int r = Cue();
            if (level == 2 && r) {
                Seek(SEEK_BEGIN, position);
                Seek(SEEK_ABSOLUTE, position);
                Seek(SEEK_END_SCRUB, position);
                r = Play(PLAY_MANUAL);
                // A cue that cannot start again was stopped by the edit; it did
                // not finish, so nothing may follow it.
                if (r)
                    Pause();
                else
                    Release(RELEASE_STOPPED);
            }
            return r;
        }
        case STATE_PLAYING: {
            Release(RELEASE_STOPPED);
            int r = Cue();
            if (level == 2 && r) {
                Seek(SEEK_BEGIN, position);
                Seek(SEEK_ABSOLUTE, position);
                Seek(SEEK_END_SCRUB, position);
                return Play(PLAY_MANUAL);
            }
            return r;
        }
        default:
            return 0;
    }
}

// The exchange reads and clears the remembered state in one step, so a second call finds
// STATE_IDLE and does nothing. Only a playing effect goes through Play, which takes a new tick;
// paused and cued are restored without a message.
void CEffect::ReturnFromScrub() {
    switch (m_nStateBeforeSeek.exchange(STATE_IDLE)) {
        case STATE_PLAYING:
            Play(PLAY_MANUAL);
            break;
        case STATE_PAUSED:
            m_nState = STATE_PAUSED;
            break;
        case STATE_CUED:
            m_nState = STATE_CUED;
            break;
        default:
            break;
    }
}

int CEffect::ScrubPosition(int mode, int value, long long upper) const {
    // The long long operands keep the sum and product from overflowing int. With a length of
    // 200000, 25 percent gives 50000. A mode that is neither relative nor percent counts as
    // absolute.
    const long long position = mode == SEEK_RELATIVE  ? m_nPosition + 0LL + value
                               : mode == SEEK_PERCENT ? std::max(0, GetLength()) * 1LL * value / 100
                                                      : value;
    // A negative upper bound is raised to 0, since clamp requires its low bound not to exceed its
    // high one.
    return static_cast<int>(std::clamp(position, 0LL, std::max(0LL, upper)));
}

void CEffect::AdjustTime() {
    if (m_nState != STATE_PLAYING) return;
    plat::DWORD now = GetEngineTick();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32.
    m_nPosition += static_cast<int>(now - m_nLastTick.load());
    m_nLastTick = now;
}

// Not a pure query: it first brings the stored position up to date. A length of 0 gives 0 instead
// of a division by zero.
int CEffect::GetPercent() {
    AdjustTime();
    int length = m_nLength;
    if (length == 0) return 0;
    // Widened first, because position times 100 would overflow an int beyond 21474836.
    long long p = static_cast<long long>(m_nPosition) * 100 / length;
    int state = m_nState;
    // A started effect shows at least 1: position 0 gives 1, 500 of 1000 gives 51, and the 101 at
    // the end is cut to 100 below.
    if (state == STATE_PLAYING || state == STATE_PAUSED) ++p;
    if (p < 0) p = 0;
    if (p > 100) p = 100;
    return static_cast<int>(p);
}

void CEffect::GetGroupVolume(int group, int& left, int& right) const {
    left = m_assignments.GetVolumeLeft(group);
    right = m_assignments.GetVolumeRight(group);
}

// Packs the assigned groups to the front: with groups 0 and 3 assigned it writes 0, 3 and returns
// 2, leaving the remaining entries untouched.
int CEffect::GetChannels(int* groups) const {
    int count = 0;
    for (int g = 0; g <= 8; ++g)
        if (m_assignments.GetAssignFlag(g)) groups[count++] = g;
    return count;
}

std::string CEffect::GetKeyboardTriggerDescription() {
    if (m_bHotKey == 0) return "Keyboard Trigger: None";
    return plat::Format("Keyboard: %s", m_hotKey.GetDescription().c_str());
}

std::string CEffect::GetMidiTriggerDescription() const {
    if (m_bHotMidi == 0) return "MIDI Trigger: None";
    // The bytes appear in hexadecimal without leading zeros: 144, 60, 5 gives "MIDI: 90h 3ch 5h".
    return plat::Format("MIDI: %xh %xh %xh", m_hotMidi.m_nStatus, m_hotMidi.m_nData1,
                        m_hotMidi.m_nData2);
}

void CEffect::Assign(const CEffect& old) {
    m_strTypeName = old.m_strTypeName;
    m_nReserved = old.m_nReserved;
    m_strCueNumber = old.m_strCueNumber;
    m_strNotes = old.m_strNotes;
    m_bTimeCode = old.m_bTimeCode;
    m_nStampHours = old.m_nStampHours;
    m_nStampMinutes = old.m_nStampMinutes;
    m_nStampSeconds = old.m_nStampSeconds;
    m_nStampFrames = old.m_nStampFrames;
    m_bHotKey = old.m_bHotKey;
    m_bHotMidi = old.m_bHotMidi;
    m_nLength = old.m_nLength.load();
    m_nPosition = old.m_nPosition.load();
    m_hNotifyWnd = old.m_hNotifyWnd;
    m_assignments.CopyFrom(old.m_assignments);
    m_pOwnerList = old.m_pOwnerList;
    m_segments = old.m_segments;
    m_bCustomDescription = old.m_bCustomDescription;
    // The other effect's run state is not taken over. The triggers are reloaded last because the
    // flags copied above decide which are entered.
    m_nState = STATE_IDLE;
    m_bError = 0;
    m_nChangeLevel = 0;
    ReloadTriggers();
}

// The order of fields is the stored format, so the storing and loading halves must stay in step.
// Storing writes the current layout whatever the owner's version; loading follows that version, or
// the current one without an owner.
void CEffect::Serialize(plat::Archive& ar, CEffectRows* owner) {
    int version = owner ? owner->m_nFormatVersion : LIST_FORMAT_VERSION;
    if (ar.IsStoring()) {
        ar << plat::LONG(m_nId) << plat::LONG(m_bCustomDescription);
        m_segments.Serialize(ar);
        ar << plat::LONG(m_nPlayCount);
        ar << m_strFilePath << m_strDescription << m_strCueNumber << m_strNotes << m_strAct
           << m_strScene << m_strPage;
        ar << plat::LONG(m_nReserved) << plat::LONG(m_bTimeCode) << plat::LONG(m_nStampHours)
           << plat::LONG(m_nStampMinutes) << plat::LONG(m_nStampSeconds)
           << plat::LONG(m_nStampFrames);
        ar << plat::LONG(m_bHotKey);
        // Stored even when its flag is 0, as is the MIDI trigger, so that loading can read both
        // unconditionally.
        m_hotKey.Store(ar);
        ar << plat::LONG(m_bHotMidi);
        m_hotMidi.Store(ar);
        ar << plat::LONG(m_nLength.load());
        m_assignments.Serialize(ar);
        ar << plat::LONG(m_assignments.GetPairMode());
        return;
    }

    plat::LONG value;
    bool readId = true, readCustom = true, readSegments = true, readPlayCount = true;
    // Older records lack leading fields: 500 has none of the four, 501 and 502 have the play
    // count, 503 adds the segments, and 504 and 510 add the custom description flag. The remaining
    // versions also have the id. Reading an absent field would shift everything after it.
    switch (version) {
        case 500:
            readId = readCustom = readSegments = readPlayCount = false;
            break;
        case 501:
        case 502:
            readId = readCustom = readSegments = false;
            break;
        case 503:
            readId = readCustom = false;
            break;
        case 504:
        case 510:
            readId = false;
            break;
        default:
            break;
    }
    if (readId) {
        ar >> value;
        m_nId = value;
    }
    if (readCustom) {
        ar >> value;
        m_bCustomDescription = value;
    }
    if (readSegments) m_segments.Serialize(ar);
    if (readPlayCount) {
        ar >> value;
        m_nPlayCount = value;
    }
    ar >> m_strFilePath >> m_strDescription >> m_strCueNumber >> m_strNotes >> m_strAct >>
        m_strScene >> m_strPage;
    ar >> value;
    m_nReserved = value;
    ar >> value;
    m_bTimeCode = value;
    ar >> value;
    m_nStampHours = value;
    ar >> value;
    m_nStampMinutes = value;
    ar >> value;
    m_nStampSeconds = value;
    ar >> value;
    m_nStampFrames = value;
    ar >> value;
    m_bHotKey = value;
    m_hotKey.Load(ar);
    ar >> value;
    m_bHotMidi = value;
    m_hotMidi.Load(ar);
    ar >> value;
    m_nLength = value;
    m_assignments.Serialize(ar);
    // A 511 record has the id but ends before the pair mode, which then keeps its present value.
    if (version > 511) {
        ar >> value;
        m_assignments.SetPairMode(value);
    }
    // A record read apart must not touch the registries yet; CompleteReadApart enters its triggers
    // later.
    if (owner == nullptr || !owner->IsReadApart()) ReloadTriggers();
}

void CEffect::CompleteReadApart() {
    ReloadTriggers();
}

void CEffect::StampFromClock() {
    // Stored in the computer-clock form (milliseconds in the fourth field),
    // which is how the schedule reads every stamp.
    MilliToSmpte(TIMECODE_CLOCK, GetTimeCodeTime(), m_nStampHours, m_nStampMinutes, m_nStampSeconds,
                 m_nStampFrames);
}

// For example, 1, 2, 3 and 4 in the four fields give 3723004. The sum is formed in long long, so
// large fields do not overflow int on the way.
plat::DWORD StampMilliseconds(const CEffect& e) {
    // The schedule has always read the fourth field as milliseconds, whatever
    // format learned the stamp; stored shows are timed by exactly that.
    return static_cast<plat::DWORD>(
        ((static_cast<long long>(e.m_nStampHours) * 60 + e.m_nStampMinutes) * 60 +
         e.m_nStampSeconds) *
            1000 +
        e.m_nStampFrames);
}
