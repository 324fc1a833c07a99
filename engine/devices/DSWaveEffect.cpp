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
#include "engine/devices/WaveReader.h"
#include "platform/core/Log.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"

KIV_REGISTER_EFFECT(EFFECT_WAVE, CDSWaveEffect)

using plat::DWORD;
using plat::audio::Buffer;

namespace {

std::atomic<int> g_busyWaitLimitMs{1000};

// The thread the refills run on: an operation called there never waits.
std::atomic<std::thread::id> g_refillThread{};

constexpr plat::LONG kSilentVolume = plat::audio::DSBVOLUME_MIN;

COutputDeviceList* SoundDevices() {
    CEffectEngine* engine = GetEffectEngine();
    return engine ? engine->GetOutputDeviceList(CSubMixer::MODE_WAVE) : nullptr;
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

CDSWaveEffect::CDSWaveEffect(plat::HWND notifyWindow)
    : CDSWaveEffect(notifyWindow, EffectForLoading{}) {}

CDSWaveEffect::CDSWaveEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CEffect(notifyWindow, how) {
    m_nType = EFFECT_WAVE;
    m_strTypeName = "Wave";
    m_strDescription = "WAVE File";
    // Apart, CompleteReadApart reads them.
    if (!how.apart) LoadWaveSettings();
}

void CDSWaveEffect::CompleteReadApart() {
    LoadWaveSettings();
    CEffect::CompleteReadApart();
}

CDSWaveEffect::CDSWaveEffect(const CDSWaveEffect& source) : CEffect(source) {
    plat::ScopedLock guard(const_cast<CDSWaveEffect&>(source).m_lock);
    m_waveFormat = source.m_waveFormat;
}

CDSWaveEffect::~CDSWaveEffect() {
    OperationLock lock(m_lock);
    DeleteRefillTimer();
    DeleteReadyTimer();
    // The list may be half gone: the buffers stop without telling its groups.
    for (auto& buffer : m_buffers)
        if (buffer) buffer->Stop();
    ReleaseBuffers();
}

std::unique_ptr<CEffect> CDSWaveEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CDSWaveEffect(*this));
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
// The stream and the buffers

bool CDSWaveEffect::AnyGroupDevice() const {
    COutputDeviceList* devices = SoundDevices();
    const CSubMixer* groups = m_pOwnerList ? &m_pOwnerList->m_waveGroups : nullptr;
    if (!devices || !groups) return false;
    for (int g = 1; g <= kGroups; ++g) {
        const int d = groups->GetDevice(g);
        if (m_assignments.GetAssignFlag(g) && d > 0 && devices->GetAudioDevice(d - 1)) return true;
    }
    return false;
}

// Hands the file to the reader threads, to be played from startMs.
bool CDSWaveEffect::OpenStream(int startMs) {
    ReleaseBuffers();  // never two files or two rings
    if (!AnyGroupDevice()) return false;
    CWaveStream::Request request;
    request.path = m_strFilePath;
    request.plays = std::max(1, m_nPlayCount);
    request.startMs = std::max(0, startMs);
    request.ringSeconds = std::max(1, g_nWaveBuffers);
    request.segmentsMs = m_segments.GetTotalLength();
    for (int i = 0; i < m_segments.GetCount(); ++i) {
        const CLoopEffect* s = m_segments.GetAt(i);
        request.segments.push_back({s->GetStartMs(), s->GetEndMs(), s->m_repeatCount});
    }
    if (!request.segments.empty() && request.segmentsMs > 0) {
        // Where the start falls in a pass: the reader only needs the answer.
        const long long span = std::min<long long>(request.segmentsMs, INT_MAX / 2) + 1;
        const long long into = request.startMs % span;
        if (into >= request.segmentsMs) {
            request.startPastSegments = true;
        } else if (into > 0) {
            request.startFileMs = m_segments.MapPosition(static_cast<DWORD>(into));
            request.startSegment = m_segments.GetCurrentSegment();
            request.startRepeat = m_segments.GetCurrentRepeat();
        }
    }
    m_stream = std::make_shared<CWaveStream>(std::move(request));
    // Under the service lock on the reader thread, while this cue still holds
    // the stream: the cue's own locks are the ones every operation takes.
    m_stream->SetPreparedNotice([this] { CheckReady(); });
    m_bReadFailed = false;
    NewReadyTimer();
    CWaveReader::Instance().Submit(m_stream);
    return true;
}

// Makes the buffers and puts the prepared ringful into them. False while the
// reader is not done, and when the cue cannot play.
bool CDSWaveEffect::Install() {
    if (m_buffers[0]) return true;
    if (!m_stream || m_stream->GetStatus() != CWaveStream::PREPARED) return false;
    const plat::audio::WaveFormat format = m_stream->GetFormat();
    m_nRingSize = m_stream->GetRingSize();
    m_strRefusedDevice.clear();

    // The master lives on the lowest assigned group's device; every assigned
    // group with a device gets a duplicate there, that group included. A
    // device that has no voice left refuses the cue as a whole.
    COutputDeviceList* devices = SoundDevices();
    CSubMixer* groups = m_pOwnerList ? &m_pOwnerList->m_waveGroups : nullptr;
    std::string refused;
    for (int g = 1; g <= kGroups && devices && groups && refused.empty(); ++g) {
        const int d = groups->GetDevice(g);
        if (!m_assignments.GetAssignFlag(g) || d <= 0) continue;
        plat::audio::Device* device = devices->GetAudioDevice(d - 1);
        if (!device) continue;
        if (!m_buffers[0]) {
            std::unique_ptr<Buffer> master;
            if (plat::audio::Failed(device->CreateBuffer(format, m_nRingSize, &master))) {
                refused = devices->GetDisplayName(d - 1);
                break;
            }
            m_buffers[0] = std::move(master);
            m_devices[0] = device;
            m_buffers[0]->SetVolume(kSilentVolume);
        }
        std::unique_ptr<Buffer> duplicate;
        if (plat::audio::Failed(m_buffers[0]->Duplicate(*device, &duplicate))) {
            refused = devices->GetDisplayName(d - 1);
            break;
        }
        m_buffers[g] = std::move(duplicate);
        m_devices[g] = device;
        m_assignments.SetChannelOn(g, m_buffers[g].get());
    }
    if (!refused.empty()) {
        plat::log::Warn("wave cue " + m_strFilePath + ": no voice free on " + refused);
        m_strRefusedDevice = refused;
    }
    std::vector<std::shared_ptr<Buffer>> sounding;
    for (int g = 1; g <= kGroups; ++g)
        if (m_buffers[g]) sounding.push_back(m_buffers[g]);
    if (!refused.empty() || !m_buffers[0] || !m_stream->Install(m_buffers[0], sounding)) {
        std::shared_ptr<CWaveStream> keep = m_stream;  // a failed install is not a failed file
        ReleaseBuffers();
        m_stream = std::move(keep);
        return false;
    }
    m_nLength = m_stream->GetLength();
    m_nPlaysLeft = m_stream->GetPlaysLeft();
    m_nWriteOffset = 0;
    CWaveReader::Instance().Submit(m_stream);  // for the converters
    return true;
}

void CDSWaveEffect::RefillCallback(int, int, void* owner) {
    static_cast<CDSWaveEffect*>(owner)->Refill();
}

void CDSWaveEffect::ReadyCallback(int, int, void* owner) {
    static_cast<CDSWaveEffect*>(owner)->CheckReady();
}

// On the timer thread, under the service lock: installs the ringful as soon
// as the reader has it, starts a GO that came early, and sets the error flag
// for a file the reader could not open.
void CDSWaveEffect::CheckReady() {
    plat::ScopedLock guard(m_lock);
    if (!m_stream) {
        DeleteReadyTimer();
        return;
    }
    switch (m_stream->GetStatus()) {
        case CWaveStream::OPENING:
            return;
        case CWaveStream::FAILED:
            m_bError = 1;
            DeleteReadyTimer();
            // A GO is waiting for it: that is a stop, with nothing to chain.
            if (m_bStartPending) {
                m_bStartPending = false;
                m_bReadFailed = true;
                PostDone(true);
            }
            return;
        case CWaveStream::PREPARED:
            break;
    }
    DeleteReadyTimer();
    if (!Install()) {
        m_bError = 1;
        if (m_bStartPending) {
            m_bStartPending = false;
            m_bReadFailed = true;
            PostDone(true);
        }
        return;
    }
    if (m_bStartPending) {
        m_bStartPending = false;
        if (!StartPlayback()) {
            m_bReadFailed = true;
            PostDone(true);
        }
    }
}

void CDSWaveEffect::PostDone(bool readError) {
    m_bEndPosted = true;
    ++m_nDonesInFlight;
    if (!m_hListWnd || !plat::PostMessage(m_hListWnd, WM_WAVE_DONE, readError ? 1 : 0,
                                          reinterpret_cast<plat::LPARAM>(this)))
        --m_nDonesInFlight;
}

// On the timer thread, under the service lock. Tells the stream what the
// devices consumed since the last round; the reader threads fill it again.
void CDSWaveEffect::Refill() {
    g_refillThread.store(std::this_thread::get_id());
    if (m_nState == STATE_PAUSED || m_bEndPosted) return;
    if (!TryTakeBusy()) return;
    struct GiveBack {
        CDSWaveEffect* self;
        ~GiveBack() { self->GiveBusy(); }
    } giveBack{this};

    Buffer* master = m_buffers[0].get();
    if (!master || !m_stream) return;
    if (m_stream->TakeRestored()) {
        // Only the buffers start again: the groups were taken when the cue
        // started, and preempting here would stop this very cue.
        PlayBuffers();
    }
    if (m_stream->IsRestorePending()) return;
    DWORD status = 0;
    if (plat::audio::Failed(master->GetStatus(&status))) return;
    if (status & plat::audio::DSBSTATUS_BUFFERLOST) {
        // The ring keeps its contents through the loss: the devices go on
        // from where they stopped, and nothing ahead of them is lost. The
        // device is reopened on a reader thread, never under the service
        // lock; one that does not come back is asked for again next round.
        DWORD stoppedPlay = 0, stoppedAt = 0;
        master->GetCurrentPosition(&stoppedPlay, &stoppedAt);
        m_stream->RequestRestore(stoppedAt);
        CWaveReader::Instance().Submit(m_stream);
        return;
    }
    DWORD play = 0, write = 0;
    if (plat::audio::Failed(master->GetCurrentPosition(&play, &write))) return;
    if (write != m_nWriteOffset && m_nRingSize > 0) {
        const DWORD consumed = (write + m_nRingSize - m_nWriteOffset) % m_nRingSize;
        if (m_stream->Consumed(m_nWriteOffset, consumed)) CWaveReader::Instance().Submit(m_stream);
        m_nWriteOffset = write;
    }
    if (m_stream->GetLateRounds() > 0 && !m_bLateLogged) {
        m_bLateLogged = true;
        plat::log::Warn("wave cue " + m_strFilePath + ": the reader fell a whole ring behind");
    }
    // Posted on the first round after the last real sound was consumed.
    if (m_stream->IsPlayedOut()) {
        m_bReadFailed = m_stream->HasReadError();
        PostDone(m_bReadFailed);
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

void CDSWaveEffect::NewReadyTimer() {
    plat::ScopedLock guard(GetEffectTimerLock());
    DeleteReadyTimer();
    m_pReadyTimer = new CEffectTimer(-1, std::max(1, GetEffectTimerPeriod()),
                                     &CDSWaveEffect::ReadyCallback, this);
    m_pReadyTimer->SetState(CEffectTimer::TIMER_RUNNING);
}

void CDSWaveEffect::DeleteReadyTimer() {
    plat::ScopedLock guard(GetEffectTimerLock());
    delete m_pReadyTimer;
    m_pReadyTimer = nullptr;
}

bool CDSWaveEffect::StartPlayback() {
    if (!m_buffers[0]) return false;
    NewRefillTimer();
    AdjustVolume(m_liveLevels);
    StartBuffers();
    m_pRefillTimer->SetState(CEffectTimer::TIMER_RUNNING);
    return true;
}

// Starts now when the ringful is in the buffers (installing it when the
// reader has it), or as soon as the reader is done. False when it cannot play.
// The reader may finish at any moment, so one look at the stream decides:
// a stream still being read at that look is started by its prepared notice,
// which waits for the service lock the caller holds.
bool CDSWaveEffect::StartWhenReady() {
    const CWaveStream::Status status = m_stream ? m_stream->GetStatus() : CWaveStream::FAILED;
    if (m_buffers[0] || (status == CWaveStream::PREPARED && Install())) {
        DeleteReadyTimer();
        return StartPlayback();
    }
    if (status != CWaveStream::OPENING) {
        // The file did not open, or no voice was free: the notice releases the
        // cue as stopped and tells the operator, once the caller's locks are off.
        m_bReadFailed = true;
        PostDone(true);
        return false;
    }
    m_bStartPending = true;
    if (!m_pReadyTimer) NewReadyTimer();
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
    m_bStartPending = false;
    for (int g = 1; g <= kGroups; ++g)
        if (m_buffers[g]) m_buffers[g]->Stop();
    if (m_buffers[0]) m_buffers[0]->Stop();
    if (m_pOwnerList)
        for (int g = 1; g <= kGroups; ++g) m_pOwnerList->m_waveGroups.RemovePlaying(g, this);
}

void CDSWaveEffect::ReleaseBuffers() {
    // Under m_lock: a volume change never reaches a buffer being freed. The
    // stream lets go of the master; a reader thread busy with it finishes on
    // its own copy, which frees the memory when it is done.
    DeleteReadyTimer();
    if (m_stream) m_stream->Cancel();
    m_stream.reset();
    for (int e = kGroups; e >= 0; --e) {
        m_buffers[e].reset();
        m_devices[e] = nullptr;
        m_assignments.SetChannelOn(e, nullptr);
    }
    m_bEndPosted = false;
    m_bStartPending = false;
    m_bLateLogged = false;
    m_nWriteOffset = 0;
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
    if (OpenStream(0)) {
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
            if (!StartWhenReady()) result = 0;
            break;
        case STATE_PLAYING:
            // From the top, at the stored levels.
            m_liveLevels.CopyFrom(m_assignments);
            DeleteRefillTimer();
            StopBuffers();
            if (!OpenStream(0)) {
                Release(RELEASE_STOPPED);
                result = 0;
            } else if (!StartWhenReady()) {
                result = 0;
            }
            m_nPosition = 0;
            break;
        case STATE_PAUSED:
            // Paused before the sound ever started: it starts now, or when ready.
            if (m_pRefillTimer)
                StartBuffers();
            else if (!StartWhenReady())
                result = 0;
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
            if (m_stream && m_stream->GetStatus() == CWaveStream::PREPARED)
                m_nLength = m_stream->GetLength();
            if (state == STATE_PLAYING || state == STATE_PAUSED) StopBuffers();
            ReleaseBuffers();
            m_nStateBeforeSeek = state;
            CEffect::Seek(mode, value);
            break;
        case SEEK_RELATIVE:
        case SEEK_PERCENT:
        case SEEK_ABSOLUTE:
            if (state == STATE_SEEKING) {
                // A cue sought before its reader told the length (a time-code
                // locate cues and seeks at once) is not held to it: past the
                // end, the reader finds nothing left to play.
                m_nPosition = ScrubPosition(mode, value, GetLength() > 0 ? GetLength() : INT_MAX);
            }
            break;
        case SEEK_END_SCRUB:
            if (state != STATE_SEEKING) break;
            if (!OpenStream(m_nPosition)) {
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
    bool readFailed = false;
    std::string refused;
    int result = 1;
    {
        OperationLock lock(m_lock);
        if (reason == RELEASE_FINISHED) {
            // The list answers each WM_WAVE_DONE with this release. A notice
            // that arrives after the cue was stopped, or played again, is no end.
            int inFlight = m_nDonesInFlight.load();
            while (inFlight > 0 &&
                   !m_nDonesInFlight.compare_exchange_weak(inFlight, inFlight - 1)) {
            }
            if (inFlight > 0 && !m_bEndPosted) return 1;
            // A sound broken off by a read error did not end: nothing chains.
            if (m_bReadFailed.exchange(false)) {
                readFailed = true;
                refused = m_strRefusedDevice;
                reason = RELEASE_STOPPED;
            }
        }
        const int state = m_nState;
        if (state == STATE_PLAYING || state == STATE_PAUSED) StopBuffers();
        DeleteRefillTimer();
        {
            BusyHold hold(*this);
            ReleaseBuffers();
        }
        result = CEffect::Release(reason);
        if (readFailed) m_bError = 1;
    }
    // Outside the locks, and never a box: the show goes on and the next GO
    // must still reach the program. The row carries the error mark.
    if (readFailed)
        plat::ShowNotice(
            refused.empty()
                ? plat::Format("The wave file %s could not be read: the cue was stopped.",
                               m_strFilePath.c_str())
                : plat::Format("No sound voice is free on %s: the cue was refused.",
                               refused.c_str()));
    return result;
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

// What a look at a wave file's header finds.
struct CDSWaveEffect::WaveHeader {
    bool playable = false;  // a PCM wave file with sound data
    plat::audio::WaveFormat format{};
    plat::DWORD dataBytes = 0;
};

namespace {

// Reads no setting: it runs on a pooled thread for the integrity check.
CDSWaveEffect::WaveHeader ReadWaveHeader(const std::string& resolvedPath) {
    CDSWaveEffect::WaveHeader header;
    plat::RiffFile* file = nullptr;
    plat::audio::WaveFormat* format = nullptr;
    plat::ChunkInfo fileChunk, dataChunk;
    // The header and the chunk sizes are all that is read: a small buffer,
    // not the player's (allocated and cleared for each of a show's cues).
    constexpr size_t kHeaderBufferBytes = 4096;
    if (OpenResolvedWaveFile(resolvedPath, file, format, fileChunk, kHeaderBufferBytes) != WAVE_OK)
        return header;
    if (FindWaveData(file, dataChunk, fileChunk) == 0 &&
        format->formatTag == plat::audio::WaveFormat::kPcm && format->blockAlign != 0 &&
        format->samplesPerSec != 0) {
        header.playable = true;
        header.format = *format;
        header.dataBytes = dataChunk.size;
    }
    CloseWaveFile(file, format);
    return header;
}

// The header look of the integrity check, for the file the cue named when
// the probe was made.
class CWaveHeaderProbe : public CIntegrityProbe {
public:
    explicit CWaveHeaderProbe(const std::string& path)
        : filePath(path), resolvedPath(ResolveWavePath(path)) {}
    void Run() override { header = ReadWaveHeader(resolvedPath); }

    const std::string filePath;
    const std::string resolvedPath;
    CDSWaveEffect::WaveHeader header;
};

}  // namespace

int CDSWaveEffect::ReadFileInfo() {
    int bits, rate, channels, length, duration;
    int result = GetFileInfo(m_strFilePath, bits, rate, channels, length, duration);
    if (result == 1) m_nLength = length;
    return result;
}

int CDSWaveEffect::GetFileInfo(const std::string& path, int& bits, int& rate, int& channels,
                               int& length, int& fileDuration) {
    LoadWaveSettings();
    return TakeFileInfo(ReadWaveHeader(ResolveWavePath(path)), bits, rate, channels, length,
                        fileDuration);
}

int CDSWaveEffect::TakeFileInfo(const WaveHeader& header, int& bits, int& rate, int& channels,
                                int& length, int& fileDuration) {
    bits = rate = channels = length = fileDuration = 0;
    if (!header.playable) return 0;
    const plat::audio::WaveFormat& format = header.format;
    {
        plat::ScopedLock guard(m_lock);
        m_waveFormat = format;
    }
    const double frames = double(header.dataBytes / format.blockAlign);
    const long long duration = static_cast<long long>(frames * 1000.0 / format.samplesPerSec);
    const long long loops = std::max(1, m_nPlayCount);
    long long total = m_segments.GetTotalLength() * loops;
    if (total == 0) total = duration * loops;
    bits = format.bitsPerSample;
    rate = static_cast<int>(format.samplesPerSec);
    channels = format.channels;
    length = static_cast<int>(std::clamp<long long>(total, INT_MIN, INT_MAX));
    fileDuration = static_cast<int>(std::min<long long>(duration, INT_MAX));
    return 1;
}

int CDSWaveEffect::IntegrityCheck() {
    int result = ReadFileInfo();
    m_bError = result != 1 ? 1 : 0;
    return result;
}

std::unique_ptr<CIntegrityProbe> CDSWaveEffect::MakeIntegrityProbe() {
    LoadWaveSettings();
    return std::make_unique<CWaveHeaderProbe>(m_strFilePath);
}

int CDSWaveEffect::IntegrityCheckWith(const CIntegrityProbe& probe) {
    const auto* look = dynamic_cast<const CWaveHeaderProbe*>(&probe);
    if (look == nullptr || look->filePath != m_strFilePath) return IntegrityCheck();
    int bits, rate, channels, length, duration;
    const int result = TakeFileInfo(look->header, bits, rate, channels, length, duration);
    if (result == 1) m_nLength = length;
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
    return m_stream && m_buffers[0] && m_stream->IsSilenceMode();
}

DWORD CDSWaveEffect::GetSilenceCountdown() const {
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_stream && m_buffers[0] ? m_stream->GetSilenceCountdown() : 0;
}

DWORD CDSWaveEffect::GetRingSize() const {
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_buffers[0] ? m_nRingSize : 0;
}

bool CDSWaveEffect::IsReady() const {
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_buffers[0] != nullptr;
}

int CDSWaveEffect::GetLateRounds() const {
    plat::ScopedLock guard(GetEffectTimerLock());
    return m_stream ? m_stream->GetLateRounds() : 0;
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
