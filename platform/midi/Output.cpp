/*
 * Checks arguments and state, then hands the work to the backend's Do methods. Sends and resets
 * hold openMutex_ throughout, so the backend gets them one at a time and only while open. A long
 * message's flags record who owns it: LongMsgAt marks it queued, Done gives it back.
 */
#include "platform/midi/Output.h"

namespace plat::midi {

bool Output::IsOpen() const {
    std::lock_guard lock(openMutex_);
    return open_;
}

MMRESULT Output::Open(DoneCallback onDone) {
    std::lock_guard lifecycle(lifecycleMutex_);
    std::lock_guard lock(openMutex_);
    if (open_) return MMSYSERR_ALLOCATED;
    // Set before DoOpen, so the callback is in place before the backend can start any work.
    onDone_ = std::move(onDone);
    const MMRESULT result = DoOpen();
    if (result != MMSYSERR_NOERROR) {
        onDone_ = nullptr;
        return result;
    }
    open_ = true;
    return MMSYSERR_NOERROR;
}

MMRESULT Output::Close() {
    // Held to the end, so no Open can slip in while openMutex_ is free around DoClose.
    std::lock_guard lifecycle(lifecycleMutex_);
    std::unique_lock lock(openMutex_);
    if (!open_) return MMSYSERR_INVALHANDLE;
    open_ = false;
    lock.unlock();
    // Not under the lock: the backend joins its threads, whose done callbacks
    // may ask IsOpen. No sender is inside: they send under the lock.
    DoClose();
    lock.lock();
    // Cleared only now, because DoClose hands back held headers through this callback.
    onDone_ = nullptr;
    return MMSYSERR_NOERROR;
}

MMRESULT Output::ShortMsgAt(DWORD message, std::int64_t delayUs) {
    const std::uint8_t bytes[3] = {std::uint8_t(message), std::uint8_t(message >> 8),
                                   std::uint8_t(message >> 16)};
    const std::size_t size = ShortMessageLength(bytes[0]);
    if (size == 0) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(openMutex_);
    if (!open_) return MMSYSERR_INVALHANDLE;
    return DoShort(bytes, size, delayUs < 0 ? 0 : delayUs);
}

MMRESULT Output::PrepareHeader(MidiHeader* header) {
    if (!header || (!header->data && header->bufferLength)) return MMSYSERR_INVALPARAM;
    header->flags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT Output::UnprepareHeader(MidiHeader* header) {
    if (!header) return MMSYSERR_INVALPARAM;
    if (header->flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
    header->flags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT Output::LongMsgAt(MidiHeader* header, std::int64_t delayUs) {
    if (!header || !header->data || header->bufferLength == 0) return MMSYSERR_INVALPARAM;
    if (!(header->flags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
    if (header->flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
    std::lock_guard lock(openMutex_);
    if (!open_) return MMSYSERR_INVALHANDLE;
    // Marked before DoLong, which may call Done before it returns; marking later could touch a
    // header the callback has freed.
    header->flags = (header->flags & ~MHDR_DONE) | MHDR_INQUEUE;
    const MMRESULT result = DoLong(header, delayUs < 0 ? 0 : delayUs);
    // Only a failure touches the header again, so a backend that returns an error must not have
    // called Done for it.
    if (result != MMSYSERR_NOERROR) header->flags &= ~MHDR_INQUEUE;
    return result;
}

MMRESULT Output::Reset() {
    std::lock_guard lock(openMutex_);
    if (!open_) return MMSYSERR_INVALHANDLE;
    return DoReset();
}

void Output::Done(MidiHeader* header) {
    // Flags change first, as the callback may free the header.
    header->flags = (header->flags & ~MHDR_INQUEUE) | MHDR_DONE;
    if (onDone_) onDone_(header);
}

DWORD Output::ResetMessage(int index) {
    // Two messages per channel: index 5 gives status 0xB2 with controller 123, index 4 the same
    // status with 64.
    const std::uint8_t status = std::uint8_t(0xB0 | (index / 2));
    return index % 2 == 0 ? PackShortMessage(status, 64, 0) : PackShortMessage(status, 123, 0);
}

}  // namespace plat::midi
