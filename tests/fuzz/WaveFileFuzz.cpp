// Wave files and the RIFF reader under them, over any bytes written to a
// file. The RIFF walk runs through I/O buffers of several sizes and must see
// the same chunks and bytes through each; every chunk must lie inside its
// parent and the file. A file that opens as a wave file must give exactly
// the bytes of its data chunk, twice (finding the data again rewinds).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/WaveFile.h"
#include "platform/core/RiffFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using plat::ChunkInfo;
using plat::RiffFile;

// A scratch folder of this process, removed when it ends.
const std::string& InputPath() {
    static const std::string path = [] {
        std::string base = std::filesystem::temp_directory_path().string() + "/kivfuzz-XXXXXX";
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        KIV_FUZZ_CHECK(::mkdtemp(name.data()) != nullptr);
        static std::string folder = name.data();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return folder + "/input.wav";
    }();
    return path;
}

uint64_t EndOf(const ChunkInfo& c) {
    return uint64_t{c.dataOffset} + c.size;
}

// Everything a walk saw, in order, to compare walks made through different buffers.
using Trace = std::vector<int64_t>;

void Note(Trace& t, const ChunkInfo& c) {
    for (plat::DWORD field : {c.id, c.size, c.formType, c.dataOffset, c.flags}) t.push_back(field);
}

void Walk(RiffFile& file, const ChunkInfo* parent, int depth, Trace& t) {
    for (int n = 0; n < 32; ++n) {
        ChunkInfo c;
        const plat::UINT rc = file.Descend(c, parent, 0);
        t.push_back(rc);
        if (rc != plat::RIFF_OK) return;
        Note(t, c);
        KIV_FUZZ_CHECK(EndOf(c) <= file.Size());
        if (parent)
            KIV_FUZZ_CHECK(c.dataOffset >= parent->dataOffset && EndOf(c) <= EndOf(*parent));
        // Left behind the form type, where the chunk has room for one.
        const bool list = c.id == plat::FOURCC_RIFF || c.id == plat::FOURCC_LIST;
        KIV_FUZZ_CHECK(file.Position() == int64_t{c.dataOffset} + (list && c.size >= 4 ? 4 : 0));
        if (list && depth < 4) {
            Walk(file, &c, depth + 1, t);
        } else {
            uint8_t bytes[48];
            const int64_t got = file.Read(bytes, std::min<size_t>(sizeof bytes, c.size));
            t.push_back(got);
            if (got > 0) t.insert(t.end(), bytes, bytes + got);
        }
        t.push_back(file.Ascend(c));
        t.push_back(file.Position());
    }
}

// The walk, then the searches a wave file makes, through one buffer size.
Trace WalkThrough(const std::string& path, size_t bufferSize) {
    Trace t;
    std::unique_ptr<RiffFile> file = RiffFile::Open(path, bufferSize);
    KIV_FUZZ_CHECK(file != nullptr);
    Walk(*file, nullptr, 0, t);

    KIV_FUZZ_CHECK(file->Seek(-1, plat::SeekOrigin::Begin) < 0);
    t.push_back(file->Seek(0, plat::SeekOrigin::Begin));
    ChunkInfo riff;
    riff.formType = plat::MakeFourCC('W', 'A', 'V', 'E');
    const plat::UINT rc = file->Descend(riff, nullptr, plat::RIFF_FIND_RIFF);
    t.push_back(rc);
    if (rc == plat::RIFF_OK) {
        Note(t, riff);
        for (const char* id : {"fmt ", "data", "LIST"}) {
            t.push_back(file->Seek(int64_t{riff.dataOffset} + 4, plat::SeekOrigin::Begin));
            ChunkInfo c;
            c.id = plat::MakeFourCC(id[0], id[1], id[2], id[3]);
            c.formType = plat::MakeFourCC('I', 'N', 'F', 'O');
            const plat::UINT flag =
                c.id == plat::FOURCC_LIST ? plat::RIFF_FIND_LIST : plat::RIFF_FIND_CHUNK;
            const plat::UINT found = file->Descend(c, &riff, flag);
            t.push_back(found);
            if (found == plat::RIFF_OK) {
                Note(t, c);
                KIV_FUZZ_CHECK(EndOf(c) <= EndOf(riff));
            }
        }
    }
    t.push_back(file->Seek(0, plat::SeekOrigin::End));
    uint8_t byte;
    t.push_back(file->Read(&byte, 1));
    KIV_FUZZ_CHECK(file->Close());
    return t;
}

// The sound bytes in blocks of `block`; empty after a failure.
std::vector<uint8_t> ReadSound(RiffFile* file, ChunkInfo data, plat::UINT block) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(block);
    const plat::DWORD promised = data.size;
    for (;;) {
        const plat::DWORD before = data.size;
        plat::UINT got = 0;
        ReadWaveData(file, block, buffer.data(), data, got);
        KIV_FUZZ_CHECK(got <= block && got <= before && data.size <= before - got);
        if (got == 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    // The data chunk's size is what the file really holds: all of it is read.
    KIV_FUZZ_CHECK(out.size() == promised);
    return out;
}

void OpenAsWave(const std::string& path, const uint8_t* data, size_t size) {
    RiffFile* file = nullptr;
    plat::audio::WaveFormat* format = nullptr;
    ChunkInfo riff;
    const WaveFileError rc = OpenWaveFile(path, file, format, riff);
    if (rc != WAVE_OK) {
        KIV_FUZZ_CHECK(file == nullptr && format == nullptr);
        return;
    }
    KIV_FUZZ_CHECK(file != nullptr && format != nullptr);
    KIV_FUZZ_CHECK(format->formatTag == plat::audio::WaveFormat::kPcm);
    KIV_FUZZ_CHECK(format->extraSize == 0);
    KIV_FUZZ_CHECK(uint64_t{format->avgBytesPerSec} ==
                   uint64_t{format->samplesPerSec} * format->blockAlign);

    ChunkInfo sound;
    if (FindWaveData(file, sound, riff) == 0) {
        KIV_FUZZ_CHECK(EndOf(sound) <= size && EndOf(sound) <= EndOf(riff));
        const std::vector<uint8_t> once = ReadSound(file, sound, 4099);
        KIV_FUZZ_CHECK(std::equal(once.begin(), once.end(), data + sound.dataOffset));
        ChunkInfo again;
        KIV_FUZZ_CHECK(FindWaveData(file, again, riff) == 0);
        KIV_FUZZ_CHECK(again.dataOffset == sound.dataOffset && again.size == sound.size);
        KIV_FUZZ_CHECK(ReadSound(file, again, 640) == once);
    }
    CloseWaveFile(file, format);
    KIV_FUZZ_CHECK(file == nullptr && format == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = InputPath();
    KIV_FUZZ_CHECK(kivfuzz::WriteInputFile(path, data, size));
    const Trace direct = WalkThrough(path, 0);
    for (size_t bufferSize : {size_t(1), size_t(7), size_t(4096)})
        KIV_FUZZ_CHECK(WalkThrough(path, bufferSize) == direct);
    OpenAsWave(path, data, size);
    return 0;
}
