#pragma once
// The file side of one wave cue: everything that reads the wave file, kept
// off the effect timer service's lock and off the user-interface thread.
//
// A cue makes a stream when it is cued and hands it to the reader service
// (CWaveReader). On a reader thread the stream opens the file, finds the
// sound, positions itself and reads the first ringful into memory of its own
// (Prepare). The cue then installs that ringful into its master buffer (on
// the user-interface thread at GO, or on the timer thread as soon as it is
// there), without touching the file. While the cue plays, each refill round
// on the timer thread tells the stream which region of the ring the devices
// consumed (Consumed); a reader thread fills those regions with the next
// sound, or with silence once the sound is over, straight into the ring. A
// lost device is reopened on a reader thread too (RequestRestore).
//
// Threads. Prepare and Serve run on a reader thread, one at a time per stream
// (the reader service guarantees it); the file and the reading position are
// theirs alone. Everything else is called under the owning cue's locks. The
// few fields both sides see are guarded by m_mutex, which is never held
// while the file is read, or are atomics; the prepared results are published
// by the release store of the status and read after its acquire load.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/devices/WaveReader.h"
#include "platform/audio/Buffer.h"
#include "platform/audio/WaveFormat.h"
#include "platform/core/RiffFile.h"
#include "platform/core/Types.h"

class CWaveStream : public CReaderJob {
public:
    enum Status { OPENING, PREPARED, FAILED };

    // What the cue asks for, fixed when it is cued.
    struct Request {
        struct Segment {
            long long startMs;
            long long endMs;
            int repeat;
        };
        std::string path;
        std::vector<Segment> segments;
        long long segmentsMs = 0;  // total length of one pass through the segments
        int plays = 1;             // total loops, at least 1
        int startMs = 0;
        // Above 0: the start in frames of the file instead of startMs, for a
        // stream without segments (the command-string device places its
        // plays to the frame).
        long long startFrame = 0;
        // Where startMs falls inside a pass through the segments, worked out
        // by the cue from its segment list.
        bool startPastSegments = false;
        int startSegment = 0;
        int startRepeat = 0;
        long long startFileMs = 0;
        int ringSeconds = 3;
    };

    explicit CWaveStream(Request request);
    ~CWaveStream();
    CWaveStream(const CWaveStream&) = delete;
    CWaveStream& operator=(const CWaveStream&) = delete;

    // Reader thread: prepares a new stream, then fills what was consumed.
    void Serve() override;
    // Set before the stream is first submitted: run on the reader thread
    // once the stream is prepared (or has failed), under the effect timer
    // service's lock, unless the cue let go of the stream meanwhile (Cancel
    // is called under that lock too). A cue started before its ringful was
    // read starts from here at once, not on a later tick.
    void SetPreparedNotice(std::function<void()> notice) { m_preparedNotice = std::move(notice); }

    // Under the cue's locks. The reader may settle the status at any moment
    // after a look: a caller acts on what one look told it.
    Status GetStatus() const {
        const Status status = m_status.load(std::memory_order_acquire);
        if (s_statusHookSet.load(std::memory_order_acquire)) RunStatusHook(*this);
        return status;
    }
    // Runs after every look at a stream's status, on the looking thread. For
    // tests that let the reader finish between two looks; an empty hook
    // removes it.
    using StatusHook = std::function<void(const CWaveStream& stream)>;
    static void SetStatusHook(StatusHook hook);
    // Once prepared: the file's format, the ring size in bytes (whole frames),
    // the cue's length in ms and the loops left after the current one.
    const plat::audio::WaveFormat& GetFormat() const { return m_format; }
    plat::DWORD GetRingSize() const { return m_ringSize; }
    int GetLength() const { return m_length; }
    int GetPlaysLeft() const { return m_playsLeftAtStart; }
    // Copies the prepared ringful into the master's memory and keeps the
    // master for the refills; a reader thread then makes the rate converters
    // of the buffers that will sound, so the GO does not. False when the
    // master cannot be written.
    bool Install(const std::shared_ptr<plat::audio::Buffer>& master,
                 std::vector<std::shared_ptr<plat::audio::Buffer>> sounding);
    // The devices consumed `bytes` from `offset`: true when the reader must be
    // woken to fill them. A region still unfilled when the devices come round
    // to it again counts as a late reader.
    bool Consumed(plat::DWORD offset, plat::DWORD bytes);
    // The devices consumed the last real sound (or the sound up to a read error).
    bool IsPlayedOut() const;
    bool HasReadError() const { return m_bReadError.load(); }
    plat::DWORD GetSilenceCountdown() const;
    bool IsSilenceMode() const;
    int GetLateRounds() const { return m_nLateRounds.load(); }
    // The devices of the ring were lost: a reader thread brings them back
    // (reopening a device can take a while) and puts the ring at `offset`.
    // The refill round then starts the buffers again once TakeRestored says so.
    void RequestRestore(plat::DWORD offset);
    bool IsRestorePending() const { return m_nRestore.load() != RESTORE_NONE; }
    bool TakeRestored();
    // The cue let go: nothing more is read or written.
    void Cancel();
    bool IsCancelled() const { return m_bCancelled.load(); }

private:
    struct Segment {
        plat::DWORD start;
        plat::DWORD end;
        int repeat;
    };

    void Prepare();
    void PrepareConverters();
    void FillPending();
    bool OpenFile();
    bool Position();
    bool SeekData(long long ms);
    plat::DWORD ReadSound(plat::DWORD count, plat::BYTE* destination);
    bool Rewind();
    plat::DWORD FillRegion(plat::BYTE* destination, plat::DWORD count);
    plat::DWORD MsToBytes(long long ms) const;
    plat::DWORD AlignDown(plat::DWORD bytes) const;
    void Silence(plat::BYTE* destination, plat::DWORD count) const;
    void Read(void* destination, plat::UINT count, plat::ChunkInfo& chunk, plat::UINT& got);

    enum { RESTORE_NONE, RESTORE_ASKED, RESTORE_DONE };
    void Restore();
    static void RunStatusHook(const CWaveStream& stream);
    static inline std::atomic<bool> s_statusHookSet{false};

    const Request m_request;
    std::function<void()> m_preparedNotice;
    std::atomic<int> m_nRestore{RESTORE_NONE};
    std::atomic<plat::DWORD> m_nRestoreOffset{0};
    std::atomic<Status> m_status{OPENING};
    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bReadError{false};
    std::atomic<int> m_nLateRounds{0};

    // Set by Prepare before the status is published.
    plat::audio::WaveFormat m_format;
    plat::DWORD m_ringSize = 0;
    int m_length = 0;
    int m_playsLeftAtStart = 0;
    std::vector<plat::BYTE> m_image;  // the first ringful, until installed
    plat::DWORD m_nImageSound = 0;    // real sound in it
    bool m_bImageEnds = false;        // the sound ended inside it

    // The reader's own: the file and where the sound stands.
    plat::RiffFile* m_pFile = nullptr;
    plat::audio::WaveFormat* m_pFormat = nullptr;
    plat::ChunkInfo m_fileChunk;
    plat::ChunkInfo m_dataChunk;  // size: sound bytes not yet read
    plat::DWORD m_nDataSize = 0;
    long long m_nDataStart = 0;
    std::vector<Segment> m_segmentBytes;
    int m_nSegment = 0;
    int m_nPass = 0;
    plat::DWORD m_nSegmentPosition = 0;
    plat::DWORD m_nSegmentRemaining = 0;
    int m_nPlaysLeft = 0;
    bool m_bReaderSilent = false;  // the sound is over: only silence follows

    // Shared with the cue, under m_mutex.
    mutable std::mutex m_mutex;
    std::shared_ptr<plat::audio::Buffer> m_master;
    std::vector<std::shared_ptr<plat::audio::Buffer>> m_sounding;  // converters to make
    struct Region {
        plat::DWORD offset;
        plat::DWORD bytes;
    };
    std::vector<Region> m_pending;
    plat::DWORD m_nPendingBytes = 0;
    long long m_nCountdown = 0;  // real sound ahead of the devices
    bool m_bSoundOver = false;   // the last real sound is in the ring
};
