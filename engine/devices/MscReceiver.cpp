#include "engine/devices/MscReceiver.h"

#include <algorithm>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "engine/devices/MscMessage.h"
#include "platform/midi/MidiTypes.h"

namespace {

// Command formats a sound playback device answers: sound (general), audio
// effects devices, all types.
constexpr std::uint8_t kFormatSound = 0x10;
constexpr std::uint8_t kFormatAudioEffects = 0x17;
constexpr std::uint8_t kFormatAllTypes = 0x7F;

enum : std::uint8_t {
    kGo = 0x01,
    kStop = 0x02,
    kResume = 0x03,
    kTimedGo = 0x04,
    kLoad = 0x05,
    kAllOff = 0x08,
    kRestore = 0x09,
    kReset = 0x0A,
    kStandbyNext = 0x11,
    kStandbyPrevious = 0x12,
    kStartClock = 0x15,
    kStopClock = 0x16,
    kZeroClock = 0x17,
    kSetClock = 0x18,
};

std::string CueNumberAt(const CEffectList* list, int index) {
    const CEffect* e = list->GetEffect(index);
    return e ? e->GetCueNumber() : std::string();
}

// The rows that carry a cue number, in list order. A row without a number
// stands for itself: it is not one cue with every other unnumbered row.
std::vector<int> RowsOfCue(const CEffectList* list, const std::string& cueNumber, int row) {
    if (cueNumber.empty()) return {row};
    std::vector<int> rows;
    for (const CEffect* e = list->FindCueNumber(cueNumber, -1); e;) {
        const int index = list->GetIndex(e);
        rows.push_back(index);
        e = list->FindCueNumber(cueNumber, index);
    }
    return rows;
}

void Post(CEffectList* list, plat::UINT message, int row) {
    if (plat::HWND owner = list->GetOwnerHwnd())
        plat::PostMessage(owner, message, static_cast<plat::WPARAM>(row),
                          reinterpret_cast<plat::LPARAM>(list));
}

void SelectAndGo(CEffectList* list, int row) {
    Post(list, WM_LIST_SELECT, row);
    Post(list, WM_LIST_GO, 0);
}

}  // namespace

CMSCReceiver::CMSCReceiver(CEffectEngine* engine) : m_pEngine(engine) {}

void CMSCReceiver::OnSysex(plat::midi::MidiHeader* buffer) {
    // A posted buffer is read only while an input of the engine holds it: one
    // whose inputs were replaced meanwhile is gone.
    const CInputDeviceList* inputs = m_pEngine->GetInputDeviceList();
    if (!buffer || !inputs || !inputs->HoldsBuffer(buffer) || !buffer->data) return;
    Receive(buffer->data, std::min(buffer->bytesRecorded, buffer->bufferLength));
}

bool CMSCReceiver::Receive(const std::uint8_t* data, std::size_t size) {
    // Data longer than the record is refused whole, never cut to fit.
    CMSCMessage message;
    if (!message.SetBytes(data, size) || !message.Parse() || !Accepts(message)) return false;
    Dispatch(message);
    return true;
}

bool CMSCReceiver::Accepts(const CMSCMessage& message) const {
    const int count = std::clamp(m_pEngine->m_nMscDeviceIdCount, 0, kMscDeviceIds);
    const int* ids = m_pEngine->m_mscDeviceIds;
    // All-call (7F) is one of the ids too: the operator may take it out.
    if (std::none_of(ids, ids + count,
                     [&](int id) { return static_cast<std::uint8_t>(id) == message.m_deviceId; }))
        return false;
    const std::uint8_t format = message.m_commandFormat;
    return format == kFormatSound || format == kFormatAudioEffects || format == kFormatAllTypes;
}

void CMSCReceiver::Dispatch(const CMSCMessage& message) {
    switch (message.m_command) {
        case kGo:
        case kTimedGo:  // its time is not used
            Go(message);
            break;
        case kStop:
            OnEffects(Addressed(message), message.GetQNumberText(), Action::Stop);
            break;
        case kResume:
            OnEffects(Addressed(message), message.GetQNumberText(), Action::Resume);
            break;
        case kLoad:
            // Only a named cue is loaded.
            if (!message.GetQNumberText().empty())
                OnEffects(Addressed(message), message.GetQNumberText(), Action::Load);
            break;
        case kAllOff:
            OnEffects(TakingShowControl(), {}, Action::Stop);
            break;
        case kRestore:
            OnEffects(TakingShowControl(), {}, Action::Resume);
            break;
        case kReset:
            Reset();
            break;
        case kStandbyNext:
            Standby(message, true);
            break;
        case kStandbyPrevious:
            Standby(message, false);
            break;
        case kStartClock:
            m_pEngine->StartTimeCode(-1, -1, -1, -1);
            break;
        case kStopClock:
            m_pEngine->StopTimeCode();
            break;
        case kZeroClock:
            m_pEngine->SetTimeCode(0, 0, 0, 0);
            break;
        case kSetClock:
            SetClock(message);
            break;
        default:
            break;
    }
}

bool CMSCReceiver::TakesShowControl(const CEffectList* list) const {
    return list && m_pEngine->IsListRegistered(list) && list->GetKind() == CEffectList::LIST_CUES &&
           list->m_bMSC;
}

std::vector<CEffectList*> CMSCReceiver::TakingShowControl() const {
    std::vector<CEffectList*> lists;
    for (CEffectList* list : m_pEngine->GetLists())
        if (TakesShowControl(list)) lists.push_back(list);
    return lists;
}

std::vector<CEffectList*> CMSCReceiver::Addressed(const CMSCMessage& message) const {
    const std::string name = message.GetCueList();
    if (name.empty()) return TakingShowControl();
    CEffectList* list = m_pEngine->FindListByLetter(name);
    if (!TakesShowControl(list)) return {};
    return {list};
}

void CMSCReceiver::Go(const CMSCMessage& message) {
    const std::string cueNumber = message.GetQNumberText();
    const bool named = !message.GetCueList().empty();
    for (CEffectList* list : Addressed(message)) {
        if (!cueNumber.empty()) {
            for (int row : RowsOfCue(list, cueNumber, -1)) SelectAndGo(list, row);
            continue;
        }
        const int current = list->m_nCurrentIndex;
        const CEffect* e = list->GetEffect(current);
        if (!e) continue;
        if (named) {
            SelectAndGo(list, current);
        } else {
            for (int row : RowsOfCue(list, e->GetCueNumber(), current)) SelectAndGo(list, row);
        }
    }
}

void CMSCReceiver::OnEffects(const std::vector<CEffectList*>& lists, const std::string& cueNumber,
                             Action action) {
    for (CEffectList* list : lists) {
        // The count is read again on each row: an effect may change its list.
        for (int i = 0; i < list->GetCount(); ++i) {
            CEffect* e = list->GetEffect(i);
            if (!cueNumber.empty() && e->GetCueNumber() != cueNumber) continue;
            switch (action) {
                case Action::Stop:
                    if (e->GetState() == STATE_PLAYING) e->Pause();
                    break;
                case Action::Resume:
                    if (e->GetState() == STATE_PAUSED) e->Play(PLAY_MANUAL);
                    break;
                case Action::Load:
                    e->Cue();
                    break;
            }
        }
    }
}

void CMSCReceiver::Standby(const CMSCMessage& message, bool forward) {
    for (CEffectList* list : Addressed(message)) {
        const int current = list->m_nCurrentIndex;
        const CEffect* e = list->GetEffect(current);
        if (!e) continue;
        // The next (or previous) cue is the first row with another number;
        // from an unnumbered row, the row next to it.
        const std::string cueNumber = e->GetCueNumber();
        const int step = forward ? 1 : -1;
        int row = current + step;
        while (!cueNumber.empty() && list->GetEffect(row) && CueNumberAt(list, row) == cueNumber)
            row += step;
        if (!list->GetEffect(row)) continue;
        const std::vector<int> rows = RowsOfCue(list, CueNumberAt(list, row), row);
        // Going forward the end of show is never made ready.
        const int last = list->GetCount() - 1;
        for (int r : rows)
            if (!forward || r != last) Post(list, WM_LIST_SELECT, r);
        // The selection rests on the first row of the cue.
        Post(list, WM_LIST_SELECT, rows.front());
    }
}

void CMSCReceiver::Reset() {
    m_pEngine->Panic();
    m_pEngine->SetTimeCode(0, 0, 0, 0);
    for (CEffectList* list : TakingShowControl()) Post(list, WM_LIST_SELECT, 0);
}

void CMSCReceiver::SetClock(const CMSCMessage& message) {
    // The hours byte carries the frame rate in bits 5-6, the minutes byte the
    // colour-frame bit, the frames byte the sign and status bits: only the
    // low bits are the time.
    const int* time = message.m_timeCode;
    const int hours = time[0] & 0x1F, minutes = time[1] & 0x3F, seconds = time[2] & 0x3F,
              frames = time[3] & 0x1F;
    // No time of day: the clock keeps its time rather than jump to a wrong one.
    // Frames up to 29 at any rate, as the operator may type them.
    if (hours > 23 || minutes > 59 || seconds > 59 || frames > 29) return;
    m_pEngine->SetTimeCode(hours, minutes, seconds, frames);
}
