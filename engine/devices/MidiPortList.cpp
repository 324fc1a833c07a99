/*
 * Builds a list of output devices and a list of input devices from a shared set of MIDI ports, and
 * gives each device a display name by which later calls select it. An output device pairs its port
 * with a CMidiPlayer that stays closed until Open is called with its name, while an input is
 * opened as the list is built. Both lists share ownership of the port set, because an output
 * device and its player keep only bare pointers to the port. Choosing a time-code, trigger or
 * show-control port walks the whole list, so the previous choice is switched off in the same pass.
 */
#include "engine/devices/MidiPortList.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"

// The id counts from 0 and the label from 1: port "Synth" with id 0 becomes "Synth [1]". The
// number keeps two ports of the same name apart, which the lookups by name rely on.
std::string MidiDisplayName(const std::string& portName, int deviceId) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", deviceId + 1);
    return portName + " [" + number + "]";
}

plat::midi::MidiSettings MachineMidiSettings() {
    plat::midi::MidiSettings settings;
    // Under a manual clock the default settings are returned and the machine is not probed.
    if (plat::GetClock().IsManual()) return settings;
    // The JACK probe never starts a server; without one it adds nothing.
    settings.jack = true;
    // With an error code passed in, a failed lookup counts as "not there" instead of throwing.
    std::error_code error;
    settings.alsa = std::filesystem::exists("/dev/snd/seq", error);
    return settings;
}

// ---------------------------------------------------------------------------

CMidiDevice::CMidiDevice(std::string name, int deviceId, plat::midi::PortInfo caps,
                         plat::midi::Output* output)
    : m_strName(std::move(name)),
      m_nDeviceId(deviceId),
      m_caps(std::move(caps)),
      m_pOutput(output),
      m_pPlayer(std::make_unique<CMidiPlayer>(output)) {}

CMidiDevice::CMidiDevice(std::string name, int deviceId, plat::midi::PortInfo caps,
                         std::unique_ptr<CMidiInput> input)
    : m_strName(std::move(name)),
      m_nDeviceId(deviceId),
      m_caps(std::move(caps)),
      m_pInput(std::move(input)) {}

CMidiDevice::~CMidiDevice() = default;

// Goes straight to the port, past the player's list of pending messages, so the header stays the
// caller's concern: the player's OnDone finds no match for it and drops nothing. The flag is set
// before the send, whatever its result, so that Panic knows to reset this port.
plat::midi::MMRESULT CMidiDevice::SendLongMsg(plat::midi::MidiHeader* header) {
    if (!m_pOutput) return plat::midi::MMSYSERR_INVALHANDLE;
    m_bLongMessageSent = true;
    return m_pOutput->LongMsg(header);
}

// ---------------------------------------------------------------------------

CMidiOutList::CMidiOutList(CEffectEngine* owner, std::shared_ptr<plat::midi::MidiPorts> ports)
    : m_pOwner(owner), m_ports(std::move(ports)) {
    if (!m_ports) return;
    for (std::size_t id = 0; id < m_ports->OutputCount(); ++id) {
        plat::midi::Output* output = m_ports->GetOutput(id);
        // Positions and ids then part: if id 1 of three is missing, positions 0 and 1 hold ids 0
        // and 2, named [1] and [3].
        if (!output) continue;  // a port that cannot be described leaves a gap
        m_devices.push_back(std::make_unique<CMidiDevice>(
            MidiDisplayName(output->Info().name, int(id)), int(id), output->Info(), output));
    }
}

CMidiOutList::~CMidiOutList() {
    for (const auto& device : m_devices) {
        if (!device->m_bOpen) continue;
        device->m_bOpen = false;
        device->m_pPlayer->Close();
    }
}

int CMidiOutList::GetCount() const {
    return int(m_devices.size());
}

std::string CMidiOutList::GetDisplayName(int position) const {
    const CMidiDevice* device = GetDevice(position);
    return device ? device->GetName() : std::string();
}

// Takes a position in the list, not a device id. Anything out of range gives null, which the
// callers here turn into an empty or false answer.
CMidiDevice* CMidiOutList::GetDevice(int position) const {
    if (position < 0 || position >= int(m_devices.size())) return nullptr;
    return m_devices[std::size_t(position)].get();
}

// Matches the full display name exactly, bracketed number included.
CMidiDevice* CMidiOutList::FindDevice(const std::string& name) const {
    for (const auto& device : m_devices)
        if (device->m_strName == name) return device.get();
    return nullptr;
}

bool CMidiOutList::Open(const std::string& name) {
    CMidiDevice* device = FindDevice(name);
    if (!device) return false;
    if (device->m_bOpen) return true;
    std::string reason;
    if (!device->m_pPlayer->Open(&reason)) {
        // Kept so that GetFault can still give the reason later; the next successful Open clears
        // it.
        device->m_strOpenError = reason;
        plat::log::Warn("MIDI output \"" + name + "\" could not be opened: " + reason);
        return false;
    }
    device->m_strOpenError.clear();
    device->m_bOpen = true;
    return true;
}

bool CMidiOutList::Close(const std::string& name) {
    CMidiDevice* device = FindDevice(name);
    if (device && device->m_bOpen) {
        device->m_bOpen = false;
        device->m_pPlayer->Close();
    }
    return false;
}

// Leaves alone a port that was sent no long message. The player is asked first because its Reset
// also clears its own flag; the direct reset covers long messages that went out through
// SendLongMsg alone.
void CMidiOutList::Panic() {
    for (const auto& device : m_devices) {
        CMidiPlayer& player = *device->m_pPlayer;
        if (player.HasSentLongMessage())
            player.Reset();
        else if (device->m_bLongMessageSent)
            device->m_pOutput->Reset();
        device->m_bLongMessageSent = false;
    }
}

void CMidiOutList::SendShortMsg(plat::DWORD message) {
    for (const auto& device : m_devices)
        if (device->m_bOpen) device->m_pPlayer->SendShortMsg(message);
}

// True means that the name is in the list, not that its port opened; an open failure shows up in
// GetFault. An empty name turns time code off on every output and returns false. The port chosen
// before stops sending time code but stays open.
bool CMidiOutList::SetTimeCodeOutput(const std::string& name) {
    bool found = false;
    for (const auto& device : m_devices) {
        const bool on = !name.empty() && device->m_strName == name;
        if (on) {
            Open(name);
            found = true;
        }
        device->m_pPlayer->SetTimeCode(on);
    }
    return found;
}

bool CMidiOutList::IsHardwarePort(int position) const {
    const CMidiDevice* device = GetDevice(position);
    return device && device->GetCaps().hardware;
}

CMidiPlayer* CMidiOutList::GetMidiPlayer(int position) const {
    const CMidiDevice* device = GetDevice(position);
    return device ? device->GetPlayer() : nullptr;
}

// An empty string means no fault. Not being open is reported ahead of a lost server, and the
// stored reason is added when the last attempt to open failed.
std::string CMidiOutList::GetFault(int position) const {
    const CMidiDevice* device = GetDevice(position);
    if (!device) return {};
    const std::string name = "MIDI output \"" + device->GetName() + "\"";
    if (!device->m_bOpen)
        return device->m_strOpenError.empty() ? name + " is not open"
                                              : name + " could not be opened: " +
                                                    device->m_strOpenError;
    if (device->m_pOutput && device->m_pOutput->IsLost()) return name + " was lost: its server went away";
    return {};
}

// ---------------------------------------------------------------------------

CMidiInList::CMidiInList(CEffectEngine* owner, std::shared_ptr<plat::midi::MidiPorts> ports)
    : m_ports(std::move(ports)) {
    if (!m_ports) return;
    for (std::size_t id = 0; id < m_ports->InputCount(); ++id) {
        plat::midi::Input* port = m_ports->GetInput(id);
        if (!port) continue;
        auto input = std::make_unique<CMidiInput>(owner);
        input->Open(port, int(id));  // one that fails stays listed, closed
        m_devices.push_back(std::make_unique<CMidiDevice>(
            MidiDisplayName(port->Info().name, int(id)), int(id), port->Info(), std::move(input)));
    }
}

CMidiInList::~CMidiInList() {
    for (const auto& device : m_devices) device->m_pInput->Close();
}

int CMidiInList::GetCount() const {
    return int(m_devices.size());
}

std::string CMidiInList::GetDisplayName(int position) const {
    const CMidiDevice* device = GetDevice(position);
    return device ? device->GetName() : std::string();
}

CMidiDevice* CMidiInList::GetDevice(int position) const {
    if (position < 0 || position >= int(m_devices.size())) return nullptr;
    return m_devices[std::size_t(position)].get();
}

CMidiDevice* CMidiInList::FindDevice(const std::string& name) const {
    for (const auto& device : m_devices)
        if (device->m_strName == name) return device.get();
    return nullptr;
}

// An empty name switches the trigger off everywhere, since a display name ends in its bracketed
// number and so is never empty.
void CMidiInList::SetTriggerInput(const std::string& name) {
    for (const auto& device : m_devices) device->m_pInput->SetTrigger(device->m_strName == name);
}

void CMidiInList::SetShowControlInput(const std::string& name) {
    for (const auto& device : m_devices)
        device->m_pInput->SetShowControl(device->m_strName == name);
}

bool CMidiInList::SetTimeCodeInput(const std::string& name) {
    bool marked = false;
    for (const auto& device : m_devices) {
        const bool on = !name.empty() && device->m_strName == name;
        device->m_pInput->SetTimeCode(on);
        marked = marked || on;
    }
    return marked;
}

bool CMidiInList::HoldsBuffer(const plat::midi::MidiHeader* buffer) const {
    for (const auto& device : m_devices)
        if (device->m_pInput->OwnsBuffer(buffer)) return true;
    return false;
}

// Returns the buffer to the first input that claims it; one that no input owns is left untouched.
void CMidiInList::GiveBack(plat::midi::MidiHeader* buffer) {
    for (const auto& device : m_devices) {
        if (!device->m_pInput->OwnsBuffer(buffer)) continue;
        device->m_pInput->AddBuffer(buffer);
        return;
    }
}
