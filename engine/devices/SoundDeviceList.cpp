/*
 * Keeps the program-wide wave settings and the list of sound outputs, and puts together an engine
 * with its device lists. Settings come from the profile once and stay in globals until a reset
 * allows another read. Outputs are asked for only as far as a caller needs: a position or count
 * goes through ListUpTo or ListAll, which add closed records with numbered names. Open then gives
 * the records of a name a device, and Close takes it away while the record stays. The list
 * functions take no lock; only the settings have one.
 */
#include "engine/devices/SoundDeviceList.h"

#include <algorithm>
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

// Raised last by LoadWaveSettings and lowered by ResetWaveSettings, both under the lock below;
// while it is up, the profile is not read again into the globals.
std::atomic<bool> g_bWaveSettingsRead{false};
std::mutex g_waveSettingsLock;

// The primary format of the settings, with the program-wide defaults.
plat::audio::WaveFormat ReadPrimaryFormat() {
    // Goes to the profile on each call rather than to g_WaveFormat, so Open gets the stored values
    // even when LoadWaveSettings has not run.
    plat::Profile& profile = plat::GetProfile();
    return MakeWaveSettingsFormat(profile.GetProfileInt(kSection, "Samples", kDefaultWaveSamples),
                                  profile.GetProfileInt(kSection, "Channels", kDefaultWaveChannels),
                                  profile.GetProfileInt(kSection, "Bits", kDefaultWaveBits));
}

}  // namespace

// The derived fields must agree with the three inputs: 44100 samples, 2 channels and 16 bits give
// 2 bytes a sample, a block of 4 and 176400 bytes a second.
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

// Returns 1 when this call read the settings, 0 when they were already in place.
int LoadWaveSettings() {
    // The flag is raised only with the values in place: a second caller
    // waits on the lock rather than reading half-written settings.
    std::lock_guard lock(g_waveSettingsLock);
    if (g_bWaveSettingsRead.load()) return 0;
    g_WaveFormat = ReadPrimaryFormat();
    plat::Profile& profile = plat::GetProfile();
    g_nWaveBuffers = profile.GetProfileInt(kSection, "Buffers", kDefaultWaveBuffers);
    g_nWaveTimer = profile.GetProfileInt(kSection, "Timer", kDefaultWaveTimer);
    // The settings may be loaded before there is an engine or a wave list; the globals are filled
    // all the same.
    if (CEffectEngine* engine = GetEffectEngine())
        if (COutputDeviceList* devices = engine->GetOutputDeviceList(CSubMixer::MODE_WAVE))
            devices->SetAudioFormat(g_WaveFormat);
    g_bWaveSettingsRead = true;
    return 1;
}

void ResetWaveSettings() {
    // The lock makes a reset wait for a load in progress, which would otherwise raise the flag
    // again after it was lowered.
    std::lock_guard lock(g_waveSettingsLock);
    g_bWaveSettingsRead = false;
}

// ---------------------------------------------------------------------------

CSoundDevice::CSoundDevice(plat::audio::DeviceEntry entry, std::string name)
    : m_entry(std::move(entry)), m_strName(std::move(name)) {}

CSoundDevice::~CSoundDevice() = default;

// ---------------------------------------------------------------------------

CSoundDeviceList::CSoundDeviceList(CEffectEngine* owner, plat::HWND window)
    : CSoundDeviceList(
          owner, window,
          [](size_t count) { return plat::audio::DeviceEnumerator::EnumerateFirst(count); },
          [](const plat::audio::DeviceEntry& entry) {
              return plat::audio::DeviceEnumerator::Open(entry);
          }) {}

CSoundDeviceList::CSoundDeviceList(CEffectEngine* owner, plat::HWND window,
                                   std::vector<plat::audio::DeviceEntry> entries, Opener opener)
    : CSoundDeviceList(
          owner, window,
          [entries = std::move(entries)](size_t) {
              // The count is ignored and the listing is marked whole, so the fixed entries are
              // taken in one pass.
              return plat::audio::DeviceListing{entries, true};
          },
          std::move(opener)) {}

CSoundDeviceList::CSoundDeviceList(CEffectEngine* owner, plat::HWND window, Lister lister,
                                   Opener opener)
    : m_pOwner(owner), m_hWindow(window), m_lister(std::move(lister)), m_opener(std::move(opener)) {}

CSoundDeviceList::~CSoundDeviceList() = default;

// Adds records until there are count of them or the lister has no more. With entries A, one
// without id, and B, a count of 2 first asks for 2 entries and gets only A; one record is missing,
// so it asks for 2 + 1 and adds B as number 2.
void CSoundDeviceList::ListUpTo(size_t count) const {
    while (!m_bListedAll && m_devices.size() < count) {
        // Entries that name no output are skipped: ask for as many more as
        // records are missing.
        const size_t missing = count - m_devices.size();
        // Held at SIZE_MAX because the sum can wrap: with 5 entries taken, 4 records and a count
        // of SIZE_MAX, it would come to 0 and ask for nothing.
        const size_t wanted = missing > SIZE_MAX - m_nEntriesTaken ? SIZE_MAX
                                                                   : m_nEntriesTaken + missing;
        const plat::audio::DeviceListing listing = m_lister(wanted);
        m_bListedAll = listing.whole;
        // Without this stop, a lister that keeps returning the same entries without calling them
        // whole would hold the loop forever.
        if (!m_bListedAll && listing.entries.size() <= m_nEntriesTaken) {
            // A lister that gives nothing more is taken at its word.
            m_bListedAll = true;
            break;
        }
        // The listing begins with what was taken already. The number counts
        // the outputs added, in order; an entry that names no output (no id)
        // is neither listed nor counted.
        for (size_t i = m_nEntriesTaken; i < listing.entries.size(); ++i) {
            const plat::audio::DeviceEntry& entry = listing.entries[i];
            if (entry.id.empty()) continue;
            char number[16];
            std::snprintf(number, sizeof number, "%zu", m_devices.size() + 1);
            m_devices.push_back(
                std::make_unique<CSoundDevice>(entry, entry.description + " [" + number + "]"));
        }
        // Counts entries, skipped ones included, so it can exceed the number of records; the next
        // pass starts after them.
        m_nEntriesTaken = std::max(m_nEntriesTaken, listing.entries.size());
    }
}

int CSoundDeviceList::GetCount() const {
    ListAll();
    return int(m_devices.size());
}

std::string CSoundDeviceList::GetDisplayName(int position) const {
    const CSoundDevice* device = GetDevice(position);
    return device ? device->GetName() : std::string();
}

bool CSoundDeviceList::HasOutput(int position) const {
    return GetDevice(position) != nullptr;
}

// Unlike GetCount, this starts no enumeration and gives only the records made so far.
int CSoundDeviceList::GetCountAsked() const {
    return int(m_devices.size());
}

// Lists no further than the index needs: 0 asks for one record. The list keeps ownership, and the
// record stays at its address when more are added.
CSoundDevice* CSoundDeviceList::GetDevice(int index) const {
    if (index < 0) return nullptr;
    ListUpTo(size_t(index) + 1);
    if (index >= int(m_devices.size())) return nullptr;
    return m_devices[size_t(index)].get();
}

plat::audio::Device* CSoundDeviceList::GetDirectSound(int index) const {
    // Nothing is open before the outputs were asked for.
    if (index < 0 || index >= int(m_devices.size())) return nullptr;
    return m_devices[size_t(index)]->GetDevice();
}

// True only when this call opened a device; a name that is unknown or already open gives false.
bool CSoundDeviceList::Open(const std::string& name) {
    // Names are numbered, so one asked for already is not asked again.
    const auto named = [&name](const auto& record) { return record->m_strName == name; };
    if (std::none_of(m_devices.begin(), m_devices.end(), named)) ListAll();
    bool opened = false;
    // Every record of that name, not only the first.
    for (const auto& record : m_devices) {
        if (record->m_strName != name || record->m_pDevice) continue;
        std::unique_ptr<plat::audio::Device> device = m_opener(record->m_entry);
        // A record that fails to open stays closed and the others are still tried.
        if (!device) continue;
        // No cooperative level to set: every program shares the outputs here.
        // The device always plays; it gets the primary format of the settings.
        if (plat::audio::Failed(device->SetFormat(ReadPrimaryFormat()))) {
            // Only a warning: the device is kept and counts as opened.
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

// The flag is lowered first, since LoadWaveSettings returns without reading while it is up.
void CSoundDeviceList::ResetSettings() {
    ResetWaveSettings();
    LoadWaveBufferSize();
}

bool CSoundDeviceList::Close(const std::string& name) {
    // Those not asked for yet are closed.
    for (const auto& record : m_devices)
        if (record->m_strName == name) record->m_pDevice.reset();
    return false;
}

// Reaches only devices open now; one opened later takes its format from the profile. Null changes
// nothing.
void CSoundDeviceList::SetPrimaryFormat(const plat::audio::WaveFormat* format) {
    if (!format) return;
    for (const auto& record : m_devices)
        if (record->m_pDevice) record->m_pDevice->SetFormat(*format);
}

// The engine is made first because each list and the receiver take a plain pointer to it.
// Returning the unique_ptr moves ownership, not the engine, so those pointers hold.
std::unique_ptr<CEffectEngine> CreateEffectEngine(plat::Window* parent) {
    auto engine = std::make_unique<CEffectEngine>(parent);
    engine->SetOutputDeviceList(
        CSubMixer::MODE_WAVE,
        std::make_unique<CSoundDeviceList>(engine.get(), parent ? parent->GetSafeHwnd() : 0));
    // One ports object is shared by the MIDI output and input lists and lives as long as either
    // holds it.
    auto midiPorts = std::make_shared<plat::midi::MidiPorts>(MachineMidiSettings());
    engine->SetMidiOutputList(std::make_unique<CMidiOutList>(engine.get(), midiPorts));
    engine->SetInputDeviceList(std::make_unique<CMidiInList>(engine.get(), midiPorts));
    engine->SetShowControlReceiver(std::make_unique<CMSCReceiver>(engine.get()));
    LoadWaveBufferSize();
    return engine;
}
