/*
 * Builds small RIFF wave files byte by byte, writes them to temporary files and checks how the
 * engine opens, searches and reads them, and how it resolves sound paths and loads its buffer size
 * setting. A Format becomes a "fmt " body through Fmt or ExtensibleFmt, Riff wraps chunks into a
 * file image, and Open writes that image and passes it to OpenWaveFile. The tests then go on in a
 * fixed order: FindWaveData needs an opened file and fills the data chunk, and ReadWaveData uses
 * that chunk up. The handles and chunk records live in the fixture, so TearDown can close a file
 * that a failed assertion left open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/devices/WaveFile.h"
#include "platform/core/Files.h"
#include "support/Harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Hand-written files in the RIFF wave layout: little-endian sizes, chunks of
// id, size and data, odd sizes followed by a pad byte.
void Put16(Bytes& b, uint16_t v) {
    // Low byte first: 0xFFFE is stored as FE FF.
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutId(Bytes& b, const char* id) {
    // Copies exactly four characters with no terminator, so a shorter name has to carry its own
    // padding, as the trailing space in "fmt " does.
    b.insert(b.end(), id, id + 4);
}

// Sound bytes that show a shifted, repeated or skipped slice: the values run 1, 8, 15 and so on,
// wrapping at 256. As 7 and 256 share no factor, the pattern repeats only after 256 bytes.
Bytes Ramp(size_t n, uint8_t first = 1) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(first + i * 7));
    return b;
}

// The fields of a "fmt " chunk in file order. The defaults agree with each other: mono 8-bit PCM
// at 8000 Hz has one byte per frame and so 8000 bytes per second.
struct Format {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint32_t avg = 8000;
    uint16_t align = 1;
    uint16_t bits = 8;
};

// The 16 common bytes of a "fmt " chunk.
Bytes Fmt(const Format& f) {
    Bytes b;
    Put16(b, f.tag);
    Put16(b, f.channels);
    Put32(b, f.rate);
    Put32(b, f.avg);
    Put16(b, f.align);
    Put16(b, f.bits);
    return b;
}

// Gives a format whose derived fields are consistent, so that a test can spoil a single field
// afterwards.
Format Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    // Bits are rounded up to whole bytes per sample: 12 bits take 2 bytes, and stereo 24-bit gives
    // 2 * 3 = 6.
    uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    // The byte rate is 32-bit arithmetic and wraps: 0xFFFFFFFF Hz with a block align of 4 stores
    // 0xFFFFFFFC.
    return {1, channels, rate, rate * align, align, bits};
}

// Differs from kGuidFloat in the first byte only, so the PCM and float cases test that byte and
// nothing else.
const uint8_t kGuidPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
const uint8_t kGuidFloat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A 40-byte extensible "fmt " chunk: the common bytes with tag 0xFFFE, the extra
// size, valid bits, channel mask and sub-format.
Bytes ExtensibleFmt(Format f, uint16_t validBits, const uint8_t* guid, uint16_t extra = 22) {
    // The format is passed by value, so the caller's tag stays as it was.
    f.tag = 0xFFFE;
    Bytes b = Fmt(f);
    // The default of 22 counts what follows: 2 bytes of valid bits, 4 of mask and 16 of
    // sub-format. Another value changes only this field; the 22 bytes are still written.
    Put16(b, extra);
    Put16(b, validBits);
    // Mask 3 is front left and front right; 4 is the front centre alone.
    Put32(b, f.channels == 2 ? 3u : 4u);
    b.insert(b.end(), guid, guid + 16);
    return b;
}

// One chunk to be written. With a declared size the header can disagree with the data, which is
// still written in full.
struct Chunk {
    const char* id;
    Bytes data;
    std::optional<uint32_t> declared = {};  // a size that is not the data's
    bool pad = true;                        // write the pad byte of an odd size
};

Bytes Chunks(const std::vector<Chunk>& chunks) {
    Bytes b;
    for (const Chunk& c : chunks) {
        PutId(b, c.id);
        // The size field counts the data alone, without the 8 header bytes or the pad byte.
        Put32(b, c.declared.value_or(static_cast<uint32_t>(c.data.size())));
        b.insert(b.end(), c.data.begin(), c.data.end());
        // Padding follows the real data size, not the declared one. Five data bytes take 8 + 5 + 1
        // = 14 bytes in the file while the header says 5.
        if (c.pad && c.data.size() % 2) b.push_back(0);
    }
    return b;
}

Bytes Riff(const std::vector<Chunk>& chunks, std::optional<uint32_t> riffSize = {},
           const char* form = "WAVE") {
    Bytes body = Chunks(chunks);
    Bytes b;
    PutId(b, "RIFF");
    // The RIFF size covers the form id and the chunks but not its own 8-byte header. A 16-byte fmt
    // and 8 data bytes give 4 + 24 + 16 = 44 in a file of 52 bytes.
    Put32(b, riffSize.value_or(static_cast<uint32_t>(4 + body.size())));
    PutId(b, form);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The size must not exceed the current one, because resize would then append zeros instead of
// cutting.
Bytes Truncated(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

// Counts this process's open descriptors through Linux's /proc. The handle used for the listing is
// itself included in each count, so only a comparison of two counts means anything.
size_t OpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

class WaveFileTest : public kivtest::HarnessTest {
protected:
    void SetUp() override { LoadWaveBufferSize(); }
    void TearDown() override {
        CloseWaveFile(file, format);
        // The buffer size is engine-wide: leave the default for the next test.
        harness.Profile().DeleteSection("DSWave");
        // Has to come after the section is deleted, since it rereads the profile and would
        // otherwise load the value the test stored.
        LoadWaveBufferSize();
    }

    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = harness.TempPath(name);
        // An EXPECT does not end the test, so the path is returned even if writing failed and the
        // open that follows fails too.
        EXPECT_TRUE(plat::WriteFileAtomic(path, bytes.data(), bytes.size()));
        return path;
    }
    WaveFileError Open(const Bytes& bytes) {
        // Lets a loop call Open once per case: the file of the previous case is closed before its
        // handles are overwritten and "sound.wav" is written again.
        CloseWaveFile(file, format);
        return OpenWaveFile(Write("sound.wav", bytes), file, format, riff);
    }
    // Everything ReadWaveData hands out, in slices of the given size.
    Bytes ReadAll(plat::UINT slice) {
        Bytes all;
        Bytes buffer(slice);
        for (;;) {
            // Starts at a value no slice here produces, so the loop can end only when ReadWaveData
            // itself stores 0.
            plat::UINT got = 1234;
            ReadWaveData(file, slice, buffer.data(), data, got);
            // A read of nothing marks the end of the data, so the slice must not be 0. By then the
            // chunk is used up, and reading again takes another FindWaveData.
            if (got == 0) break;
            all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        }
        return all;
    }

    // Both handles are set by a successful open and null after a failed one.
    plat::RiffFile* file = nullptr;
    plat::audio::WaveFormat* format = nullptr;
    // Filled by OpenWaveFile and handed to FindWaveData as the chunk to search in.
    plat::ChunkInfo riff;
    // Filled by FindWaveData. Its size is the number of bytes still unread and falls with each
    // read.
    plat::ChunkInfo data;
};

TEST_F(WaveFileTest, OpensPcmOfEveryWidthAndReadsItsData) {
    struct Case {
        Format format;
        size_t dataBytes;
    };
    Format zeroAvg = Pcm(2, 22050, 16);
    zeroAvg.avg = 0;  // a broken writer's value must not reach a divider
    const Case cases[] = {
        {Pcm(1, 8000, 8), 101},
        {Pcm(2, 44100, 16), 400},
        {Pcm(1, 48000, 24), 300},
        {Pcm(2, 96000, 24), 600},
        {Pcm(2, 44100, 32), 80},
        {Pcm(1, 11025, 12), 64},
        {zeroAvg, 40},
        {Pcm(1, 1000, 16), 20},    // the lowest rate a device plays
        {Pcm(2, 384000, 16), 40},  // and the highest
        {Pcm(8, 48000, 16), 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.format.bits << " bits, " << c.format.channels << " channels");
        Bytes sound = Ramp(c.dataBytes);
        // A fatal assertion, because the lines below dereference the format.
        ASSERT_EQ(Open(Riff({{"fmt ", Fmt(c.format)}, {"data", sound}})), WAVE_OK);
        ASSERT_TRUE(file);
        ASSERT_TRUE(format);
        EXPECT_EQ(format->formatTag, plat::audio::WaveFormat::kPcm);
        EXPECT_EQ(format->channels, c.format.channels);
        EXPECT_EQ(format->samplesPerSec, c.format.rate);
        EXPECT_EQ(format->bitsPerSample, c.format.bits);
        EXPECT_EQ(format->blockAlign, c.format.align);
        // The byte rate is expected to be worked out from rate and block align, not taken from the
        // file: the case that stores 0 must give 22050 * 4 = 88200.
        EXPECT_EQ(format->avgBytesPerSec, c.format.rate * c.format.align);
        EXPECT_EQ(format->extraSize, 0);
        EXPECT_EQ(riff.id, plat::FOURCC_RIFF);

        ASSERT_EQ(FindWaveData(file, data, riff), 0);
        EXPECT_EQ(data.size, c.dataBytes);
        // The 101-byte case is odd, so a pad byte follows its data and must not turn up in what is
        // read.
        EXPECT_EQ(ReadAll(64), sound);
    }
}

TEST_F(WaveFileTest, ExtensibleFormatIsPcmOnlyForThePcmSubFormat) {
    struct Case {
        const char* what;
        Bytes fmt;
        plat::UINT expect;
        uint16_t bits = 0;  // container bits and block align of what opens
        uint16_t align = 0;
    };
    // The last three refusals each break one thing. One declares an extension of 0 bytes, one is
    // cut at 18 bytes, just behind the size field that announces 22, and one gives stereo 24-bit a
    // block align of 4 where 6 is needed. With 20 valid bits in 24, the container width is what
    // gets reported.
    const Case cases[] = {
        {"16-bit PCM", ExtensibleFmt(Pcm(2, 48000, 16), 16, kGuidPcm), WAVE_OK, 16, 4},
        {"20 valid bits in 24", ExtensibleFmt(Pcm(2, 48000, 24), 20, kGuidPcm), WAVE_OK, 24, 6},
        {"float", ExtensibleFmt(Pcm(2, 48000, 32), 32, kGuidFloat), WAVE_ERR_CANNOT_READ},
        {"extension too short", ExtensibleFmt(Pcm(2, 48000, 16), 16, kGuidPcm, 0),
         WAVE_ERR_CANNOT_READ},
        {"no extension", Truncated(ExtensibleFmt(Pcm(2, 48000, 16), 16, kGuidPcm), 18),
         WAVE_ERR_CANNOT_READ},
        {"inconsistent", ExtensibleFmt({1, 2, 48000, 0, 4, 24}, 24, kGuidPcm),
         WAVE_ERR_CANNOT_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes sound = Ramp(48);
        EXPECT_EQ(Open(Riff({{"fmt ", c.fmt}, {"data", sound}})), c.expect);
        if (c.expect != WAVE_OK) {
            EXPECT_FALSE(file);
            EXPECT_FALSE(format);
            continue;
        }
        ASSERT_TRUE(format);
        // An accepted extensible file is reported with the plain PCM tag, so users of the format
        // need not know the extensible one.
        EXPECT_EQ(format->formatTag, plat::audio::WaveFormat::kPcm);
        EXPECT_EQ(format->bitsPerSample, c.bits);
        EXPECT_EQ(format->blockAlign, c.align);
        ASSERT_EQ(FindWaveData(file, data, riff), 0);
        // The slice is larger than the 48 data bytes, so the first read must come back short.
        EXPECT_EQ(ReadAll(1000), sound);
    }
}

TEST_F(WaveFileTest, LongerFormatChunksUseTheirFirstSixteenBytes) {
    Bytes fmt18 = Fmt(Pcm(2, 44100, 16));
    Put16(fmt18, 0);
    Bytes fmt20 = Fmt(Pcm(2, 44100, 16));
    Put16(fmt20, 2);
    Put16(fmt20, 0xBEEF);
    Bytes fmt17 = Fmt(Pcm(2, 44100, 16));
    // A 17-byte chunk is odd: the search for "data" must step over its pad byte as well.
    fmt17.push_back(0x55);
    for (const Bytes& fmt : {fmt18, fmt20, fmt17}) {
        SCOPED_TRACE(fmt.size());
        Bytes sound = Ramp(16);
        ASSERT_EQ(Open(Riff({{"fmt ", fmt}, {"data", sound}})), WAVE_OK);
        EXPECT_EQ(format->channels, 2);
        // Holds for the 20-byte chunk too, although that one declares 2 extra bytes.
        EXPECT_EQ(format->extraSize, 0);
        ASSERT_EQ(FindWaveData(file, data, riff), 0);
        EXPECT_EQ(ReadAll(5), sound);
    }
}

TEST_F(WaveFileTest, MalformedFilesFailAndLeaveNothingOpen) {
    Format zeroAlign = Pcm(2, 44100, 16);
    zeroAlign.align = 0;
    Format zeroChannels = Pcm(2, 44100, 16);
    zeroChannels.channels = 0;
    Format zeroRate = Pcm(1, 44100, 16);
    zeroRate.rate = 0;
    Format zeroBits = Pcm(1, 44100, 8);
    zeroBits.bits = 0;
    // The block align is 5, which fits 40 bits, so only the sample width can cause the refusal.
    Format wideBits = Pcm(1, 44100, 40);
    Format stereoAlignedMono = Pcm(2, 44100, 16);
    stereoAlignedMono.align = 2;
    Format packedAs16 = Pcm(1, 44100, 24);  // 24-bit samples take 3 bytes, not 2
    packedAs16.align = 2;
    Format paddedTo32 = Pcm(1, 44100, 24);
    paddedTo32.align = 4;
    // The true byte rate, 4294967295 * 4, does not fit 32 bits. The expected error is the general
    // one, not WAVE_ERR_BAD_RATE.
    Format rateOverflow = Pcm(2, 0xFFFFFFFFu, 16);
    Format adpcm = Pcm(1, 22050, 4);
    adpcm.tag = 2;
    Format floatTag = Pcm(1, 44100, 32);
    floatTag.tag = 3;

    const Bytes sound = Ramp(8);
    // The sound is the same for each format, so a refusal can only come from the "fmt " fields.
    auto wave = [&](const Format& f) { return Riff({{"fmt ", Fmt(f)}, {"data", sound}}); };
    Bytes good = wave(Pcm(1, 8000, 8));
    Bytes junkFirst = Chunks({{"JUNK", Ramp(4)}});
    // A complete wave file preceded by a 12-byte JUNK chunk.
    junkFirst.insert(junkFirst.end(), good.begin(), good.end());

    struct Case {
        const char* what;
        Bytes bytes;
        plat::UINT expect;
    };
    // The cuts are counted from the start of the file: 6 ends inside the RIFF size, 10 inside the
    // form id, and 12 + 8 + 10 leaves 10 of the 16 format bytes. A chunk that declares only 14
    // bytes is no wave file, whereas one that declares enough but is cut short cannot be read.
    const Case cases[] = {
        {"empty file", {}, plat::RIFF_ERR_CHUNK_NOT_FOUND},
        {"truncated header", Truncated(good, 6), plat::RIFF_ERR_CHUNK_NOT_FOUND},
        {"header without form", Truncated(good, 10), WAVE_ERR_NOT_WAVE},
        {"not RIFF", Chunks({{"RIFX", Bytes(good.begin() + 8, good.end())}}), WAVE_ERR_NOT_WAVE},
        {"other form", Riff({{"fmt ", Fmt(Pcm(1, 8000, 8))}}, {}, "AVI "), WAVE_ERR_NOT_WAVE},
        {"RIFF not first", junkFirst, WAVE_ERR_NOT_WAVE},
        {"no fmt", Riff({{"data", sound}}), plat::RIFF_ERR_CHUNK_NOT_FOUND},
        {"fmt too short", Riff({{"fmt ", Truncated(Fmt(Pcm(1, 8000, 8)), 14)}}), WAVE_ERR_NOT_WAVE},
        {"truncated fmt", Truncated(good, 12 + 8 + 10), WAVE_ERR_CANNOT_READ},
        {"huge fmt cut short", Truncated(Riff({{"fmt ", Fmt(Pcm(1, 8000, 8)), 0xFFFFFFF0u}}), 30),
         WAVE_ERR_CANNOT_READ},
        {"zero block align", wave(zeroAlign), WAVE_ERR_CANNOT_READ},
        {"zero channels", wave(zeroChannels), WAVE_ERR_CANNOT_READ},
        {"zero rate", wave(zeroRate), WAVE_ERR_CANNOT_READ},
        {"zero bits", wave(zeroBits), WAVE_ERR_CANNOT_READ},
        {"40 bits", wave(wideBits), WAVE_ERR_CANNOT_READ},
        {"stereo with a mono block align", wave(stereoAlignedMono), WAVE_ERR_CANNOT_READ},
        {"24 bits in 2 bytes", wave(packedAs16), WAVE_ERR_CANNOT_READ},
        {"24 bits in 4 bytes", wave(paddedTo32), WAVE_ERR_CANNOT_READ},
        {"byte rate past 32 bits", wave(rateOverflow), WAVE_ERR_CANNOT_READ},
        {"ADPCM", wave(adpcm), WAVE_ERR_CANNOT_READ},
        {"float", wave(floatTag), WAVE_ERR_CANNOT_READ},
    };
    // Taken before the first open, while the fixture holds no file, so a later difference is a
    // leaked descriptor.
    size_t descriptors = OpenDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file = reinterpret_cast<plat::RiffFile*>(1);  // must be cleared, not left as it was
        format = reinterpret_cast<plat::audio::WaveFormat*>(1);
        // Calls OpenWaveFile directly because Open would first pass the made-up pointers to
        // CloseWaveFile.
        EXPECT_EQ(OpenWaveFile(Write("bad.wav", c.bytes), file, format, riff), c.expect);
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(format, nullptr);
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
    // Fields that size rings and conversions are refused with their reason.
    const struct {
        // These formats are consistent and their byte rates fit 32 bits, for example 838871825 * 2
        // = 1677743650, so it is the range limits that refuse them.
        const char* what;
        Format format;
        WaveFileError expect;
        const char* reason;
    } refused[] = {
        {"838871825 Hz", Pcm(1, 838871825, 16), WAVE_ERR_BAD_RATE,
         "its sample rate is outside 1000 to 384000 Hz"},
        {"384001 Hz", Pcm(2, 384001, 16), WAVE_ERR_BAD_RATE,
         "its sample rate is outside 1000 to 384000 Hz"},
        {"999 Hz", Pcm(1, 999, 8), WAVE_ERR_BAD_RATE, "its sample rate is outside 1000 to 384000 Hz"},
        {"9 channels", Pcm(9, 48000, 16), WAVE_ERR_BAD_CHANNELS, "it has more than 8 channels"},
        {"65535 channels", Pcm(65535, 8000, 8), WAVE_ERR_BAD_CHANNELS,
         "it has more than 8 channels"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Open(wave(c.format)), c.expect);
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(format, nullptr);
        EXPECT_EQ(WaveFileErrorText(c.expect), c.reason);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // A code from the RIFF layer has no sentence of its own here and gets a general text with its
    // number.
    EXPECT_EQ(WaveFileErrorText(WaveFileError(plat::RIFF_ERR_CANNOT_READ)),
              "the file cannot be read (error 261)");

    // The numbers the callers and older tools know.
    EXPECT_EQ(WAVE_ERR_CANNOT_READ, 57602u);
    EXPECT_EQ(WAVE_ERR_NOT_WAVE, 57601u);
    EXPECT_EQ(OpenWaveFile(harness.TempPath("missing.wav"), file, format, riff), 57600u);
    // Linux lets a directory be opened for reading, so a folder needs its own check that it is
    // refused.
    EXPECT_EQ(OpenWaveFile(harness.TempDir(), file, format, riff), WAVE_ERR_CANNOT_OPEN);
}

TEST_F(WaveFileTest, FindsTheDataWhereverItLiesAndOnlyWhatIsThere) {
    const Bytes fmt = Fmt(Pcm(1, 8000, 8));
    const Bytes sound = Ramp(10);
    const Bytes odd = Ramp(5);
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<Bytes> expect;  // none: no "data" chunk to be found
        bool clamped = false;
    };
    // The RIFF size ends 6 bytes into the data: 4 for the form, 24 for the fmt chunk, 8 for the
    // data header and 6 of the 10 sound bytes. The other 4 are in the file but outside the RIFF
    // chunk.
    Bytes pastRiff = Riff({{"fmt ", fmt}, {"data", sound}}, 4 + 24 + 8 + 6);
    // Clamping concerns the data chunk alone: a huge RIFF size around data that fits does not set
    // the flag. A huge fmt size still opens, since its 16 bytes can be read, but the chunk then
    // swallows everything behind it.
    const Case cases[] = {
        {"data before fmt", Riff({{"data", sound}, {"fmt ", fmt}}), sound},
        {"odd chunks before data",
         Riff({{"JUNK", Ramp(3)}, {"fmt ", fmt}, {"LIST", Ramp(5)}, {"data", sound}}), sound},
        {"no data", Riff({{"fmt ", fmt}, {"LIST", Ramp(4)}}), std::nullopt},
        {"huge data size", Riff({{"fmt ", fmt}, {"data", sound, 0xFFFFFFF0u}}), sound, true},
        {"data past the RIFF chunk", pastRiff, Bytes(sound.begin(), sound.begin() + 6), true},
        {"huge RIFF size", Riff({{"fmt ", fmt}, {"data", sound}}, 0xFFFFFFF0u), sound},
        {"odd data then more chunks", Riff({{"fmt ", fmt}, {"data", odd}, {"LIST", Ramp(8)}}), odd},
        {"odd data without its pad at the end", Riff({{"fmt ", fmt}, {"data", odd, {}, false}}),
         odd},
        {"data cut short", Truncated(Riff({{"fmt ", fmt}, {"data", sound}}), 12 + 24 + 8 + 7),
         Bytes(sound.begin(), sound.begin() + 7), true},
        {"huge fmt hides what follows", Riff({{"fmt ", fmt, 0xFFFFFFF0u}, {"data", sound}}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening looks at the format only, so even the files without a data chunk succeed here.
        ASSERT_EQ(Open(c.bytes), WAVE_OK);
        if (!c.expect) {
            EXPECT_EQ(FindWaveData(file, data, riff), -1);
            continue;
        }
        ASSERT_EQ(FindWaveData(file, data, riff), 0);
        // The size is what can really be read, 6 or 7 bytes in the shortened cases, not what the
        // header says.
        EXPECT_EQ(data.size, c.expect->size());
        EXPECT_EQ((data.flags & plat::CHUNK_CLAMPED) != 0, c.clamped);
        EXPECT_EQ(ReadAll(3), *c.expect);
    }
}

TEST_F(WaveFileTest, ReadsInSlicesStopAtTheEndAndRewind) {
    // A 1 KB buffer, smaller than the data, so reads cross buffer fills.
    harness.Profile().WriteProfileInt("DSWave", "BufferSize", 1);
    ASSERT_EQ(LoadWaveBufferSize(), 1);
    Bytes sound = Ramp(2000);
    ASSERT_EQ(Open(Riff({{"fmt ", Fmt(Pcm(2, 44100, 16))}, {"data", sound}, {"LIST", Ramp(6)}})),
              WAVE_OK);
    ASSERT_EQ(FindWaveData(file, data, riff), 0);

    Bytes buffer(700, 0xEE);
    plat::UINT got = 99;
    // Asking for 0 bytes must not use up any of the chunk.
    ReadWaveData(file, 0, buffer.data(), data, got);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(data.size, 2000u);
    Bytes all;
    // The second read covers bytes 700 to 1400 and so crosses the 1024-byte buffer. The third gets
    // the remaining 600 and must not run on into the LIST chunk.
    for (plat::UINT expect : {700u, 700u, 600u}) {
        ReadWaveData(file, 700, buffer.data(), data, got);
        ASSERT_EQ(got, expect);
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_EQ(all, sound);
    EXPECT_EQ(data.size, 0u);

    // Exhausted: nothing read, the destination untouched.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // The buffer was refilled with 0xEE so that a stray write would show.
    ReadWaveData(file, 700, buffer.data(), data, got);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(buffer, Bytes(700, 0xEE));

    // Looping goes back to the first sound byte.
    ASSERT_EQ(FindWaveData(file, data, riff), 0);
    // Finding the chunk again restores the size from 0 to 2000 and moves the file back, without
    // reopening it.
    EXPECT_EQ(data.size, 2000u);
    ReadWaveData(file, 10, buffer.data(), data, got);
    ASSERT_EQ(got, 10u);
    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + 10, buffer.begin()));
}

TEST_F(WaveFileTest, BufferSizeSettingIsKeptInTheOptimizationRange) {
    struct Case {
        const char* stored;  // null: not in the profile
        int expect;
    };
    // Numbers are limited to 1 to 1024, so "0" and "-3" become 1 and "5000" becomes 1024. Text
    // that is no number counts as unset and gives 256.
    const Case cases[] = {
        {nullptr, 256}, {"16", 16},     {"1024", 1024}, {"0", 1},
        {"-3", 1},      {"5000", 1024}, {"lots", 256},
    };
    // At 3000 bytes the sound is larger than the smallest buffer of 1 KB and smaller than the 16
    // KB one, so reading is tested both across buffer fills and within one.
    Bytes sound = Ramp(3000);
    Bytes bytes = Riff({{"fmt ", Fmt(Pcm(1, 8000, 8))}, {"data", sound}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "unset");
        // Clears the previous case's value; the null case would otherwise not be unset.
        harness.Profile().DeleteSection("DSWave");
        if (c.stored) harness.Profile().WriteProfileString("DSWave", "BufferSize", c.stored);
        EXPECT_EQ(LoadWaveBufferSize(), c.expect);
        ASSERT_EQ(Open(bytes), WAVE_OK);
        ASSERT_EQ(FindWaveData(file, data, riff), 0);
        EXPECT_EQ(ReadAll(1500), sound);
    }
}

TEST_F(WaveFileTest, PathsResolveAgainstTheSoundsFolder) {
    struct Case {
        const char* folder;  // Settings\DirectorySounds, null when unset
        const char* path;
        const char* expect;
    };
    // A path is taken as it stands if it starts with a separator or with one letter and a colon.
    // The colon in "Act 1: storm.wav" comes later, so that name still goes into the folder.
    // Dropping one trailing separator before joining is also what turns "/" into "/rain.wav" and
    // not "//rain.wav".
    const Case cases[] = {
        {"/show/sounds", "rain.wav", "/show/sounds/rain.wav"},
        {"/show/sounds\\", "rain.wav", "/show/sounds/rain.wav"},
        {"/show/sounds/", "sub\\rain.wav", "/show/sounds/sub/rain.wav"},
        {"/show/sounds//", "rain.wav", "/show/sounds//rain.wav"},  // only one is dropped
        {"/", "rain.wav", "/rain.wav"},
        {"C:\\Sounds\\", "rain.wav", "C:/Sounds/rain.wav"},
        {"/show/sounds", "Act 1: storm.wav", "/show/sounds/Act 1: storm.wav"},
        {nullptr, "rain.wav", "rain.wav"},
        {"", "sub\\rain.wav", "sub/rain.wav"},
        {"/show/sounds", "C:\\Sounds\\rain.wav", "C:/Sounds/rain.wav"},
        {"/show/sounds", "d:rain.wav", "d:rain.wav"},
        {"/show/sounds", "\\\\server\\share\\rain.wav", "//server/share/rain.wav"},
        {"/show/sounds", "//server/share/rain.wav", "//server/share/rain.wav"},
        {"/show/sounds", "/home/op/rain.wav", "/home/op/rain.wav"},
        {"/show/sounds", "\\home\\op\\rain.wav", "/home/op/rain.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.folder ? c.folder : "unset") << " + " << c.path);
        harness.Profile().DeleteSection("Settings");
        if (c.folder) harness.Profile().WriteProfileString("Settings", "DirectorySounds", c.folder);
        EXPECT_EQ(ResolveWavePath(c.path), c.expect);
    }
}

TEST_F(WaveFileTest, OpensFilesThroughTheSoundsFolderAndNetworkPaths) {
    ASSERT_TRUE(plat::MakeFolders(harness.TempPath("sounds/sub")));
    Bytes bytes = Riff({{"fmt ", Fmt(Pcm(1, 8000, 8))}, {"data", Ramp(4)}});
    std::string inFolder = Write("sounds/rain.wav", bytes);
    Write("sounds/sub/wind.wav", bytes);

    std::string folder = harness.TempPath("sounds");
    // Stored with a trailing backslash, so opening also depends on that separator being dropped.
    harness.Profile().WriteProfileString("Settings", "DirectorySounds", folder + "\\");
    EXPECT_EQ(OpenWaveFile("rain.wav", file, format, riff), WAVE_OK);
    CloseWaveFile(file, format);
    EXPECT_EQ(OpenWaveFile("sub\\wind.wav", file, format, riff), WAVE_OK);
    CloseWaveFile(file, format);

    // Written as a network path it is opened as written, not inside the folder.
    std::string network = "\\" + inFolder;
    // With its separators turned back the path starts with two slashes, which Linux treats like
    // one, so it names the file written above.
    for (char& ch : network)
        if (ch == '/') ch = '\\';
    // This folder is never created, so the network path can open only if the setting is ignored
    // for it. The plain name below fails with the same setting, which shows that the setting is in
    // force.
    harness.Profile().WriteProfileString("Settings", "DirectorySounds", harness.TempPath("none"));
    EXPECT_EQ(OpenWaveFile(network, file, format, riff), WAVE_OK);
    CloseWaveFile(file, format);
    EXPECT_EQ(OpenWaveFile("rain.wav", file, format, riff), WAVE_ERR_CANNOT_OPEN);
}

TEST_F(WaveFileTest, NullHandlesAreHarmless) {
    // No file was opened, so both calls get null handles.
    CloseWaveFile(file, format);
    CloseWaveFile(file, format);
    EXPECT_EQ(FindWaveData(nullptr, data, riff), -1);
    uint8_t b[4] = {7, 7, 7, 7};
    plat::UINT got = 5;
    // The chunk claims 4 unread bytes, so the 0 below must come from the null file and not from an
    // exhausted chunk.
    data.size = 4;
    ReadWaveData(nullptr, 4, b, data, got);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(b[0], 7);
}

}  // namespace
