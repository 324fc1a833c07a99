#pragma once
// A wave cue: one PCM wave file played on every output group its channels are
// assigned to, each group on its own device at its own level and pan,
// optionally only chosen segments of the file, each repeated, and the whole
// repeated a number of times (the play count is the total loops).
//
// The file is streamed through one ring buffer of `Buffers` seconds: a silent
// master on the device of the lowest assigned group that has one, and a
// duplicate per assigned group on that group's device, all sharing the
// master's memory. No file is read here: Cue hands a CWaveStream to the
// reader threads, which open the file and read the first ringful; a short
// periodic "ready" timer installs it into the buffers as soon as it is there,
// so a GO on a cued cue only starts the buffers. A GO that comes before the
// reader is done starts the sound when it is. While the cue plays, a
// periodic refill timer of the effect timer service tells the stream what
// the devices consumed, and the reader threads fill it again. After a device
// was lost the next refill restores the ring and the devices go on from
// where they stopped. The first refill after the devices consumed the last
// sound posts WM_WAVE_DONE to the list window, which releases the cue as
// finished; a stop or a preemption releases it as stopped, so only a natural
// end chains. A read error is no end: the notice carries it, and the release
// it brings is a stop, with the operator told.
//
// Locks. The refill and ready timers run on the timer thread under the
// service lock (GetEffectTimerLock()). Every operation that touches the
// buffers or the timers takes the service lock first and then the effect's
// own lock (m_lock), the order a fade step uses on the timer thread, so no
// refill runs while one of them does and volume changes never meet a
// release. Volume changes take m_lock alone. The busy word still marks the
// ring as held; a wait for it is bounded and never made by the thread that
// holds it.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/devices/WaveFile.h"
#include "engine/devices/WaveStream.h"
#include "platform/audio/Buffer.h"
#include "platform/audio/Device.h"
#include "platform/audio/WaveFormat.h"

class CEffectTimer;

class CDSWaveEffect : public CEffect {
public:
    static constexpr int kGroups = 8;

    explicit CDSWaveEffect(plat::HWND notifyWindow = 0);
    CDSWaveEffect(plat::HWND notifyWindow, EffectForLoading how);
    // Copies the effect and the wave format; holds no file, buffer or timer.
    CDSWaveEffect(const CDSWaveEffect& source);
    ~CDSWaveEffect() override;

    // Sets the stored and the live level of one group and applies them at once.
    int SetGroupVolume(int group, int left, int right) override;
    int Properties(plat::Window* parent) override;
    // Hands the file to the reader threads; 1 when it can play on some group.
    // Cued, paused or playing: 1 and nothing changes. A file that turns out
    // not to open sets the error flag when the reader finds out, and a GO on
    // it then fails.
    int Cue() override;
    // Cued: starts the ring the reader filled (or starts it once filled).
    // Playing: from the top again at the stored levels. Paused: resumes.
    int Play(int mode) override;
    int Pause() override;
    // Ends the cue at once and releases it as stopped (RELEASE_STOPPED).
    int Stop() override;
    // Preemption: silences the group; with no group left playing the cue is
    // released as stopped.
    int StopInGroup(int group) override;
    int Seek(int mode, int value) override;
    // Cues, locates and plays or pauses at ms (the time-code schedule).
    int Goto(int ms, int keepRunning) override;
    int Release(int reason) override;
    // Per group with a duplicate assigned in `levels`: volume max(L, R) - 10000,
    // pan R - L. The master stays silent.
    void AdjustVolume(CChannelMixer& levels) override;
    // Reads the file's format and length; 0 (and the error flag) when it cannot play.
    int IntegrityCheck() override;
    // The header look of IntegrityCheck, made to run on another thread.
    std::unique_ptr<CIntegrityProbe> MakeIntegrityProbe() override;
    int IntegrityCheckWith(const CIntegrityProbe& probe) override;
    int HasDuration() const override;
    std::unique_ptr<CEffect> Clone() const override;
    void CompleteReadApart() override;

    int GetChannelCount() const;
    // The wave page's reader: the format and length of the file at `path`
    // with this cue's segments and loops, and the whole file's duration. 1 on
    // success; 0 with bits, rate, channels and length 0 otherwise.
    int GetFileInfo(const std::string& path, int& bits, int& rate, int& channels, int& length,
                    int& fileDuration);
    struct WaveHeader;

    // What the stream is doing, for the views and the tests.
    bool IsSilenceMode() const;
    // Bytes of real sound the devices have not consumed yet.
    plat::DWORD GetSilenceCountdown() const;
    plat::DWORD GetRingSize() const;
    // The first ringful is in the buffers: a GO starts the sound at once.
    bool IsReady() const;
    // Refill rounds that found the reader a whole ring behind.
    int GetLateRounds() const;
    // Entry 0 is the master, 1 to 8 the duplicates of the groups; null when absent.
    plat::audio::Buffer* GetBuffer(int entry) const;
    plat::audio::Device* GetBufferDevice(int entry) const;
    // Waits for the busy word that ran out or would have waited on its own
    // thread: each is a fault, reported here rather than hung.
    int GetBusyFaults() const { return m_nBusyFaults.load(); }
    // The longest wait for the busy word held by another thread (1000 ms).
    static void SetBusyWaitLimit(int ms);

protected:
    // Marks the ring as held by the caller's thread. True when taken. A word
    // held by the caller's own thread, or for longer than the wait limit by
    // another, counts a fault and gives false: the caller goes on without it.
    bool TakeBusy();
    bool TryTakeBusy();
    void GiveBusy();

    std::atomic<int> m_nBusy{0};
    std::atomic<std::thread::id> m_busyHolder{};

private:
    class BusyHold;

    // Under the service lock and m_lock.
    bool OpenStream(int startMs);
    bool Install();
    bool StartWhenReady();
    void Refill();
    void CheckReady();
    bool StartPlayback();
    void StartBuffers();
    void PlayBuffers();
    void StopBuffers();
    void ReleaseBuffers();
    void NewRefillTimer();
    void DeleteRefillTimer();
    void NewReadyTimer();
    void DeleteReadyTimer();
    void PostDone(bool readError);
    bool AnyGroupDevice() const;
    int ReadFileInfo();
    // GetFileInfo's results from a header already read.
    int TakeFileInfo(const WaveHeader& header, int& bits, int& rate, int& channels, int& length,
                     int& fileDuration);

    static void RefillCallback(int code, int milliseconds, void* owner);
    static void ReadyCallback(int code, int milliseconds, void* owner);

    // The file side, read on the reader threads; null while idle.
    std::shared_ptr<CWaveStream> m_stream;
    std::shared_ptr<plat::audio::Buffer> m_buffers[kGroups + 1];
    plat::audio::Device* m_devices[kGroups + 1] = {};
    plat::DWORD m_nRingSize = 0;
    std::atomic<bool> m_bEndPosted{false};
    // WM_WAVE_DONE notices posted and not yet answered by a release.
    std::atomic<int> m_nDonesInFlight{0};
    // The stream broke off on a read error: its end is no natural end.
    std::atomic<bool> m_bReadFailed{false};
    plat::DWORD m_nWriteOffset = 0;
    plat::audio::WaveFormat m_waveFormat;  // kept by the length reader and copies
    // Played while the reader was still preparing: the sound starts once it is there.
    bool m_bStartPending = false;
    bool m_bLateLogged = false;
    // The output that had no voice left for this cue, for the operator's message.
    std::string m_strRefusedDevice;
    // Groups preempted by another cue during this play.
    bool m_bGroupTaken[kGroups + 1] = {};

    CEffectTimer* m_pRefillTimer = nullptr;
    CEffectTimer* m_pReadyTimer = nullptr;
    std::atomic<int> m_nBusyFaults{0};
};
