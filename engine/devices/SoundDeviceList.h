#pragma once
// The sound outputs of the machine, in the order the sound systems report
// them, each with the display name output groups of type wave show ("%s [%d]"
// of its description and its 1-based number). Groups store a device's
// position, open it by name when a list maps a group to it, and close it
// when no list uses it any more. An open device plays in the primary format
// of the DSWave settings, so every wave cue on it is converted once to that
// format; the wave effect asks GetAudioDevice for the device to create its
// buffers on.
//
// Also here: the wave output settings (DSWave section), read once per run
// into g_WaveFormat, g_nWaveBuffers and g_nWaveTimer.
//
// Everything runs on the user-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/SubMixer.h"
#include "platform/audio/Device.h"
#include "platform/audio/DeviceEnumerator.h"
#include "platform/audio/WaveFormat.h"
#include "platform/core/Types.h"

class CEffectEngine;

namespace plat {
class Window;
}

// Defaults of the DSWave settings. Opening a device and reading the wave
// settings share one default rate, so a device never opens at one rate and
// drops to another when the first wave cue is made.
constexpr int kDefaultWaveSamples = 44100;
constexpr int kDefaultWaveChannels = 2;
constexpr int kDefaultWaveBits = 16;
constexpr int kDefaultWaveBuffers = 3;  // seconds of sound in a wave cue's ring
constexpr int kDefaultWaveTimer = 250;  // refill period of the wave cues, milliseconds

// The primary format of the wave outputs, as the settings give it.
extern plat::audio::WaveFormat g_WaveFormat;
// Seconds of sound in each wave effect's ring buffer.
extern int g_nWaveBuffers;
// Refill period of the wave effects, in milliseconds.
extern int g_nWaveTimer;

// Reads the wave settings, once: 1 when it read them (and set every open
// device to the format), 0 when they had been read already.
int LoadWaveSettings();
// The settings count as unread again (the settings were changed).
void ResetWaveSettings();

// A PCM format from the DSWave values: 2 bytes a sample from 9 bits up, else 1.
plat::audio::WaveFormat MakeWaveSettingsFormat(int samples, int channels, int bits);

class CSoundDevice {
public:
    CSoundDevice(plat::audio::DeviceEntry entry, std::string name);
    virtual ~CSoundDevice();
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;

    std::string GetName() const { return m_strName; }
    const plat::audio::DeviceEntry& GetEntry() const { return m_entry; }
    // Null while closed.
    plat::audio::Device* GetDevice() const { return m_pDevice.get(); }

private:
    friend class CSoundDeviceList;
    // The device plays for as long as it is open: it has no separate primary
    // buffer to start and stop, only its primary format.
    std::unique_ptr<plat::audio::Device> m_pDevice;
    plat::audio::DeviceEntry m_entry;  // what identifies the output on this machine
    std::string m_strName;
};

class CSoundDeviceList : public COutputDeviceList {
public:
    using Opener =
        std::function<std::unique_ptr<plat::audio::Device>(const plat::audio::DeviceEntry&)>;
    // The first `count` outputs, or all of them (DeviceEnumerator::EnumerateFirst).
    using Lister = std::function<plat::audio::DeviceListing(size_t count)>;

    // The outputs of this machine. They are asked for as far as the list is
    // used: an engine that never plays sound never waits for the sound
    // servers, and one whose groups name only JACK outputs does not wait for
    // PulseAudio and ALSA until the whole list is wanted (its count, a
    // name past those outputs).
    CSoundDeviceList(CEffectEngine* owner, plat::HWND window);
    // The given outputs, opened through `opener`: the seam tests use.
    CSoundDeviceList(CEffectEngine* owner, plat::HWND window,
                     std::vector<plat::audio::DeviceEntry> entries, Opener opener);
    // The outputs `lister` gives, opened through `opener`: the seam tests use.
    CSoundDeviceList(CEffectEngine* owner, plat::HWND window, Lister lister, Opener opener);
    ~CSoundDeviceList() override;
    CSoundDeviceList(const CSoundDeviceList&) = delete;
    CSoundDeviceList& operator=(const CSoundDeviceList&) = delete;

    // COutputDeviceList, for the output groups. The count asks for every output.
    int GetCount() const override;
    std::string GetDisplayName(int position) const override;
    bool HasOutput(int position) const override;
    int GetCountAsked() const override;
    // Opens every closed device of that name (the comparison is exact); true
    // when one was opened. A device that is already open is left alone.
    bool Open(const std::string& name) override;
    // Closes every open device of that name; the record stays. Always false.
    bool Close(const std::string& name) override;

    // The settings are read again at the next use, the file buffer size at once.
    void ResetSettings() override;
    // GetDirectSound, for the engine's effects.
    plat::audio::Device* GetAudioDevice(int index) const override { return GetDirectSound(index); }
    // SetPrimaryFormat.
    void SetAudioFormat(const plat::audio::WaveFormat& format) override {
        SetPrimaryFormat(&format);
    }

    // The device of the record at a 0-based index; null when there is no such
    // record or it is closed.
    plat::audio::Device* GetDirectSound(int index) const;
    // The record at a 0-based index, or null.
    CSoundDevice* GetDevice(int index) const;
    // Sets the format on every open device; results are ignored.
    void SetPrimaryFormat(const plat::audio::WaveFormat* format);

    CEffectEngine* GetOwner() const { return m_pOwner; }
    plat::HWND GetCooperativeWindow() const { return m_hWindow; }

private:
    // Asks for outputs until there are `count` records, or every output is
    // listed.
    void ListUpTo(size_t count) const;
    void ListAll() const { ListUpTo(SIZE_MAX); }

    CEffectEngine* m_pOwner;
    // Kept as the engine hands it over; outputs here are shared by every
    // program on the machine, so there is no cooperative level to set with it.
    plat::HWND m_hWindow;
    Lister m_lister;
    Opener m_opener;
    // The records of the outputs asked for so far, numbered in order; the
    // ones not asked for yet are closed.
    mutable std::vector<std::unique_ptr<CSoundDevice>> m_devices;
    mutable size_t m_nEntriesTaken = 0;  // of the listing, with those that name no output
    mutable bool m_bListedAll = false;
};

// The program's engine: its sound outputs are this machine's (asked for at
// their first use), so are its MIDI outputs and inputs (MachineMidiSettings;
// the inputs open at once), and the
// file buffer size of the settings is read. Owned
// as a new engine is: by the caller, or by the parent window once released
// to it.
std::unique_ptr<CEffectEngine> CreateEffectEngine(plat::Window* parent);
