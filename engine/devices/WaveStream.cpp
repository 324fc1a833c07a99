/*
 * Turns a wave file into a ring of sound that is filled ahead of playback. The first Serve opens
 * the file, sets the reading position and fills m_image before it publishes PREPARED; Install
 * copies that image into the master buffer. From then on Consumed queues the regions played, and a
 * later Serve fills them through FillPending. The first ringful and the refills share FillRegion
 * and one reading position, so sound continues across regions and loops. m_mutex guards the
 * master, the pending regions and the countdown that decides when the sound is played out.
 */
#include "engine/devices/WaveStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/EffectTimer.h"
#include "engine/devices/WaveFile.h"
#include "engine/devices/WaveReader.h"
#include "platform/core/Log.h"

using plat::DWORD;

namespace {

std::mutex g_statusHookMutex;
std::shared_ptr<CWaveStream::StatusHook> g_statusHook;

}  // namespace

CWaveStream::CWaveStream(Request request) : m_request(std::move(request)) {}

void CWaveStream::SetStatusHook(StatusHook hook) {
    std::lock_guard lock(g_statusHookMutex);
    g_statusHook = hook ? std::make_shared<StatusHook>(std::move(hook)) : nullptr;
    // Lets GetStatus pass over the hook and its mutex with one atomic load when no hook is set.
    s_statusHookSet.store(g_statusHook != nullptr, std::memory_order_release);
}

void CWaveStream::RunStatusHook(const CWaveStream& stream) {
    std::shared_ptr<StatusHook> hook;
    {
        std::lock_guard lock(g_statusHookMutex);
        hook = g_statusHook;
    }
    if (hook) (*hook)(stream);
}

CWaveStream::~CWaveStream() {
    CloseWaveFile(m_pFile, m_pFormat);
}

// ---------------------------------------------------------------------------
// Conversions

DWORD CWaveStream::MsToBytes(long long ms) const {
    if (!m_pFormat || ms <= 0) return 0;
    // Widened before the product: 176400 bytes a second times 30000 ms is 5292000000, too big for
    // 32 bits, though the result is 5292000. It need not be whole frames, so callers pass it
    // through AlignDown.
    const unsigned long long bytes = static_cast<unsigned long long>(m_pFormat->avgBytesPerSec) *
                                     static_cast<unsigned long long>(ms) / 1000;
    return static_cast<DWORD>(std::min<unsigned long long>(bytes, 0xFFFFFFFFu));
}

DWORD CWaveStream::AlignDown(DWORD bytes) const {
    // Whole frames: 24-bit stereo is 6 bytes a frame, not a multiple of 4.
    const DWORD align = m_pFormat && m_pFormat->blockAlign ? m_pFormat->blockAlign : 1;
    // With 6-byte frames, 1000 becomes 996.
    return bytes - bytes % align;
}

void CWaveStream::Silence(plat::BYTE* destination, DWORD count) const {
    if (!destination || count == 0) return;
    // 8-bit PCM is unsigned with its middle at 0x80; wider samples are signed and rest at 0.
    const bool eightBit = m_format.bitsPerSample == 8;
    std::memset(destination, eightBit ? 0x80 : 0, count);
}

// ---------------------------------------------------------------------------
// The reader's side

void CWaveStream::Serve() {
    if (m_bCancelled) return;
    if (GetStatus() == OPENING) {
        Prepare();
        if (m_preparedNotice) {
            // After the reads, never during them: the lock holds up every tick.
            plat::ScopedLock guard(GetEffectTimerLock());
            if (!m_bCancelled) m_preparedNotice();
        }
        return;
    }
    if (GetStatus() != PREPARED) return;
    PrepareConverters();
    // Before the refill, because FillPending gives up when it cannot lock the master.
    if (m_nRestore.load() == RESTORE_ASKED) Restore();
    FillPending();
}

void CWaveStream::PrepareConverters() {
    std::vector<std::shared_ptr<plat::audio::Buffer>> sounding;
    {
        std::lock_guard lock(m_mutex);
        // The swap empties the shared list, so the converters are made without the mutex and a
        // later Serve does not make them again.
        sounding.swap(m_sounding);
    }
    for (const auto& buffer : sounding) buffer->PrepareConverter();
}

void CWaveStream::Restore() {
    std::shared_ptr<plat::audio::Buffer> master;
    {
        std::lock_guard lock(m_mutex);
        master = m_master;
    }
    // A device that does not come back is asked again by the next round.
    if (!master || plat::audio::Failed(master->Restore())) {
        m_nRestore.store(RESTORE_NONE);
        return;
    }
    // The ring is put in place before RESTORE_DONE is set, since that mark lets TakeRestored
    // report success.
    master->SetCurrentPosition(m_nRestoreOffset.load());
    plat::log::Info("wave cue: " + m_request.path + " goes on after its output came back");
    m_nRestore.store(RESTORE_DONE);
}

void CWaveStream::RequestRestore(DWORD offset) {
    int expected = RESTORE_NONE;
    if (!m_nRestore.compare_exchange_strong(expected, RESTORE_ASKED)) return;
    m_nRestoreOffset.store(offset);
}

bool CWaveStream::TakeRestored() {
    int expected = RESTORE_DONE;
    // True once for each restoration; the same exchange opens the way for a new request.
    return m_nRestore.compare_exchange_strong(expected, RESTORE_NONE);
}

bool CWaveStream::OpenFile() {
    CWaveReader::RunReadHook(m_request.path);
    const WaveFileError opened = OpenWaveFile(m_request.path, m_pFile, m_pFormat, m_fileChunk);
    if (opened != WAVE_OK) {
        plat::log::Warn("wave cue: cannot open " + m_request.path + ": " +
                        WaveFileErrorText(opened));
        return false;
    }
    // Position divides by blockAlign and samplesPerSec, so a zero in either must be turned away
    // here.
    if (FindWaveData(m_pFile, m_dataChunk, m_fileChunk) != 0 ||
        m_pFormat->formatTag != plat::audio::WaveFormat::kPcm || m_pFormat->blockAlign == 0 ||
        m_pFormat->samplesPerSec == 0) {
        plat::log::Warn("wave cue: no playable sound in " + m_request.path);
        return false;
    }
    m_format = *m_pFormat;
    // Every later seek counts from this point, where the search for the data chunk left the file.
    m_nDataStart = m_pFile->Position();
    m_nDataSize = AlignDown(m_dataChunk.size);
    m_dataChunk.size = m_nDataSize;

    // The segments in bytes, whole frames, never beyond the sound data.
    m_segmentBytes.clear();
    m_segmentBytes.reserve(m_request.segments.size());
    // At 176400 bytes a second, 1000 to 2500 ms becomes bytes 176400 to 441000. A segment wholly
    // beyond the data gets both ends at m_nDataSize, and ReadSound passes over it.
    for (const Request::Segment& s : m_request.segments)
        m_segmentBytes.push_back({std::min(AlignDown(MsToBytes(s.startMs)), m_nDataSize),
                                  std::min(AlignDown(MsToBytes(s.endMs)), m_nDataSize), s.repeat});
    return true;
}

// Works out the length and places the stream at the start position.
bool CWaveStream::Position() {
    // One pass lasts P ms; the length counts P + 1 a loop.
    const long long frames = m_nDataSize / m_pFormat->blockAlign;
    long long pass = m_request.segmentsMs;
    if (pass <= 0) pass = frames * 1000 / m_pFormat->samplesPerSec;
    pass = std::min<long long>(pass, INT_MAX / 2);
    // 441000 frames at 44100 Hz give a pass of 10000 ms and a span of 10001, so three plays have a
    // length of 30003.
    const long long span = pass + 1;
    const long long loops = std::max(1, m_request.plays);
    m_length = static_cast<int>(std::min<long long>(loops * span, INT_MAX));

    if (m_request.startFrame > 0 && m_segmentBytes.empty()) {
        m_nPlaysLeft = static_cast<int>(loops - 1);
        // Frame 1000 of 4-byte frames is byte 4000. A start past the end is held at the end of the
        // data, which leaves no bytes in this pass.
        const auto bytes = static_cast<DWORD>(std::min<unsigned long long>(
            static_cast<unsigned long long>(m_request.startFrame) * m_pFormat->blockAlign,
            m_nDataSize));
        if (m_pFile->Seek(m_nDataStart + bytes, plat::SeekOrigin::Begin) < 0) return false;
        m_dataChunk.size = m_nDataSize - bytes;
        m_playsLeftAtStart = m_nPlaysLeft;
        return true;
    }
    const long long start = std::max(0, m_request.startMs);
    // With a span of 10001 and three plays, a start at 25000 skips two loops and lands 4998 ms
    // into the third, with none left after it.
    const long long skipped = start / span;
    if (skipped >= loops) {
        // At the very end: nothing is left to play.
        m_nPlaysLeft = 0;
        m_dataChunk.size = 0;
        m_nSegment = int(m_segmentBytes.size());
    } else {
        m_nPlaysLeft = static_cast<int>(loops - skipped - 1);
        // An offset of 0 needs no seek: OpenFile left the file at the start of the sound, and the
        // segment fields still stand at zero.
        if (start % span != 0 && !SeekData(start % span)) return false;
    }
    m_playsLeftAtStart = m_nPlaysLeft;
    return true;
}

// Positions the stream at ms into one pass (below its length).
bool CWaveStream::SeekData(long long ms) {
    if (m_segmentBytes.empty()) {
        const DWORD bytes = AlignDown(MsToBytes(ms));
        // A start beyond the data makes Position fail, and Prepare then sets the status to FAILED.
        if (bytes > m_nDataSize) return false;
        if (m_pFile->Seek(m_nDataStart + bytes, plat::SeekOrigin::Begin) < 0) return false;
        m_dataChunk.size = m_nDataSize - bytes;
        return true;
    }
    // The cue mapped the position onto its segments when it asked.
    m_nSegment = m_request.startPastSegments ? int(m_segmentBytes.size()) : m_request.startSegment;
    // An index at the segment count means this pass has nothing more to read; FillRegion moves on
    // to the next loop if one is left.
    if (m_nSegment < 0 || m_nSegment >= int(m_segmentBytes.size())) {
        m_nSegment = int(m_segmentBytes.size());
        return true;
    }
    const Segment& s = m_segmentBytes[size_t(m_nSegment)];
    // Passes count from 1, because 0 tells ReadSound that the segment has not been entered yet.
    m_nPass = m_request.startRepeat + 1;
    // The upper bound is never below the lower one, as std::clamp requires, even for a segment
    // that ends before it starts.
    m_nSegmentPosition =
        std::clamp(AlignDown(MsToBytes(m_request.startFileMs)), s.start, std::max(s.start, s.end));
    m_nSegmentRemaining = s.end > m_nSegmentPosition ? s.end - m_nSegmentPosition : 0;
    return true;
}

void CWaveStream::Read(void* destination, plat::UINT count, plat::ChunkInfo& chunk,
                       plat::UINT& got) {
    CWaveReader::RunReadHook(m_request.path);
    bool failed = false;
    ReadWaveData(m_pFile, count, destination, chunk, got, &failed);
    // The exchange logs the first error of a stream only; the flag then stays set and ends the
    // sound.
    if (failed && !m_bReadError.exchange(true))
        plat::log::Error("wave cue: read error in " + m_request.path);
}

// Returns whole frames. Less than count means that this pass has run out or a read failed;
// starting the next loop is left to FillRegion.
DWORD CWaveStream::ReadSound(DWORD count, plat::BYTE* destination) {
    DWORD total = 0;
    if (m_segmentBytes.empty()) {
        plat::UINT got = 0;
        Read(destination, count, m_dataChunk, got);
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
            Read(destination, take, bounded, read);
            got = AlignDown(std::min<DWORD>(read, take));
        }
        if (got == 0 || m_bReadError) {
            // Nothing comes from this segment: it ends here, with every repeat;
            // after a read error nothing more is read at all.
            m_nPass = 0;
            m_nSegment = m_bReadError ? int(m_segmentBytes.size()) : m_nSegment + 1;
            if (got == 0) continue;
        }
        destination += got;
        count -= got;
        total += got;
        m_nSegmentPosition += got;
        m_nSegmentRemaining -= got;
        // A read error that still gave some bytes has already put m_nSegment at the end, and it
        // must not be moved from there.
        if (m_nSegmentRemaining == 0 && m_nSegment < int(m_segmentBytes.size())) {
            // A repeat of 2 plays the segment twice; 0 and 1 both play it once.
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

bool CWaveStream::Rewind() {
    // Searching again returns the file to the start of the sound and renews the chunk size that
    // reading counted down. The size is then cut as in OpenFile, so a later pass is no longer than
    // the first.
    if (FindWaveData(m_pFile, m_dataChunk, m_fileChunk) != 0) return false;
    m_dataChunk.size = std::min(AlignDown(m_dataChunk.size), m_nDataSize);
    m_nSegment = 0;
    m_nPass = 0;
    return true;
}

// Fills one region with sound, looping as the loops left allow, and the rest
// with silence. The bytes of real sound written. A read error ends the sound.
DWORD CWaveStream::FillRegion(plat::BYTE* destination, DWORD count) {
    if (!destination || count == 0) return 0;
    // Once set, this stays set: every later region is silence and the file is not read again.
    if (m_bReaderSilent) {
        Silence(destination, count);
        return 0;
    }
    DWORD got = ReadSound(count, destination);
    // For a region of 529200 bytes, a pass of 200000 and one loop left, two passes give 400000
    // bytes of sound and the last 129200 become silence.
    while (got < count && m_nPlaysLeft > 0 && !m_bReadError) {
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
    // Sound that ends exactly at the region's end does not set the flag yet; the next region finds
    // nothing to read and sets it.
    if (got < count || m_bReadError) {
        Silence(destination + got, count - got);
        m_bReaderSilent = true;
    }
    return got;
}

void CWaveStream::Prepare() {
    if (!OpenFile() || !Position()) {
        CloseWaveFile(m_pFile, m_pFormat);
        m_status.store(FAILED, std::memory_order_release);
        return;
    }
    const long long seconds = std::max(1, m_request.ringSeconds);
    const long long ring = std::min<long long>(
        static_cast<long long>(m_format.avgBytesPerSec) * seconds, plat::audio::DSBSIZE_MAX);
    m_ringSize = AlignDown(static_cast<DWORD>(ring));
    // m_ringSize is a divisor in FillPending and Consumed, so a stream without a ring must not
    // become PREPARED.
    if (m_ringSize == 0) {
        CloseWaveFile(m_pFile, m_pFormat);
        m_status.store(FAILED, std::memory_order_release);
        return;
    }
    m_image.assign(m_ringSize, 0);
    m_nImageSound = FillRegion(m_image.data(), m_ringSize);
    m_bImageEnds = m_bReaderSilent;
    // Must stay the last write: whoever sees PREPARED reads the fields above without a lock.
    m_status.store(PREPARED, std::memory_order_release);
}

void CWaveStream::FillPending() {
    for (;;) {
        Region region{};
        std::shared_ptr<plat::audio::Buffer> master;
        {
            // The region and the master are copied out, so the mutex is free during the reads and
            // the buffer outlives a Cancel in the middle of them.
            std::lock_guard lock(m_mutex);
            if (m_bCancelled || m_pending.empty() || !m_master) return;
            region = m_pending.front();
            master = m_master;
        }
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // A lost buffer keeps its region pending: the refill round restores it
        // and wakes the reader again.
        if (plat::audio::Failed(master->Lock(region.offset, region.bytes, &p1, &n1, &p2, &n2)))
            return;
        // A region that runs past the ring's end comes in two parts: 88200 bytes from 500000 in a
        // ring of 529200 are 29200 and then 59000. Without a wrap the second part is empty and
        // FillRegion returns 0 for it.
        DWORD sound = FillRegion(static_cast<plat::BYTE*>(p1), n1);
        sound += FillRegion(static_cast<plat::BYTE*>(p2), n2);
        master->Unlock(p1, n1, p2, n2);
        std::lock_guard lock(m_mutex);
        if (m_bCancelled || m_pending.empty()) return;
        // The round may have added to this very region meanwhile: only what
        // was filled leaves it.
        Region& front = m_pending.front();
        // If 88200 bytes from offset 0 were filled while Consumed extended the region to 176400,
        // it now starts at 88200 with 88200 bytes left.
        const DWORD filled = std::min(front.bytes, region.bytes);
        front.offset = (front.offset + filled) % m_ringSize;
        front.bytes -= filled;
        if (front.bytes == 0) m_pending.erase(m_pending.begin());
        m_nPendingBytes -= std::min(m_nPendingBytes, filled);
        // Only real sound counts, not the silence after it. The count and m_bSoundOver change
        // under one lock, so IsPlayedOut cannot see the end without the last bytes.
        m_nCountdown += sound;
        if (m_bReaderSilent) m_bSoundOver = true;
    }
}

// ---------------------------------------------------------------------------
// The cue's side

bool CWaveStream::Install(const std::shared_ptr<plat::audio::Buffer>& master,
                          std::vector<std::shared_ptr<plat::audio::Buffer>> sounding) {
    if (GetStatus() != PREPARED || !master) return false;
    void* p1 = nullptr;
    DWORD n1 = 0;
    if (plat::audio::Failed(master->Lock(0, m_ringSize, &p1, &n1))) return false;
    std::memcpy(p1, m_image.data(), std::min<size_t>(n1, m_image.size()));
    master->Unlock(p1, n1);
    std::lock_guard lock(m_mutex);
    // Set after the copy: FillPending returns at once while there is no master, so the image
    // cannot overwrite a refill.
    m_master = master;
    m_sounding = std::move(sounding);
    m_nCountdown = m_nImageSound;
    m_bSoundOver = m_bImageEnds;
    m_image.clear();
    m_image.shrink_to_fit();
    return true;
}

bool CWaveStream::Consumed(DWORD offset, DWORD bytes) {
    if (bytes == 0) return false;
    std::lock_guard lock(m_mutex);
    // Stops at zero, since the devices also consume silence: with 50000 bytes of sound ahead, a
    // round of 88200 leaves 0.
    m_nCountdown -= std::min<long long>(m_nCountdown, bytes);
    // More pending than the ring holds means the devices have reached a region that was not
    // refilled in time. The sum is made in 64 bits so that it cannot wrap.
    if (m_nPendingBytes + static_cast<unsigned long long>(bytes) > m_ringSize) ++m_nLateRounds;
    if (!m_pending.empty()) {
        Region& last = m_pending.back();
        // Adjoining regions are joined, also across the ring's end: 88200 bytes from 441000 in a
        // ring of 529200 end at offset 0. A joined region never exceeds the ring, because
        // FillPending locks it in one call.
        if ((last.offset + last.bytes) % m_ringSize == offset && last.bytes + bytes <= m_ringSize) {
            last.bytes += bytes;
            m_nPendingBytes += bytes;
            return true;
        }
    }
    m_pending.push_back({offset, bytes});
    m_nPendingBytes += bytes;
    return true;
}

bool CWaveStream::IsPlayedOut() const {
    std::lock_guard lock(m_mutex);
    // Both are needed: a late reader can let the countdown reach 0 while more sound is still to
    // come.
    return m_bSoundOver && m_nCountdown == 0;
}

DWORD CWaveStream::GetSilenceCountdown() const {
    std::lock_guard lock(m_mutex);
    return static_cast<DWORD>(m_nCountdown);
}

bool CWaveStream::IsSilenceMode() const {
    std::lock_guard lock(m_mutex);
    return m_bSoundOver;
}

void CWaveStream::Cancel() {
    // A fill under way completes into the buffer it holds, then finds the flag and leaves the
    // queue alone. The file stays open until the stream is destroyed.
    m_bCancelled = true;
    std::lock_guard lock(m_mutex);
    m_master.reset();
    m_sounding.clear();
    m_pending.clear();
    m_nPendingBytes = 0;
}
