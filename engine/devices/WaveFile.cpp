#include "engine/devices/WaveFile.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/core/Files.h"
#include "platform/core/Profile.h"
#include "platform/core/Strings.h"

namespace {

constexpr plat::WORD kFormatPcm = plat::audio::WaveFormat::kPcm;
constexpr plat::WORD kFormatExtensible = 0xFFFE;

constexpr plat::FOURCC kFourCCWave = plat::MakeFourCC('W', 'A', 'V', 'E');
constexpr plat::FOURCC kFourCCFmt = plat::MakeFourCC('f', 'm', 't', ' ');
constexpr plat::FOURCC kFourCCData = plat::MakeFourCC('d', 'a', 't', 'a');

// The range the Optimization page allows; a hand-edited profile may hold anything.
constexpr int kMinBufferKb = 1;
constexpr int kMaxBufferKb = 1024;
constexpr int kDefaultBufferKb = 256;

// Read when the engine starts and when the operator changes the setting; opens
// on any thread use the value current at the time.
std::atomic<int> g_bufferKb{kDefaultBufferKb};

// "fmt " bytes: the 16 common ones; the extensible layout adds the extra size,
// valid bits, channel mask and the sub-format GUID.
constexpr size_t kFmtBytes = 16;
constexpr size_t kExtensibleFmtBytes = 40;
constexpr plat::WORD kExtensibleExtraSize = 22;
// The PCM sub-format 00000001-0000-0010-8000-00aa00389b71 as it lies in the file.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Bytes that hold one sample: 24-bit samples take 3.
constexpr unsigned BytesPerSample(unsigned bits) {
    return (bits + 7) / 8;
}

plat::WORD ReadLE16(const uint8_t* p) {
    return static_cast<plat::WORD>(p[0] | (p[1] << 8));
}

plat::DWORD ReadLE32(const uint8_t* p) {
    return static_cast<plat::DWORD>(p[0]) | (static_cast<plat::DWORD>(p[1]) << 8) |
           (static_cast<plat::DWORD>(p[2]) << 16) | (static_cast<plat::DWORD>(p[3]) << 24);
}

// Whole samples of 1 to 32 bits, a rate, and a block align that matches them:
// the callers divide by these and size their buffers by them.
bool IsConsistent(const plat::audio::WaveFormat& f) {
    if (f.channels == 0 || f.samplesPerSec == 0) return false;
    if (f.bitsPerSample == 0 || f.bitsPerSample > 32) return false;
    uint64_t blockAlign = uint64_t{f.channels} * BytesPerSample(f.bitsPerSample);
    if (f.blockAlign != blockAlign) return false;
    return uint64_t{f.samplesPerSec} * blockAlign <= 0xFFFFFFFFu;
}

// Reads and checks the format at the start of the "fmt " chunk.
WaveFileError ReadFormat(plat::RiffFile& file, const plat::ChunkInfo& fmt,
                         plat::audio::WaveFormat& f) {
    uint8_t bytes[kExtensibleFmtBytes] = {};
    if (fmt.size < kFmtBytes || file.Read(bytes, kFmtBytes) != static_cast<int64_t>(kFmtBytes))
        return WAVE_ERR_CANNOT_READ;
    f.formatTag = ReadLE16(bytes);
    f.channels = ReadLE16(bytes + 2);
    f.samplesPerSec = ReadLE32(bytes + 4);
    f.avgBytesPerSec = ReadLE32(bytes + 8);
    f.blockAlign = ReadLE16(bytes + 12);
    f.bitsPerSample = ReadLE16(bytes + 14);
    f.extraSize = 0;

    if (f.formatTag == kFormatExtensible) {
        constexpr size_t rest = kExtensibleFmtBytes - kFmtBytes;
        if (fmt.size < kExtensibleFmtBytes ||
            file.Read(bytes + kFmtBytes, rest) != static_cast<int64_t>(rest))
            return WAVE_ERR_CANNOT_READ;
        if (ReadLE16(bytes + 16) < kExtensibleExtraSize ||
            std::memcmp(bytes + 24, kPcmSubFormat, sizeof kPcmSubFormat) != 0)
            return WAVE_ERR_CANNOT_READ;
        // The samples are plain PCM in a container of bitsPerSample bits.
        f.formatTag = kFormatPcm;
    }
    if (f.formatTag != kFormatPcm || !IsConsistent(f)) return WAVE_ERR_CANNOT_READ;
    // Rings and conversions are sized from these: a damaged header claiming
    // hundreds of megahertz would cost seconds and hundreds of megabytes a cue
    // for a sound no device plays.
    if (f.samplesPerSec < plat::audio::WaveFormat::kMinRate ||
        f.samplesPerSec > plat::audio::WaveFormat::kMaxRate)
        return WAVE_ERR_BAD_RATE;
    if (f.channels > plat::audio::WaveFormat::kMaxChannels) return WAVE_ERR_BAD_CHANNELS;
    f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
    return WAVE_OK;
}

}  // namespace

std::string WaveFileErrorText(WaveFileError error) {
    switch (error) {
        case WAVE_OK:
            return "no error";
        case WAVE_ERR_NO_MEMORY:
            return "not enough memory";
        case WAVE_ERR_CANNOT_OPEN:
            return "the file cannot be opened";
        case WAVE_ERR_NOT_WAVE:
            return "the file is not a wave file";
        case WAVE_ERR_CANNOT_READ:
            return "its sound format cannot be read or is not PCM";
        case WAVE_ERR_BAD_RATE:
            return plat::Format("its sample rate is outside %u to %u Hz",
                                unsigned(plat::audio::WaveFormat::kMinRate),
                                unsigned(plat::audio::WaveFormat::kMaxRate));
        case WAVE_ERR_BAD_CHANNELS:
            return plat::Format("it has more than %u channels",
                                unsigned(plat::audio::WaveFormat::kMaxChannels));
    }
    return plat::Format("the file cannot be read (error %u)", unsigned(error));
}

int LoadWaveBufferSize() {
    int kb = plat::GetProfile().GetProfileInt("DSWave", "BufferSize", kDefaultBufferKb);
    kb = std::clamp(kb, kMinBufferKb, kMaxBufferKb);
    g_bufferKb.store(kb);
    return kb;
}

std::string ResolveWavePath(const std::string& path) {
    // A drive path from the original platform is kept as written; it does not
    // exist here, which makes the effect invalid until its file is located.
    if (plat::HasDriveLetter(path)) return plat::NormalizeSeparators(path);
    // Network paths ("\\server\share", "//server/share") and absolute paths.
    std::string normal = plat::NormalizeSeparators(path);
    if (!normal.empty() && normal[0] == '/') return normal;
    std::string folder = plat::GetProfile().GetProfileString("Settings", "DirectorySounds", "");
    if (folder.empty()) return normal;
    if (folder.back() == '/' || folder.back() == '\\') folder.pop_back();
    // Joined by hand: a folder of "/" leaves "" here and must still give "/name".
    return plat::NormalizeSeparators(folder + "/" + path);
}

WaveFileError OpenWaveFile(const std::string& path, plat::RiffFile*& file,
                           plat::audio::WaveFormat*& format, plat::ChunkInfo& riffChunk,
                           size_t bufferBytes) {
    if (bufferBytes == 0) bufferBytes = static_cast<size_t>(g_bufferKb.load()) * 1024;
    return OpenResolvedWaveFile(ResolveWavePath(path), file, format, riffChunk, bufferBytes);
}

WaveFileError OpenResolvedWaveFile(const std::string& resolvedPath, plat::RiffFile*& file,
                                   plat::audio::WaveFormat*& format, plat::ChunkInfo& riffChunk,
                                   size_t bufferBytes) {
    file = nullptr;
    format = nullptr;
    std::unique_ptr<plat::RiffFile> riff = plat::RiffFile::Open(resolvedPath, bufferBytes);
    if (!riff) return WAVE_ERR_CANNOT_OPEN;

    if (plat::UINT rc = riff->Descend(riffChunk, nullptr, 0); rc != plat::RIFF_OK)
        return static_cast<WaveFileError>(rc);
    if (riffChunk.id != plat::FOURCC_RIFF || riffChunk.formType != kFourCCWave)
        return WAVE_ERR_NOT_WAVE;

    plat::ChunkInfo fmt;
    fmt.id = kFourCCFmt;
    if (plat::UINT rc = riff->Descend(fmt, &riffChunk, plat::RIFF_FIND_CHUNK); rc != plat::RIFF_OK)
        return static_cast<WaveFileError>(rc);
    // A chunk that says it is short is not a wave format; one the file cut short cannot be read.
    if (fmt.size < kFmtBytes && !(fmt.flags & plat::CHUNK_CLAMPED)) return WAVE_ERR_NOT_WAVE;

    plat::audio::WaveFormat read;
    if (WaveFileError rc = ReadFormat(*riff, fmt, read); rc != WAVE_OK) return rc;
    std::unique_ptr<plat::audio::WaveFormat> block(new (std::nothrow)
                                                       plat::audio::WaveFormat(read));
    if (!block) return WAVE_ERR_NO_MEMORY;

    if (plat::UINT rc = riff->Ascend(fmt); rc != plat::RIFF_OK)
        return static_cast<WaveFileError>(rc);
    file = riff.release();
    format = block.release();
    return WAVE_OK;
}

int FindWaveData(plat::RiffFile* file, plat::ChunkInfo& dataChunk,
                 const plat::ChunkInfo& riffChunk) {
    if (!file) return -1;
    // From just behind the form type: a "data" chunk before "fmt " is found too.
    if (file->Seek(int64_t{riffChunk.dataOffset} + 4, plat::SeekOrigin::Begin) < 0) return -1;
    dataChunk.id = kFourCCData;
    // The descent cuts the size to what the RIFF chunk and the file really hold.
    if (file->Descend(dataChunk, &riffChunk, plat::RIFF_FIND_CHUNK) != plat::RIFF_OK) return -1;
    return 0;
}

void ReadWaveData(plat::RiffFile* file, plat::UINT wanted, void* destination,
                  plat::ChunkInfo& dataChunk, plat::UINT& bytesRead, bool* failed) {
    bytesRead = 0;
    if (failed) *failed = false;
    if (!file || !destination) return;
    plat::UINT count = std::min(wanted, dataChunk.size);
    if (count == 0) return;
    dataChunk.size -= count;
    int64_t n = file->Read(destination, count);
    // Short only when the file shrank or failed: the position no longer matches
    // the count left, so nothing more is read rather than bytes past the data.
    if (n < static_cast<int64_t>(count)) {
        dataChunk.size = 0;
        if (failed) *failed = true;
    }
    if (n > 0) bytesRead = static_cast<plat::UINT>(n);
}

void CloseWaveFile(plat::RiffFile*& file, plat::audio::WaveFormat*& format) {
    delete format;
    format = nullptr;
    delete file;
    file = nullptr;
}
