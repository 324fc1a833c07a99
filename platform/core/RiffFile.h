#pragma once
// Reading RIFF files (wave files among them) chunk by chunk through an I/O
// buffer. Sizes read from a file are never trusted: a chunk's size is cut to
// what really lies inside its parent and the file, so no damaged or hostile
// file can make a later read leave the chunk it belongs to.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace plat {

using FOURCC = DWORD;

// Four characters as they lie in the file, read as a little-endian 32-bit value.
constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<uint8_t>(a)) |
           (static_cast<FOURCC>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<FOURCC>(static_cast<uint8_t>(d)) << 24);
}

constexpr FOURCC FOURCC_RIFF = MakeFourCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = MakeFourCC('L', 'I', 'S', 'T');

// One chunk as Descend found it.
struct ChunkInfo {
    FOURCC id = 0;
    DWORD size = 0;        // data bytes; for RIFF and LIST chunks the form type counts too
    FOURCC formType = 0;   // RIFF and LIST chunks only
    DWORD dataOffset = 0;  // file offset of the data (of the form type for RIFF and LIST)
    DWORD flags = 0;       // CHUNK_CLAMPED
};

// The declared size ran past the parent chunk or the file; size is what is really there.
constexpr DWORD CHUNK_CLAMPED = 0x1;

// Descend: without a flag the chunk at the current position is taken whatever its id.
constexpr UINT RIFF_FIND_CHUNK = 0x10;  // the first chunk whose id is chunk.id
constexpr UINT RIFF_FIND_RIFF = 0x20;   // the first "RIFF" chunk of form chunk.formType
constexpr UINT RIFF_FIND_LIST = 0x40;   // the first "LIST" chunk of list type chunk.formType

// Results of Descend and Ascend. The numbers are those the old multimedia file
// functions gave, so that codes passed on by callers keep their meaning.
enum RiffError : UINT {
    RIFF_OK = 0,
    RIFF_ERR_CANNOT_READ = 261,
    RIFF_ERR_CANNOT_SEEK = 263,
    RIFF_ERR_CHUNK_NOT_FOUND = 265,
};

enum class SeekOrigin { Begin, Current, End };

class RiffFile {
public:
    // Opens a regular file for reading; reads go through a buffer of bufferSize
    // bytes (0 reads straight from the file). Null when the file cannot be opened
    // or the buffer cannot be had.
    static std::unique_ptr<RiffFile> Open(const std::string& path, size_t bufferSize);
    ~RiffFile();
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;

    // Reads the chunk header at the current position (searching onward when a
    // flag says so, skipping whole chunks) and leaves the file at the chunk's
    // data, behind the form type of a RIFF or LIST chunk. With a parent the
    // search never leaves the parent's data; without one it ends at the file's end.
    UINT Descend(ChunkInfo& chunk, const ChunkInfo* parent = nullptr, UINT flags = 0);
    // Moves to the end of the chunk, past its pad byte when its size is odd.
    UINT Ascend(const ChunkInfo& chunk);
    // Bytes read, fewer than count only at the end of the file; -1 on a read error.
    int64_t Read(void* destination, size_t count);
    // The new position; -1 (position unchanged) when it would fall before the start.
    int64_t Seek(int64_t offset, SeekOrigin origin);
    // Closes the file; later calls fail. True when the file closed cleanly.
    bool Close();

    int64_t Position() const { return position_; }
    // The file's length when it was opened, at most 4 GiB - 1 (the most a RIFF file can address).
    uint64_t Size() const { return size_; }

private:
    RiffFile(int fd, uint64_t size, size_t bufferSize);
    bool ReadExact(void* destination, size_t count, UINT& error);

    int fd_ = -1;
    uint64_t size_ = 0;
    int64_t position_ = 0;
    std::vector<uint8_t> buffer_;
    int64_t bufferStart_ = 0;  // file offset of buffer_[0]
    size_t bufferLength_ = 0;  // valid bytes in buffer_
};

}  // namespace plat
