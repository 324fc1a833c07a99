#pragma once
// One set of output groups (1 to 8; group 0 exists and is never used): for
// each group the device it stands for, its preempt flag and the effects now
// playing in it.
#include <string>
#include <vector>

#include "platform/core/Archive.h"
#include "platform/core/Object.h"

class CEffect;
class CEffectEngine;
class CEffectList;
class CMidiPlayer;
namespace plat::audio {
class Device;
struct WaveFormat;
}  // namespace plat::audio

// What the engine needs of a device list (sound outputs or MIDI outputs):
// display names in enumeration order, open and close by name, and for the
// effects that play on them the devices themselves. The engine is handed its
// lists and knows them only through this. Called on the user-interface
// thread, except GetAudioDevice, which a wave cue also calls on the effect
// timer's thread when it installs its buffers.
class COutputDeviceList {
public:
    virtual ~COutputDeviceList() = default;
    virtual int GetCount() const = 0;
    virtual std::string GetDisplayName(int position) const = 0;
    virtual bool Open(const std::string& displayName) = 0;
    virtual bool Close(const std::string& displayName) = 0;

    // Whether there is an output at that 0-based position. A list that asks
    // for its outputs as far as they are needed (the sound outputs) answers
    // without asking for the rest.
    virtual bool HasOutput(int position) const { return position >= 0 && position < GetCount(); }
    // How many outputs, from the first, may be open: all of them, except in a
    // list that has not asked for all its outputs yet (one it has not asked
    // for is not open). What a close of every unused output goes through.
    virtual int GetCountAsked() const { return GetCount(); }

    // The output settings were changed: read them again at their next use.
    virtual void ResetSettings() {}
    // The sound device of the output at a 0-based position while it is open;
    // null for a closed output, a position out of range, or a list whose
    // outputs are no sound devices.
    virtual plat::audio::Device* GetAudioDevice(int /*position*/) const { return nullptr; }
    // The player of the MIDI output at a 0-based position, open or not (an
    // output whose port failed to open has one that plays nothing); null for
    // a position out of range and for a list whose outputs are not MIDI ports.
    virtual CMidiPlayer* GetMidiPlayer(int /*position*/) const { return nullptr; }
    // Why the output at a 0-based position cannot play now (it failed to
    // open, or its server went away); empty when it can or is no such output.
    virtual std::string GetFault(int /*position*/) const { return {}; }
    // Every open sound device plays in this format from now on.
    virtual void SetAudioFormat(const plat::audio::WaveFormat& /*format*/) {}
    // The panic of a list of MIDI outputs: what could still sound is silenced.
    virtual void Panic() {}
    // A packed MIDI short message on every open output of a MIDI list.
    virtual void SendShortMsg(plat::DWORD /*message*/) {}
    // MIDI time code goes out on the output of that name only (opened for
    // it); an empty name stops it everywhere. False when there is no such output.
    virtual bool SetTimeCodeOutput(const std::string& /*displayName*/) { return false; }
};

class CSub : public plat::Object {
    PLAT_DECLARE_SERIAL(CSub)
    void Serialize(plat::Archive& ar) override;

    int m_bPreempt = 0;
    // 1-based position in the device list; 0 none. Stored as read: a
    // negative one from a damaged file reads as none (see GetDevice).
    int m_nDevice = 0;
    std::vector<CEffect*> m_playing;  // not owned, not stored
    bool m_owned = false;             // held by a set; a second taker is a bad back-reference
};

class CSubMixer : public plat::Object {
    PLAT_DECLARE_SERIAL(CSubMixer)
    enum Mode { MODE_WAVE = 0, MODE_MIDI = 1 };

    explicit CSubMixer(int last = 8);
    ~CSubMixer() override;
    CSubMixer(const CSubMixer&) = delete;
    CSubMixer& operator=(const CSubMixer&) = delete;

    int GetLastGroup() const { return static_cast<int>(m_groups.size()) - 1; }
    int GetMode() const { return m_nMode; }
    void SetMode(int mode) { m_nMode = mode; }

    // The group's device, 1-based; 0 when it has none (or a negative number).
    int GetDevice(int group) const;
    void SetDevice(int group, int device);
    int GetPreempt(int group) const;
    void SetPreempt(int group, int flag);
    void Copy(const CSubMixer& other);
    // The groups of `other` (a set read apart), whose own become these.
    void SwapGroups(CSubMixer& other) { m_groups.swap(other.m_groups); }

    void OpenDevices(CEffectEngine* engine);
    void CloseDevices(CEffectEngine* engine, const CEffectList* disregard);

    // Empty for a group the set lacks.
    std::vector<CEffect*> GetPlaying(int group) const;
    void AddPlaying(int group, CEffect* effect);
    void RemovePlaying(int group, CEffect* effect);
    // Forgets an effect in every group (it is going away).
    void ForgetEffect(CEffect* effect);
    // Preemption: every effect playing in the group stops there.
    void StopGroup(int group);

    void Serialize(plat::Archive& ar) override;

private:
    CSub* Group(int group) const;
    void DeleteGroups();

    std::vector<CSub*> m_groups;
    int m_nMode = MODE_WAVE;
};
