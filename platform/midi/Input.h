#pragma once
// One MIDI input port, in the manner of the multimedia MIDI input calls, with
// the queued-buffer model for system-exclusive data: data goes only into
// buffers the caller queued with AddBuffer, in order; a complete message hands
// its buffer back (LongData), a full buffer is handed back and the message
// goes on in the next one, a message broken by a status byte is handed back as
// LongError, and data with no buffer queued is dropped (LongError, no header).
//
// Threading: Open, Close, Start, Stop and Reset on the owner's thread, never
// from the callback. AddBuffer from any thread, also from the callback. The
// callback runs on the port's delivery thread (for Stop, Reset and Close on
// the caller's), one call at a time per input, and never after Close returns;
// inputs do not wait for each other.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "platform/midi/MidiTypes.h"

namespace plat::midi {

class Input {
public:
    using Callback = std::function<void(const InputEvent&)>;

    explicit Input(PortInfo info) : info_(std::move(info)) {}
    virtual ~Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    const PortInfo& Info() const { return info_; }
    bool IsOpen() const;

    // Fails (and stays closed) when the device cannot be reached.
    MMRESULT Open(Callback callback);
    // Stops and hands back every queued buffer; then the caller may free them.
    MMRESULT Close();
    // Delivery begins; timestamps count from here.
    MMRESULT Start();
    // Delivery ends; every queued buffer is handed back (done, 0 bytes; a
    // partly filled one as LongError with what it holds).
    MMRESULT Stop();
    MMRESULT Reset() { return Stop(); }

    MMRESULT PrepareHeader(MidiHeader* header);
    // MIDIERR_STILLPLAYING while the header is queued.
    MMRESULT UnprepareHeader(MidiHeader* header);
    MMRESULT AddBuffer(MidiHeader* header);

protected:
    virtual MMRESULT DoOpen() = 0;
    virtual void DoClose() = 0;
    // After DoStop returns no Receive is running or will come until DoStart.
    virtual void DoStart() = 0;
    virtual void DoStop() = 0;

    // For backends, on their delivery thread: raw bytes as they arrived (whole
    // messages or pieces of them), with the time since Start.
    void Receive(const std::uint8_t* bytes, std::size_t size, DWORD timestampMs);

private:
    void Deliver(const InputEvent& event);
    void SysexByte(std::uint8_t byte, DWORD timestampMs);
    void EndSysex(InputMessage type, DWORD timestampMs);
    MidiHeader* PopBuffer();
    void HandBackAll(DWORD timestampMs);

    PortInfo info_;
    Callback callback_;
    std::mutex lifecycleMutex_;  // Open, Close, Start, Stop among themselves
    // Held while delivering: one callback at a time per input, and none once
    // Stop or Close hold it.
    std::mutex deliveryMutex_;
    std::atomic<bool> open_{false};  // written under deliveryMutex_
    bool started_ = false;           // under deliveryMutex_
    // Parser state, under deliveryMutex_.
    std::uint8_t running_ = 0;
    std::uint8_t pending_[3] = {};
    std::size_t pendingSize_ = 0;
    bool inSysex_ = false;
    MidiHeader* current_ = nullptr;  // the buffer being filled
    DWORD dropped_ = 0;              // sysex bytes with no buffer
    // The queue, its own lock so that the callback may AddBuffer.
    std::mutex queueMutex_;
    std::deque<MidiHeader*> queue_;
    bool closing_ = false;  // under queueMutex_: AddBuffer refuses while Close hands back
};

}  // namespace plat::midi
