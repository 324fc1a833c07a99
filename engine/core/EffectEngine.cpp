/*
 * Turns operator input into work on cue lists. Keyboard hook and MIDI input only match and post
 * window messages, and OnMessage passes these to handlers that act on effects, lists and devices.
 * Trigger messages carry an entry id that is looked up again on arrival, so an entry removed in
 * the meantime is dropped. Loops that call into the lists to change them walk a copy of m_lists
 * and check registration before each call. Device lists are handed in after construction, so their
 * users cope with null. Time code ties a clock, a chosen output and a chased input together.
 */
#include "engine/core/EffectEngine.h"

#include <algorithm>

#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "engine/core/HotKey.h"
#include "engine/core/PlugInHost.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Keys.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"

namespace {

// Set by the constructor and cleared by the destructor. It is atomic because the MIDI input thread
// reads it as well as the window's thread.
std::atomic<CEffectEngine*> g_engine{nullptr};
// The MIDI channel the triggers listen on, read by the MIDI input thread.
std::atomic<int> g_midiChannel{0};
// Modifier keys as the keyboard hook saw them go down and up.
bool g_altDown = false;
// None of the three flags is atomic, since KeyboardHookProc alone reads and writes them.
bool g_ctrlDown = false;
bool g_shiftDown = false;

// Windows key codes that do not tell left from right, so either Shift key counts as the same
// modifier.
constexpr plat::UINT kVirtualShift = 16, kVirtualControl = 17, kVirtualAlt = 18;

}  // namespace

CEffectEngine* GetEffectEngine() {
    return g_engine.load();
}

// ---------------------------------------------------------------------------
// Construction and destruction

CEffectEngine::CEffectEngine(plat::Window* parent)
    : m_pParent(parent), m_timerService(std::make_unique<CEffectTimer>()) {
    // The channel lives outside the object, so it is reset here; otherwise a new engine would
    // inherit the last one's channel.
    g_midiChannel = 0;
    // Published before the window, clock and plug-ins are set up, so code called from the rest of
    // the constructor already finds the engine.
    g_engine = this;
    Create("EffectEngine", parent, 1);
    // Without these timers no cue ends by time and the clock never moves: the
    // operator must know before the show, not find out during it.
    if (!IsEffectTimerServiceRunning())
        plat::MessageBox(
            "The effect timer could not be started: waits, fades and wave "
            "cues will not run.",
            "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    if (!StartTimeCodeClock())
        plat::MessageBox(
            "The time-code clock could not be started: time-coded cues will "
            "not fire.",
            "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    m_defaultWavePatch.SetMode(CSubMixer::MODE_WAVE);
    m_defaultMidiPatch.SetMode(CSubMixer::MODE_MIDI);
    m_keyboardHook = plat::InstallKeyboardHook(&KeyboardHookProc);
    // Comes last, so plug-ins load with the window, the patches and the hook already in place. The
    // host is stored before Load runs, so calls made back into the engine meanwhile reach it.
    m_plugInHost = std::make_unique<CPlugInHost>(this);
    m_plugInHost->Load(CPlugInHost::GetFolder());
}

CEffectEngine::~CEffectEngine() {
    // Keeps PostNcDestroy from deleting the object a second time when DestroyWindow below brings
    // it about.
    m_bDestroying = true;
    StopTimeCodeClock();
    // Inputs first: nothing reaches the dispatch once they are closed.
    m_inputDevices.reset();
    for (auto& devices : m_outputDevices) devices.reset();
    if (m_keyboardHook) plat::RemoveKeyboardHook(m_keyboardHook);
    // After the MIDI devices, so that no tap call arrives while the plug-ins go.
    m_plugInHost.reset();
    // The pointer is cleared only if it still names this engine; one published later stays
    // reachable.
    if (g_engine == this) g_engine = nullptr;
    // Done in this destructor rather than left to the base class, because virtual calls such as
    // OnMessage and PostNcDestroy still resolve to this class here.
    DestroyWindow();
}

// The engine goes with its window (the main frame's child), as the lists do.
void CEffectEngine::PostNcDestroy() {
    // When the window is destroyed from outside, the flag is still false and the object deletes
    // itself. An engine that can end this way must therefore have been made with new.
    if (!m_bDestroying) delete this;
}

// ---------------------------------------------------------------------------
// Settings record

void CEffectEngine::Serialize(plat::Archive& ar) {
    // The order of the fields is the file format: both branches must name the same fields in the
    // same order, and a change to one needs the same change in the other.
    if (ar.IsStoring()) {
        ar << plat::LONG(m_nTimeCodeFormat) << m_strTimeCodeInput << m_strTimeCodeOutput
           << m_strMscInput << m_strMidiInput << plat::LONG(GetMidiChannel())
           << plat::LONG(m_nMscDeviceIdCount);
        // All 256 slots are written whatever the count says, so the loader can read a fixed number
        // of them.
        for (int id : m_mscDeviceIds) ar << plat::LONG(id);
        m_defaultWavePatch.Serialize(ar);
        m_defaultMidiPatch.Serialize(ar);
        m_masterMixer.Serialize(ar);
        return;
    }
    plat::LONG value;
    ar >> value;
    m_nTimeCodeFormat = value;
    ar >> m_strTimeCodeInput >> m_strTimeCodeOutput >> m_strMscInput >> m_strMidiInput;
    ar >> value;
    // MIDI has 16 channels, numbered from 0 here: a stored 20 becomes 15 and a stored -1 becomes
    // 0.
    SetMidiChannel(std::clamp<int>(value, 0, 15));
    ar >> value;
    // The count names how many of the table's ids are valid: keep it inside the table.
    m_nMscDeviceIdCount = std::clamp<int>(value, 0, kMscDeviceIds);
    for (int& id : m_mscDeviceIds) {
        ar >> value;
        id = value;
    }
    // Filling the members is not enough: these calls pass the loaded values on to the clock and
    // the inputs. If no inputs exist yet, SetInputDeviceList hands them the names later.
    SetTimeCodeFormat(m_nTimeCodeFormat);
    SetMidiInput(m_strMidiInput);
    SetMSCInput(m_strMscInput);
    m_defaultWavePatch.Serialize(ar);
    m_defaultMidiPatch.Serialize(ar);
    m_masterMixer.Serialize(ar);
    // Set again after loading, so the two patches end up as the kinds the constructor made them,
    // whatever the record did to their mode.
    m_defaultWavePatch.SetMode(CSubMixer::MODE_WAVE);
    m_defaultMidiPatch.SetMode(CSubMixer::MODE_MIDI);
}

// ---------------------------------------------------------------------------
// Lists

void CEffectEngine::AddList(CEffectList* list) {
    // Null and repeated lists are ignored, so a list appears once at most and the order of adding
    // is kept.
    if (list && !IsListRegistered(list)) m_lists.push_back(list);
}

void CEffectEngine::RemoveList(CEffectList* list) {
    // Compares addresses only and leaves the vector unchanged when the list is not in it.
    m_lists.erase(std::remove(m_lists.begin(), m_lists.end(), list), m_lists.end());
}

// Never looks inside the list, only at its address. That lets callers ask about a pointer whose
// list may already be gone, which is how the loops and DoTriggerAction use it.
bool CEffectEngine::IsListRegistered(const CEffectList* list) const {
    return std::find(m_lists.begin(), m_lists.end(), list) != m_lists.end();
}

// Ignores case; when two lists share a name, the one added first wins.
CEffectList* CEffectEngine::FindListByName(const std::string& name) const {
    for (CEffectList* list : m_lists)
        if (plat::EqualsNoCase(list->GetName(), name)) return list;
    return nullptr;
}

// Letter and number are tested together for each list, so an earlier list whose number matches
// wins over a later one whose letter does.
CEffectList* CEffectEngine::FindListByLetter(const std::string& text) const {
    for (CEffectList* list : m_lists)
        if (plat::EqualsNoCase(list->GetListLetter(), text) ||
            plat::EqualsNoCase(list->GetListNumber(), text))
            return list;
    return nullptr;
}

void CEffectEngine::RefreshDescription() {
    // A refresh may add or remove lists, which would upset a loop over m_lists itself. The copy
    // keeps the loop valid, and the second check skips lists that went away.
    for (CEffectList* list : std::vector<CEffectList*>(m_lists))
        if (IsListRegistered(list)) list->RefreshDescriptions();
}

void CEffectEngine::AdjustVolume() {
    for (CEffectList* list : std::vector<CEffectList*>(m_lists))
        if (IsListRegistered(list)) list->AdjustVolume();
}

void CEffectEngine::Panic() {
    if (CEffectList* panic = FindListByName("PANIC")) {
        // A list named PANIC replaces the panic: its cues play, nothing else happens.
        for (int i = 0; i < panic->GetCount(); ++i) {
            // A panic-all trigger leads back to Panic, which would find this same list again, so
            // playing it from here could recurse without end.
            CEffect* e = panic->GetEffect(i);
            if (e->GetType() == EFFECT_TRIGGER && e->GetTriggerAction() == ACTION_PANIC_ALL)
                continue;
            e->Cue();
            e->Play(PLAY_MANUAL);
        }
        return;
    }
    for (CEffectList* list : std::vector<CEffectList*>(m_lists))
        if (IsListRegistered(list)) list->Panic();
    if (COutputDeviceList* midi = GetOutputDeviceList(CSubMixer::MODE_MIDI)) midi->Panic();
    StopTimeCode();
}

// ---------------------------------------------------------------------------
// Devices

void CEffectEngine::SettingsOptimized() {
    // Effects read the output settings again at their next use.
    for (int mode : {CSubMixer::MODE_WAVE, CSubMixer::MODE_MIDI})
        if (COutputDeviceList* devices = GetOutputDeviceList(mode)) devices->ResetSettings();
}

COutputDeviceList* CEffectEngine::GetOutputDeviceList(int mode) {
    // The mode is also the index into the two-slot array, so any other value has to be turned away
    // first.
    if (mode != CSubMixer::MODE_WAVE && mode != CSubMixer::MODE_MIDI) return nullptr;
    return m_outputDevices[mode].get();
}

void CEffectEngine::SetOutputDeviceList(int mode, std::unique_ptr<COutputDeviceList> devices) {
    if (mode != CSubMixer::MODE_WAVE && mode != CSubMixer::MODE_MIDI) return;
    // m_midiOutputs only borrows what the MIDI slot owns. It is cleared before the old list is
    // destroyed, so it never outlives that list here.
    if (mode == CSubMixer::MODE_MIDI) m_midiOutputs = nullptr;
    m_outputDevices[mode] = std::move(devices);
}

void CEffectEngine::SetMidiOutputList(std::unique_ptr<CMidiOutputDeviceList> outputs) {
    // Taken before the move, which leaves outputs empty.
    CMidiOutputDeviceList* typed = outputs.get();
    SetOutputDeviceList(CSubMixer::MODE_MIDI, std::move(outputs));
    // Has to follow SetOutputDeviceList, because that call clears m_midiOutputs.
    m_midiOutputs = typed;
}

int CEffectEngine::GetTimeCodeInputs(std::vector<std::string>& names) const {
    if (m_inputDevices)
        for (int i = 0; i < m_inputDevices->GetCount(); ++i)
            names.push_back(m_inputDevices->GetDisplayName(i));
    return static_cast<int>(names.size());
}

// Since other ports are skipped, an index into names is not an output position: if only position 1
// is a hardware port, its name is the first one added. Nothing is added when the MIDI list came in
// through SetOutputDeviceList.
int CEffectEngine::GetTimeCodeOutputs(std::vector<std::string>& names) const {
    if (m_midiOutputs)
        for (int i = 0; i < m_midiOutputs->GetCount(); ++i)
            if (m_midiOutputs->IsHardwarePort(i)) names.push_back(m_midiOutputs->GetDisplayName(i));
    return static_cast<int>(names.size());
}

// Looks through the wave and MIDI groups of each list, comparing names exactly, case included. A
// null disregard leaves no list out.
bool CEffectEngine::IsDeviceInUse(const std::string& displayName, const CEffectList* disregard) {
    for (CEffectList* list : m_lists) {
        if (list == disregard) continue;
        for (CSubMixer* set : {&list->m_waveGroups, &list->m_midiGroups}) {
            COutputDeviceList* devices = GetOutputDeviceList(set->GetMode());
            if (!devices) continue;
            for (int g = 0; g <= set->GetLastGroup(); ++g) {
                // Group devices count from 1, and 0 or less means none: a 3 here is position 2 in
                // the device list. HasOutput is asked before the name, as a group may refer to an
                // output that is not there.
                int d = set->GetDevice(g);
                if (d > 0 && devices->HasOutput(d - 1) &&
                    devices->GetDisplayName(d - 1) == displayName)
                    return true;
            }
        }
    }
    return false;
}

void CEffectEngine::SetInputDeviceList(std::unique_ptr<CInputDeviceList> inputs) {
    m_inputDevices = std::move(inputs);
    if (!m_inputDevices) return;
    // The names may have been loaded or set before any inputs existed, so they are passed on now.
    m_inputDevices->SetTriggerInput(m_strMidiInput);
    m_inputDevices->SetShowControlInput(m_strMscInput);
}

void CEffectEngine::SetMidiInput(const std::string& name) {
    // Remembered even without inputs, both for saving and for a list handed over later.
    m_strMidiInput = name;
    if (m_inputDevices) m_inputDevices->SetTriggerInput(name);
}

void CEffectEngine::SetMSCInput(const std::string& name) {
    m_strMscInput = name;
    if (m_inputDevices) m_inputDevices->SetShowControlInput(name);
}

void CEffectEngine::OnMidiSysex(plat::LPARAM buffer) {
    auto* header = reinterpret_cast<plat::midi::MidiHeader*>(buffer);
    if (m_showControl) m_showControl->OnSysex(header);
    // Comes after the receiver, since the input may reuse the buffer once it has it back. It also
    // happens without a receiver, so the input does not lose the buffer.
    if (m_inputDevices) m_inputDevices->GiveBack(header);
}

int CEffectEngine::GetMidiChannel() const {
    return g_midiChannel.load();
}

void CEffectEngine::SetMidiChannel(int channel) {
    // Stored as given; the loader clamps to 0 to 15 before calling. The MIDI thread uses the new
    // value from its next message on.
    g_midiChannel = channel;
}

// Only stores the pair. OnSetValue shows the full sequence: store the value, then call
// AdjustVolume so the lists take it up.
void CEffectEngine::SetMasterAttenuation(int left, int right) {
    m_masterAttenuationLeft = left;
    m_masterAttenuationRight = right;
}

// ---------------------------------------------------------------------------
// Time code

void CEffectEngine::StartTimeCode(int hours, int minutes, int seconds, int frames) {
    // An hour of -1 means go on from the clock's present time. Otherwise hours are widened before
    // multiplying, so the product cannot overflow an int: 1 h 2 min 3 s, with the last argument 0,
    // is 3723 s or 3,723,000 ms.
    if (hours != -1)
        SetTimeCodeTime(static_cast<plat::DWORD>(
            ((static_cast<long long>(hours) * 60 + minutes) * 60 + seconds) * 1000 + frames));
    // Time code goes out on the chosen output only, and the chosen input is chased.
    if (COutputDeviceList* midi = GetOutputDeviceList(CSubMixer::MODE_MIDI))
        midi->SetTimeCodeOutput(m_strTimeCodeOutput);
    const bool chased = m_inputDevices && m_inputDevices->SetTimeCodeInput(m_strTimeCodeInput);
    // Without inputs, or when none was marked for the chosen name, the clock runs by itself. The
    // mode is set after the time, so the clock starts from the new value.
    SetTimeCodeMode(chased ? TIMECODE_CHASING : TIMECODE_INTERNAL);
    // The parent is told 1 for both running modes, and 3 by StopTimeCode.
    if (m_pParent) plat::PostMessage(m_pParent->GetSafeHwnd(), WM_TIMECODE_STATE, 1, 0);
}

void CEffectEngine::StopTimeCode() {
    // From here on, chase messages still waiting in the queue are ignored, because OnTimeCodeChase
    // checks the mode first.
    SetTimeCodeMode(TIMECODE_STOPPED);
    if (COutputDeviceList* midi = GetOutputDeviceList(CSubMixer::MODE_MIDI))
        midi->SetTimeCodeOutput("");
    if (m_inputDevices) m_inputDevices->SetTimeCodeInput("");
    if (m_pParent) plat::PostMessage(m_pParent->GetSafeHwnd(), WM_TIMECODE_STATE, 3, 0);
}

void CEffectEngine::GetTimeCode(int& hours, int& minutes, int& seconds, int& frames) const {
    MilliToSmpte(m_nTimeCodeFormat, GetTimeCodeTime(), hours, minutes, seconds, frames);
}

void CEffectEngine::SetTimeCode(int hours, int minutes, int seconds, int frames) {
    // As in StartTimeCode, -1 hours leaves the clock alone.
    if (hours == -1) return;
    SetTimeCodeTime(SmpteToMilli(m_nTimeCodeFormat, hours, minutes, seconds, frames));
}

void CEffectEngine::SetTimeCodeFlag(int format) {
    // The format is held twice, here for the engine's own conversions and the settings record, and
    // once by the clock; both must change together.
    m_nTimeCodeFormat = format;
    SetTimeCodeFormat(format);
}

void CEffectEngine::OnTimeCodeChase(plat::WPARAM which) {
    // The message was posted earlier, and the mode may have changed since.
    if (GetTimeCodeMode() != TIMECODE_CHASING) return;
    for (CEffectList* list : std::vector<CEffectList*>(m_lists)) {
        if (!IsListRegistered(list) || list->GetKind() != CEffectList::LIST_CUES) continue;
        if (which == 0) {
            // The clock is read anew for each list, so a later list is not sent to a time that has
            // already passed.
            list->Goto(GetTimeCodeTime());
        } else if (which == 1) {
            // Cues in any other state are left as they are. The count is read again on each turn,
            // in case a stop changes the list.
            for (int i = 0; i < list->GetCount(); ++i)
                if (list->GetEffect(i)->GetState() == STATE_PLAYING) list->Stop(i);
        }
    }
}

// ---------------------------------------------------------------------------
// Triggers

void DoTriggerAction(int action, CEffect* effect, CEffectList* list, bool fromMidi) {
    // Effect actions, pause, resume and panic are carried out before this returns. Cue, go and
    // selection are posted to the window that owns the list and happen when it handles the
    // message.
    CEffectEngine* engine = GetEffectEngine();
    // The owner list must still be registered: a list that went away leaves no work.
    if (list && (!engine || !engine->IsListRegistered(list))) list = nullptr;
    // Does nothing without a list or an owner window. The list travels in lParam, so one window
    // can serve several lists.
    auto postToOwner = [list](plat::UINT message, plat::WPARAM wParam) {
        if (list && list->GetOwnerHwnd())
            plat::PostMessage(list->GetOwnerHwnd(), message, wParam,
                              reinterpret_cast<plat::LPARAM>(list));
    };
    switch (action) {
        case ACTION_PLAY_EFFECT:
            if (effect) {
                effect->Cue();
                effect->Play(PLAY_MANUAL);
            }
            break;
        case ACTION_CUE_EFFECT:
            if (effect) effect->Cue();
            break;
        case ACTION_PAUSE_EFFECT:
            if (effect) effect->Pause();
            break;
        case ACTION_STOP_EFFECT:
            if (effect) effect->Stop();
            break;
        case ACTION_CUE_LIST:
            postToOwner(WM_LIST_CUE, 0);
            break;
        case ACTION_GO_LIST:
            postToOwner(WM_LIST_GO, 0);
            break;
        case ACTION_PAUSE_LIST:
            if (list) list->PauseAll();
            break;
        case ACTION_STOP_LIST:
        case ACTION_PANIC_LIST:
            if (list) list->Panic();
            break;
        case ACTION_GOTO_EFFECT:
            postToOwner(WM_LIST_SELECT, 0);
            break;
        case ACTION_PANIC_ALL:
            if (engine) engine->Panic();
            break;
        case ACTION_NEXT:
            // A MIDI trigger posts a relative step that the owner works out on arrival, while a
            // hot key posts the row worked out here.
            if (fromMidi) {
                postToOwner(WM_LIST_SELECT_NEXT, 0);
            } else if (list) {
                // With 5 rows and row 3 current, row 4 is selected; from row 4 the sum is 5, which
                // is past the end, and nothing is posted.
                int i = list->m_nCurrentIndex + 1;
                if (i < list->GetCount()) postToOwner(WM_LIST_SELECT, static_cast<plat::WPARAM>(i));
            }
            break;
        case ACTION_PREVIOUS:
            if (fromMidi) {
                postToOwner(WM_LIST_SELECT_PREVIOUS, 0);
            } else if (list) {
                // From row 0 this gives -1, so the selection stays at the top.
                int i = list->m_nCurrentIndex - 1;
                if (i >= 0) postToOwner(WM_LIST_SELECT, static_cast<plat::WPARAM>(i));
            }
            break;
        case ACTION_RESUME_LIST:
            if (list) list->ResumeAll();
            break;
        default:
            break;  // go to effect and the clock actions belong to trigger effects
    }
}

void CEffectEngine::OnHotKey(plat::DWORD entryId) {
    CHotKey* key = FindHotKey(entryId);
    if (!key) return;
    DoTriggerAction(key->m_nAction, key->m_pOwnerEffect, key->m_pOwnerList, false);
}

void CEffectEngine::OnMidiTrigger(plat::DWORD entryId, int) {
    // Checked on arrival, so triggers still queued when the operator switches them off are
    // dropped. For hot keys the hook makes this check before posting.
    if (!m_bTriggersEnabled) return;
    CHotMidi* trigger = FindHotMidi(entryId);
    if (!trigger || trigger->m_nAction < 1 || trigger->m_nAction > 15) return;
    DoTriggerAction(trigger->m_nAction, trigger->m_pOwnerEffect, trigger->m_pOwnerList, true);
}

plat::LRESULT KeyboardHookProc(int code, plat::WPARAM virtualKey, plat::LPARAM flags) {
    // Windows asks hook procedures to leave calls with a negative code alone.
    if (code < 0) return 0;
    auto bits = static_cast<plat::DWORD>(flags);
    // Bit 31 is set while a key is being released, and bit 30, read below, tells whether it was
    // down before. Flags of 0x40000001 are thus an auto-repeat: down and already held.
    bool down = (bits & 0x80000000u) == 0;
    // Modifiers are tracked before the engine and the enabled flag are checked, so their state
    // stays right while triggers are off. They return 0 and are never swallowed.
    switch (virtualKey) {
        case kVirtualShift:
            g_shiftDown = down;
            return 0;
        case kVirtualControl:
            g_ctrlDown = down;
            return 0;
        case kVirtualAlt:
            g_altDown = down;
            return 0;
        default:
            break;
    }
    CEffectEngine* engine = GetEffectEngine();
    if (!engine || !engine->m_bTriggersEnabled) return 0;
    bool wasDown = (bits & 0x40000000u) != 0;
    bool matched = false;
    // The loop does not stop at a match, so every entry with the same key combination can fire.
    for (const HotKeyEntry& entry : GetHotKeyEntries()) {
        const CHotKey* key = entry.key;
        // Modifiers must match exactly: an entry for Ctrl+G is passed over while Shift is held as
        // well.
        if (key->m_nVirtualKey != static_cast<int>(virtualKey) || (key->m_bAlt != 0) != g_altDown ||
            (key->m_bCtrl != 0) != g_ctrlDown || (key->m_bShift != 0) != g_shiftDown)
            continue;
        matched = true;
        // An entry set to 1 fires on the first press but not on repeats; one set to 0 fires on
        // release.
        bool fire = down ? (key->m_bOnKeyDown == 1 && !wasDown) : key->m_bOnKeyDown == 0;
        if (fire) plat::PostMessage(engine->GetSafeHwnd(), WM_HOTKEY_FIRED, entry.id, 0);
    }
    // A match swallows the keystroke even when nothing fired, so the press, its repeats and its
    // release are all kept from the focused window.
    return matched ? 1 : 0;
}

void DispatchMidiInput(plat::DWORD, plat::UINT message, plat::DWORD_PTR, plat::DWORD_PTR param1,
                       plat::DWORD_PTR) {
    // Runs on the caller's thread, so beyond the plug-in tap it only matches and posts; the
    // actions follow on the window's thread. Message kinds other than the three tested below are
    // dropped.
    CEffectEngine* engine = GetEffectEngine();
    if (!engine) return;
    if (message == MIM_DATA) {
        // A short message is packed from the low byte up: 0x643C90 gives status 0x90, data1 0x3C
        // and data2 0x64, a note-on for note 60 at velocity 100.
        auto status = static_cast<plat::BYTE>(param1 & 0xFF);
        auto data1 = static_cast<plat::BYTE>((param1 >> 8) & 0xFF);
        auto data2 = static_cast<plat::BYTE>((param1 >> 16) & 0xFF);
        // The callback below captures nothing, so what it needs is passed through its context
        // pointer. The struct is on this stack and is valid only until this function returns.
        struct Fired {
            plat::HWND window;
            plat::BYTE data2;
        } fired{engine->GetSafeHwnd(), data2};
        // Plug-ins get each short message before any trigger is matched, and also while triggers
        // are switched off.
        engine->SendMidiToPlugIns(static_cast<plat::DWORD>(param1));
        ForEachHotMidiMatch(
            status, data1, data2, g_midiChannel.load(),
            [](plat::DWORD id, void* context) {
                auto* f = static_cast<Fired*>(context);
                plat::PostMessage(f->window, WM_HOTMIDI_FIRED, id, f->data2);
            },
            &fired);
    } else if (message == MIM_LONGDATA || message == MIM_LONGERROR) {
        // wParam 1: the driver reported the buffer broken (MIM_LONGERROR).
        plat::PostMessage(engine->GetSafeHwnd(), WM_MIDI_SYSEX, message == MIM_LONGERROR ? 1 : 0,
                          static_cast<plat::LPARAM>(param1));
    }
}

// ---------------------------------------------------------------------------
// Plug-ins

const std::vector<uint8_t>* CEffectEngine::GetPlugInBitmap(const std::string& name) const {
    // Like the wrappers below, this gives a neutral answer while there is no host. That is so
    // until the end of construction and again once the destructor resets the host, when plug-ins
    // being unloaded may still call in.
    return m_plugInHost ? m_plugInHost->GetBitmap(name) : nullptr;
}

int CEffectEngine::ShowPlugIn(const std::string& name, int showCode) {
    return m_plugInHost ? m_plugInHost->Show(name, showCode) : 0;
}

int CEffectEngine::IsPlugInVisable(const std::string& name) {
    return m_plugInHost ? m_plugInHost->IsVisible(name) : 0;
}

void CEffectEngine::SetDesktop(int desktop) {
    if (m_plugInHost) m_plugInHost->SetDesktop(desktop);
}

void CEffectEngine::RedrawPlugins() {
    if (m_plugInHost) m_plugInHost->Redraw();
}

void CEffectEngine::SendMidiToPlugIns(plat::DWORD message) {
    if (m_plugInHost) m_plugInHost->SendMidi(message);
}

bool CEffectEngine::SerializePlugins(plat::Archive& ar) {
    // Having no host counts as success, with nothing read or written.
    return m_plugInHost ? m_plugInHost->Serialize(ar) : true;
}

// ---------------------------------------------------------------------------
// Messages

void CEffectEngine::SetCommandInterface(plat::Window* edit) {
    // The handle is kept rather than the pointer; OnGetValue turns it back into a window at each
    // use and checks the result. Null detaches the edit control.
    m_hCommandEdit = edit ? edit->GetSafeHwnd() : 0;
}

// Answers 1 for unknown ids too, so the result does not tell whether anything was set.
plat::LRESULT CEffectEngine::OnSetValue(plat::WPARAM id, plat::LPARAM value) {
    switch (id) {
        case VALUE_SET_MASTER_LEFT:
            // Stored unchanged, even when negative; the getter turns a negative value into 0.
            m_masterAttenuationLeft = static_cast<int>(value);
            AdjustVolume();
            break;
        case VALUE_SET_MASTER_RIGHT:
            m_masterAttenuationRight = static_cast<int>(value);
            AdjustVolume();
            break;
        case VALUE_INJECT_MIDI:
            // Takes the same path as real input, so plug-ins see it and triggers can fire. The
            // mask keeps the status and two data bytes.
            DispatchMidiInput(0, MIM_DATA, 0, static_cast<plat::DWORD_PTR>(value) & 0xFFFFFFu, 0);
            break;
        case VALUE_SEND_MIDI:
            if (COutputDeviceList* midi = GetOutputDeviceList(CSubMixer::MODE_MIDI))
                midi->SendShortMsg(static_cast<plat::DWORD>(value) & 0xFFFFFFu);
            break;
        default:
            break;
    }
    return 1;
}

plat::LRESULT CEffectEngine::OnGetValue(plat::WPARAM id, plat::LPARAM value) {
    switch (id) {
        case VALUE_TIMECODE_HOURS:
            // Asking for the hours takes a snapshot that the other three queries answer from, so
            // the hours must be asked first. Separate readings could straddle a change: 1 hour
            // read at 01:59:59 and 0 minutes read at 02:00:00 would together be an hour out.
            GetTimeCode(m_queriedTime[0], m_queriedTime[1], m_queriedTime[2], m_queriedTime[3]);
            return m_queriedTime[0];
        case VALUE_TIMECODE_MINUTES:
            return m_queriedTime[1];
        case VALUE_TIMECODE_SECONDS:
            return m_queriedTime[2];
        case VALUE_TIMECODE_FRAMES:
            return m_queriedTime[3];
        case VALUE_GET_MASTER_LEFT:
            return GetMasterAttenuationLeft();
        case VALUE_GET_MASTER_RIGHT:
            return GetMasterAttenuationRight();
        case VALUE_COMMAND_TEXT: {
            // The text pointer is followed only while its sender waits for the
            // answer; a posted pointer may be gone by now.
            if (!plat::InSendMessage() || value == 0) return 0;
            // The value is the address of a text pointer, not of the text itself, hence the extra
            // step.
            const char* text = *reinterpret_cast<const char* const*>(value);
            plat::Window* edit = plat::FromHandle(m_hCommandEdit);
            if (!text || !edit) return 0;
            edit->SetWindowText(text);
            // Posted, so the sender gets its answer before the command is carried out.
            if (plat::Window* console = edit->GetParent())
                plat::PostMessage(console->GetSafeHwnd(), plat::WM_COMMAND, 1, 0);
            return 0;
        }
        default:
            return 0;
    }
}

// What the hook and the MIDI thread post arrives here, one message at a time on the window's
// thread. The handlers depend on that, as m_lists has no lock.
plat::LRESULT CEffectEngine::OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (msg) {
        case WM_HOTKEY_FIRED:
            OnHotKey(static_cast<plat::DWORD>(wParam));
            return 0;
        case WM_HOTMIDI_FIRED:
            OnMidiTrigger(static_cast<plat::DWORD>(wParam), static_cast<int>(lParam));
            return 0;
        case WM_MIDI_SYSEX:
            // A buffer the driver handed back broken may hold the head and
            // tail of a message whose middle was lost: the receiver could GO
            // the wrong cue by it. It only goes back to its input.
            if (wParam != 0) {
                if (m_inputDevices)
                    m_inputDevices->GiveBack(reinterpret_cast<plat::midi::MidiHeader*>(lParam));
                return 0;
            }
            OnMidiSysex(lParam);
            return 0;
        case WM_TIMECODE_CHASE:
            OnTimeCodeChase(wParam);
            return 0;
        case WM_ENGINE_SETVALUE:
            return OnSetValue(wParam, lParam);
        case WM_ENGINE_GETVALUE:
            return OnGetValue(wParam, lParam);
        default:
            return plat::Window::OnMessage(msg, wParam, lParam);
    }
}
