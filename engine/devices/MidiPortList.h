#pragma once
// The machine's MIDI ports as the engine lists them, built once from one set
// of platform ports (plat::midi::MidiPorts) shared by the lists, in the
// ports' index order (the device id). Each entry is shown as "%s [%d]": the
// port's name and its device id plus one, so two ports of one product differ
// by their number and a port missing from a list leaves a gap.
//
// CMidiOutList: one entry per output with its player (CMidiPlayer), closed
// until a list of effects maps a MIDI group to it or it becomes the time-code
// output (Open) and closed again when none uses it (Close). An output whose
// port fails to open is not marked open: the failure and its reason are
// written to the trace and kept with the entry, the next Open asks the port
// again, and a MIDI cue on it fails at cue with that reason (MidiGroupFault).
//
// CMidiInList: one entry per input, opened at once and open for the list's
// life; an input that cannot be opened stays listed, closed. The engine names
// its trigger and show-control inputs by display name (CInputDeviceList).
//
// Threading: every list operation runs on the user-interface thread. The
// ports run their own callbacks on their threads.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/SubMixer.h"
#include "engine/devices/MidiInput.h"
#include "engine/devices/MidiPlayer.h"
#include "platform/midi/MidiPorts.h"

class CEffectEngine;

// One entry of a MIDI port list.
class CMidiDevice {
public:
    CMidiDevice(std::string name, int deviceId, plat::midi::PortInfo caps,
                plat::midi::Output* output);
    CMidiDevice(std::string name, int deviceId, plat::midi::PortInfo caps,
                std::unique_ptr<CMidiInput> input);
    ~CMidiDevice();
    CMidiDevice(const CMidiDevice&) = delete;
    CMidiDevice& operator=(const CMidiDevice&) = delete;

    std::string GetName() const { return m_strName; }
    // The platform's 0-based port index.
    int GetDeviceId() const { return m_nDeviceId; }
    // What the port says of itself; `hardware` marks a real MIDI port.
    const plat::midi::PortInfo& GetCaps() const { return m_caps; }

    // Output entries: the port, not owned (the platform ports own it), and
    // the player that works it, owned.
    plat::midi::Output* GetOutput() const { return m_pOutput; }
    CMidiPlayer* GetPlayer() const { return m_pPlayer.get(); }
    // Set by the list's Open when the port opened, cleared by Close.
    bool IsOpen() const { return m_bOpen; }
    // Why the last Open failed; empty once the port opened.
    const std::string& GetOpenError() const { return m_strOpenError; }
    // Sends a prepared system-exclusive message on the output and marks it
    // for the next panic's reset.
    plat::midi::MMRESULT SendLongMsg(plat::midi::MidiHeader* header);
    // A long message went out since the output was last reset.
    bool HasSentLongMessage() const {
        return m_bLongMessageSent || (m_pPlayer && m_pPlayer->HasSentLongMessage());
    }

    // Input entries: the input, owned.
    CMidiInput* GetInput() const { return m_pInput.get(); }

private:
    friend class CMidiOutList;
    friend class CMidiInList;

    std::string m_strName;
    int m_nDeviceId;
    plat::midi::PortInfo m_caps;
    plat::midi::Output* m_pOutput = nullptr;
    std::unique_ptr<CMidiPlayer> m_pPlayer;
    std::unique_ptr<CMidiInput> m_pInput;
    bool m_bOpen = false;
    bool m_bLongMessageSent = false;
    std::string m_strOpenError;
};

class CMidiOutList : public CMidiOutputDeviceList {
public:
    // An entry for every output of `ports`, each closed.
    CMidiOutList(CEffectEngine* owner, std::shared_ptr<plat::midi::MidiPorts> ports);
    // Closes every output still open.
    ~CMidiOutList() override;
    CMidiOutList(const CMidiOutList&) = delete;
    CMidiOutList& operator=(const CMidiOutList&) = delete;

    // COutputDeviceList, for the MIDI groups.
    int GetCount() const override;
    std::string GetDisplayName(int position) const override;
    // Opens the output of that name (the whole name, compared byte-wise)
    // unless it is open already; true when the output is open, now or before.
    // False for an unknown name and for a port that refused (see GetOpenError).
    bool Open(const std::string& name) override;
    // Closes the output of that name when it is open. Always false.
    bool Close(const std::string& name) override;

    // Resets every output that sent a long message since its last reset,
    // which also silences all its notes; the others are left as they are.
    void Panic() override;
    // The packed short message on every open output.
    void SendShortMsg(plat::DWORD message) override;
    // The output of that whole name becomes the time-code output: opened
    // when it is not, its player sending MIDI time code; every other player
    // stops sending it. An empty name switches time code off everywhere.
    // True when there is such an output.
    bool SetTimeCodeOutput(const std::string& name) override;
    // CMidiOutputDeviceList: whether the output at a 0-based position is a
    // real MIDI port (the port says so of itself).
    bool IsHardwarePort(int position) const override;
    // COutputDeviceList: the player of the output at a 0-based position.
    CMidiPlayer* GetMidiPlayer(int position) const override;
    // COutputDeviceList: why the output cannot play now, empty when it can.
    std::string GetFault(int position) const override;

    // The entry at a 0-based position, or null.
    CMidiDevice* GetDevice(int position) const;
    // The entry of that display name, or null.
    CMidiDevice* FindDevice(const std::string& name) const;
    CEffectEngine* GetOwner() const { return m_pOwner; }

private:
    CEffectEngine* m_pOwner;
    std::shared_ptr<plat::midi::MidiPorts> m_ports;  // outlives the entries' ports
    std::vector<std::unique_ptr<CMidiDevice>> m_devices;
};

class CMidiInList : public CInputDeviceList {
public:
    // An entry for every input of `ports`, each opened at once.
    CMidiInList(CEffectEngine* owner, std::shared_ptr<plat::midi::MidiPorts> ports);
    // Closes every input.
    ~CMidiInList() override;
    CMidiInList(const CMidiInList&) = delete;
    CMidiInList& operator=(const CMidiInList&) = delete;

    int GetCount() const override;
    std::string GetDisplayName(int position) const override;
    // The entry at a 0-based position, or null.
    CMidiDevice* GetDevice(int position) const;
    // The entry of that display name, or null.
    CMidiDevice* FindDevice(const std::string& name) const;

    // CInputDeviceList: flags the input of that whole name, clears the others.
    void SetTriggerInput(const std::string& name) override;
    void SetShowControlInput(const std::string& name) override;
    bool SetTimeCodeInput(const std::string& name) override;
    void GiveBack(plat::midi::MidiHeader* buffer) override;
    bool HoldsBuffer(const plat::midi::MidiHeader* buffer) const override;

private:
    std::shared_ptr<plat::midi::MidiPorts> m_ports;  // outlives the inputs
    std::vector<std::unique_ptr<CMidiDevice>> m_devices;
};

// "%s [%d]" of a port name and its 0-based device id.
std::string MidiDisplayName(const std::string& portName, int deviceId);

// The ports of this machine for the engine (one set for both lists): JACK MIDI when a server
// answers, the ALSA sequencer where /dev/snd/seq exists. Under a manual clock (tests) none, so an
// engine under test never depends on the machine.
plat::midi::MidiSettings MachineMidiSettings();
