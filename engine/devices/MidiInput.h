#pragma once
// One MIDI input port of the engine, open from engine start to engine end.
// What arrives is copied into the capture ring, one for all inputs, that the
// capture pages read; short messages of the trigger input and
// system-exclusive data of the show-control input go on to the engine's
// dispatch (DispatchMidiInput). Whether an input's data is used depends on
// its flags only.
//
// System-exclusive data arrives in a pool of buffers queued on the port. A
// buffer of an input that is not the show-control input is queued again at
// once; one of the show-control input travels to the engine's receiver, which
// gives it back (CInputDeviceList::GiveBack) once it has read it, so the pool
// is large enough for a burst while earlier messages wait. Buffers are freed
// only with the input, never while the port or the receiver may hold them.
//
// Threading: Open, Close and AddBuffer on the user-interface thread, the flag
// setters on any; the port's callback runs on its delivery thread, one call at
// a time per input, the inputs at the same time. The ring is written
// under one lock shared by the inputs, so no input drops a message because
// another one is writing; the pages read it without a lock and may see a
// message that is still being written.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Types.h"
#include "platform/midi/Input.h"

class CEffectEngine;

// The capture ring: bytes in arrival order at the counter, which wraps from
// the last position to 0.
constexpr int kMidiCaptureSize = 1536;
// The position the next byte goes to (0 to kMidiCaptureSize - 1).
int GetMidiCaptureCounter();
std::uint8_t GetMidiCaptureByte(int position);

class CMidiInput {
public:
    static constexpr int kBuffers = 16;
    static constexpr plat::DWORD kBufferSize = 1024;

    // Closed, no flags; the capture ring's counter starts again at 0.
    explicit CMidiInput(CEffectEngine* owner);
    // Closes the port and frees the buffers.
    ~CMidiInput();
    CMidiInput(const CMidiInput&) = delete;
    CMidiInput& operator=(const CMidiInput&) = delete;

    // Opens the port (the platform's input of that device id), queues the
    // buffers and starts it: 1, or 0 when the port cannot be opened (or is
    // open already).
    int Open(plat::midi::Input* port, int deviceId);
    // Stops and closes the port; every buffer comes back to the input first.
    // With MidiInReset of Settings (default 1) the port is also reset. 1.
    int Close();
    bool IsOpen() const;

    // Gives a buffer of this input back to its port; a buffer that is not
    // this input's, or one given back while closed, is kept but not queued.
    void AddBuffer(plat::midi::MidiHeader* header);
    bool OwnsBuffer(const plat::midi::MidiHeader* header) const;

    void SetTrigger(bool on) { m_bTrigger = on; }
    bool IsTrigger() const { return m_bTrigger; }
    void SetShowControl(bool on) { m_bShowControl = on; }
    bool IsShowControl() const { return m_bShowControl; }
    void SetTimeCode(bool on) { m_bTimeCode = on; }
    bool IsTimeCode() const { return m_bTimeCode; }

private:
    struct Buffer {
        plat::midi::MidiHeader header;
        std::array<std::uint8_t, kBufferSize> data{};
    };

    void OnInput(const plat::midi::InputEvent& event);
    void Queue(plat::midi::MidiHeader* header);

    CEffectEngine* m_pOwner;
    plat::midi::Input* m_pPort = nullptr;  // the platform's; null while closed
    int m_nDeviceId = -1;
    std::atomic<bool> m_bTimeCode{false};
    std::atomic<bool> m_bTrigger{false};
    std::atomic<bool> m_bShowControl{false};
    std::atomic<bool> m_bClosing{false};
    std::vector<std::unique_ptr<Buffer>> m_buffers;
};
