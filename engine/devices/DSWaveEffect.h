#pragma once
// A wave cue: one PCM wave file played on every output group its channels are
// assigned to, each group on its own device at its own level and pan,
// optionally only chosen segments of the file, each repeated, and the whole
// repeated a number of times (the play count is the total loops).
//
// The file is streamed through one ring buffer of `Buffers` seconds: a silent
// master on the device of the lowest assigned group that has one, and a
// duplicate per assigned group on that group's device, all sharing the
// master's memory. A periodic timer of the effect timer service refills what
// the devices have consumed; after a device was lost the next refill restores
// the ring and the devices go on from where they stopped. The first refill
// after the devices consumed the last sound posts WM_WAVE_DONE to the list
// window, which releases the cue as finished; a stop or a preemption releases
// it as stopped, so only a natural end chains.
//
// Locks. The refill runs on the timer thread under the service lock
// (GetEffectTimerLock()). Every operation that touches the file, the buffers
// or the refill timer takes the service lock first and then the effect's own
// lock (m_lock), the order a fade step uses on the timer thread, so no refill
// runs while one of them does and volume changes never meet a release. Volume
// changes take m_lock alone. The busy word still marks the ring as held; a
// wait for it is bounded and never made by the thread that holds it.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/devices/WaveFile.h"
#include "platform/audio/Buffer.h"
#include "platform/audio/Device.h"
#include "platform/audio/WaveFormat.h"
#include "platform/core/RiffFile.h"

class CEffectTimer;

class CDSWaveEffect : public CEffect {
public:
    static constexpr int kGroups = 8;

    explicit CDSWaveEffect(plat::HWND notifyWindow = 0);
    // Copies the effect and the wave format; holds no file, buffer or timer.
    CDSWaveEffect(const CDSWaveEffect& source);
    ~CDSWaveEffect() override;

    // Sets the stored and the live level of one group and applies them at once.
    int SetGroupVolume(int group, int left, int right) override;
    int Properties(plat::Window* parent) override;
    // Opens the file and makes the buffers; 1 on success. Cued, paused or
    // playing: 1 and nothing changes.
    int Cue() override;
    // Cued: fills the ring and starts. Playing: from the top again at the
    // stored levels. Paused: resumes.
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
    int HasDuration() const override;
    CEffect* Clone() const override;

    int GetChannelCount() const;
    // The wave page's reader: the format and length of the file at `path`
    // with this cue's segments and loops, and the whole file's duration. 1 on
    // success; 0 with bits, rate, channels and length 0 otherwise.
    int GetFileInfo(const std::string& path, int& bits, int& rate, int& channels, int& length,
                    int& fileDuration);

    // What the stream is doing, for the views and the tests.
    bool IsSilenceMode() const;
    // Bytes of real sound the devices have not consumed yet.
    plat::DWORD GetSilenceCountdown() const;
    plat::DWORD GetRingSize() const;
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
    // A segment in whole frames of the sound data, clamped to it.
    struct Segment {
        plat::DWORD start;
        plat::DWORD end;
        int repeat;
    };
    class BusyHold;

    // Under the service lock and m_lock.
    bool CreateBuffers(int startMs);
    bool SeekData(int ms);
    plat::DWORD ReadSound(plat::DWORD count, plat::BYTE* destination);
    plat::DWORD FillRegion(plat::BYTE* destination, plat::DWORD count);
    bool Rewind();
    bool FillRing();
    void Refill();
    bool StartPlayback();
    void StartBuffers();
    void PlayBuffers();
    void StopBuffers();
    void ReleaseBuffers();
    void NewRefillTimer();
    void DeleteRefillTimer();
    void ClearStream();

    int ReadFileInfo();
    plat::DWORD MsToBytes(long long ms) const;
    plat::DWORD AlignDown(plat::DWORD bytes) const;
    void Silence(plat::BYTE* destination, plat::DWORD count) const;

    static void RefillCallback(int code, int milliseconds, void* owner);

    plat::RiffFile* m_pFile = nullptr;
    plat::audio::WaveFormat* m_pFormat = nullptr;  // the file's, while it is open
    plat::ChunkInfo m_dataChunk;                   // size: sound bytes not yet read
    plat::ChunkInfo m_fileChunk;
    std::unique_ptr<plat::audio::Buffer> m_buffers[kGroups + 1];
    plat::audio::Device* m_devices[kGroups + 1] = {};
    plat::DWORD m_nRingSize = 0;
    plat::DWORD m_nDataSize = 0;  // whole frames of sound in the file
    long long m_nDataStart = 0;   // file offset of the first sound byte
    std::atomic<bool> m_bEndPosted{false};
    // WM_WAVE_DONE notices posted and not yet answered by a release.
    std::atomic<int> m_nDonesInFlight{0};
    plat::DWORD m_nSilenceCountdown = 0;  // real sound ahead of the devices
    bool m_bSilenceMode = false;
    plat::DWORD m_nWriteOffset = 0;
    plat::audio::WaveFormat m_waveFormat;  // kept by the length reader and copies

    // Segments as taken when the buffers were made: edits of the effect's own
    // list never reach a running refill.
    std::vector<Segment> m_segmentBytes;
    int m_nSegment = 0;
    int m_nPass = 0;  // passes of the current segment begun; 0: not started
    plat::DWORD m_nSegmentPosition = 0;
    plat::DWORD m_nSegmentRemaining = 0;
    // Groups preempted by another cue during this play.
    bool m_bGroupTaken[kGroups + 1] = {};

    CEffectTimer* m_pRefillTimer = nullptr;
    std::atomic<int> m_nBusyFaults{0};
};
