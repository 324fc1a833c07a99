/*
 * Plays CD audio by moving sound from a disc or image through a looping ring buffer to any number
 * of output devices. Play makes the buffers and a Stream; the reader thread reads the first
 * ringful into the stream's image, and Install copies it into the master buffer. From then on the
 * timer's Tick measures what the devices consumed, queues those regions through Submit, and the
 * reader overwrites them with the sound that follows. Locks are taken in the order ioMutex, mutex,
 * queueMutex, then a stream's own mutex. The reader never takes the play's mutex, so a slow read
 * holds up neither callers nor Tick.
 */
#include "platform/cd/CdDrive.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/audio/Buffer.h"
#include "platform/audio/Device.h"
#include "platform/cd/CueSheet.h"
#include "platform/core/Log.h"
#include "platform/core/MultimediaTimer.h"
#include "platform/core/Profile.h"
#include "platform/core/Strings.h"
#include "platform/core/Thread.h"

namespace plat::cd {

namespace {

namespace fs = std::filesystem;

constexpr int kSampleBytes = 4;                               // one stereo 16-bit sample frame
// 352800 bytes, which is exactly 150 CD frames of 2352 bytes.
constexpr DWORD kRingBytes = 2 * kSampleRate * kSampleBytes;  // two seconds
// In 20 ms the devices take 3528 bytes, a hundredth of the ring. UpdateConsumed works modulo the
// ring, so the tick must stay far shorter than the ring's two seconds.
constexpr UINT kTickMs = 20;
constexpr int kReadRetries = 20;
constexpr LONG kSilent = audio::DSBVOLUME_MIN;

std::atomic<bool> g_holdReaders{false};

// Both ListDrives and OpenDisc come through here, possibly on different threads, so the setup runs
// under call_once.
void QuietLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // libcdio prints its warnings on stderr; ours go to the trace.
        cdio_loglevel_default = CDIO_LOG_ERROR;
        cdio_init();
    });
}

LONG ClampVolume(long long v) {
    return LONG(std::clamp<long long>(v, audio::DSBVOLUME_MIN, audio::DSBVOLUME_MAX));
}

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Checks a CUE image against what libcdio will really read (see CueSheet.h).
bool CheckCueImage(const std::string& path, CueSheet& sheet, int32_t& dataFrames,
                   std::string& error) {
    auto refuse = [&](const std::string& why) {
        error = "The disc image " + path + " cannot be played: " + why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse("it cannot be read.");
    std::string text;
    // One byte over the limit is asked for, so a sheet that is too long still shows as too long
    // instead of being cut to a size that fits.
    text.resize(kMaxCueSheetBytes + 1);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    std::string why;
    if (!ParseCueSheet(text, sheet, &why)) return refuse("its CUE sheet is damaged (" + why + ").");
    if (sheet.files.size() != 1 || sheet.files[0].type != "BINARY")
        return refuse("its CUE sheet must name exactly one BINARY data file.");
    // Sheets made elsewhere may name the file with a Windows path.
    std::string name = sheet.files[0].name;
    // A relative name with folders is cut to its last part and looked for beside the sheet:
    // "C:\music\disc.bin" becomes "disc.bin". A name that begins with '/' is kept whole.
    const size_t slash = name.find_last_of("/\\");
    if (!name.empty() && name[0] != '/' && slash != std::string::npos)
        name = name.substr(slash + 1);
    const fs::path sheetPath(path);
    const fs::path data =
        fs::path(name).is_absolute() ? fs::path(name) : sheetPath.parent_path() / name;
    // The one libcdio opens: the sheet's name with "bin" for "cue".
    std::string read = path;
    // The caller has checked that the path ends in ".cue" or ".CUE", so the last three characters
    // exist; the case of the new ending follows the old one.
    read.replace(read.size() - 3, 3, EndsWith(path, ".cue") ? "bin" : "BIN");
    std::error_code ec;
    if (!fs::is_regular_file(data, ec))
        return refuse("its data file " + data.string() + " is missing.");
    // Compares the files themselves, not the spelling of their paths, so a link or a different
    // relative path to the same file passes. An error counts as a mismatch.
    if (!fs::equivalent(data, fs::path(read), ec) || ec)
        return refuse("it names the data file " + data.string() + ", but only " + read +
                      " (the sheet's own name) can be read.");
    const auto size = fs::file_size(data, ec);
    if (ec) return refuse("its data file " + data.string() + " cannot be read.");
    // A partial frame at the end of the file is dropped. The cap leaves room for adding
    // kLeadInFrames later without overflowing an int32_t.
    dataFrames = int32_t(std::min<uintmax_t>(size / kBytesPerFrame, INT32_MAX / 2));
    // index1 counts from the start of the data file, without the lead-in. The last track needs at
    // least one frame of its own: with index1 at 1000 the file must hold 1001 frames.
    if (dataFrames <= sheet.tracks.back().index1)
        return refuse("its data file " + data.string() + " is shorter than the sheet says.");
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Positions

std::string FormatMsf(const Msf& msf) {
    return plat::Format("%02d:%02d:%02d", msf.minutes, msf.seconds, msf.frames);
}

// Each round takes one number and then needs either the end of the text or a colon. "1:2:" fails
// because no digit follows the last colon, and "1:2:3:4" fails because a fourth part begins. On
// failure msf is left as it was.
bool ParseMsf(const std::string& text, Msf& msf) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (true) {
        if (count == 3) return false;
        size_t start = i;
        long long v = 0;
        // At most six digits are taken, so the value fits an int. A seventh digit is then found
        // where a colon should be, and the text is refused.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 6)
            v = v * 10 + (text[i++] - '0');
        if (i == start) return false;
        parts[count++] = int(v);
        if (i == text.size()) break;
        if (text[i] != ':') return false;
        ++i;
    }
    // Minutes have no limit but the six digits; only the parts that were given are checked.
    if ((count > 1 && parts[1] > 59) || (count > 2 && parts[2] > 74)) return false;
    msf = Msf{parts[0], parts[1], parts[2]};
    return true;
}

const Track* Toc::Find(int number) const {
    for (const Track& t : tracks)
        if (t.number == number) return &t;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The drive list

std::vector<DriveEntry> ListDrives(Profile& profile) {
    QuietLibrary();
    std::vector<DriveEntry> out;
    std::vector<std::string> devices;
    if (char** list = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** d = list; *d; ++d) devices.emplace_back(*d);
        cdio_free_device_list(list);
    }
    // Sorting fixes the letters whatever order the library reports, and std::unique needs equal
    // paths side by side.
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    std::vector<std::pair<long, std::string>> images;
    const std::string prefix = kImageEntry;
    for (const std::string& entry : profile.GetEntries(kImageSection)) {
        if (entry.size() <= prefix.size() ||
            !plat::EqualsNoCase(entry.substr(0, prefix.size()), prefix))
            continue;
        const std::string digits = entry.substr(prefix.size());
        // Six digits at most keep std::stol from overflowing; a name with anything but digits
        // after the prefix is passed over.
        if (digits.size() > 6 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string path = profile.GetProfileString(kImageSection, entry);
        if (!path.empty()) images.emplace_back(std::stol(digits), path);
    }
    // Sorted by number, not by text, so Image2 comes before Image10. Entries with the same number,
    // such as Image1 and Image01, keep the order the profile gave them.
    std::stable_sort(images.begin(), images.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    char letter = 'D';
    for (const std::string& d : devices) {
        if (letter > 'Z') break;
        out.push_back(DriveEntry{letter++, d, false});
    }
    // Images go on from the letter after the last drive: with one drive at D:, the first image is
    // E:.
    for (const auto& [number, path] : images) {
        if (letter > 'Z') break;
        out.push_back(DriveEntry{letter++, path, true});
    }
    return out;
}

// ---------------------------------------------------------------------------
// The read side: one stream per play, or per read-ahead.

namespace {

// The sound from one start position, shared by the play side and the reader through shared_ptr, so
// either may let go first. It is first prepared as a ringful in image; once Install has set
// master, the reader works through pending instead. All positions are in stereo sample frames.
struct Stream {
    Stream(int64_t from, int64_t to) : start(from), end(to), readPos(from) {}

    const int64_t start;       // sample frames from frame 0
    std::atomic<int64_t> end;  // set again by the Play that takes a read-ahead
    // Set with release order once image is complete. The play side must load it with acquire order
    // before it touches image.
    std::atomic<bool> prepared{false};
    // Set by the play side to make the reader give up; the reader looks at it between sectors and
    // between regions, not during a read.
    std::atomic<bool> cancelled{false};
    // A sample position, -1 while no read has failed. Once set it stays, and the rest of the
    // stream is silence.
    std::atomic<int64_t> failedAt{-1};  // where the disc could not be read
    std::atomic<int64_t> unfilled{0};   // bytes the devices consumed that wait for the reader
    std::vector<BYTE> image;            // the first ringful, until installed
    int64_t readPos;                    // the reader's

    std::mutex mutex;  // guards what follows
    std::shared_ptr<audio::Buffer> master;
    struct Region {
        DWORD offset, bytes;
    };
    // Parts of the ring waiting for new sound, oldest first. The order matters: the reader gives
    // each region the next sound of the stream, not sound looked up by offset.
    std::deque<Region> pending;
    // True while the stream stands in the reader's queue, so that it stands there at most once.
    bool queued = false;
};

}  // namespace

struct Drive::Impl {
    DriveEntry entry;
    // The reader looks at it under ioMutex and the play side under mutex, so Refresh holds both
    // while it changes.
    Toc toc;
    Mode mode = Mode::NotReady;

    // The disc: the reader thread's alone once it runs (and Refresh's while
    // it holds ioMutex).
    std::mutex ioMutex;
    CdIo_t* cdio = nullptr;
    cdrom_drive_t* cdda = nullptr;
    cdrom_paranoia_t* paranoia = nullptr;
    // On the disc's scale, as frame numbers are throughout; -1 forces a seek before the next read.
    int32_t paranoiaNext = -1;  // the frame the next paranoia read gives
    int32_t cachedFrame = -1;
    BYTE cached[kBytesPerFrame] = {};

    // The reader thread and its queue.
    std::mutex queueMutex;
    std::condition_variable wake, idle;
    std::deque<std::shared_ptr<Stream>> queue;
    // True while the reader works on a stream it has already taken off the queue; WaitIdle needs
    // it, since the queue alone may look empty by then.
    bool serving = false;
    bool quit = false;
    std::thread reader;

    // The play, under mutex.
    mutable std::mutex mutex;
    std::vector<Output> outputs;
    LONG volume = 0;
    int64_t position = 0;  // samples, while not playing
    int64_t playStart = 0, playEnd = 0;
    int64_t consumed = 0;  // bytes the devices took since the play started
    // The master's write cursor at the last UpdateConsumed; the next region begins here.
    DWORD writeOffset = 0;
    // True from Play until Install has filled the ring. Meanwhile nothing sounds and no
    // consumption is counted.
    bool startPending = false;
    // The reader fell so far behind that the devices would play old sound:
    // they wait for it instead.
    bool starved = false;
    std::shared_ptr<Stream> stream, readAhead;
    std::shared_ptr<audio::Buffer> master;
    std::vector<std::shared_ptr<audio::Buffer>> sounding;  // per output, may be null
    CompletionCallback done;
    std::string lastError;

    MultimediaTimer timer;

    // Runs after the destructor of Drive has joined the reader, so nothing else is using the disc
    // handles.
    ~Impl() { CloseDisc(); }

    // --- disc, on the caller's thread before the reader runs or under ioMutex
    bool OpenDisc(std::string& error);
    void CloseDisc();

    // --- reader thread
    void Submit(const std::shared_ptr<Stream>& s);
    void Work();
    void Prepare(Stream& s);
    void FillPending(Stream& s);
    void ReadSound(Stream& s, BYTE* out, DWORD bytes);
    const BYTE* Sector(int32_t frame);
    bool IsAudio(int32_t frame) const;

    // --- under mutex
    void UpdateConsumed();
    bool Install();
    void StartBuffers();
    void DropPlay();
    int64_t PlayPosition() const;
    void ApplyLevels();
    std::shared_ptr<Stream> NewStream(int64_t from, int64_t to);
    // Ends the play; gives the callback to call once the lock is off.
    CompletionCallback EndPlay(int64_t at);

    void Tick();
};

// Fills toc and opens the paranoia reader. A drive without a disc is a success that leaves toc
// empty and mode NotReady, while an image without tracks is a failure. On failure toc may already
// be filled, so Refresh clears it.
bool Drive::Impl::OpenDisc(std::string& error) {
    QuietLibrary();
    CueSheet sheet;
    int32_t dataFrames = -1;
    const bool cue = entry.image && (EndsWith(entry.path, ".cue") || EndsWith(entry.path, ".CUE"));
    if (cue && !CheckCueImage(entry.path, sheet, dataFrames, error)) return false;
    cdio = cdio_open(entry.path.c_str(), entry.image ? DRIVER_UNKNOWN : DRIVER_DEVICE);
    if (!cdio) {
        error = entry.image ? "The disc image " + entry.path + " cannot be opened."
                            : "The CD drive " + entry.path + " cannot be opened.";
        return false;
    }
    toc = Toc{};
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        if (entry.image) {
            error = "The disc image " + entry.path + " has no tracks.";
            CloseDisc();
            return false;
        }
        mode = Mode::NotReady;  // an empty drive
        return true;
    }
    toc.firstTrack = first;
    toc.lastTrack = first + count - 1;
    // libcdio counts sectors from 00:02:00, so its sector 0 is frame 150 on the scale used here.
    toc.leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK) + kLeadInFrames;
    for (int t = first; t < first + count; ++t) {
        Track track;
        track.number = t;
        track.start = cdio_get_track_lsn(cdio, track_t(t)) + kLeadInFrames;
        track.audio = cdio_get_track_format(cdio, track_t(t)) == TRACK_FORMAT_AUDIO;
        toc.tracks.push_back(track);
    }
    if (cue) {
        // libcdio's own lengths past the end of the data file are made up.
        bool same = sheet.tracks.size() == toc.tracks.size();
        // Each track start libcdio reports must match the sheet, since the length of the last
        // track is then worked out from the sheet's own data file.
        for (size_t i = 0; same && i < toc.tracks.size(); ++i)
            same = toc.tracks[i].start == sheet.tracks[i].index1 + kLeadInFrames;
        if (!same) {
            error = "The disc image " + entry.path +
                    " cannot be played: its tracks are not where its CUE sheet says.";
            CloseDisc();
            return false;
        }
        toc.leadOut = dataFrames + kLeadInFrames;
    }
    for (size_t i = 0; i < toc.tracks.size(); ++i) {
        // With tracks at 150 and 15150 and a lead-out at 30150, both are 15000 frames long. A
        // lead-out before the last start gives length 0 rather than a negative one.
        const int32_t next = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadOut;
        toc.tracks[i].length = std::max(0, next - toc.tracks[i].start);
    }
    cdda = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    // Evaluated left to right: paranoia is set up only on a cdda handle that has opened.
    if (!cdda || cdio_cddap_open(cdda) != 0 || !(paranoia = cdio_paranoia_init(cdda))) {
        error = (entry.image ? "The disc image " : "The CD drive ") + entry.path +
                " cannot be read as audio.";
        CloseDisc();
        return false;
    }
    // FULL includes NEVERSKIP, so the exclusive or clears that one bit. With it set, paranoia
    // would go on retrying a bad spot instead of giving up on it.
    cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    // After a Refresh the cache may still hold a frame of the previous disc, and the new paranoia
    // handle has not been positioned yet.
    paranoiaNext = -1;
    cachedFrame = -1;
    mode = Mode::Stopped;
    return true;
}

// Takes the handles down in the reverse order of their making, because each is built on the next.
// The cddap call leaves cdio open for cdio_destroy, which would otherwise free it a second time.
// Null checks let it run after an open that stopped halfway.
void Drive::Impl::CloseDisc() {
    if (paranoia) cdio_paranoia_free(paranoia);
    paranoia = nullptr;
    if (cdda) cdio_cddap_close_no_free_cdio(cdda);
    cdda = nullptr;
    if (cdio) cdio_destroy(cdio);
    cdio = nullptr;
}

// ---------------------------------------------------------------------------
// Reader thread

void Drive::Impl::Submit(const std::shared_ptr<Stream>& s) {
    {
        std::lock_guard lock(queueMutex);
        {
            std::lock_guard streamLock(s->mutex);
            if (s->queued) return;
            s->queued = true;
        }
        queue.push_back(s);
    }
    wake.notify_one();
}

void Drive::Impl::Work() {
    plat::SetThreadName(("cd reader " + entry.Name()).c_str());
    std::unique_lock lock(queueMutex);
    while (true) {
        wake.wait(lock, [this] { return quit || !queue.empty(); });
        if (quit) return;
        std::shared_ptr<Stream> s = std::move(queue.front());
        queue.pop_front();
        {
            std::lock_guard streamLock(s->mutex);
            // Cleared before the work starts, so a region added while the reader is busy queues
            // the stream again and is not forgotten.
            s->queued = false;
        }
        serving = true;
        // Submit needs queueMutex and is called with the play's mutex held, so holding it through
        // a disc read would block the timer and the callers.
        lock.unlock();
        if (!s->cancelled) {
            std::lock_guard io(ioMutex);
            // The first visit fills image, and later visits refill the ring.
            if (!s->prepared)
                Prepare(*s);
            else
                FillPending(*s);
        }
        // Let go before serving turns false, so WaitIdle returns only after the reader has dropped
        // its reference, and outside queueMutex because this may free the stream and its buffer.
        s.reset();
        lock.lock();
        serving = false;
        if (queue.empty()) idle.notify_all();
    }
}

bool Drive::Impl::IsAudio(int32_t frame) const {
    for (const Track& t : toc.tracks)
        if (frame >= t.start && frame < t.start + t.length) return t.audio;
    return false;
}

// One frame of sound, or null when the disc cannot be read there.
const BYTE* Drive::Impl::Sector(int32_t frame) {
    // Regions seldom end on a sector boundary: a 20 ms region is 882 samples, or one and a half
    // sectors, so the second half of a sector is usually asked for in a later call.
    if (frame == cachedFrame) return cached;
    if (!paranoia) return nullptr;
    if (frame < kLeadInFrames || frame >= toc.leadOut || !IsAudio(frame)) {
        std::memset(cached, 0, sizeof cached);  // gaps and data tracks are silent
    } else {
        // Reads that follow on need no seek. Silent frames leave paranoiaNext alone, so the first
        // audio frame after a gap differs from it and seeks.
        if (frame != paranoiaNext) cdio_paranoia_seek(paranoia, frame - kLeadInFrames, SEEK_SET);
        const int16_t* data = cdio_paranoia_read_limited(paranoia, nullptr, kReadRetries);
        if (!data) {
            // Where paranoia stands after a failed read is not relied on; the next read seeks.
            paranoiaNext = -1;
            cachedFrame = -1;
            return nullptr;
        }
        paranoiaNext = frame + 1;
        std::memcpy(cached, data, sizeof cached);
    }
    cachedFrame = frame;
    return cached;
}

// The next `bytes` of the stream's sound, silence past its end or a failure.
void Drive::Impl::ReadSound(Stream& s, BYTE* out, DWORD bytes) {
    DWORD done = 0;
    while (done < bytes) {
        // Loaded afresh each round, because Play may move the end of a read-ahead while it is
        // being read.
        const int64_t end = s.end.load();
        if (s.readPos >= end || s.failedAt.load() >= 0 || s.cancelled) {
            std::memset(out + done, 0, bytes - done);
            return;
        }
        const int32_t frame = int32_t(s.readPos / kSamplesPerFrame);
        const int64_t into = s.readPos % kSamplesPerFrame;
        const BYTE* sector = Sector(frame);
        if (!sector) {
            // Recorded as a sample position so that Tick can let the sound before it play out. The
            // next round sees it and fills the rest with silence.
            s.failedAt = s.readPos;
            plat::log::Warn("CD drive " + entry.Name() + " - frame " + std::to_string(frame) +
                            " of " + entry.path + " could not be read");
            continue;
        }
        // Limited by the rest of the sector, the end of the stream and the room in the output. At
        // readPos 1000 the sector is frame 1 and the offset 412, so it gives at most 176 samples.
        const int64_t samples = std::min<int64_t>(
            {kSamplesPerFrame - into, end - s.readPos, int64_t((bytes - done) / kSampleBytes)});
        std::memcpy(out + done, sector + into * kSampleBytes, size_t(samples * kSampleBytes));
        done += DWORD(samples * kSampleBytes);
        s.readPos += samples;
    }
}

// Reads a whole ringful even for a shorter play; ReadSound pads it with silence.
void Drive::Impl::Prepare(Stream& s) {
    s.image.resize(kRingBytes);
    ReadSound(s, s.image.data(), kRingBytes);
    s.prepared.store(true, std::memory_order_release);
}

void Drive::Impl::FillPending(Stream& s) {
    // The regions stay in pending, and Tick submits the stream again while the play waits.
    if (g_holdReaders) return;  // a stalled disc, for the tests
    while (!s.cancelled) {
        std::shared_ptr<audio::Buffer> master;
        Stream::Region region{};
        {
            // The lock covers only the taking of a region, not the read. UpdateConsumed needs the
            // same lock on the timer's thread and would otherwise wait for the disc.
            std::lock_guard lock(s.mutex);
            if (s.pending.empty() || !s.master) return;
            region = s.pending.front();
            s.pending.pop_front();
            // A reference of its own keeps the buffer alive if DropPlay lets go of it during the
            // read.
            master = s.master;
        }
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (!audio::Failed(master->Lock(region.offset, region.bytes, &p1, &n1, &p2, &n2))) {
            ReadSound(s, static_cast<BYTE*>(p1), n1);
            // A region that wraps round the end of the ring comes in two parts, and they must be
            // filled in this order because ReadSound moves readPos on.
            if (p2) ReadSound(s, static_cast<BYTE*>(p2), n2);
            master->Unlock(p1, n1, p2, n2);
        }
        // Taken off after the write, so a region still being read counts as behind when Tick
        // decides whether the sound may go on.
        s.unfilled -= region.bytes;
    }
}

// ---------------------------------------------------------------------------
// The play, under mutex

std::shared_ptr<Stream> Drive::Impl::NewStream(int64_t from, int64_t to) {
    auto s = std::make_shared<Stream>(from, to);
    Submit(s);
    return s;
}

// From frame 150 (sample 88200), 176400 consumed bytes are 44100 samples, giving 132300, which is
// frame 225 or 00:03:00. The limit is needed because the ring plays silence on past the end.
int64_t Drive::Impl::PlayPosition() const {
    return std::min(playEnd, playStart + consumed / kSampleBytes);
}

// Adds what the devices took since the last call and hands that part of the ring to the reader.
// Getters and Pause call it as well as Tick. It must run at least once per trip round the ring, as
// a full trip cannot be told from none.
void Drive::Impl::UpdateConsumed() {
    if (!master || startPending) return;
    DWORD play = 0, write = 0;
    if (audio::Failed(master->GetCurrentPosition(&play, &write))) return;
    const DWORD ring = master->GetSize();
    if (write == writeOffset || ring == 0) return;
    // Adding the ring first keeps the unsigned sum from going below zero: from 350000 to 2000 in a
    // ring of 352800 gives 4800 bytes.
    const DWORD taken = (write + ring - writeOffset) % ring;
    consumed += taken;
    if (stream) {
        // Raised before the region can be seen by the reader, whose subtraction could otherwise
        // come first and make the count negative.
        stream->unfilled += taken;
        {
            // This scope must end before Submit, which locks queueMutex and then this same mutex.
            std::lock_guard lock(stream->mutex);
            stream->pending.push_back({writeOffset, taken});
        }
        Submit(stream);
    }
    writeOffset = write;
}

// Copies the prepared ringful into the master; the reader fills from then on.
bool Drive::Impl::Install() {
    if (!stream || !stream->prepared.load(std::memory_order_acquire) || !master) return false;
    // For a one-second play taken from a read-ahead, 44100 samples or 176400 bytes are kept and
    // the other half of the ringful is silenced.
    const int64_t sound = std::max<int64_t>(0, (stream->end.load() - stream->start)) * kSampleBytes;
    std::vector<BYTE>& image = stream->image;
    // A read-ahead may have read past the end this play was given.
    if (int64_t(image.size()) > sound)
        std::memset(image.data() + sound, 0, image.size() - size_t(sound));
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (audio::Failed(master->Lock(0, master->GetSize(), &p1, &n1, &p2, &n2))) return false;
    std::memcpy(p1, image.data(), std::min<size_t>(n1, image.size()));
    master->Unlock(p1, n1, p2, n2);
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<BYTE>().swap(image);
    {
        std::lock_guard lock(stream->mutex);
        // FillPending does nothing until master is set, so the reader cannot write into the ring
        // before the first ringful is there.
        stream->master = master;
    }
    startPending = false;
    writeOffset = 0;
    consumed = 0;
    return true;
}

void Drive::Impl::ApplyLevels() {
    // Both sizes are checked because SetOutputs can change the number of outputs while the buffers
    // of the running play stay as they are.
    for (size_t i = 0; i < sounding.size() && i < outputs.size(); ++i) {
        if (!sounding[i]) continue;
        // Added as long long so that the sum cannot overflow, then brought into range: -6000 and
        // -6000 give -10000.
        sounding[i]->SetVolume(ClampVolume((long long)outputs[i].volume + volume));
        sounding[i]->SetPan(outputs[i].pan);
    }
}

void Drive::Impl::StartBuffers() {
    // Levels come first, so the first sound already has them.
    ApplyLevels();
    for (auto& b : sounding)
        if (b) b->Play(true);
    if (master) master->Play(true);
}

// Clears the buffers and the counters but leaves mode, position and done to the caller.
// PlayPosition gives the play's start afterwards, so read it before.
void Drive::Impl::DropPlay() {
    for (auto& b : sounding)
        if (b) b->Stop();
    if (master) master->Stop();
    if (stream) stream->cancelled = true;
    stream.reset();
    sounding.clear();
    master.reset();
    startPending = false;
    starved = false;
    consumed = 0;
    writeOffset = 0;
}

// The callback is handed back, not called, because mutex is held here and the callback must run
// without it. Callers work out `at` before the call, while consumed is still valid.
CompletionCallback Drive::Impl::EndPlay(int64_t at) {
    DropPlay();
    position = at;
    mode = toc.Empty() ? Mode::NotReady : Mode::Stopped;
    CompletionCallback cb = std::move(done);
    done = nullptr;
    return cb;
}

void Drive::Impl::Tick() {
    CompletionCallback cb;
    Completion why = Completion::Finished;
    {
        std::lock_guard lock(mutex);
        if (mode != Mode::Playing && mode != Mode::Paused) return;
        if (startPending) {
            // The first ringful is still being read; a later tick looks again.
            if (!stream || !stream->prepared.load(std::memory_order_acquire)) return;
            if (!Install()) {
                lastError = "The sound of " + entry.Name() + " could not be put into its buffer.";
                why = Completion::Failed;
                cb = EndPlay(playStart);
            } else if (mode == Mode::Playing) {
                StartBuffers();
            }
        }
        if (!cb) {
            UpdateConsumed();
            if (mode == Mode::Playing && master && stream && !startPending) {
                const int64_t behind = stream->unfilled.load();
                const int64_t ring = master->GetSize();
                // For this ring the sound stops when more than 264600 bytes (1.5 s) are waiting
                // and goes on at 176400 (1 s) or fewer. The distance between the two keeps it from
                // stopping and starting at every tick.
                if (!starved && behind > ring - ring / 4) {
                    starved = true;
                    for (auto& b : sounding)
                        if (b) b->Stop();
                    master->Stop();
                    plat::log::Warn("CD drive " + entry.Name() +
                                    " - the disc is not read fast enough: the sound waits");
                } else if (starved && behind <= ring / 2) {
                    starved = false;
                    StartBuffers();
                } else if (starved) {
                    // With the buffers stopped UpdateConsumed finds nothing new and submits
                    // nothing, so the reader has to be woken from here to work off what is still
                    // pending.
                    Submit(stream);
                }
            }
            const int64_t failedAt = stream ? stream->failedAt.load() : -1;
            const int64_t at = PlayPosition();
            // A failed read ends the play only when the sound reaches that place; what was read
            // before it is still heard.
            if (failedAt >= 0 && at >= failedAt) {
                lastError = "The disc in " + entry.Name() + " could not be read.";
                why = Completion::Failed;
                cb = EndPlay(failedAt);
            } else if (at >= playEnd) {
                cb = EndPlay(playEnd);
            }
        }
    }
    // Called after the lock is gone, on the timer's thread.
    if (cb) cb(why);
}

// ---------------------------------------------------------------------------
// Drive

Drive::Drive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The order matters. Close ends the play and gives its callback, killing the timer stops new
// ticks, and the reader is joined before impl_ and the disc handles are freed. quit is set under
// queueMutex so that the reader cannot miss it between its test and its wait.
Drive::~Drive() {
    Close();
    impl_->timer.Kill();
    {
        std::lock_guard lock(impl_->queueMutex);
        impl_->quit = true;
    }
    impl_->wake.notify_all();
    if (impl_->reader.joinable()) impl_->reader.join();
}

// The disc is opened before either thread starts, which is why OpenDisc needs no lock here. The
// threads hold a plain pointer to Impl; it stays valid because moving the unique_ptr does not move
// the object.
std::unique_ptr<Drive> Drive::Open(const DriveEntry& entry, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->entry = entry;
    std::string why;
    if (!impl->OpenDisc(why)) {
        plat::log::Warn("CD drive " + entry.Name() + " - " + why);
        if (error) *error = why;
        return nullptr;
    }
    impl->position = int64_t(impl->toc.Start()) * kSamplesPerFrame;
    Impl* raw = impl.get();
    impl->reader = std::thread([raw] { raw->Work(); });
    impl->timer.Start(kTickMs, true, [raw] { raw->Tick(); });
    return std::unique_ptr<Drive>(new Drive(std::move(impl)));
}

std::unique_ptr<Drive> Drive::Open(const std::string& nameOrPath, Profile& profile,
                                   std::string* error) {
    std::string name = nameOrPath;
    // Accepts "d", "D:", "D:\" and "D:/". A single letter is therefore taken as a drive even if a
    // file has that name, while "cd" is a path because its second character is no colon.
    if (name.size() >= 1 && name.size() <= 3 && std::isalpha(static_cast<unsigned char>(name[0])) &&
        (name.size() == 1 || name[1] == ':') &&
        (name.size() < 3 || name[2] == '\\' || name[2] == '/')) {
        const char letter = char(std::toupper(static_cast<unsigned char>(name[0])));
        for (const DriveEntry& e : ListDrives(profile))
            if (e.letter == letter) return Open(e, error);
        if (error) *error = plat::Format("There is no CD drive %c:.", letter);
        return nullptr;
    }
    DriveEntry entry;
    entry.path = nameOrPath;
    std::error_code ec;
    // Anything that is not a regular file, including a path that does not exist, is tried as a
    // device.
    entry.image = fs::is_regular_file(nameOrPath, ec);
    // An image or device opened by path has no letter of its own.
    entry.letter = 0;
    return Open(entry, error);
}

const DriveEntry& Drive::GetEntry() const {
    return impl_->entry;
}

const Toc& Drive::GetToc() const {
    return impl_->toc;
}

// Close cancels the streams and WaitIdle lets the reader finish, so the disc can be replaced.
// After a failure the drive object stays usable, as NotReady with an empty table of contents.
bool Drive::Refresh() {
    Close();
    WaitIdle();
    // ioMutex keeps the reader off the handles and must come before mutex.
    std::lock_guard io(impl_->ioMutex);
    std::lock_guard lock(impl_->mutex);
    impl_->CloseDisc();
    std::string why;
    const bool ok = impl_->OpenDisc(why);
    if (!ok) {
        impl_->toc = Toc{};
        impl_->mode = Mode::NotReady;
        impl_->lastError = why;
    }
    impl_->position = int64_t(impl_->toc.Start()) * kSamplesPerFrame;
    return ok;
}

// Buffers are made in Play, so new devices are used from the next one; buffers already sounding
// take the levels found at their index.
void Drive::SetOutputs(std::vector<Output> outputs) {
    std::lock_guard lock(impl_->mutex);
    impl_->outputs = std::move(outputs);
    impl_->ApplyLevels();
}

void Drive::SetOutputLevel(size_t index, LONG volume, LONG pan) {
    std::lock_guard lock(impl_->mutex);
    if (index >= impl_->outputs.size()) return;
    impl_->outputs[index].volume = volume;
    impl_->outputs[index].pan = pan;
    impl_->ApplyLevels();
}

void Drive::SetVolume(LONG volume) {
    std::lock_guard lock(impl_->mutex);
    impl_->volume = ClampVolume(volume);
    impl_->ApplyLevels();
}

LONG Drive::GetVolume() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->volume;
}

void Drive::Cue(int32_t from) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (d.toc.Empty()) return;
    from = std::clamp(from, d.toc.Start(), d.toc.leadOut);
    const int64_t start = int64_t(from) * kSamplesPerFrame;
    // The same start is already read or being read, so that work is kept.
    if (d.readAhead && d.readAhead->start == start) return;
    if (d.readAhead) d.readAhead->cancelled = true;
    // Reads towards the lead-out because the end of the coming play is not known yet; Play sets
    // the real end.
    d.readAhead = d.NewStream(start, int64_t(d.toc.leadOut) * kSamplesPerFrame);
}

// Everything that can fail is done before the running play is touched, so a failed call leaves it
// sounding with its callback still to come. The lambda lets each failure return early while the
// superseded callback still waits until the lock is off.
bool Drive::Play(int32_t from, int32_t to, CompletionCallback callback) {
    Impl& d = *impl_;
    CompletionCallback superseded;
    bool ok = false;
    {
        std::lock_guard lock(d.mutex);
        auto fail = [&](std::string why) {
            d.lastError = std::move(why);
            return false;
        };
        ok = [&] {
            if (d.toc.Empty()) return fail("There is no disc in " + d.entry.Name() + ".");
            // While a play runs, position is out of date and the place has to be worked out from
            // consumed.
            const int64_t here =
                d.mode == Mode::Playing || d.mode == Mode::Paused ? d.PlayPosition() : d.position;
            const int64_t lo = int64_t(d.toc.Start()) * kSamplesPerFrame;
            const int64_t hi = int64_t(d.toc.leadOut) * kSamplesPerFrame;
            const int64_t start =
                std::clamp<int64_t>(from < 0 ? here : int64_t(from) * kSamplesPerFrame, lo, hi);
            const int64_t end =
                std::clamp<int64_t>(to < 0 ? hi : int64_t(to) * kSamplesPerFrame, lo, hi);
            if (start >= end) return fail("The start position is past the end: nothing plays.");
            std::vector<std::shared_ptr<audio::Buffer>> buffers;
            std::shared_ptr<audio::Buffer> master;
            const auto format = audio::WaveFormat::Pcm(kSampleRate, 2, 16);
            for (const Output& o : d.outputs) {
                if (!o.device) {
                    // The empty place keeps the buffers in step with the outputs, which
                    // ApplyLevels matches by index.
                    buffers.push_back(nullptr);
                    continue;
                }
                // The first output with a device provides the master. It is silent because each
                // output, this one included, sounds through a duplicate; the master is what the
                // reader writes to and whose cursor is measured.
                if (!master) {
                    std::unique_ptr<audio::Buffer> m;
                    if (audio::Failed(o.device->CreateBuffer(format, kRingBytes, &m)))
                        return fail("No sound voice is free on " + o.device->GetDescription() +
                                    ".");
                    m->SetVolume(kSilent);
                    master = std::move(m);
                }
                std::unique_ptr<audio::Buffer> dup;
                if (audio::Failed(master->Duplicate(*o.device, &dup)))
                    return fail("No sound voice is free on " + o.device->GetDescription() + ".");
                buffers.push_back(std::move(dup));
            }
            if (!master) return fail(d.entry.Name() + " has no sound output to play on.");
            // The old play gives way only now that the new one can start.
            if (d.mode == Mode::Playing || d.mode == Mode::Paused) {
                superseded = std::move(d.done);
                d.done = nullptr;
                d.DropPlay();
            }
            d.master = std::move(master);
            d.sounding = std::move(buffers);
            d.playStart = start;
            d.playEnd = end;
            // The start must match to the sample. Cue starts on whole frames, so a play from a
            // position inside a frame gets a stream of its own.
            if (d.readAhead && d.readAhead->start == start && !d.readAhead->cancelled) {
                d.stream = std::move(d.readAhead);
                // The reader may be at work on it at this moment; ReadSound picks up the new end
                // at its next round, and Install silences what was read beyond it.
                d.stream->end = end;
            } else {
                d.stream = d.NewStream(start, end);
            }
            d.readAhead.reset();
            d.done = std::move(callback);
            d.mode = Mode::Playing;
            d.startPending = true;
            // Read ahead already: the sound starts now, with no read.
            if (d.stream->prepared.load(std::memory_order_acquire) && d.Install()) d.StartBuffers();
            return true;
        }();
    }
    if (superseded) superseded(Completion::Superseded);
    return ok;
}

bool Drive::Pause() {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (d.mode != Mode::Playing) return false;
    // Counts what was taken up to now before the buffers stop, so the position is current and the
    // reader can refill that part during the pause.
    d.UpdateConsumed();
    for (auto& b : d.sounding)
        if (b) b->Stop();
    if (d.master) d.master->Stop();
    d.mode = Mode::Paused;
    return true;
}

bool Drive::Resume() {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (d.mode != Mode::Paused) return false;
    d.mode = Mode::Playing;
    // Otherwise Tick starts the sound, once the first ringful is installed or the reader has
    // caught up.
    if (!d.startPending && !d.starved) d.StartBuffers();
    return true;
}

void Drive::Stop() {
    Impl& d = *impl_;
    CompletionCallback cb;
    {
        std::lock_guard lock(d.mutex);
        if (d.mode != Mode::Playing && d.mode != Mode::Paused) return;
        d.UpdateConsumed();
        // PlayPosition is evaluated before EndPlay runs and clears consumed.
        cb = d.EndPlay(d.PlayPosition());
    }
    if (cb) cb(Completion::Aborted);
}

bool Drive::Seek(int32_t to) {
    // Stop and Cue lock mutex themselves, so both are called outside the locked block.
    Stop();
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.mutex);
        if (d.toc.Empty()) {
            d.lastError = "There is no disc in " + d.entry.Name() + ".";
            return false;
        }
        to = std::clamp(to, d.toc.Start(), d.toc.leadOut);
        d.position = int64_t(to) * kSamplesPerFrame;
    }
    Cue(to);
    return true;
}

void Drive::Close() {
    Stop();
    std::lock_guard lock(impl_->mutex);
    if (impl_->readAhead) impl_->readAhead->cancelled = true;
    impl_->readAhead.reset();
}

Mode Drive::GetMode() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->mode;
}

int32_t Drive::GetPosition() const {
    return int32_t(GetPositionSamples() / kSamplesPerFrame);
}

// Though const, it moves the play's bookkeeping on: it counts fresh consumption instead of giving
// a value up to a tick old, and may queue work for the reader.
int64_t Drive::GetPositionSamples() const {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (d.mode == Mode::Playing || d.mode == Mode::Paused) {
        d.UpdateConsumed();
        return d.PlayPosition();
    }
    return d.position;
}

// The end is exclusive: a track at 150 with length 15000 holds frame 15149 but not 15150.
int Drive::TrackAt(int32_t frame) const {
    for (const Track& t : impl_->toc.tracks)
        if (frame >= t.start && frame < t.start + t.length) return t.number;
    return 0;
}

std::string Drive::GetLastError() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastError;
}

void Drive::HoldReaders(bool hold) {
    g_holdReaders = hold;
}

void Drive::WaitIdle() {
    Impl& d = *impl_;
    std::unique_lock lock(d.queueMutex);
    // An empty queue is not enough, as the last stream may still be being served. With the readers
    // held this still returns, since FillPending then leaves its regions and comes straight back.
    d.idle.wait(lock, [&d] { return d.queue.empty() && !d.serving; });
}

}  // namespace plat::cd
