/*
 * Turns calls on a sound into atomic words in its voice or family, and answers position queries
 * from the words published there. The voice holds what is private to one member (play request,
 * levels, generation); the family holds what duplicates share (samples, seek, member list,
 * leader). Each seek carries a sequence number, and a published position counts only when its
 * number matches the latest seek. The family mutex guards the member list and seek changes, while
 * the owner mutex guards access to the device behind a mixer. After a loss, members stay lost
 * until Restore gives them the mixer's current generation.
 */
#include "platform/audio/Buffer.h"

#include <algorithm>
#include <atomic>

#include "platform/audio/Device.h"
#include "platform/audio/Mixer.h"

namespace plat::audio {

namespace {

// Volume takes the high half and pan the low half, so one atomic store changes both together. The
// pan passes through uint32_t because a negative value would otherwise sign-extend over the
// volume: -600 and -1 pack to 0xFFFFFDA8FFFFFFFF.
uint64_t PackLevels(LONG volume, LONG pan) {
    return uint64_t(uint32_t(volume)) << 32 | uint32_t(pan);
}

LONG VolumeOf(uint64_t levels) {
    return LONG(int32_t(uint32_t(levels >> 32)));
}

LONG PanOf(uint64_t levels) {
    return LONG(int32_t(uint32_t(levels)));
}

// Whether a member's device has lost it.
bool IsMemberLost(const detail::Voice& v) {
    // A device that runs again is not enough: the generations differ until Restore copies the
    // mixer's number into the voice.
    return v.mixer->lost.load() || v.generation.load() != v.mixer->generation.load();
}

// A member's position as the family sees it: a seek the member's mixer has
// not taken yet counts as done.
uint32_t PositionOf(const detail::Voice& v, uint64_t seek, bool* running) {
    // Acquires what the mixer released with it: the samples before the
    // position are consumed and may be rewritten.
    const uint64_t word = v.published.load(std::memory_order_acquire);
    // Differing sequence numbers mean the published frame predates the latest seek, so the seek's
    // target is the answer. The member then counts as not running, even if it is playing.
    if (detail::SequenceOf(word) != detail::SequenceOf(seek)) {
        *running = false;
        return detail::FrameOf(seek);
    }
    *running = (uint32_t(word) & detail::Voice::kRunningBit) != 0 && !IsMemberLost(v);
    return detail::FrameOf(word);
}

}  // namespace

Buffer::Buffer(std::shared_ptr<detail::Mixer> mixer, std::unique_ptr<detail::Voice> voice)
    : mixer_(std::move(mixer)), voice_(std::move(voice)) {}

Buffer::~Buffer() {
    detail::Family& f = *voice_->family;
    {
        // The voice leaves the list before it is detached and freed, so position calls on its
        // siblings cannot reach a dead voice. The lock ends before the voice goes, because the
        // mutex lives in the family reached through it.
        std::lock_guard lock(f.mutex);
        std::erase(f.members, voice_.get());
        // Without a leader, the remaining members each answer position calls from their own voice.
        if (f.leader == voice_.get()) {
            f.leader = nullptr;
            f.leaderAlive.store(false);
            f.leaderRunning.store(false);
        }
    }
    mixer_->Detach(voice_.get());
    voice_.reset();
}

bool Buffer::IsLost(bool report) const {
    {
        std::lock_guard lock(mixer_->ownerMutex);
        // With no owner left the buffer stays lost: Restore fails on the same test.
        if (!mixer_->owner) return true;
        // Lets the backend report a stop.
        if (report)
            mixer_->owner->IsLost();
        else
            mixer_->owner->PollLoss();
    }
    return IsMemberLost(*voice_);
}

HRESULT Buffer::Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2,
                     DWORD flags) {
    if (!p1 || !n1) return DSERR_INVALIDPARAM;
    *p1 = nullptr;
    *n1 = 0;
    if (p2) *p2 = nullptr;
    if (n2) *n2 = 0;
    if (IsLost()) return DSERR_BUFFERLOST;
    const detail::Family& f = *voice_->family;
    // Both flags replace the caller's values before the range check, so an ignored argument cannot
    // cause a refusal.
    if (flags & DSBLOCK_FROMWRITECURSOR) {
        DWORD play = 0;
        GetCurrentPosition(&play, &offset);
    }
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = f.bytes;
    if (offset >= f.bytes || bytes == 0 || bytes > f.bytes) return DSERR_INVALIDPARAM;
    // In a ring of 1000 bytes, offset 900 and 300 bytes give 100 at the end and 200 from the
    // start. A caller that passes no second pair must read the first count to see that it got
    // less.
    const DWORD first = std::min(bytes, f.bytes - offset);
    *p1 = f.data.get() + offset;
    *n1 = first;
    if (bytes > first && p2 && n2) {
        *p2 = f.data.get();
        *n2 = bytes - first;
    }
    return DS_OK;
}

HRESULT Buffer::Unlock(void* p1, DWORD n1, void* p2, DWORD n2) {
    const detail::Family& f = *voice_->family;
    // A null region is accepted only with size 0. The pointer is checked against both ends first,
    // so the subtraction cannot go negative before it is compared with the size.
    auto inside = [&f](const void* p, DWORD n) {
        if (!p) return n == 0;
        const auto* b = static_cast<const uint8_t*>(p);
        return b >= f.data.get() && b <= f.data.get() + f.bytes &&
               n <= DWORD(f.data.get() + f.bytes - b);
    };
    if (!inside(p1, n1) || !inside(p2, n2)) return DSERR_INVALIDPARAM;
    // Publishes what was written: every Mix() from the next on acquires it
    // before it reads the samples.
    voice_->family->writes.fetch_add(1, std::memory_order_release);
    return DS_OK;
}

HRESULT Buffer::Play(bool looping) {
    // The sound is asked for before the device's dropouts go to the trace (a
    // log line and its thread's wake-up).
    const bool lost = IsLost(false);
    if (!lost)
        voice_->request.store(detail::Voice::kPlay | (looping ? detail::Voice::kLoop : 0),
                              std::memory_order_release);
    {
        std::lock_guard lock(mixer_->ownerMutex);
        if (mixer_->owner) mixer_->owner->ReportDropoutsNow();
    }
    if (lost) return DSERR_BUFFERLOST;
    mixer_->PrepareConverter(*voice_, detail::Mixer::PrepareReason::Level);
    return DS_OK;
}

void Buffer::PrepareConverter() {
    mixer_->PrepareConverter(*voice_, detail::Mixer::PrepareReason::Ahead);
}

HRESULT Buffer::Stop() {
    // Play and loop share this word, so one store clears both. There is no loss test, so stopping
    // a lost buffer succeeds too.
    voice_->request.store(0, std::memory_order_release);
    return DS_OK;
}

HRESULT Buffer::GetStatus(DWORD* status) const {
    if (!status) return DSERR_INVALIDPARAM;
    // A lost buffer is a successful answer here, with the lost flag alone, whatever was last
    // requested.
    if (IsLost()) {
        *status = DSBSTATUS_BUFFERLOST;
        return DS_OK;
    }
    const uint32_t request = voice_->request.load(std::memory_order_acquire);
    mixer_->PrepareConverter(*voice_, detail::Mixer::PrepareReason::Poll);
    *status = 0;
    if (request & detail::Voice::kPlay) {
        *status |= DSBSTATUS_PLAYING;
        if (request & detail::Voice::kLoop) *status |= DSBSTATUS_LOOPING;
    }
    return DS_OK;
}

HRESULT Buffer::GetCurrentPosition(DWORD* play, DWORD* write) const {
    detail::Family& f = *voice_->family;
    std::lock_guard lock(f.mutex);
    // Read once under the mutex that seeks also take, so every member is judged against the same
    // seek.
    const uint64_t seek = f.seek.load();
    // Read before the members (see Mixer::Latch): a duplicate that starts
    // reads from here, behind what the master consumed.
    const uint64_t leaderState = f.leaderState.load();
    const detail::Voice& reference = f.leader ? *f.leader : *voice_;
    bool running = false;
    const uint32_t position = PositionOf(reference, seek, &running);
    // The least advanced playing member bounds what may be rewritten, and
    // while a member is not playing, so does where it would start.
    int64_t least = 0;
    bool anyStill = false;
    for (const detail::Voice* member : f.members) {
        if (member == &reference) continue;
        bool memberRunning = false;
        const uint32_t p = PositionOf(*member, seek, &memberRunning);
        if (memberRunning)
            least = std::min(least, detail::RingDistance(p, position, f.frames));
        else
            anyStill = true;
    }
    // The leader's state counts only if it belongs to the latest seek; a frame from before it
    // would pull the write cursor to an unrelated place.
    if (anyStill && f.leader && detail::SequenceOf(leaderState) == detail::SequenceOf(seek))
        least =
            std::min(least, detail::RingDistance(detail::FrameOf(leaderState), position, f.frames));
    const int64_t frames = f.frames;
    // The distance is zero or negative, so the cursor can only move back from the reference. The
    // remainder of a negative number is negative in C++, hence the second addition: with 1000
    // frames, position 20 and distance -50 give -30, then 970.
    const uint32_t writeFrame = uint32_t(((int64_t(position) + least) % frames + frames) % frames);
    uint32_t playFrame = position;
    // Until the reference has taken the seek its play cursor is out of date, so the seek target
    // stands in. The clamp keeps the offset inside the buffer.
    if (detail::SequenceOf(reference.published.load()) == detail::SequenceOf(seek))
        playFrame = std::min(reference.playCursor.load(), f.frames - 1);
    if (play) *play = playFrame * f.format.blockAlign;
    if (write) *write = writeFrame * f.format.blockAlign;
    return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(DWORD offset) {
    detail::Family& f = *voice_->family;
    if (offset >= f.bytes) return DSERR_INVALIDPARAM;
    std::lock_guard lock(f.mutex);
    // The new number makes even a seek to the same frame distinct from the last. With 4-byte
    // frames, offset 4099 becomes frame 1024, the whole frame below it.
    const uint32_t sequence = ++f.seekSequence;
    f.seek.store(uint64_t(sequence) << 32 | (offset / f.format.blockAlign),
                 std::memory_order_release);
    // Every member starts afresh there: converters already fed will not do.
    for (detail::Voice* member : f.members)
        member->mixer->PrepareConverter(*member, detail::Mixer::PrepareReason::Seek);
    return DS_OK;
}

HRESULT Buffer::SetLevels(bool volume, LONG value) {
    uint64_t levels = voice_->levels.load();
    uint64_t next;
    // A failed exchange reloads the current levels and the word is built again, so a pan set
    // meanwhile by another thread survives a volume change, and the reverse.
    do {
        next = volume ? PackLevels(value, PanOf(levels)) : PackLevels(VolumeOf(levels), value);
    } while (!voice_->levels.compare_exchange_weak(levels, next, std::memory_order_acq_rel));
    mixer_->PrepareConverter(*voice_, detail::Mixer::PrepareReason::Level);
    return DS_OK;
}

HRESULT Buffer::SetVolume(LONG volume) {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    return SetLevels(true, volume);
}

HRESULT Buffer::GetVolume(LONG* volume) const {
    if (!volume) return DSERR_INVALIDPARAM;
    *volume = VolumeOf(voice_->levels.load());
    return DS_OK;
}

HRESULT Buffer::SetPan(LONG pan) {
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    return SetLevels(false, pan);
}

HRESULT Buffer::GetPan(LONG* pan) const {
    if (!pan) return DSERR_INVALIDPARAM;
    *pan = PanOf(voice_->levels.load());
    return DS_OK;
}

HRESULT Buffer::Restore() {
    detail::Family& f = *voice_->family;
    std::lock_guard lock(f.mutex);
    bool anyLost = false;
    // The first pass only recovers devices and looks for stale generations; no member is changed
    // until all of them have passed. A failure midway therefore leaves requests and position as
    // they were. Locks are taken family first, then owner.
    for (detail::Voice* member : f.members) {
        detail::Mixer& mixer = *member->mixer;
        std::lock_guard ownerLock(mixer.ownerMutex);
        if (!mixer.owner) return DSERR_BUFFERLOST;
        if (mixer.lost.load() && !mixer.owner->RecoverFromLoss()) return DSERR_BUFFERLOST;
        // Also catches a device that is already running again, for instance recovered through
        // another family, while this member still has the old generation.
        anyLost = anyLost || member->generation.load() != mixer.generation.load();
    }
    if (!anyLost) return DS_OK;
    // One lost member stops the whole family. The request is cleared before the generation is
    // renewed, or an old Play would become valid again for a moment.
    for (detail::Voice* member : f.members) {
        member->request.store(0);
        member->generation.store(member->mixer->generation.load());
    }
    const uint32_t sequence = ++f.seekSequence;
    f.seek.store(uint64_t(sequence) << 32);
    return DS_OK;
}

HRESULT Buffer::Duplicate(Device& device, std::unique_ptr<Buffer>* duplicate) const {
    if (!duplicate) return DSERR_INVALIDPARAM;
    duplicate->reset();
    {
        std::lock_guard lock(device.mixer_->ownerMutex);
        if (!device.mixer_->owner) return DSERR_INVALIDCALL;
    }
    auto voice = std::make_unique<detail::Voice>(voice_->family, false, device.GetConverterType());
    if (!voice->fallback) return DSERR_OUTOFMEMORY;
    voice->levels.store(voice_->levels.load());
    // Set before the voice joins the family, since position calls follow the mixer pointer of each
    // member they find.
    voice->mixer = device.mixer_.get();
    voice->generation.store(device.mixer_->generation.load());
    detail::Family& f = *voice_->family;
    {
        std::lock_guard lock(f.mutex);
        // Starts where the family stands, as if it had always been a member.
        const uint64_t seek = f.seek.load();
        voice->appliedSequence = detail::SequenceOf(seek);
        voice->pos = detail::FrameOf(seek);
        // The leader's frame is used only if it has taken the latest seek; otherwise the duplicate
        // starts at the seek target.
        if (f.leader && detail::SequenceOf(f.leader->published.load()) == voice->appliedSequence)
            voice->pos = detail::FrameOf(f.leader->published.load());
        voice->published.store(uint64_t(voice->appliedSequence) << 32 | voice->pos);
        f.members.push_back(voice.get());
    }
    // The voice is already in the list here, so the write cursor takes it into account from its
    // first period. If no voice is free it must leave the list again before it is destroyed on
    // return.
    if (!device.mixer_->Attach(voice.get())) {
        {
            std::lock_guard lock(f.mutex);
            std::erase(f.members, voice.get());
        }
        device.ReportNoVoice();
        return DSERR_ALLOCATED;
    }
    duplicate->reset(new Buffer(device.mixer_, std::move(voice)));
    return DS_OK;
}

const WaveFormat& Buffer::GetFormat() const {
    return voice_->family->format;
}

DWORD Buffer::GetSize() const {
    return voice_->family->bytes;
}

}  // namespace plat::audio
