#include "engine/devices/SoundDeviceList.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "engine/core/EffectEngine.h"
#include "engine/devices/MidiPortList.h"
#include "engine/devices/MscReceiver.h"
#include "engine/devices/WaveFile.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"

plat::audio::WaveFormat g_WaveFormat;
int g_nWaveBuffers = kDefaultWaveBuffers;
int g_nWaveTimer = kDefaultWaveTimer;

namespace {

constexpr const char* kSection = "DSWave";

std::atomic<bool> g_bWaveSettingsRead{false};
std::mutex g_waveSettingsLock;

// The primary format of the settings, with the program-wide defaults.
plat::audio::WaveFormat ReadPrimaryFormat() {
    plat::Profile& profile = plat::GetProfile();
    return MakeWaveSettingsFormat(profile.GetProfileInt(kSection, "Samples", kDefaultWaveSamples),
                                  profile.GetProfileInt(kSection, "Channels", kDefaultWaveChannels),
                                  profile.GetProfileInt(kSection, "Bits", kDefaultWaveBits));
}

}  // namespace

plat::audio::WaveFormat MakeWaveSettingsFormat(int samples, int channels, int bits) {
    const int bytes = bits >= 9 ? 2 : 1;
    plat::audio::WaveFormat format;
    format.formatTag = plat::audio::WaveFormat::kPcm;
    format.channels = plat::WORD(channels);
    format.samplesPerSec = plat::DWORD(samples);
    format.avgBytesPerSec = plat::DWORD(channels * samples * bytes);
    format.blockAlign = plat::WORD(channels * bytes);
    format.bitsPerSample = plat::WORD(bits);
    format.extraSize = 0;
    return format;
}

int LoadWaveSettings() {
    // The flag is raised only with the values in place: a second caller
    // waits on the lock rather than reading half-written settings.
    std::lock_guard lock(g_waveSettingsLock);
    if (g_bWaveSettingsRead.load()) return 0;
    g_WaveFormat = ReadPrimaryFormat();
    plat::Profile& profile = plat::GetProfile();
    g_nWaveBuffers = profile.GetProfileInt(kSection, "Buffers", kDefaultWaveBuffers);
    g_nWaveTimer = profile.GetProfileInt(kSection, "Timer", kDefaultWaveTimer);
    if (CEffectEngine* engine = GetEffectEngine())
        if (COutputDeviceList* devices = engine->GetOutputDeviceList(CSubMixer::MODE_WAVE))
            devices->SetAudioFormat(g_WaveFormat);
    g_bWaveSettingsRead = true;
    return 1;
}

void ResetWaveSettings() {
    std::lock_guard lock(g_waveSettingsLock);
    g_bWaveSettingsRead = false;
}

// ---------------------------------------------------------------------------

CSoundDevice::CSoundDevice(plat::audio::DeviceEntry entry, std::string name)
    : m_entry(std::move(entry)), m_strName(std::move(name)) {}

CSoundDevice::~CSoundDevice() = default;

// ---------------------------------------------------------------------------

CSoundDeviceList::CSoundDeviceList(CEffectEngine* owner, plat::HWND window)
    : m_pOwner(owner),
      m_hWindow(window),
      m_opener([](const plat::audio::DeviceEntry& entry) {
          return plat::audio::DeviceEnumerator::Open(entry);
      }),
      m_bAskMachine(true) {}

CSoundDeviceList::CSoundDeviceList(CEffectEngine* owner, plat::HWND window,
                                   std::vector<plat::audio::DeviceEntry> entries, Opener opener)
    : m_pOwner(owner),
      m_hWindow(window),
      m_opener(std::move(opener)),
      m_bAskMachine(false),
      m_entries(std::move(entries)) {}

CSoundDeviceList::~CSoundDeviceList() = default;

void CSoundDeviceList::Enumerate() const {
    if (m_bEnumerated) return;
    m_bEnumerated = true;
    const std::vector<plat::audio::DeviceEntry> entries =
        m_bAskMachine ? plat::audio::DeviceEnumerator::Enumerate() : m_entries;
    m_entries.clear();
    // The number counts the outputs added, in order; an entry that names no
    // output (no id) is neither listed nor counted.
    int added = 0;
    for (const plat::audio::DeviceEntry& entry : entries) {
        if (entry.id.empty()) continue;
        char number[16];
        std::snprintf(number, sizeof number, "%d", ++added);
        m_devices.push_back(
            std::make_unique<CSoundDevice>(entry, entry.description + " [" + number + "]"));
    }
}

int CSoundDeviceList::GetCount() const {
    Enumerate();
    return int(m_devices.size());
}

std::string CSoundDeviceList::GetDisplayName(int position) const {
    const CSoundDevice* device = GetDevice(position);
    return device ? device->GetName() : std::string();
}

CSoundDevice* CSoundDeviceList::GetDevice(int index) const {
    Enumerate();
    if (index < 0 || index >= int(m_devices.size())) return nullptr;
    return m_devices[size_t(index)].get();
}

plat::audio::Device* CSoundDeviceList::GetDirectSound(int index) const {
    // Nothing is open before the outputs were asked for.
    if (!m_bEnumerated) return nullptr;
    const CSoundDevice* device = GetDevice(index);
    return device ? device->GetDevice() : nullptr;
}

bool CSoundDeviceList::Open(const std::string& name) {
    Enumerate();
    bool opened = false;
    // Every record of that name, not only the first.
    for (const auto& record : m_devices) {
        if (record->m_strName != name || record->m_pDevice) continue;
        std::unique_ptr<plat::audio::Device> device = m_opener(record->m_entry);
        if (!device) continue;
        // No cooperative level to set: every program shares the outputs here.
        // The device always plays; it gets the primary format of the settings.
        if (plat::audio::Failed(device->SetFormat(ReadPrimaryFormat()))) {
            plat::MessageBox("Warning: Unable to set " + name +
                                 " to high quality sound, see your vendor for compatible "
                                 "sound drivers.",
                             "KIV", plat::MB_OK);
        }
        record->m_pDevice = std::move(device);
        opened = true;
    }
    return opened;
}

void CSoundDeviceList::ResetSettings() {
    ResetWaveSettings();
    LoadWaveBufferSize();
}

bool CSoundDeviceList::Close(const std::string& name) {
    Enumerate();
    for (const auto& record : m_devices)
        if (record->m_strName == name) record->m_pDevice.reset();
    return false;
}

void CSoundDeviceList::SetPrimaryFormat(const plat::audio::WaveFormat* format) {
    if (!format || !m_bEnumerated) return;
    for (const auto& record : m_devices)
        if (record->m_pDevice) record->m_pDevice->SetFormat(*format);
}

std::unique_ptr<CEffectEngine> CreateEffectEngine(plat::Window* parent) {
    auto engine = std::make_unique<CEffectEngine>(parent);
    engine->SetOutputDeviceList(
        CSubMixer::MODE_WAVE,
        std::make_unique<CSoundDeviceList>(engine.get(), parent ? parent->GetSafeHwnd() : 0));
    auto midiPorts = std::make_shared<plat::midi::MidiPorts>(MachineMidiSettings());
    engine->SetMidiOutputList(std::make_unique<CMidiOutList>(engine.get(), midiPorts));
    engine->SetInputDeviceList(std::make_unique<CMidiInList>(engine.get(), midiPorts));
    engine->SetShowControlReceiver(std::make_unique<CMSCReceiver>(engine.get()));
    LoadWaveBufferSize();
    return engine;
}
