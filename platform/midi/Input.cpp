/*
 * Turns a raw MIDI byte stream into short messages and filled system-exclusive buffers, and hands
 * both to one callback. Backend bytes enter through Receive, whose parser state lasts between
 * calls, so a message may be split anywhere. AddBuffer feeds the queue that SysexByte draws from;
 * EndSysex, SysexByte and HandBackAll give the headers back. Locks are taken in the order
 * lifecycle, delivery, queue, and the queue lock is not held while the callback runs.
 */
#include "platform/midi/Input.h"

namespace plat::midi {

bool Input::IsOpen() const {
    return open_.load();
}

MMRESULT Input::Open(Callback callback) {
    std::lock_guard lifecycle(lifecycleMutex_);
    std::lock_guard lock(deliveryMutex_);
    if (open_) return MMSYSERR_ALLOCATED;
    callback_ = std::move(callback);
    const MMRESULT result = DoOpen();
    if (result != MMSYSERR_NOERROR) {
        callback_ = nullptr;
        return result;
    }
    open_ = true;
    return MMSYSERR_NOERROR;
}

MMRESULT Input::Close() {
    std::lock_guard lifecycle(lifecycleMutex_);
    if (!open_) return MMSYSERR_INVALHANDLE;
    // Outside the delivery lock: the backend's thread may be waiting for it.
    DoStop();
    {
        std::lock_guard lock(deliveryMutex_);
        {
            std::lock_guard queueLock(queueMutex_);
            // open_ stays true until the hand-back is over, so without this flag a buffer queued
            // again from the callback would remain in queue_ after Close.
            closing_ = true;
        }
        started_ = false;
        HandBackAll(0);
        open_ = false;
    }
    DoClose();
    std::lock_guard lock(deliveryMutex_);
    callback_ = nullptr;
    std::lock_guard queueLock(queueMutex_);
    // open_ is false by now, so AddBuffer goes on refusing until the next Open.
    closing_ = false;
    return MMSYSERR_NOERROR;
}

MMRESULT Input::Start() {
    std::lock_guard lifecycle(lifecycleMutex_);
    std::lock_guard lock(deliveryMutex_);
    if (!open_) return MMSYSERR_INVALHANDLE;
    if (started_) return MMSYSERR_NOERROR;
    running_ = 0;
    pendingSize_ = 0;
    started_ = true;
    // The delivery lock is still held: a backend thread that has bytes at once waits in Receive
    // until Start returns, so DoStart must not wait for a delivery.
    DoStart();
    return MMSYSERR_NOERROR;
}

MMRESULT Input::Stop() {
    std::lock_guard lifecycle(lifecycleMutex_);
    if (!open_) return MMSYSERR_INVALHANDLE;
    DoStop();
    std::lock_guard lock(deliveryMutex_);
    started_ = false;
    HandBackAll(0);
    return MMSYSERR_NOERROR;
}

MMRESULT Input::PrepareHeader(MidiHeader* header) {
    if (!header || !header->data || header->bufferLength == 0) return MMSYSERR_INVALPARAM;
    header->flags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT Input::UnprepareHeader(MidiHeader* header) {
    if (!header) return MMSYSERR_INVALPARAM;
    if (header->flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
    header->flags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT Input::AddBuffer(MidiHeader* header) {
    // SysexByte stores a byte before it checks for a full buffer, so a length of zero would be
    // overrun.
    if (!header || !header->data || header->bufferLength == 0) return MMSYSERR_INVALPARAM;
    if (!(header->flags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
    if (header->flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
    std::lock_guard lock(queueMutex_);
    if (!open_ || closing_) return MMSYSERR_INVALHANDLE;
    header->bytesRecorded = 0;
    // MHDR_INQUEUE stays set while the buffer is filled, until it is handed back; the queue holds
    // only the pointer, so the header must live that long.
    header->flags = (header->flags & ~MHDR_DONE) | MHDR_INQUEUE;
    queue_.push_back(header);
    return MMSYSERR_NOERROR;
}

void Input::Receive(const std::uint8_t* bytes, std::size_t size, DWORD timestampMs) {
    std::lock_guard lock(deliveryMutex_);
    if (!started_) return;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0xF8) {
            // Real-time bytes go out at once, inside anything.
            if (ShortMessageLength(b) == 1) Deliver({InputMessage::Data, b, nullptr, timestampMs});
            continue;
        }
        if (b == 0xF0) {
            if (inSysex_) EndSysex(InputMessage::LongError, timestampMs);
            inSysex_ = true;
            // System-exclusive data cancels running status: data bytes after the F7 are stray
            // until a new status byte.
            running_ = 0;
            pendingSize_ = 0;
            SysexByte(b, timestampMs);
            continue;
        }
        if (b == 0xF7) {
            if (inSysex_) {
                SysexByte(b, timestampMs);
                EndSysex(InputMessage::LongData, timestampMs);
            }
            continue;
        }
        if (b & 0x80) {
            if (inSysex_) EndSysex(InputMessage::LongError, timestampMs);
            const std::size_t length = ShortMessageLength(b);
            // A short message cut off by a new status byte is dropped without an event.
            pendingSize_ = 0;
            // Only channel statuses (80 to EF) can be repeated implicitly; F1 to F6 clear the
            // running status.
            running_ = b < 0xF0 ? b : 0;
            if (length == 1) {
                Deliver({InputMessage::Data, b, nullptr, timestampMs});
            } else if (length > 1) {
                pending_[0] = b;
                pendingSize_ = 1;
            }
            continue;
        }
        if (inSysex_) {
            SysexByte(b, timestampMs);
            continue;
        }
        if (pendingSize_ == 0) {
            if (!running_) continue;  // a stray data byte
            // Running status: after 90 3C 40, the bytes 3E 40 alone give 90 3E 40.
            pending_[0] = running_;
            pendingSize_ = 1;
        }
        pending_[pendingSize_++] = b;
        if (pendingSize_ == ShortMessageLength(pending_[0])) {
            DWORD message = 0;
            // The first byte goes lowest: 90 3C 40 becomes 0x403C90.
            for (std::size_t k = 0; k < pendingSize_; ++k) message |= DWORD(pending_[k]) << (8 * k);
            pendingSize_ = 0;
            Deliver({InputMessage::Data, message, nullptr, timestampMs});
        }
    }
}

// The caller holds deliveryMutex_, which keeps Close from clearing callback_ during the call.
void Input::Deliver(const InputEvent& event) {
    if (callback_) callback_(event);
}

MidiHeader* Input::PopBuffer() {
    std::lock_guard lock(queueMutex_);
    if (queue_.empty()) return nullptr;
    MidiHeader* header = queue_.front();
    queue_.pop_front();
    return header;
}

void Input::SysexByte(std::uint8_t byte, DWORD timestampMs) {
    // A buffer is taken only when a byte needs one, so one queued in mid-message catches the
    // remaining bytes.
    if (!current_) current_ = PopBuffer();
    if (!current_) {
        ++dropped_;
        return;
    }
    current_->data[current_->bytesRecorded++] = byte;
    // An F7 in the last place is left to EndSysex: with four bytes of room, F0 01 02 F7 comes back
    // once, as a finished message.
    if (current_->bytesRecorded == current_->bufferLength && byte != 0xF7) {
        // Full: hand it back and go on in the next buffer.
        MidiHeader* full = current_;
        current_ = nullptr;
        // The flags change before the callback runs, so it can queue the same header again at
        // once.
        full->flags = (full->flags & ~MHDR_INQUEUE) | MHDR_DONE;
        Deliver({InputMessage::LongData, 0, full, timestampMs});
    }
}

void Input::EndSysex(InputMessage type, DWORD timestampMs) {
    inSysex_ = false;
    if (current_) {
        MidiHeader* header = current_;
        current_ = nullptr;
        header->flags = (header->flags & ~MHDR_INQUEUE) | MHDR_DONE;
        Deliver({type, 0, header, timestampMs});
    }
    // Reported apart from the buffer: a message of six bytes that found no buffer gives one
    // LongError with the count 6.
    if (dropped_) {
        const DWORD dropped = dropped_;
        dropped_ = 0;
        Deliver({InputMessage::LongError, dropped, nullptr, timestampMs});
    }
}

void Input::HandBackAll(DWORD timestampMs) {
    if (current_) {
        MidiHeader* header = current_;
        current_ = nullptr;
        header->flags = (header->flags & ~MHDR_INQUEUE) | MHDR_DONE;
        Deliver({header->bytesRecorded ? InputMessage::LongError : InputMessage::LongData, 0,
                 header, timestampMs});
    }
    // The rest of a message cut here is skipped as stray data after the next Start.
    inSysex_ = false;
    dropped_ = 0;
    running_ = 0;
    pendingSize_ = 0;
    // Buffers the callback queues again meanwhile stay queued (except while
    // closing, when AddBuffer refuses them).
    std::deque<MidiHeader*> queued;
    {
        std::lock_guard lock(queueMutex_);
        // Swapped out so that the callback can take queueMutex_ in AddBuffer without deadlock, and
        // so that the loop ends even if every buffer is queued again.
        queued.swap(queue_);
    }
    for (MidiHeader* header : queued) {
        header->bytesRecorded = 0;
        header->flags = (header->flags & ~MHDR_INQUEUE) | MHDR_DONE;
        Deliver({InputMessage::LongData, 0, header, timestampMs});
    }
}

}  // namespace plat::midi
