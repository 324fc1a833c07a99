#include "platform/core/RiffFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace plat {

namespace {

// Chunk offsets and sizes are 32-bit: nothing past this is addressable.
constexpr uint64_t kMaxRiffOffset = 0xFFFFFFFFu;

DWORD ReadLE32(const uint8_t* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// Reads up to count bytes at offset; fewer only at the end of the file, -1 on an error.
int64_t ReadAt(int fd, void* destination, size_t count, int64_t offset) {
    auto* out = static_cast<uint8_t*>(destination);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

}  // namespace

std::unique_ptr<RiffFile> RiffFile::Open(const std::string& path, size_t bufferSize) {
    // Non-blocking so that a named pipe cannot hang the open; only regular files pass.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    uint64_t size = std::min<uint64_t>(static_cast<uint64_t>(st.st_size), kMaxRiffOffset);
    try {
        return std::unique_ptr<RiffFile>(new RiffFile(fd, size, bufferSize));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return nullptr;
    }
}

RiffFile::RiffFile(int fd, uint64_t size, size_t bufferSize) : size_(size), buffer_(bufferSize) {
    // Set only once the buffer exists, so a failed allocation leaves the caller to close fd.
    fd_ = fd;
}

RiffFile::~RiffFile() {
    Close();
}

bool RiffFile::Close() {
    if (fd_ < 0) return false;
    int rc = ::close(fd_);
    fd_ = -1;
    bufferLength_ = 0;
    return rc == 0;
}

int64_t RiffFile::Read(void* destination, size_t count) {
    if (fd_ < 0) return -1;
    auto* out = static_cast<uint8_t*>(destination);
    size_t done = 0;
    while (done < count) {
        // From the buffer when the position lies in it.
        if (bufferLength_ > 0 && position_ >= bufferStart_ &&
            position_ < bufferStart_ + static_cast<int64_t>(bufferLength_)) {
            size_t at = static_cast<size_t>(position_ - bufferStart_);
            size_t n = std::min(count - done, bufferLength_ - at);
            std::memcpy(out + done, buffer_.data() + at, n);
            done += n;
            position_ += static_cast<int64_t>(n);
            continue;
        }
        size_t left = count - done;
        if (left >= buffer_.size()) {
            // Large reads go straight into the destination: copying through the buffer gains
            // nothing.
            int64_t n = ReadAt(fd_, out + done, left, position_);
            if (n < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
            done += static_cast<size_t>(n);
            position_ += n;
            break;
        }
        int64_t n = ReadAt(fd_, buffer_.data(), buffer_.size(), position_);
        if (n < 0) {
            bufferLength_ = 0;
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        bufferStart_ = position_;
        bufferLength_ = static_cast<size_t>(n);
        if (n == 0) break;
    }
    return static_cast<int64_t>(done);
}

int64_t RiffFile::Seek(int64_t offset, SeekOrigin origin) {
    if (fd_ < 0) return -1;
    int64_t base = origin == SeekOrigin::Begin     ? 0
                   : origin == SeekOrigin::Current ? position_
                                                   : static_cast<int64_t>(size_);
    if (offset < -base || offset > INT64_MAX - base) return -1;
    position_ = base + offset;
    return position_;
}

bool RiffFile::ReadExact(void* destination, size_t count, UINT& error) {
    int64_t n = Read(destination, count);
    if (n < 0) {
        error = RIFF_ERR_CANNOT_READ;
        return false;
    }
    if (static_cast<size_t>(n) < count) {
        error = RIFF_ERR_CHUNK_NOT_FOUND;
        return false;
    }
    return true;
}

UINT RiffFile::Descend(ChunkInfo& chunk, const ChunkInfo* parent, UINT flags) {
    if (fd_ < 0) return RIFF_ERR_CANNOT_READ;
    // Nothing is read at or past the limit: the parent's end, or the file's.
    uint64_t limit = size_;
    if (parent) limit = std::min<uint64_t>(limit, uint64_t{parent->dataOffset} + parent->size);

    for (;;) {
        if (position_ < 0 || static_cast<uint64_t>(position_) + 8 > limit)
            return RIFF_ERR_CHUNK_NOT_FOUND;
        uint64_t start = static_cast<uint64_t>(position_);
        uint8_t header[8];
        UINT error = RIFF_OK;
        if (!ReadExact(header, sizeof header, error)) return error;

        ChunkInfo found;
        found.id = ReadLE32(header);
        found.size = ReadLE32(header + 4);
        found.dataOffset = static_cast<DWORD>(start + 8);
        uint64_t available = limit - (start + 8);
        if (found.size > available) {
            found.size = static_cast<DWORD>(available);
            found.flags |= CHUNK_CLAMPED;
        }
        // A form type only counts when it lies inside the chunk.
        bool hasForm = (found.id == FOURCC_RIFF || found.id == FOURCC_LIST) && found.size >= 4;
        if (hasForm) {
            uint8_t form[4];
            if (!ReadExact(form, sizeof form, error)) return error;
            found.formType = ReadLE32(form);
        }

        bool match = true;
        if (flags & RIFF_FIND_CHUNK) {
            match = found.id == chunk.id;
        } else if (flags & RIFF_FIND_RIFF) {
            match = found.id == FOURCC_RIFF && hasForm && found.formType == chunk.formType;
        } else if (flags & RIFF_FIND_LIST) {
            match = found.id == FOURCC_LIST && hasForm && found.formType == chunk.formType;
        }
        if (match) {
            chunk = found;
            position_ = static_cast<int64_t>(found.dataOffset) + (hasForm ? 4 : 0);
            return RIFF_OK;
        }
        // Skip the whole chunk and its pad byte; a clamped chunk ends the search.
        uint64_t next = uint64_t{found.dataOffset} + found.size + (found.size & 1u);
        position_ = static_cast<int64_t>(next);
    }
}

UINT RiffFile::Ascend(const ChunkInfo& chunk) {
    if (fd_ < 0) return RIFF_ERR_CANNOT_SEEK;
    uint64_t end = uint64_t{chunk.dataOffset} + chunk.size + (chunk.size & 1u);
    position_ = static_cast<int64_t>(end);
    return RIFF_OK;
}

}  // namespace plat
