#include "engine/devices/DSWaveEffect.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "engine/devices/SoundDeviceList.h"

KIV_REGISTER_EFFECT(EFFECT_WAVE, CDSWaveEffect)

using plat::DWORD;
using plat::audio::Buffer;

namespace {

std::atomic<int> g_busyWaitLimitMs{1000};

// The thread the refills run on: an operation called there never waits.
std::atomic<std::thread::id> g_refillThread{};

constexpr plat::LONG kSilentVolume = plat::audio::DSBVOLUME_MIN;

CSoundDeviceList* SoundDevices() {
    CEffectEngine* engine = GetEffectEngine();
    return engine
               ? dynamic_cast<CSoundDeviceList*>(engine->GetOutputDeviceList(CSubMixer::MODE_WAVE))
               : nullptr;
}

// The service lock, then the effect's: the order of a fade step on the timer thread.
class OperationLock {
public:
    explicit OperationLock(plat::CriticalSection& effectLock)
        : service_(GetEffectTimerLock()), effect_(effectLock) {}

private:
    plat::ScopedLock service_;
    plat::ScopedLock effect_;
};

}  // namespace

// The busy word for one scope, when it can be had.
class CDSWaveEffect::BusyHold {
public:
    explicit BusyHold(CDSWaveEffect& effect) : effect_(effect), taken_(effect.TakeBusy()) {}
    ~BusyHold() {
        if (taken_) effect_.GiveBusy();
    }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

private:
    CDSWaveEffect& effect_;
    bool taken_;
};

CDSWaveEffect::CDSWaveEffect(plat::HWND notifyWindow) : CEffect(notifyWindow) {
    m_nType = EFFECT_WAVE;
    m_strTypeName = "Wave";
    m_strDescription = "WAVE File";
    LoadWaveSettings();
}

CDSWaveEffect::CDSWaveEffect(const CDSWaveEffect& source) : CEffect(source) {
    plat::ScopedLock guard(const_cast<CDSWaveEffect&>(source).m_lock);
    m_waveFormat = source.m_waveFormat;
}

CDSWaveEffect::~CDSWaveEffect() {
    OperationLock lock(m_lock);
    DeleteRefillTimer();
    // The list may be half gone: the buffers stop without telling its groups.
    for (auto& buffer : m_buffers)
        if (buffer) buffer->Stop();
    ReleaseBuffers();
}

CEffect* CDSWaveEffect::Clone() const {
    return new CDSWaveEffect(*this);
}

void CDSWaveEffect::SetBusyWaitLimit(int ms) {
    g_busyWaitLimitMs.store(std::max(0, ms));
}

// ---------------------------------------------------------------------------
// The busy word

bool CDSWaveEffect::TryTakeBusy() {
    int expected = 0;
    if (!m_nBusy.compare_exchange_strong(expected, 1)) return false;
    m_busyHolder.store(std::this_thread::get_id());
    return true;
}

void CDSWaveEffect::GiveBusy() {
    m_busyHolder.store(std::thread::id());
    m_nBusy.store(0);
}

bool CDSWaveEffect::TakeBusy() {
    if (TryTakeBusy()) return true;
    const std::thread::id self = std::this_thread::get_id();
    // Waiting for our own thread, or on the refills' thread, would never end.
    if (m_busyHolder.load() == self || g_refillThread.load() == self) {
        ++m_nBusyFaults;
        return false;
    }
    // Under the service lock no refill can hold the word; only a fault gets here.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(g_busyWaitLimitMs.load());
    while (std::chrono::steady_clock::now() < deadline) {
        if (TryTakeBusy()) return true;
        std::this_thread::yield();
    }
    ++m_nBusyFaults;
    return false;
}

// ---------------------------------------------------------------------------
// Conversions

DWORD CDSWaveEffect::MsToBytes(long long ms) const {
    if (!m_pFormat || ms <= 0) return 0;
    const unsigned long long bytes = static_cast<unsigned long long>(m_pFormat->avgBytesPerSec) *
                                     static_cast<unsigned long long>(ms) / 1000;
    return static_cast<DWORD>(std::min<unsigned long long>(bytes, 0xFFFFFFFFu));
}

DWORD CDSWaveEffect::AlignDown(DWORD bytes) const {
    // Whole frames: 24-bit stereo is 6 bytes a frame, not a multiple of 4.
    const DWORD align = m_pFormat && m_pFormat->blockAlign ? m_pFormat->blockAlign : 1;
    return bytes - bytes % align;
}

void CDSWaveEffect::Silence(plat::BYTE* destination, DWORD count) const {
    if (!destination || count == 0) return;
    const bool eightBit = m_pFormat && m_pFormat->bitsPerSample == 8;
    std::memset(destination, eightBit ? 0x80 : 0, count);
}

// ---------------------------------------------------------------------------
// Buffers and the file

bool CDSWaveEffect::CreateBuffers(int startMs) {
    auto fail = [this] {
        ReleaseBuffers();
        return false;
    };
    ReleaseBuffers();  // never two files or two rings
    if (OpenWaveFile(m_strFilePath, m_pFile, m_pFormat, m_fileChunk) != WAVE_OK) return fail();
    if (FindWaveData(m_pFile, m_dataChunk, m_fileChunk) != 0 ||
        m_pFormat->formatTag != plat::audio::WaveFormat::kPcm || m_pFormat->blockAlign == 0 ||
        m_pFormat->samplesPerSec == 0)
        return fail();
    m_nDataStart = m_pFile->Position();
    m_nDataSize = AlignDown(m_dataChunk.size);
    m_dataChunk.size = m_nDataSize;
    ClearStream();

    // The segments in bytes, whole frames, never beyond the sound data.
    m_segmentBytes.clear();
    m_segmentBytes.reserve(size_t(m_segments.GetCount()));
    for (int i = 0; i < m_segments.GetCount(); ++i) {
        const CLoopEffect* s = m_segments.GetAt(i);
        m_segmentBytes.push_back({std::min(AlignDown(MsToBytes(s->GetStartMs())), m_nDataSize),
                                  std::min(AlignDown(MsToBytes(s->GetEndMs())), m_nDataSize),
                                  s->m_repeatCount});
    }

    // One pass lasts P ms; the length counts P + 1 a loop.
    const long long frames = m_nDataSize / m_pFormat->blockAlign;
    long long pass = m_segments.GetTotalLength();
    if (pass <= 0) pass = frames * 1000 / m_pFormat->samplesPerSec;
    pass = std::min<long long>(pass, INT_MAX / 2);
    const long long span = pass + 1;
    const long long loops = std::max(1, m_nPlayCount);
    m_nLength = static_cast<int>(std::min<long long>(loops * span, INT_MAX));

    const long long start = std::max(0, startMs);
    const long long skipped = start / span;
    if (skipped >= loops) {
        // At the very end: nothing is left to play.
        m_nPlaysLeft = 0;
        m_dataChunk.size = 0;
        m_nSegment = int(m_segmentBytes.size());
    } else {
        m_nPlaysLeft = static_cast<int>(loops - skipped - 1);
        if (start % span != 0 && !SeekData(static_cast<int>(start % span))) return fail();
    }

    const long long seconds = std::max(1, g_nWaveBuffers);
    const long long ring = std::min<long long>(
        static_cast<long long>(m_pFormat->avgBytesPerSec) * seconds, plat::audio::DSBSIZE_MAX);
    m_nRingSize = AlignDown(static_cast<DWORD>(ring));
    if (m_nRingSize == 0) return fail();

    // The master lives on the lowest assigned group's device; every assigned
    // group with a device gets a duplicate there, that group included.
    CSoundDeviceList* devices = SoundDevices();
    CSubMixer* groups = m_pOwnerList ? &m_pOwnerList->m_waveGroups : nullptr;
    bool ok = true;
    for (int g = 1; g <= kGroups && ok && devices && groups; ++g) {
        const int d = groups->GetDevice(g);
        if (!m_assignments.GetAssignFlag(g) || d == 0) continue;
        plat::audio::Device* device = devices->GetDirectSound(d - 1);
        if (!device) continue;
        if (!m_buffers[0]) {
            if (plat::audio::Failed(device->CreateBuffer(*m_pFormat, m_nRingSize, &m_buffers[0]))) {
                ok = false;
                break;
            }
            m_devices[0] = device;
            m_buffers[0]->SetVolume(kSilentVolume);
        }
        if (plat::audio::Failed(m_buffers[0]->Duplicate(*device, &m_buffers[g]))) continue;
        m_devices[g] = device;
        m_assignments.SetChannelOn(g, m_buffers[g].get());
    }
    if (!ok || !m_buffers[0]) return fail();
    return true;
}

// Positions the stream at ms into one pass (below its length).
bool CDSWaveEffect::SeekData(int ms) {
    if (m_segmentBytes.empty()) {
        const DWORD bytes = AlignDown(MsToBytes(ms));
        if (bytes > m_nDataSize) return false;
        if (m_pFile->Seek(m_nDataStart + bytes, plat::SeekOrigin::Begin) < 0) return false;
        m_dataChunk.size = m_nDataSize - bytes;
        return true;
    }
    if (ms >= m_segments.GetTotalLength()) {
        m_nSegment = int(m_segmentBytes.size());
        return true;
    }
    const DWORD fileMs = m_segments.MapPosition(static_cast<DWORD>(ms));
    m_nSegment = m_segments.GetCurrentSegment();
    if (m_nSegment < 0 || m_nSegment >= int(m_segmentBytes.size())) {
        m_nSegment = int(m_segmentBytes.size());
        return true;
    }
    const Segment& s = m_segmentBytes[size_t(m_nSegment)];
    m_nPass = m_segments.GetCurrentRepeat() + 1;
    m_nSegmentPosition =
        std::clamp(AlignDown(MsToBytes(fileMs)), s.start, std::max(s.start, s.end));
    m_nSegmentRemaining = s.end > m_nSegmentPosition ? s.end - m_nSegmentPosition : 0;
    return true;
}

DWORD CDSWaveEffect::ReadSound(DWORD count, plat::BYTE* destination) {
    DWORD total = 0;
    if (m_segmentBytes.empty()) {
        plat::UINT got = 0;
        ReadWaveData(m_pFile, count, destination, m_dataChunk, got);
        // A short read of part of a frame ends the data: what follows would be misaligned.
        const DWORD whole = AlignDown(got);
        if (whole != got) m_dataChunk.size = 0;
        return whole;
    }
    while (count > 0 && m_nSegment < int(m_segmentBytes.size())) {
        const Segment& s = m_segmentBytes[size_t(m_nSegment)];
        if (m_nPass == 0) {
            // A segment that does not end after its start plays nothing.
            if (s.end <= s.start) {
                ++m_nSegment;
                continue;
            }
            m_nSegmentPosition = s.start;
            m_nSegmentRemaining = s.end - s.start;
            m_nPass = 1;
        }
        const DWORD take = std::min(m_nSegmentRemaining, count);
        DWORD got = 0;
        if (take > 0 &&
            m_pFile->Seek(m_nDataStart + m_nSegmentPosition, plat::SeekOrigin::Begin) >= 0) {
            // Reads stay inside the segment, whatever the data chunk holds beyond it.
            plat::ChunkInfo bounded = m_dataChunk;
            bounded.size = take;
            plat::UINT read = 0;
            ReadWaveData(m_pFile, take, destination, bounded, read);
            got = AlignDown(std::min<DWORD>(read, take));
        }
        if (got == 0) {
            // Nothing comes from this segment: it ends here, with every repeat.
            m_nPass = 0;
            ++m_nSegment;
            continue;
        }
        destination += got;
        count -= got;
        total += got;
        m_nSegmentPosition += got;
        m_nSegmentRemaining -= got;
        if (m_nSegmentRemaining == 0) {
            if (m_nPass < s.repeat) {
                ++m_nPass;
                m_nSegmentPosition = s.start;
                m_nSegmentRemaining = s.end - s.start;
            } else {
                m_nPass = 0;
                ++m_nSegment;
            }
        }
    }
    return total;
}

bool CDSWaveEffect::Rewind() {
    if (FindWaveData(m_pFile, m_dataChunk, m_fileChunk) != 0) return false;
    m_dataChunk.size = std::min(AlignDown(m_dataChunk.size), m_nDataSize);
    m_nSegment = 0;
    m_nPass = 0;
    return true;
}

// Fills one region with sound, looping as the loops left allow, and the rest
// with silence. The bytes of real sound written.
DWORD CDSWaveEffect::FillRegion(plat::BYTE* destination, DWORD count) {
    if (!destination || count == 0) return 0;
    if (m_bSilenceMode) {
        Silence(destination, count);
        return 0;
    }
    DWORD got = ReadSound(count, destination);
    while (got < count && m_nPlaysLeft > 0) {
        --m_nPlaysLeft;
        if (!Rewind()) break;
        const DWORD more = ReadSound(count - got, destination + got);
        // A whole pass without sound: every further pass would be as empty.
        if (more == 0) {
            m_nPlaysLeft = 0;
            break;
        }
        got += more;
    }
    if (got < count) {
        Silence(destination + got, count - got);
        m_bSilenceMode = true;
    }
    return got;
}

bool CDSWaveEffect::FillRing() {
    Buffer* master = m_buffers[0].get();
    if (!master) return false;
    void* p1 = nullptr;
    DWORD n1 = 0;
    if (plat::audio::Failed(master->Lock(0, m_nRingSize, &p1, &n1))) return false;
    m_nSilenceCountdown = FillRegion(static_cast<plat::BYTE*>(p1), n1);
    m_nWriteOffset = 0;
    master->Unlock(p1, n1);
    return true;
}

void CDSWaveEffect::RefillCallback(int, int, void* owner) {
    static_cast<CDSWaveEffect*>(owner)->Refill();
}

// On the timer thread, under the service lock. Writes exactly what the devices
// consumed since the last round, behind the write cursor.
void CDSWaveEffect::Refill() {
    g_refillThread.store(std::this_thread::get_id());
    if (m_nState == STATE_PAUSED || m_bEndPosted) return;
    if (!TryTakeBusy()) return;
    struct GiveBack {
        CDSWaveEffect* self;
        ~GiveBack() { self->GiveBusy(); }
    } giveBack{this};

    Buffer* master = m_buffers[0].get();
    if (!master) return;
    DWORD status = 0;
    if (plat::audio::Failed(master->GetStatus(&status))) return;
    if (status & plat::audio::DSBSTATUS_BUFFERLOST) {
        // The ring keeps its contents through the loss: the devices go on
        // from where they stopped, and nothing ahead of them is lost. A device
        // that does not come back skips this round.
        DWORD stoppedPlay = 0, stoppedAt = 0;
        master->GetCurrentPosition(&stoppedPlay, &stoppedAt);
        if (plat::audio::Failed(master->Restore())) return;
        master->SetCurrentPosition(stoppedAt);
        // Only the buffers start again: the groups were taken when the cue
        // started, and preempting here would stop this very cue.
        PlayBuffers();
    }
    DWORD play = 0, write = 0;
    if (plat::audio::Failed(master->GetCurrentPosition(&play, &write))) return;
    if (write == m_nWriteOffset) return;
    const DWORD consumed = (write + m_nRingSize - m_nWriteOffset) % m_nRingSize;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (plat::audio::Failed(master->Lock(m_nWriteOffset, consumed, &p1, &n1, &p2, &n2))) return;
    m_nSilenceCountdown -= std::min(m_nSilenceCountdown, consumed);
    m_nSilenceCountdown += FillRegion(static_cast<plat::BYTE*>(p1), n1);
    m_nSilenceCountdown += FillRegion(static_cast<plat::BYTE*>(p2), n2);
    m_nWriteOffset = (m_nWriteOffset + n1 + n2) % m_nRingSize;
    master->Unlock(p1, n1, p2, n2);

    // Posted on the first round after the last real sound was consumed.
    if (m_bSilenceMode && m_nSilenceCountdown == 0) {
        m_bEndPosted = true;
        ++m_nDonesInFlight;
        if (!m_hListWnd ||
            !plat::PostMessage(m_hListWnd, WM_WAVE_DONE, 0, reinterpret_cast<plat::LPARAM>(this)))
            --m_nDonesInFlight;
    }
}

void CDSWaveEffect::NewRefillTimer() {
    plat::ScopedLock guard(GetEffectTimerLock());
    DeleteRefillTimer();
    m_pRefillTimer =
        new CEffectTimer(-1, std::max(1, g_nWaveTimer), &CDSWaveEffect::RefillCallback, this);
}

void CDSWaveEffect::DeleteRefillTimer() {
    // Under the service lock no refill is running, and none follows.
    plat::ScopedLock guard(GetEffectTimerLock());
    delete m_pRefillTimer;
    m_pRefillTimer = nullptr;
}

bool CDSWaveEffect::StartPlayback() {
    if (!m_buffers[0]) return false;
    NewRefillTimer();
    if (!FillRing()) {
        DeleteRefillTimer();
        return false;
    }
    AdjustVolume(m_liveLevels);
    StartBuffers();
    m_pRefillTimer->SetState(CEffectTimer::TIMER_RUNNING);
    return true;
}

void CDSWaveEffect::PlayBuffers() {
    // A group another cue took stays silent for the rest of this play.
    for (int g = 1; g <= kGroups; ++g)
        if (m_buffers[g] && !m_bGroupTaken[g]) m_buffers[g]->Play(true);
    if (m_buffers[0]) m_buffers[0]->Play(true);
}

void CDSWaveEffect::StartBuffers() {
    CSubMixer* groups = m_pOwnerList ? &m_pOwnerList->m_waveGroups : nullptr;
    if (groups) {
        // What plays in a preempting group stops before this cue sounds; this
        // cue itself is never among them.
        for (int g = 1; g <= kGroups; ++g) {
            if (!m_assignments.GetAssignFlag(g) || !groups->GetPreempt(g)) continue;
            groups->RemovePlaying(g, this);
            groups->StopGroup(g);
        }
    }
    if (m_buffers[0]) m_buffers[0]->SetVolume(kSilentVolume);
    PlayBuffers();
    if (groups) {
        for (int g = 1; g <= kGroups; ++g) {
            if (!m_buffers[g] || m_bGroupTaken[g]) continue;
            groups->RemovePlaying(g, this);
            groups->AddPlaying(g, this);
        }
    }
}

void CDSWaveEffect::StopBuffers() {
    BusyHold hold(*this);
    for (int g = 1; g <= kGroups; ++g)
        if (m_buffers[g]) m_buffers[g]->Stop();
    if (m_buffers[0]) m_buffers[0]->Stop();
    if (m_pOwnerList)
        for (int g = 1; g <= kGroups; ++g) m_pOwnerList->m_waveGroups.RemovePlaying(g, this);
}

void CDSWaveEffect::ReleaseBuffers() {
    // Under m_lock: a volume change never reaches a buffer being freed.
    for (int e = kGroups; e >= 0; --e) {
        m_buffers[e].reset();
        m_devices[e] = nullptr;
        m_assignments.SetChannelOn(e, nullptr);
    }
    CloseWaveFile(m_pFile, m_pFormat);
    m_segmentBytes.clear();
    ClearStream();
}

void CDSWaveEffect::ClearStream() {
    m_bEndPosted = false;
    m_nSilenceCountdown = 0;
    m_bSilenceMode = false;
    m_nWriteOffset = 0;
    m_nSegment = 0;
    m_nPass = 0;
    m_nSegmentPosition = 0;
    m_nSegmentRemaining = 0;
    std::fill(std::begin(m_bGroupTaken), std::end(m_bGroupTaken), false);
}

// ---------------------------------------------------------------------------
// Operations

int CDSWaveEffect::SetGroupVolume(int group, int left, int right) {
    plat::ScopedLock guard(m_lock);
    int result = CEffect::SetGroupVolume(group, left, right);
    // What sounds now follows the edit; the other groups keep what a fade gave them.
    m_liveLevels.SetVolumeLeft(group, left);
    m_liveLevels.SetVolumeRight(group, right);
    AdjustVolume(m_liveLevels);
    return result;
}

int CDSWaveEffect::Properties(plat::Window* parent) {
    // A cued cue is released first and cued again afterwards, so that its file
    // and buffers follow the edit. The sheet answers 2 (cancel) until it is built.
    return EditWithWorkingCopy(parent);
}

int CDSWaveEffect::Cue() {
    {
        const int state = m_nState;
        if (state == STATE_CUED || state == STATE_PAUSED || state == STATE_PLAYING) return 1;
    }
    // Outside the locks: the first reading may set the format of every device.
    LoadWaveSettings();
    OperationLock lock(m_lock);
    int result = 0;
    m_nPlaysLeft = m_nPlayCount;
    if (CreateBuffers(0)) {
        m_liveLevels.CopyFrom(m_assignments);
        result = CEffect::Cue();
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CDSWaveEffect::Play(int mode) {
    OperationLock lock(m_lock);
    int result = 1;
    switch (m_nState.load()) {
        case STATE_CUED:
            if (!StartPlayback()) result = 0;
            break;
        case STATE_PLAYING:
            // From the top, at the stored levels.
            m_liveLevels.CopyFrom(m_assignments);
            DeleteRefillTimer();
            StopBuffers();
            ReleaseBuffers();
            if (!CreateBuffers(0) || !StartPlayback()) {
                Release(RELEASE_STOPPED);
                result = 0;
            }
            m_nPosition = 0;
            break;
        case STATE_PAUSED:
            StartBuffers();
            break;
        default:
            result = 0;
            break;
    }
    if (result) result = CEffect::Play(mode);
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CDSWaveEffect::Pause() {
    OperationLock lock(m_lock);
    int result = 0;
    if (m_nState == STATE_PLAYING) {
        StopBuffers();
        // The position holds where the sound stops.
        AdjustTime();
        result = CEffect::Pause();
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CDSWaveEffect::Stop() {
    OperationLock lock(m_lock);
    const int state = m_nState;
    if (state != STATE_PLAYING && state != STATE_PAUSED) return 1;
    DeleteRefillTimer();
    StopBuffers();
    CEffect::Stop();
    // A stop is no end: released as stopped, it chains nothing.
    Release(RELEASE_STOPPED);
    return 1;
}

int CDSWaveEffect::StopInGroup(int group) {
    OperationLock lock(m_lock);
    const int state = m_nState;
    if (group < 1 || group > kGroups || (state != STATE_PLAYING && state != STATE_PAUSED)) return 1;
    if (m_buffers[group]) m_buffers[group]->Stop();
    m_bGroupTaken[group] = true;
    // Counted by what was taken, not by the buffers' status: a lost device
    // reports none of its buffers playing.
    for (int g = 1; g <= kGroups; ++g)
        if (m_buffers[g] && !m_bGroupTaken[g]) return 1;
    Release(RELEASE_STOPPED);
    return 1;
}

int CDSWaveEffect::Seek(int mode, int value) {
    OperationLock lock(m_lock);
    int result = 1;
    const int state = m_nState;
    switch (mode) {
        case SEEK_BEGIN:
            // A second begin keeps the state to return to.
            if (state == STATE_SEEKING) break;
            AdjustTime();
            DeleteRefillTimer();
            if (state == STATE_PLAYING || state == STATE_PAUSED) StopBuffers();
            ReleaseBuffers();
            m_nStateBeforeSeek = state;
            CEffect::Seek(mode, value);
            break;
        case SEEK_RELATIVE:
        case SEEK_PERCENT:
        case SEEK_ABSOLUTE:
            if (state == STATE_SEEKING) {
                const long long length = std::max(0, GetLength());
                long long position = mode == SEEK_RELATIVE  ? m_nPosition + 0LL + value
                                     : mode == SEEK_PERCENT ? length * value / 100
                                                            : value;
                m_nPosition = static_cast<int>(std::clamp(position, 0LL, length));
            }
            break;
        case SEEK_END_SCRUB:
            if (state != STATE_SEEKING) break;
            if (!CreateBuffers(m_nPosition)) {
                // Not an end of the sound: nothing chains from it.
                m_nStateBeforeSeek = STATE_IDLE;
                Release(RELEASE_STOPPED);
                break;
            }
            m_nState = STATE_CUED;
            switch (const int before = m_nStateBeforeSeek.exchange(STATE_IDLE)) {
                case STATE_PLAYING:
                    Play(PLAY_MANUAL);
                    break;
                case STATE_PAUSED:
                    Play(PLAY_MANUAL);
                    Pause();
                    break;
                default:
                    // Never cued before the scrub: the levels start as stored.
                    if (before != STATE_CUED) m_liveLevels.CopyFrom(m_assignments);
                    break;
            }
            break;
        default:
            result = 0;
            break;
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CDSWaveEffect::Goto(int ms, int keepRunning) {
    return MediaGoto(ms, keepRunning);
}

int CDSWaveEffect::Release(int reason) {
    OperationLock lock(m_lock);
    if (reason == RELEASE_FINISHED) {
        // The list answers each WM_WAVE_DONE with this release. A notice that
        // arrives after the cue was stopped, or played again, is no end.
        int inFlight = m_nDonesInFlight.load();
        while (inFlight > 0 && !m_nDonesInFlight.compare_exchange_weak(inFlight, inFlight - 1)) {
        }
        if (inFlight > 0 && !m_bEndPosted) return 1;
    }
    const int state = m_nState;
    if (state == STATE_PLAYING || state == STATE_PAUSED) StopBuffers();
    DeleteRefillTimer();
    {
        BusyHold hold(*this);
        ReleaseBuffers();
    }
    return CEffect::Release(reason);
}

void CDSWaveEffect::AdjustVolume(CChannelMixer& levels) {
    plat::ScopedLock guard(m_lock);
    for (int g = 1; g <= kGroups; ++g) {
        if (!m_buffers[g] || !levels.GetAssignFlag(g)) continue;
        const int left = levels.GetVolumeLeft(g);
        const int right = levels.GetVolumeRight(g);
        m_buffers[g]->SetVolume(std::max(left, right) - CChannelMixer::kFullLevel);
        m_buffers[g]->SetPan(right - left);
    }
    if (m_buffers[0]) m_buffers[0]->SetVolume(kSilentVolume);
}

// ---------------------------------------------------------------------------
// File information

int CDSWaveEffect::ReadFileInfo() {
    int bits, rate, channels, length, duration;
    int result = GetFileInfo(m_strFilePath, bits, rate, channels, length, duration);
    if (result == 1) m_nLength = length;
    return result;
}

int CDSWaveEffect::GetFileInfo(const std::string& path, int& bits, int& rate, int& channels,
                               int& length, int& fileDuration) {
    bits = rate = channels = length = fileDuration = 0;
    LoadWaveSettings();
    plat::RiffFile* file = nullptr;
    plat::audio::WaveFormat* format = nullptr;
    plat::ChunkInfo fileChunk, dataChunk;
    if (OpenWaveFile(path, file, format, fileChunk) != WAVE_OK) return 0;
    int result = 0;
    if (FindWaveData(file, dataChunk, fileChunk) == 0 &&
        format->formatTag == plat::audio::WaveFormat::kPcm && format->blockAlign != 0 &&
        format->samplesPerSec != 0) {
        {
            plat::ScopedLock guard(m_lock);
            m_waveFormat = *format;
        }
        const double frames = double(dataChunk.size / format->blockAlign);
        const long long duration = static_cast<long long>(frames * 1000.0 / format->samplesPerSec);
        const long long loops = std::max(1, m_nPlayCount);
        long long total = m_segments.GetTotalLength() * loops;
        if (total == 0) total = duration * loops;
        bits = format->bitsPerSample;
        rate = static_cast<int>(format->samplesPerSec);
        channels = format->channels;
        length = static_cast<int>(std::clamp<long long>(total, INT_MIN, INT_MAX));
        fileDuration = static_cast<int>(std::min<long long>(duration, INT_MAX));
        result = 1;
    }
    CloseWaveFile(file, format);
    return result;
}

int CDSWaveEffect::IntegrityCheck() {
    int result = ReadFileInfo();
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CDSWaveEffect::GetChannelCount() const {
    plat::ScopedLock guard(const_cast<plat::CriticalSection&>(m_lock));
    return m_waveFormat.channels;
}

int CDSWaveEffect::HasDuration() const {
    return 1;
}

// ---------------------------------------------------------------------------
// State for the views and the tests

bool CDSWaveEffect::IsSilenceMode() const {
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_bSilenceMode;
}

DWORD CDSWaveEffect::GetSilenceCountdown() const {
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_nSilenceCountdown;
}

DWORD CDSWaveEffect::GetRingSize() const {
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_nRingSize;
}

Buffer* CDSWaveEffect::GetBuffer(int entry) const {
    if (entry < 0 || entry > kGroups) return nullptr;
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_buffers[entry].get();
}

plat::audio::Device* CDSWaveEffect::GetBufferDevice(int entry) const {
    if (entry < 0 || entry > kGroups) return nullptr;
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_devices[entry];
}
