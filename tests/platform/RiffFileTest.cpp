#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/RiffFile.h"
#include "support/Harness.h"

namespace {

using namespace plat;
using Bytes = std::vector<uint8_t>;

// Little-endian writers for hand-made files.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutId(Bytes& b, const char* id) {
    b.insert(b.end(), id, id + 4);
}
void PutHeader(Bytes& b, const char* id, uint32_t size) {
    PutId(b, id);
    Put32(b, size);
}
void PutFill(Bytes& b, size_t n, uint8_t first) {
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(first + i));
}

class RiffFileTest : public kivtest::HarnessTest {
protected:
    std::unique_ptr<RiffFile> OpenBytes(const Bytes& bytes, size_t bufferSize = 64) {
        std::string path = harness.TempPath("file.riff");
        EXPECT_TRUE(WriteFileAtomic(path, bytes.data(), bytes.size()));
        return RiffFile::Open(path, bufferSize);
    }
};

// RIFF "TEST" { "odd " 3 bytes + pad, LIST "INFO" { "name" 2 bytes }, "dat " 4 bytes }
// followed by a chunk outside the RIFF chunk.
Bytes NestedFile() {
    Bytes b;
    PutHeader(b, "RIFF", 4 + 12 + 22 + 12);
    PutId(b, "TEST");
    PutHeader(b, "odd ", 3);  // at 12, data at 20
    PutFill(b, 3, 0x10);
    b.push_back(0);            // pad
    PutHeader(b, "LIST", 14);  // at 24, list type at 32
    PutId(b, "INFO");
    PutHeader(b, "name", 2);  // at 36, data at 44
    PutFill(b, 2, 0x20);
    PutHeader(b, "dat ", 4);  // at 46, data at 54
    PutFill(b, 4, 0x30);
    PutHeader(b, "tail", 2);  // at 58: past the RIFF chunk's end
    PutFill(b, 2, 0x40);
    return b;
}

TEST_F(RiffFileTest, DescendsIntoTheFirstChunkAndBehindItsFormType) {
    auto file = OpenBytes(NestedFile());
    ASSERT_TRUE(file);
    ChunkInfo riff;
    ASSERT_EQ(file->Descend(riff), RIFF_OK);
    EXPECT_EQ(riff.id, FOURCC_RIFF);
    EXPECT_EQ(riff.size, 50u);
    EXPECT_EQ(riff.formType, MakeFourCC('T', 'E', 'S', 'T'));
    EXPECT_EQ(riff.dataOffset, 8u);
    EXPECT_EQ(riff.flags, 0u);
    EXPECT_EQ(file->Position(), 12);

    // Without a flag the next chunk is taken whatever its id.
    ChunkInfo odd;
    ASSERT_EQ(file->Descend(odd, &riff), RIFF_OK);
    EXPECT_EQ(odd.id, MakeFourCC('o', 'd', 'd', ' '));
    EXPECT_EQ(odd.size, 3u);
    EXPECT_EQ(odd.dataOffset, 20u);
    EXPECT_EQ(odd.formType, 0u);
    uint8_t data[3];
    ASSERT_EQ(file->Read(data, 3), 3);
    EXPECT_EQ(data[2], 0x12);

    // Ascending passes the pad byte of the odd-sized chunk.
    ASSERT_EQ(file->Ascend(odd), RIFF_OK);
    EXPECT_EQ(file->Position(), 24);
    ChunkInfo list;
    ASSERT_EQ(file->Descend(list, &riff), RIFF_OK);
    EXPECT_EQ(list.id, FOURCC_LIST);
    EXPECT_EQ(list.formType, MakeFourCC('I', 'N', 'F', 'O'));
    EXPECT_EQ(list.dataOffset, 32u);
    EXPECT_EQ(file->Position(), 36);
}

TEST_F(RiffFileTest, FindsChunksByIdRiffFormOrListType) {
    auto file = OpenBytes(NestedFile());
    ASSERT_TRUE(file);

    ChunkInfo riff;
    riff.formType = MakeFourCC('T', 'E', 'S', 'T');
    ASSERT_EQ(file->Descend(riff, nullptr, RIFF_FIND_RIFF), RIFF_OK);

    // The search skips "odd " with its pad byte and the whole list.
    ChunkInfo dat;
    dat.id = MakeFourCC('d', 'a', 't', ' ');
    ASSERT_EQ(file->Descend(dat, &riff, RIFF_FIND_CHUNK), RIFF_OK);
    EXPECT_EQ(dat.dataOffset, 54u);
    EXPECT_EQ(dat.size, 4u);
    uint8_t data[4];
    ASSERT_EQ(file->Read(data, 4), 4);
    EXPECT_EQ(data[0], 0x30);

    ASSERT_EQ(file->Seek(riff.dataOffset + 4, SeekOrigin::Begin), 12);
    ChunkInfo list;
    list.formType = MakeFourCC('I', 'N', 'F', 'O');
    ASSERT_EQ(file->Descend(list, &riff, RIFF_FIND_LIST), RIFF_OK);
    ChunkInfo name;
    name.id = MakeFourCC('n', 'a', 'm', 'e');
    ASSERT_EQ(file->Descend(name, &list, RIFF_FIND_CHUNK), RIFF_OK);
    EXPECT_EQ(name.dataOffset, 44u);

    // A list of another type is not taken.
    ASSERT_EQ(file->Seek(12, SeekOrigin::Begin), 12);
    ChunkInfo other;
    other.formType = MakeFourCC('a', 'd', 't', 'l');
    EXPECT_EQ(file->Descend(other, &riff, RIFF_FIND_LIST), RIFF_ERR_CHUNK_NOT_FOUND);
}

TEST_F(RiffFileTest, SearchStaysInsideTheParent) {
    auto file = OpenBytes(NestedFile());
    ASSERT_TRUE(file);
    ChunkInfo riff;
    ASSERT_EQ(file->Descend(riff), RIFF_OK);
    ChunkInfo tail;
    tail.id = MakeFourCC('t', 'a', 'i', 'l');
    EXPECT_EQ(file->Descend(tail, &riff, RIFF_FIND_CHUNK), RIFF_ERR_CHUNK_NOT_FOUND);

    // Without a parent the search runs to the end of the file.
    ASSERT_EQ(file->Ascend(riff), RIFF_OK);
    EXPECT_EQ(file->Position(), 58);
    ASSERT_EQ(file->Descend(tail, nullptr, RIFF_FIND_CHUNK), RIFF_OK);
    EXPECT_EQ(tail.dataOffset, 66u);

    // A child never reaches past its parent, even where the file goes on.
    ASSERT_EQ(file->Seek(12, SeekOrigin::Begin), 12);
    ChunkInfo odd;
    ASSERT_EQ(file->Descend(odd, &riff), RIFF_OK);
    ChunkInfo narrow = riff;
    narrow.size = 20;  // ends inside the list's header
    ASSERT_EQ(file->Ascend(odd), RIFF_OK);
    ChunkInfo any;
    EXPECT_EQ(file->Descend(any, &narrow), RIFF_ERR_CHUNK_NOT_FOUND);
}

TEST_F(RiffFileTest, SizesBeyondTheParentOrFileAreClamped) {
    struct Case {
        const char* what;
        uint32_t riffSize;
        uint32_t childSize;
        size_t childBytes;  // really present after the child's header
        uint32_t expectRiff;
        uint32_t expectChild;
    };
    const Case cases[] = {
        {"honest", 4 + 8 + 6, 6, 6, 18, 6},
        {"huge child", 4 + 8 + 6, 0xFFFFFFF0u, 6, 18, 6},
        {"huge riff and child", 0xFFFFFFF0u, 0xFFFFFFF0u, 6, 18, 6},
        {"child past the riff", 4 + 8 + 4, 6, 6, 16, 4},
        {"file cut short", 4 + 8 + 100, 100, 5, 17, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b;
        PutHeader(b, "RIFF", c.riffSize);
        PutId(b, "TEST");
        PutHeader(b, "blob", c.childSize);
        PutFill(b, c.childBytes, 1);
        auto file = OpenBytes(b);
        ASSERT_TRUE(file);
        ChunkInfo riff, child;
        ASSERT_EQ(file->Descend(riff), RIFF_OK);
        EXPECT_EQ(riff.size, c.expectRiff);
        EXPECT_EQ((riff.flags & CHUNK_CLAMPED) != 0, c.expectRiff != c.riffSize);
        ASSERT_EQ(file->Descend(child, &riff), RIFF_OK);
        EXPECT_EQ(child.size, c.expectChild);
        EXPECT_EQ((child.flags & CHUNK_CLAMPED) != 0, c.expectChild != c.childSize);

        // A search past a clamped chunk ends at the parent instead of jumping outside it.
        ASSERT_EQ(file->Seek(12, SeekOrigin::Begin), 12);
        ChunkInfo next;
        next.id = MakeFourCC('n', 'e', 'x', 't');
        EXPECT_EQ(file->Descend(next, &riff, RIFF_FIND_CHUNK), RIFF_ERR_CHUNK_NOT_FOUND);
    }
}

TEST_F(RiffFileTest, ShortHeadersAreNotChunks) {
    struct Case {
        const char* what;
        Bytes bytes;
        UINT expect;
        FOURCC formType;
    };
    Bytes riffNoForm;
    PutHeader(riffNoForm, "RIFF", 2);
    PutFill(riffNoForm, 6, 'A');  // bytes that would be a form type were it inside the chunk
    const Case cases[] = {
        {"empty", {}, RIFF_ERR_CHUNK_NOT_FOUND, 0},
        {"six bytes", {'R', 'I', 'F', 'F', 4, 0}, RIFF_ERR_CHUNK_NOT_FOUND, 0},
        // Cut to the two bytes there are: too few for a form type.
        {"no room for the form type", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}, RIFF_OK, 0},
        {"form type outside the chunk", riffNoForm, RIFF_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = OpenBytes(c.bytes);
        ASSERT_TRUE(file);
        ChunkInfo chunk;
        EXPECT_EQ(file->Descend(chunk), c.expect);
        if (c.expect == RIFF_OK) {
            EXPECT_EQ(chunk.formType, c.formType);
            EXPECT_EQ(file->Position(), 8);
        }
    }
}

TEST_F(RiffFileTest, BufferedReadsAndSeeksMatchTheFile) {
    Bytes content;
    PutFill(content, 1000, 0);
    for (size_t bufferSize : {size_t{0}, size_t{1}, size_t{7}, size_t{64}, size_t{4096}}) {
        SCOPED_TRACE(bufferSize);
        auto file = OpenBytes(content, bufferSize);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Size(), 1000u);
        // Reads smaller and larger than the buffer, then a seek back into what was read.
        Bytes got(1000);
        size_t at = 0;
        for (size_t slice : {3u, 1u, 60u, 200u, 5u, 731u}) {
            ASSERT_EQ(file->Read(got.data() + at, slice), static_cast<int64_t>(slice));
            at += slice;
        }
        EXPECT_EQ(got, content);
        uint8_t b[5] = {};
        EXPECT_EQ(file->Read(b, 5), 0);
        ASSERT_EQ(file->Seek(-10, SeekOrigin::Current), 990);
        EXPECT_EQ(file->Read(b, 5), 5);
        EXPECT_EQ(b[0], content[990]);
        ASSERT_EQ(file->Seek(-3, SeekOrigin::End), 997);
        EXPECT_EQ(file->Read(b, 5), 3);
        EXPECT_EQ(b[2], content[999]);
        ASSERT_EQ(file->Seek(2, SeekOrigin::Begin), 2);
        EXPECT_EQ(file->Read(b, 1), 1);
        EXPECT_EQ(b[0], content[2]);
        // Before the start is refused and leaves the position; past the end reads nothing.
        EXPECT_EQ(file->Seek(-4, SeekOrigin::Current), -1);
        EXPECT_EQ(file->Position(), 3);
        ASSERT_EQ(file->Seek(5000, SeekOrigin::Begin), 5000);
        EXPECT_EQ(file->Read(b, 5), 0);
    }
}

TEST_F(RiffFileTest, OpensRegularFilesOnly) {
    EXPECT_FALSE(RiffFile::Open(harness.TempPath("missing.wav"), 1024));
    EXPECT_FALSE(RiffFile::Open(harness.TempDir(), 1024));
    // A named pipe with no writer would block a plain open.
    std::string fifo = harness.TempPath("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(RiffFile::Open(fifo, 1024));
}

TEST_F(RiffFileTest, ClosedFileRefusesEverything) {
    auto file = OpenBytes(NestedFile());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->Close());
    uint8_t b[4];
    ChunkInfo chunk;
    EXPECT_EQ(file->Read(b, 4), -1);
    EXPECT_EQ(file->Seek(0, SeekOrigin::Begin), -1);
    EXPECT_NE(file->Descend(chunk), RIFF_OK);
    EXPECT_NE(file->Ascend(chunk), RIFF_OK);
}

}  // namespace
