#pragma once
// The one engine object of the process: a hidden window ("EffectEngine")
// that owns the default levels and output-group patches, knows every
// registered effect list, carries out hot-key and MIDI triggers, keeps the
// time-code settings and answers the engine's window messages. Every part of
// the engine library reaches it through GetEffectEngine(); null while no
// engine exists, and every user copes with that.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ChannelMixer.h"
#include "engine/core/SubMixer.h"
#include "platform/core/Archive.h"
#include "platform/core/Window.h"

class CEffect;
class CEffectList;
class CEffectEngine;
class CEffectTimer;
class CHotKey;
class CHotMidi;
class CPlugInHost;
namespace plat::midi {
struct MidiHeader;
}

CEffectEngine* GetEffectEngine();

// Ids of the set-value and get-value messages.
enum EngineValueId : int {
    VALUE_TIMECODE_HOURS = 1000,
    VALUE_TIMECODE_MINUTES = 1001,
    VALUE_TIMECODE_SECONDS = 1002,
    VALUE_TIMECODE_FRAMES = 1003,
    VALUE_SET_MASTER_LEFT = 1004,
    VALUE_SET_MASTER_RIGHT = 1005,
    VALUE_GET_MASTER_LEFT = 1006,
    VALUE_GET_MASTER_RIGHT = 1007,
    VALUE_INJECT_MIDI = 1008,
    VALUE_COMMAND_TEXT = 1009,
    VALUE_SEND_MIDI = 1010,
};

// MIDI input messages handed to DispatchMidiInput.
constexpr plat::UINT MIM_DATA = 0x3C3;
constexpr plat::UINT MIM_LONGDATA = 0x3C4;
constexpr plat::UINT MIM_LONGERROR = 0x3C6;

constexpr int kMscDeviceIds = 256;

// What the engine needs of its MIDI inputs: which input's short messages
// reach the triggers, which input's system-exclusive data reaches the
// show-control receiver, and taking back a buffer of that data once it has
// been read. The engine is handed the list and knows it only through this.
// Called on the user-interface thread.
class CInputDeviceList {
public:
    virtual ~CInputDeviceList() = default;
    // The input of that display name gets the part, every other loses it.
    virtual void SetTriggerInput(const std::string& name) = 0;
    virtual void SetShowControlInput(const std::string& name) = 0;
    // A buffer one of the inputs passed on (MIM_LONGDATA, MIM_LONGERROR) goes
    // back to it; one that is none of theirs is ignored.
    virtual void GiveBack(plat::midi::MidiHeader* buffer) = 0;
    // The input of that display name gets the chase mark, every other loses
    // it; true when an input was marked.
    virtual bool SetTimeCodeInput(const std::string& /*name*/) { return false; }
    // Whether one of the inputs owns the buffer: a posted buffer is read only then.
    virtual bool HoldsBuffer(const plat::midi::MidiHeader* buffer) const = 0;
    // The inputs' display names by 0-based position, for choosing among them.
    virtual int GetCount() const { return 0; }
    virtual std::string GetDisplayName(int /*position*/) const { return std::string(); }
};

// The MIDI outputs as the engine needs them beyond an output group's list:
// which of them are real MIDI ports, the only ones offered for time code (an
// in-process port carries no time code anywhere). Called on the
// user-interface thread.
class CMidiOutputDeviceList : public COutputDeviceList {
public:
    virtual bool IsHardwarePort(int position) const = 0;
};

// What the engine does with a buffer of system-exclusive data from its
// show-control input before the buffer goes back: read it as a show-control
// message and act on it. The engine is handed the receiver and knows it only
// through this. Called on the user-interface thread.
class CShowControlReceiver {
public:
    virtual ~CShowControlReceiver() = default;
    // The buffer as posted; it may be stale or none of the inputs' and must
    // be read only once the engine's inputs are known to hold it.
    virtual void OnSysex(plat::midi::MidiHeader* buffer) = 0;
};

class CEffectEngine : public plat::Window {
public:
    explicit CEffectEngine(plat::Window* parent = nullptr);
    ~CEffectEngine() override;

    // The engine settings record of the configuration file.
    void Serialize(plat::Archive& ar);

    void Panic();
    void RefreshDescription();
    void AdjustVolume();

    // Registered lists, in creation order; the engine never owns them.
    void AddList(CEffectList* list);
    void RemoveList(CEffectList* list);
    const std::vector<CEffectList*>& GetLists() const { return m_lists; }
    bool IsListRegistered(const CEffectList* list) const;
    CEffectList* FindListByName(const std::string& name) const;
    CEffectList* FindListByLetter(const std::string& text) const;

    // The device list of a group set's kind (0 sound outputs, 1 MIDI outputs);
    // null while that list does not exist.
    virtual COutputDeviceList* GetOutputDeviceList(int mode);
    // Hands the engine its device list of a kind, at set-up before any list is
    // made; the engine owns it from then on. The engine makes none itself.
    void SetOutputDeviceList(int mode, std::unique_ptr<COutputDeviceList> devices);
    // The same for the MIDI outputs when the list also tells real ports apart.
    void SetMidiOutputList(std::unique_ptr<CMidiOutputDeviceList> outputs);
    // Whether a registered list other than the one disregarded has a group
    // on a device of that display name.
    bool IsDeviceInUse(const std::string& displayName, const CEffectList* disregard);

    // After the operator changed the wave output settings.
    void SettingsOptimized();

    // Hands the engine its MIDI inputs, at set-up; the engine owns them from
    // then on and tells them the trigger and show-control inputs it has.
    void SetInputDeviceList(std::unique_ptr<CInputDeviceList> inputs);
    CInputDeviceList* GetInputDeviceList() const { return m_inputDevices.get(); }
    // Hands the engine what reads its show-control input, at set-up; owned
    // from then on. Without one, that input's data is given back unread.
    void SetShowControlReceiver(std::unique_ptr<CShowControlReceiver> receiver) {
        m_showControl = std::move(receiver);
    }
    CShowControlReceiver* GetShowControlReceiver() const { return m_showControl.get(); }

    // The ports the time-code menus offer: every MIDI input, and the MIDI
    // outputs that are real ports, by display name, appended to `names`;
    // the result is the size of `names` then.
    int GetTimeCodeInputs(std::vector<std::string>& names) const;
    int GetTimeCodeOutputs(std::vector<std::string>& names) const;

    void SetMidiInput(const std::string& name);
    void SetMSCInput(const std::string& name);
    int GetMidiChannel() const;
    void SetMidiChannel(int channel);

    // Master attenuation, in level units, subtracted by every level reader.
    // It only ever lowers: a negative value reads as none.
    int GetMasterAttenuationLeft() const { return std::max(0, m_masterAttenuationLeft.load()); }
    int GetMasterAttenuationRight() const { return std::max(0, m_masterAttenuationRight.load()); }
    void SetMasterAttenuation(int left, int right);

    // Time code.
    void StartTimeCode(int hours, int minutes, int seconds, int frames);
    void StopTimeCode();
    // The clock's present value in the engine's time-code format.
    void GetTimeCode(int& hours, int& minutes, int& seconds, int& frames) const;
    void SetTimeCode(int hours, int minutes, int seconds, int frames);
    void SetTimeCodeFlag(int format);
    int GetTimeCodeFormat() const { return m_nTimeCodeFormat; }

    // Trigger actions, carried out on the user-interface thread.
    void OnHotKey(plat::DWORD entryId);
    void OnMidiTrigger(plat::DWORD entryId, int data2);

    // The command interface's edit control; its parent executes the text.
    void SetCommandInterface(plat::Window* edit);

    // Plug-ins, loaded from the program folder when the engine is built
    // (see PlugInHost.h). Name lookups that find nothing answer 0.
    CPlugInHost* GetPlugInHost() const { return m_plugInHost.get(); }
    // The Tool Box image of the first plug-in of that name; null for none.
    const std::vector<uint8_t>* GetPlugInBitmap(const std::string& name) const;
    int ShowPlugIn(const std::string& name, int showCode);
    int IsPlugInVisable(const std::string& name);
    void SetDesktop(int desktop);
    void RedrawPlugins();
    // The plug-ins' MIDI tap: any thread.
    void SendMidiToPlugIns(plat::DWORD message);
    // The plug-ins' block of the workspace file; false when it is damaged.
    bool SerializePlugins(plat::Archive& ar);

    plat::Window* GetParentWindow() const { return m_pParent; }
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

    CSubMixer m_defaultWavePatch{8};
    CSubMixer m_defaultMidiPatch{8};
    CChannelMixer m_masterMixer{8};
    int m_nMscDeviceIdCount = 1;
    int m_mscDeviceIds[kMscDeviceIds] = {127};
    std::string m_strMscInput;
    std::string m_strMidiInput;
    std::string m_strTimeCodeInput;
    std::string m_strTimeCodeOutput;
    // While 0, the keyboard hook and the MIDI triggers do nothing.
    std::atomic<int> m_bTriggersEnabled{1};

protected:
    void PostNcDestroy() override;

private:
    void OnTimeCodeChase(plat::WPARAM which);
    plat::LRESULT OnSetValue(plat::WPARAM id, plat::LPARAM value);
    plat::LRESULT OnGetValue(plat::WPARAM id, plat::LPARAM value);
    void OnMidiSysex(plat::LPARAM buffer);

    std::atomic<int> m_masterAttenuationLeft{0};
    std::atomic<int> m_masterAttenuationRight{0};
    plat::Window* m_pParent = nullptr;
    std::unique_ptr<CEffectTimer> m_timerService;
    // The device lists by kind (sound outputs, MIDI outputs); null when not given.
    std::unique_ptr<COutputDeviceList> m_outputDevices[2];
    // The MIDI outputs again when they were handed over as such; null otherwise.
    CMidiOutputDeviceList* m_midiOutputs = nullptr;
    std::unique_ptr<CInputDeviceList> m_inputDevices;     // null when not given
    std::unique_ptr<CShowControlReceiver> m_showControl;  // null when not given
    std::unique_ptr<CPlugInHost> m_plugInHost;
    std::vector<CEffectList*> m_lists;
    int m_nTimeCodeFormat = 0;
    int m_keyboardHook = 0;
    plat::HWND m_hCommandEdit = 0;
    int m_queriedTime[4] = {0, 0, 0, 0};  // the last time-code query, for 1001 to 1003
    bool m_bDestroying = false;
};

// The keyboard hook: matches keys against the hot-key registry and posts the
// fired entries to the engine window. Non-zero swallows the keystroke.
plat::LRESULT KeyboardHookProc(int code, plat::WPARAM virtualKey, plat::LPARAM flags);
// The MIDI input dispatch, called on the MIDI input thread (and by set value
// 1008): short messages reach the MIDI triggers, system-exclusive buffers the
// show-control receiver.
void DispatchMidiInput(plat::DWORD input, plat::UINT message, plat::DWORD_PTR instance,
                       plat::DWORD_PTR param1, plat::DWORD_PTR param2);
// Carries out a trigger action for a hot key (fromMidi false) or a MIDI trigger.
void DoTriggerAction(int action, CEffect* effect, CEffectList* list, bool fromMidi);
