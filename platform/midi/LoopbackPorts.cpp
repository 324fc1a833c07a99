/*
 * Keeps MIDI traffic inside the process: each message sent is stamped and stored, and goes
 * straight on to a connected input on the sender's thread. Short, long and reset messages all pass
 * through Record. Each object's mutex guards its own lists and flags, and is let go before Done,
 * Inject or Receive, since those run code outside the object.
 */
#include "platform/midi/LoopbackPorts.h"

#include <utility>

#include "platform/core/Clock.h"

namespace plat::midi {

LoopbackOutput::LoopbackOutput(std::string name)
    : Output(PortInfo{std::move(name), false, Backend::Loopback}) {}

// Closing must happen here: once the base destructor runs, this class's DoClose can no longer be
// reached.
LoopbackOutput::~LoopbackOutput() {
    if (IsOpen()) Close();
}

std::vector<LoopbackOutput::Message> LoopbackOutput::Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

void LoopbackOutput::ClearSent() {
    std::lock_guard lock(mutex_);
    sent_.clear();
}

void LoopbackOutput::ConnectTo(LoopbackInput* input) {
    std::lock_guard lock(mutex_);
    peer_ = input;
}

void LoopbackOutput::HoldLongMessages(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
}

void LoopbackOutput::ReleaseLongMessages() {
    // The list is emptied under the lock before the first Done, so two threads releasing at once
    // cannot hand back the same header twice.
    for (MidiHeader* header : TakeHeld()) Done(header);
}

bool LoopbackOutput::FailNextOpen(bool fail) {
    std::lock_guard lock(mutex_);
    return std::exchange(failOpen_, fail);
}

std::vector<MidiHeader*> LoopbackOutput::TakeHeld() {
    std::lock_guard lock(mutex_);
    return std::exchange(held_, {});
}

MMRESULT LoopbackOutput::DoOpen() {
    std::lock_guard lock(mutex_);
    // Reading the flag also clears it, so one request fails one open and the next succeeds.
    return std::exchange(failOpen_, false) ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
}

void LoopbackOutput::DoClose() {
    ReleaseLongMessages();
}

void LoopbackOutput::Record(const std::uint8_t* bytes, std::size_t size, std::int64_t delayUs) {
    LoopbackInput* peer = nullptr;
    {
        std::lock_guard lock(mutex_);
        // The clock counts milliseconds: at 20 with a delay of 1500 the stamp is 21500.
        sent_.push_back({GetClock().Now64() * 1000 + std::uint64_t(delayUs),
                         std::vector<std::uint8_t>(bytes, bytes + size)});
        peer = peer_;
    }
    // The delay only shows in the stamp; the input gets the bytes at once. It must outlive the
    // connection, as only its pointer is kept.
    if (peer) peer->Inject(std::vector<std::uint8_t>(bytes, bytes + size));
}

MMRESULT LoopbackOutput::DoShort(const std::uint8_t* bytes, std::size_t size,
                                 std::int64_t delayUs) {
    Record(bytes, size, delayUs);
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackOutput::DoLong(MidiHeader* header, std::int64_t delayUs) {
    Record(header->data, header->bufferLength, delayUs);
    {
        // Testing and queuing under one lock keeps a release from falling between them.
        std::lock_guard lock(mutex_);
        if (hold_) {
            held_.push_back(header);
            return MMSYSERR_NOERROR;
        }
    }
    Done(header);
    return MMSYSERR_NOERROR;
}

MMRESULT LoopbackOutput::DoReset() {
    ReleaseLongMessages();
    for (int i = 0; i < kResetMessages; ++i) {
        const DWORD message = ResetMessage(i);
        const std::uint8_t bytes[3] = {std::uint8_t(message), std::uint8_t(message >> 8),
                                       std::uint8_t(message >> 16)};
        Record(bytes, 3, 0);
    }
    return MMSYSERR_NOERROR;
}

LoopbackInput::LoopbackInput(std::string name)
    : Input(PortInfo{std::move(name), false, Backend::Loopback}) {}

LoopbackInput::~LoopbackInput() {
    if (IsOpen()) Close();
}

void LoopbackInput::Inject(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t start = 0;
    {
        std::lock_guard lock(mutex_);
        start = startMs_;
    }
    Receive(bytes.data(), bytes.size(), DWORD(GetClock().Now64() - start));
}

void LoopbackInput::InjectShort(DWORD message) {
    const std::uint8_t status = std::uint8_t(message);
    const std::size_t size = ShortMessageLength(status);
    std::vector<std::uint8_t> bytes;
    // Unpacks from the low byte up: 0x403C90 becomes 90 3C 40, while 0x05C0 has length 2 and
    // becomes C0 05.
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(std::uint8_t(message >> (8 * i)));
    Inject(bytes);
}

bool LoopbackInput::FailNextOpen(bool fail) {
    std::lock_guard lock(mutex_);
    return std::exchange(failOpen_, fail);
}

MMRESULT LoopbackInput::DoOpen() {
    std::lock_guard lock(mutex_);
    return std::exchange(failOpen_, false) ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
}

void LoopbackInput::DoStart() {
    std::lock_guard lock(mutex_);
    // Inject subtracts this from the clock, so timestamps restart at zero with each start.
    startMs_ = GetClock().Now64();
}

}  // namespace plat::midi
