// Writes the seed corpus of the fuzz targets: small valid (and a few
// damaged) inputs, written byte by byte from the record and RIFF layouts,
// never by the code under test. Usage: kiv_fuzz_seeds FOLDER; the seeds of
// target T go to FOLDER/T/.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/ArchiveScript.h"
#include "support/ByteFixture.h"
#include "support/WorkspaceFixture.h"

namespace {

using kivtest::Bytes;
namespace fs = std::filesystem;

fs::path g_out;
int g_failures = 0;

void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = g_out / target;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "kiv_fuzz_seeds: cannot write %s\n", (folder / name).c_str());
        ++g_failures;
    }
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---------------------------------------------------------------------------
// Archive scripts (tests/fuzz/ArchiveScript.h).

using Op = kivfuzz::ArchiveOp;
using namespace kivfuzz;  // the operation codes

struct Script : kivtest::ByteFixture<Script> {
    Script& Op(uint8_t op) { return U8(op); }
    Script& U64(uint64_t v) { return U32(uint32_t(v)).U32(uint32_t(v >> 32)); }
    Script& Utf16(std::u16string_view s) {
        for (char16_t c : s) U16(uint16_t(c));
        return *this;
    }
};

void ArchiveSeeds() {
    Script p;
    p.Op(kByte).U8(0x7F).Op(kWord).U16(0xBEEF).Op(kShort).U16(0x8001);
    p.Op(kDword).U32(0xDEADBEEF).Op(kLong).I32(-5).Op(kInt64).U64(0x0123456789ABCDEFull);
    p.Op(kFloat).U32(0x3FC00000);              // 1.5f
    p.Op(kDouble).U64(0x400921FB54442D18ull);  // pi
    p.Op(kDouble).U64(0x7FF8000000000001ull);  // a NaN with a payload
    Save("archive", "primitives", p.bytes);

    // Strings in every length form and encoding.
    Script s;
    s.Op(kString).Text("plain");
    s.Op(kString).Text("");
    s.Op(kString).U8(0xFF).U16(300).Raw(std::string(300, 'w'));
    s.Op(kString).U8(0xFF).U16(0xFFFF).U32(3).Raw("big");
    s.Op(kString).U8(0xFF).U16(0xFFFE).U8(4).Utf16(u"Zo\u00EB!");
    s.Op(kString).U8(0xFF).U16(0xFFFE).U8(0xFF).U16(2).Utf16(u"\u20AC\U0001F3B5").U16(0xDC00);
    s.Op(kString).U8(0xFF).U16(0xFFFE).U8(2).U16(0xD800).U16(0x0041);  // unpaired surrogate
    s.Op(kString).U8(5).Raw("caf\xC3\xA9");                            // UTF-8
    s.Op(kString).U8(4).Raw("caf\xE9");                                // Windows-1252
    s.Op(kString).U8(5).Raw("\x81\x8D\x8F\x90\x9D");                   // its undefined bytes
    Save("archive", "strings", s.bytes);

    Script c;
    c.Op(kCount).U8(2).U16(3).Raw("abcdef");
    c.Op(kCount).U8(0).U16(0xFFFF).U32(4).Raw("wxyz");
    c.Op(kCount).U8(1).U16(0);
    c.Op(kRaw).U8(5).Raw("12345");
    Save("archive", "counts", c.bytes);

    // Objects. Indexes: 1 class FuzzNode, 2 the root, 3 class FuzzLeaf,
    // 4 and 5 leaves; then 6 and 7 leaves of the later lists.
    Script o;
    o.Op(kObject).NewClass("FuzzNode", 1).Text("root");
    o.U16(3).NewClass("FuzzLeaf", 3).I32(42).Text("leaf");  // children: a new leaf,
    o.U16(2);                                               // the root itself,
    o.U16(0);                                               // and null
    o.U16(0x8003).I32(-1).Text("link");                     // link: a leaf of a known class
    o.Op(kNode).U16(2);                                     // the root again
    o.Op(kLeafList).U16(3).U16(4).U16(0x8003).I32(7).Text("six").U16(0);
    o.Op(kList).U16(2).U16(0x7FFF).U32(2).U16(0x7FFF).U32(0x80000003).I32(8).Text("big");
    o.Op(kObject).U16(0);
    Save("archive", "objects", o.bytes);

    Script bad;
    bad.Op(kObject).NewClass("NoSuchClass").Text("x");
    Save("archive", "unknown-class", bad.bytes);
    Script cut;
    cut.Op(kString).U8(0xFF).U16(40).Raw("short");
    Save("archive", "cut-string", cut.bytes);
}

// ---------------------------------------------------------------------------
// List records. Archive indexes are counted as the record is written, so a
// class is written by name at its first use and referred to afterwards.

struct Record : kivtest::ByteFixture<Record> {
    // Length byte below 255; else 0xFF and a 16-bit length.
    Record& Str(const std::string& s) {
        if (s.size() < 255) return U8(uint8_t(s.size())).Raw(s);
        return U8(0xFF).U16(uint16_t(s.size())).Raw(s);
    }
    // A new object of the class: by name the first time, else by its index.
    Record& Object(const std::string& name) {
        auto found = classes.find(name);
        if (found == classes.end()) {
            NewClass(name);
            classes[name] = next++;
        } else {
            U16(uint16_t(0x8000 | found->second));
        }
        ++next;  // the object
        return *this;
    }
    std::map<std::string, uint16_t> classes;
    uint16_t next = 1;
};

constexpr int32_t kListCodes[6] = {7, 8, 9, 13, 14, 15};

// Fields 1 to 11 of the list record: nine wave and nine MIDI groups (group 1
// on device 1, group 2 on device 2), the six list keys and MIDI triggers.
void Header(Record& r, int32_t version, const std::string& name, int32_t rows) {
    r.Str("KIV Engine Version " + std::to_string(version)).Str(name).I32(version);
    for (int set = 0; set < 2; ++set) {
        r.U16(9);
        for (int g = 0; g < 9; ++g) r.Object("CSub").I32(g == 2).I32(g == 1 ? 1 : g == 2 ? 2 : 0);
    }
    r.I32(1).I32(1).I32(1);  // keyboard triggers, MIDI triggers, MSC
    for (int k = 0; k < 6; ++k) r.I32(0).I32(k == 1).I32(0).I32(0x70 + k).I32(1).I32(kListCodes[k]);
    for (int k = 0; k < 6; ++k) r.U8(0x90).U8(uint8_t(60 + k)).U8(0).I32(kListCodes[k]);
    r.I32(rows);
}

struct Row {
    int32_t type;
    int32_t id;
    std::string path, description, cue;
    bool segment = false;
    int32_t playCount = 1;
    int32_t length = 0;
    Bytes tail;  // the class's own fields
    int32_t left = 9500, right = 9000;  // channels 1 and 2
};

void Effect(Record& r, int32_t version, const Row& row) {
    const bool id = version >= 511;
    const bool custom = version > 503;
    const bool segments = version > 502;
    const bool playCount = version > 500;
    r.I32(row.type);
    if (id) r.I32(row.id);
    if (custom) r.I32(0);
    if (segments) {
        if (row.segment) {
            r.U16(1).Object("CLoopEffect");
            r.I32(0).I32(0).I32(0).I32(250);  // start: hours, seconds, minutes, milliseconds
            r.I32(0).I32(1).I32(0).I32(0);    // end
            r.I32(2);                         // repeats
        } else {
            r.U16(0);
        }
    }
    if (playCount) r.I32(row.playCount);
    r.Str(row.path).Str(row.description).Str(row.cue).Str("notes").Str("I").Str("2").Str("14");
    r.I32(0).I32(0).I32(0).I32(0).I32(1).I32(0);           // reserved, time code flag, stamp
    r.I32(1).I32(0).I32(1).I32(0).I32('G').I32(1).I32(1);  // hot key flag, key
    r.I32(0).U8(0xB0).U8(7).U8(0).I32(3);                  // MIDI flag, trigger
    r.I32(row.length);
    r.U16(9);
    for (int ch = 0; ch <= 8; ++ch) {
        r.Object("CChannel");
        if (ch == 1 || ch == 2)
            r.I32(1).I32(1).I32(row.left).I32(row.right);
        else
            r.I32(0).I32(0).I32(0).I32(0);
    }
    if (version > 511) r.I32(0);  // pair mode
    r.bytes.insert(r.bytes.end(), row.tail.begin(), row.tail.end());
}

Bytes List(int kind, int32_t version, const std::vector<Row>& rows, size_t cutTo = 0) {
    Record r;
    r.U8(uint8_t(kind));
    Header(r, version, "Act One", int32_t(rows.size()));
    for (const Row& row : rows) Effect(r, version, row);
    if (cutTo && cutTo < r.bytes.size()) r.bytes.resize(cutTo);
    return r.bytes;
}

Bytes Longs(std::initializer_list<int32_t> values) {
    kivtest::ByteFixture<> b;
    for (int32_t v : values) b.I32(v);
    return b.bytes;
}

constexpr int32_t kWave = 208, kFade = 64, kStop = 176, kWait = 192, kMemo = 96, kEnd = 48,
                  kAutofollow = 16, kCd = 32, kMidiSequence = 112, kMidiCommand = 144, kMsc = 224;

// The show-control cue's tail: a 32-bit byte count, then the message bytes.
Bytes MscTail(uint32_t count, const Bytes& message) {
    kivtest::ByteFixture<> b;
    b.U32(count);
    b.bytes.insert(b.bytes.end(), message.begin(), message.end());
    return b.bytes;
}

// The document files around a list record: the preamble of the cue list or
// effects list files, then the record.
Bytes Preamble(int kind) {
    const std::string header = kind == 0 ? "KIV Cues" : "KIV Sound Effects";
    Bytes b = {uint8_t(header.size())};
    b.insert(b.end(), header.begin(), header.end());
    // ",", 5.2 as a double, the end mark.
    for (uint8_t v : {0x2C, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x14, 0x40, 0x1A}) b.push_back(v);
    return b;
}

// A list record seed (its first byte the list kind) for every target that
// reads list records: alone, played row by row, and inside a document file.
void SaveList(const std::string& name, const Bytes& list) {
    Save("list_record", name, list);
    Save("list_play", name, list);
    const int kind = list.empty() ? 0 : list[0] & 1;
    Save("document_file", name,
         Concat({Bytes{uint8_t(kind)}, Preamble(kind), Bytes(list.begin() + 1, list.end())}));
}

void ListSeeds() {
    const Row wave{kWave, 2, "sounds\\take.wav", "Thunder", "1", true, 2, 4000, {}};
    const Row fade{kFade, 3, "", "Fade 1", "2", false, 1, 3000, Longs({0, 1})};
    const Row stop{kStop, 4, "", "Stop", "3", false, 1, 0, Longs({2, 0, -1})};
    const Row wait{kWait, 5, "", "Wait", "4", false, 1, 2500, {}};
    const Row memo{kMemo, 6, "", "Memo", "", true, 1, 0, {}};
    const Row follow{kAutofollow, 7, "", "Autofollow", "", false, 1, 0, {}};
    const Row end{kEnd, 1, "", "End of Show", "", false, 1, 0, {}};
    const Row cd{kCd, 3, "", "CD", "", false, 1, 0, {}};

    SaveList("cue-list", List(0, 520, {wave, fade, stop, wait, memo, follow, end}));
    SaveList("effects-list", List(1, 520, {wave, memo}));
    SaveList("version-511", List(0, 511, {wave, fade, end}));
    SaveList("version-510", List(0, 510, {wave, end}));
    SaveList("version-503", List(0, 503, {wave, wait}));
    SaveList("version-500", List(0, 500, {wave, end}));
    SaveList("unknown-type", List(0, 520, {wave, cd}));
    const Bytes whole = List(0, 520, {wave, fade, end});
    SaveList("cut-in-a-row", List(0, 520, {wave, fade, end}, whole.size() - 40));

    // MIDI cues: a sequence (base fields only), a command (its text) and a
    // show-control message (GO cue 1.5 of list 2), and their damaged forms.
    const Row sequence{kMidiSequence, 8, "tune.mid", "Tune", "5", false, 1, 60, {}};
    const Bytes commandText = Record().Str("903C7F\r\nF07E7F0901F7").bytes;
    const Row command{kMidiCommand, 9, "", "MIDI Command", "6", false, 1, 0, commandText};
    const Bytes go = {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, '1', '.', '5', 0x00, '2', 0x00, 0xF7};
    const Row msc{kMsc, 10, "", "MIDI Show Control", "7", false, 1, 0, MscTail(13, go)};
    SaveList("midi-cues", List(0, 520, {sequence, command, msc, end}));
    Row badCommand = command;
    badCommand.tail = Record().Str("90 3c F07E").bytes;
    SaveList("midi-command-not-hex", List(1, 520, {badCommand, sequence}));
    Row unparsed = msc;
    unparsed.tail = MscTail(8, {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, 0x90, 0xF7});
    SaveList("msc-status-byte-inside", List(1, 520, {unparsed, command}));
    Row tooLong = msc;
    tooLong.tail = MscTail(257, Bytes(257, 0x01));
    SaveList("msc-count-past-field", List(0, 520, {sequence, tooLong, end}));

    // Levels a file may hold: a MIDI sequence so quiet its velocities scale
    // to nothing, and levels past full, up to the largest 32-bit number.
    Row quiet = sequence;
    quiet.left = quiet.right = 50;
    Row loud = sequence;
    loud.left = 20000;
    loud.right = 2147483647;
    Row loudWave = wave;
    loudWave.left = -2147483647 - 1;
    loudWave.right = 2147483647;
    SaveList("levels-quiet-and-past-full", List(0, 520, {quiet, loud, loudWave, end}));
    Save("document_file", "not-a-document", Concat({Bytes{0}, Preamble(1), Bytes{1, 2, 3}}));
}

// ---------------------------------------------------------------------------
// Wave files

struct Riff : kivtest::ByteFixture<Riff> {
    // A chunk; its declared size may lie. Odd sizes get their pad byte.
    Riff& Chunk(std::string_view id, const Bytes& data, int64_t declared = -1) {
        Raw(id).U32(uint32_t(declared < 0 ? int64_t(data.size()) : declared));
        bytes.insert(bytes.end(), data.begin(), data.end());
        if (data.size() % 2) U8(0);
        return *this;
    }
};

Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t align = uint16_t(channels * ((bits + 7) / 8));
    kivtest::ByteFixture<> f;
    f.U16(tag).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits);
    return f.bytes;
}

Bytes FmtExtensible(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t validBits) {
    kivtest::ByteFixture<> f;
    f.bytes = Fmt(0xFFFE, channels, rate, bits);
    f.U16(22).U16(validBits).U32(channels == 2 ? 3 : 4);
    // The PCM sub-format 00000001-0000-0010-8000-00aa00389b71.
    for (uint8_t b : {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00,
                      0x38, 0x9B, 0x71})
        f.U8(b);
    return f.bytes;
}

// A ramp: sample i of channel c, in the integer range of its width.
Bytes Sound(size_t frames, uint16_t channels, uint16_t bits) {
    const unsigned width = (bits + 7u) / 8u;
    Bytes out;
    for (size_t i = 0; i < frames; ++i) {
        for (uint16_t c = 0; c < channels; ++c) {
            const int32_t level = int32_t((i * 97 + c * 1000) % 2000) - 1000;
            if (width == 1) {
                out.push_back(uint8_t(128 + level / 8));
                continue;
            }
            // Level is below 2^10 in size: scaled to fill most of the width.
            const int32_t v = level * (int32_t(1) << (8 * width - 11));
            for (unsigned b = 0; b < width; ++b) out.push_back(uint8_t(uint32_t(v) >> (8 * b)));
        }
    }
    return out;
}

// "RIFF" with the declared size (or the true one), "WAVE", then the chunks.
Bytes WaveFile(const Bytes& chunks, int64_t riffSize = -1) {
    Riff r;
    r.Raw("RIFF").U32(uint32_t(riffSize < 0 ? int64_t(chunks.size()) + 4 : riffSize)).Raw("WAVE");
    r.bytes.insert(r.bytes.end(), chunks.begin(), chunks.end());
    return r.bytes;
}

Bytes Chunks(std::initializer_list<std::pair<std::string_view, Bytes>> list) {
    Riff r;
    for (const auto& [id, data] : list) r.Chunk(id, data);
    return r.bytes;
}

std::map<std::string, Bytes> WaveFiles() {
    std::map<std::string, Bytes> files;
    files["16bit-stereo"] =
        WaveFile(Chunks({{"fmt ", Fmt(1, 2, 11025, 16)}, {"data", Sound(3300, 2, 16)}}));
    files["8bit-mono-odd"] =
        WaveFile(Chunks({{"fmt ", Fmt(1, 1, 8000, 8)}, {"data", Sound(2001, 1, 8)}}));
    files["24bit-stereo-22050"] =
        WaveFile(Chunks({{"fmt ", Fmt(1, 2, 22050, 24)}, {"data", Sound(4000, 2, 24)}}));
    files["32bit-mono-48000"] =
        WaveFile(Chunks({{"fmt ", Fmt(1, 1, 48000, 32)}, {"data", Sound(4800, 1, 32)}}));
    files["extensible-16bit"] =
        WaveFile(Chunks({{"fmt ", FmtExtensible(2, 11025, 16, 16)}, {"data", Sound(2000, 2, 16)}}));
    files["extensible-24in32"] =
        WaveFile(Chunks({{"fmt ", FmtExtensible(2, 44100, 32, 24)}, {"data", Sound(2000, 2, 32)}}));
    // Odd chunks around the sound: a LIST with an odd-sized text, a "fact"
    // chunk, the data before the format, an 18-byte format.
    {
        Riff info;
        info.Raw("INFO").Chunk("INAM", {'T', 'h', 'u', 'n', 'd', 'e', 'r', 0, 'x'});
        Bytes fmt18 = Fmt(1, 2, 11025, 16);
        fmt18.push_back(0);
        fmt18.push_back(0);
        files["odd-chunks"] = WaveFile(Chunks({{"LIST", info.bytes},
                                               {"fact", {0x10, 0, 0, 0}},
                                               {"data", Sound(1500, 2, 16)},
                                               {"fmt ", fmt18},
                                               {"junk", Bytes(7, 0xAB)}}));
    }
    // Sizes that lie: a data chunk longer than the file, a RIFF chunk longer
    // than the file, a data chunk of no sound.
    {
        Riff r;
        r.Chunk("fmt ", Fmt(1, 2, 11025, 16)).Raw("data").U32(1000000);
        const Bytes sound = Sound(1000, 2, 16);
        r.bytes.insert(r.bytes.end(), sound.begin(), sound.end());
        files["data-past-the-end"] = WaveFile(r.bytes);
        files["riff-past-the-end"] = WaveFile(r.bytes, 0x7FFFFFF0);
    }
    files["no-sound"] = WaveFile(Chunks({{"fmt ", Fmt(1, 2, 11025, 16)}, {"data", {}}}));
    files["no-data-chunk"] = WaveFile(Chunks({{"fmt ", Fmt(1, 2, 11025, 16)}}));
    files["float-format"] =
        WaveFile(Chunks({{"fmt ", Fmt(3, 2, 11025, 32)}, {"data", Sound(100, 2, 32)}}));
    files["short-format"] = WaveFile(Chunks({{"fmt ", Bytes(12, 1)}, {"data", Bytes(8, 0)}}));
    return files;
}

void WaveSeeds() {
    for (const auto& [name, bytes] : WaveFiles()) Save("wave_file", name, bytes);

    // The wave cue's first byte chooses its set-up (see WaveCueFuzz.cpp).
    const std::map<std::string, uint8_t> setups = {{"plain", 0x00},   {"two-groups-twice", 0x05},
                                                   {"segment", 0x08}, {"pause", 0x10},
                                                   {"stop", 0x20},    {"everything", 0x3F}};
    const auto files = WaveFiles();
    for (const auto& [name, bytes] : files) Save("wave_cue", name, Concat({Bytes{0x01}, bytes}));
    for (const auto& [setup, options] : setups)
        Save("wave_cue", "16bit-stereo-" + setup,
             Concat({Bytes{options}, files.at("16bit-stereo")}));
    Save("wave_cue", "8bit-mono-odd-everything", Concat({Bytes{0x3F}, files.at("8bit-mono-odd")}));
    Save("wave_cue", "24bit-segment", Concat({Bytes{0x0C}, files.at("24bit-stereo-22050")}));
}

// ---------------------------------------------------------------------------
// Show-control messages: F0 7F <device id> 02 <command format> <command>
// <data> F7, a valid one of every data kind and a few damaged ones.

Bytes Msc(uint8_t device, uint8_t format, uint8_t command, const Bytes& data) {
    return Concat({Bytes{0xF0, 0x7F, device, 0x02, format, command}, data, Bytes{0xF7}});
}

void MscSeeds() {
    const Bytes time = {0x01, 0x02, 0x03, 0x04, 0x05};
    Save("msc_message", "go-5", Msc(0x01, 0x10, 0x01, {0x35, 0x00, 0x00}));
    Save("msc_message", "go-without-data", Msc(0x7F, 0x7F, 0x01, {}));
    Save("msc_message", "stop-number-list-path",
         Msc(0x05, 0x17, 0x02, {0x31, 0x2E, 0x35, 0x00, 0x32, 0x00, 0x33}));
    Save("msc_message", "timed-go", Msc(0x01, 0x10, 0x04, Concat({time, {0x37, 0x00, 0x41}})));
    Save("msc_message", "set", Msc(0x01, 0x10, 0x06, Concat({{0x02, 0x01, 0x04, 0x03}, time})));
    Save("msc_message", "set-without-time", Msc(0x01, 0x10, 0x06, {0x02, 0x01, 0x04, 0x03}));
    Save("msc_message", "fire", Msc(0x01, 0x10, 0x07, {0x22}));
    Save("msc_message", "all-off", Msc(0x01, 0x10, 0x08, {}));
    Save("msc_message", "open-cue-path", Msc(0x01, 0x10, 0x1D, {0x39}));
    Save("msc_message", "set-clock", Msc(0x01, 0x10, 0x18, Concat({time, {0x32}})));
    Save("msc_message", "standby-list", Msc(0x01, 0x10, 0x11, {0x42}));
    Save("msc_message", "free-data", Msc(0x01, 0x10, 0x2C, {0x01, 0x7E, 0x03}));
    Save("msc_message", "free-data-longest", Msc(0x01, 0x10, 0x2C, Bytes(122, 0x11)));
    Save("msc_message", "longest-number",
         Msc(0x01, 0x10, 0x01, Concat({Bytes(128, 0x39), {0x00}, Bytes(120, 0x41)})));
    Save("msc_message", "no-f7", {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, 0x35, 0x00});
    Save("msc_message", "not-show-control", {0xF0, 0x7F, 0x01, 0x01, 0x10, 0x01, 0xF7});
    Save("msc_message", "number-with-letter", Msc(0x01, 0x10, 0x01, {0x31, 0x41}));
    Save("msc_message", "set-cut-short", Msc(0x01, 0x10, 0x06, {0x02, 0x01}));
    // Fields to build from (see MscMessageFuzz.cpp): GO with texts, and free data.
    Save("msc_message", "fields-go",
         Concat({Bytes{0x01, 0x10, 0x01, 0x00, 0, 0, 0, 0, 1, 2, 3, 4, 5},
                 Bytes{'5', '|', 'A', '|', '1'}}));
    Save("msc_message", "fields-free-data",
         Concat({Bytes{0x2C, 0x10, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                 Bytes{'|', '|', '|', '0', '1', ' ', '7', 'e', ' ', '3'}}));
}

// Show-control messages acting on lists (see MscReceiverFuzz.cpp): the first
// byte sets the accepted device ids (0x02: the all-call id only; 0x05: ids 1
// and 1), then the message, to all devices or to device 1.
void MscReceiverSeeds() {
    const Bytes cue1 = {'1', 0x00, '1'};
    const std::pair<const char*, Bytes> seeds[] = {
        {"go-current", Concat({Bytes{0x02}, Msc(0x7F, 0x10, 0x01, {})})},
        {"go-12", Concat({Bytes{0x02}, Msc(0x7F, 0x7F, 0x01, {'1', '2'})})},
        {"go-1-in-list-1", Concat({Bytes{0x05}, Msc(0x01, 0x17, 0x01, cue1)})},
        {"go-2.5-in-list-2", Concat({Bytes{0x02}, Msc(0x7F, 0x10, 0x01, {'2', '.', '5', 0x00, '2'})})},
        {"stop-1", Concat({Bytes{0x02}, Msc(0x7F, 0x10, 0x02, {'1'})})},
        {"resume-list-1", Concat({Bytes{0x02}, Msc(0x7F, 0x10, 0x03, {0x00, '1'})})},
        {"load-3", Concat({Bytes{0x02}, Msc(0x7F, 0x10, 0x05, {'3'})})},
        {"all-off", Concat({Bytes{0x02}, Msc(0x7F, 0x10, 0x08, {})})},
        {"restore", Concat({Bytes{0x02}, Msc(0x7F, 0x10, 0x09, {})})},
        {"reset", Concat({Bytes{0x02}, Msc(0x7F, 0x10, 0x0A, {})})},
        {"standby-next", Concat({Bytes{0x02}, Msc(0x7F, 0x10, 0x11, {})})},
        {"standby-previous-list-1", Concat({Bytes{0x02}, Msc(0x7F, 0x10, 0x12, {'1'})})},
        {"set-clock", Concat({Bytes{0x02}, Msc(0x7F, 0x10, 0x18, {0x61, 0x3B, 0x3B, 0x1D, 0x00})})},
        {"lighting-ignored", Concat({Bytes{0x02}, Msc(0x7F, 0x01, 0x01, {'1'})})},
        {"all-call-not-accepted", Concat({Bytes{0x05}, Msc(0x7F, 0x10, 0x01, {'1'})})},
    };
    for (const auto& [name, bytes] : seeds) Save("msc_receiver", name, bytes);
}

// MIDI command texts as the page takes them (see MidiCommandFuzz.cpp).
void MidiCommandSeeds() {
    const std::pair<const char*, std::string_view> seeds[] = {
        {"note-and-sysex", "903C7F\r\nF07E7F0901F7"},
        {"running-status", "903C403E40\n4040"},
        {"program-change", "C005"},
        {"real-time-inside", "90F83C40"},
        {"song-position", "F20102"},
        {"cut-short", "903C"},
        {"no-status", "3C40"},
        {"sysex-without-end", "F07E7F"},
        {"end-without-sysex", "F7"},
        {"half-byte", "903"},
        {"lower-case", "903c7f"},
        {"spaces", "90 3C 7F"},
        {"break-in-a-pair", "9\n03C7F"},
    };
    for (const auto& [name, text] : seeds)
        Save("midi_command", name, Bytes(text.begin(), text.end()));
}

// Command interface lines, one of each form and a few broken ones.
void CommandLineSeeds() {
    const std::pair<const char*, const char*> seeds[] = {
        {"go", "GO Q12.5 {B}"},
        {"set-volume", "SET VOLUME 1=6,2=6:+3 Q3"},
        {"set-description", "SET DESCRIPTION \"Door, slam\" Q4 B"},
        {"set-description-open", "SET DESCRIPTION \"Door"},
        {"set-timecode", "SET TIMECODE -0:1:30.15 Q9"},
        {"set-trigger", "SET TRIGGER Ctrl+Shift+F5 Q2"},
        {"trigger-midi", "TRIGGER 9f,60,127 B"},
        {"copy", "COPY Q5 TO Q5.5"},
        {"open-workspace", "OPEN WORKSPACE \"Show\""},
        {"column", "COLUMN STATUS REMAIN ON A"},
        {"timecode", "TIMECODE 30D"},
        {"partial", "se v"},
        {"tabs", "GO\tQ1\t\tA"},
        {"quote-then-text", "LIST \"a\"b"},
        {"long-number", "SET TIME 99999999999999999999.99999999999"},
    };
    for (const auto& [name, text] : seeds)
        Save("command_line", name, Bytes(text, text + std::strlen(text)));
}

// Standard MIDI Files: big-endian chunk lengths; events are a variable-length
// delta then the event bytes.
Bytes MidiChunk(const char* id, const Bytes& body) {
    Bytes b(id, id + 4);
    const uint32_t n = uint32_t(body.size());
    for (int shift : {24, 16, 8, 0}) b.push_back(uint8_t(n >> shift));
    return Concat({b, body});
}

Bytes MidiHeader(uint16_t format, uint16_t tracks, uint8_t divHigh, uint8_t divLow) {
    return MidiChunk("MThd", {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
                              uint8_t(tracks), divHigh, divLow});
}

Bytes MidiTrack(const Bytes& events) {
    return MidiChunk("MTrk", Concat({events, Bytes{0x00, 0xFF, 0x2F, 0x00}}));
}

void MidiSeeds() {
    const Bytes notes = {0x00, 0x90, 0x3C, 0x64, 0x30, 0x3E, 0x50, 0x10, 0xFF, 0x01, 0x02,
                         'h',  'i',  0x20, 0x40, 0x00, 0x81, 0x00, 0xC5, 0x07, 0x00, 0xF8};
    Save("midi_file", "format0-running-status",
         Concat({MidiHeader(0, 1, 0x00, 0x60), MidiTrack(notes)}));
    Save("midi_file", "format1-tempo-map",
         Concat({MidiHeader(1, 3, 0x00, 0x60),
                 MidiTrack({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x81, 0x40, 0xFF, 0x51, 0x03,
                            0x05, 0x16, 0x15}),
                 MidiTrack({0x00, 0x90, 0x3C, 0x40, 0x81, 0x40, 0x80, 0x3C, 0x00}),
                 MidiTrack({0x30, 0x91, 0x43, 0x40, 0x30, 0x81, 0x43, 0x00})}));
    Save("midi_file", "sysex-packets-and-escapes",
         Concat({MidiHeader(0, 1, 0x00, 0x60),
                 MidiTrack({0x10, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x05, 0xF0, 0x02,
                            0x43, 0x10, 0x07, 0xF7, 0x02, 0x20, 0xF7, 0x01, 0x90, 0x3C, 0x40,
                            0x02, 0xF7, 0x01, 0xFA, 0x03, 0xF7, 0x03, 0xF0, 0x11, 0xF7})}));
    Save("midi_file", "timecode-25fps",
         Concat({MidiHeader(0, 1, 0xE7, 0x28), MidiTrack({0x87, 0x68, 0x90, 0x3C, 0x40})}));
    Save("midi_file", "timecode-2997fps",
         Concat({MidiHeader(0, 1, 0xE3, 0x04), MidiTrack({0x78, 0x90, 0x3C, 0x40})}));
    Save("midi_file", "other-chunk-first",
         Concat({MidiHeader(0, 1, 0x00, 0x60), MidiChunk("XFIH", {1, 2, 3}), MidiTrack(notes)}));
    Save("midi_file", "track-past-the-end",
         Concat({MidiHeader(0, 1, 0x00, 0x60), Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 40}, notes}));
}

// ---------------------------------------------------------------------------
// Plug-in effect record (even first byte) and workspace block (odd).

void PlugInSeeds() {
    kivtest::ByteFixture<> r;
    r.U8(0);
    r.I32(4).I32(0).U16(0).I32(1);  // id, custom description, no segments, play count
    r.U8(0).Text("Rain").U8(0).U8(0).U8(0).U8(0).U8(0);
    for (int i = 0; i < 6; ++i) r.I32(0);                // reserved, time code, stamp
    r.I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(1);  // no hot key
    r.I32(0).U8(0).U8(0).U8(0).I32(1);                   // no MIDI trigger
    r.I32(3000);
    r.U16(9).U16(0xFFFF).U16(1).U16(8).Raw("CChannel").I32(0).I32(0).I32(0).I32(0);
    for (int i = 1; i <= 8; ++i) r.U16(0x8001).I32(i & 1).I32(0).I32(5000).I32(9000);
    r.I32(1);  // pair mode
    Bytes record = r.bytes;
    Save("plugin_record", "record",
         Concat({record, kivtest::ByteFixture<>().I32(3).U8(1).U8(2).U8(3).bytes}));
    Save("plugin_record", "record_huge_count",
         Concat({record, kivtest::ByteFixture<>().I32(0x7FFFFFF0).U8(1).bytes}));
    kivtest::ByteFixture<> b;
    b.U8(1).I32(245).I32(4).I32(2450).I32(300).I32(2).U8(7).U8(8);
    Save("plugin_record", "block", b.bytes);
}

// ---------------------------------------------------------------------------
// Media control command strings and cue scripts (platform/mci).

void MciSeeds() {
    const std::pair<const char*, std::string_view> seeds[] = {
        {"open", "open \"C:\\Sounds\\thunder.wav\" type waveaudio alias snd shareable"},
        {"open-bang", "open sequencer!tune.mid alias t wait"},
        {"open-cd", "open cdaudio alias cd shareable notify"},
        {"play", "play snd from 1500 to 3000 notify"},
        {"play-msf", "play cd from 01:02:03 to 04:05:06 notify"},
        {"seek", "seek cd to start"},
        {"set", "set cd time format msf"},
        {"status", "status cd length track 2"},
        {"status-number", "status cd number of tracks"},
        {"record", "record snd"},
        {"open-new", "open new type waveaudio alias rec"},
        {"quote", "open \"unclosed.wav alias a"},
        {"percent", "status %s%n handle %d %x %%"},
        {"script",
         "open tone.wav alias Snd\r\nset snd time format ms\r\n\n\nplay snd notify "
         "HANDLE %D\r\nclose snd"},
        {"position-msf", "99:59:74"},
        {"position-ms", "86400000"},
    };
    for (const auto& [name, text] : seeds)
        Save("mci_command", name, Bytes(text.begin(), text.end()));

    // Scripts on the devices the script target opened: "snd" (a wave file)
    // and "seq" (a tune).
    const std::pair<const char*, std::string_view> scripts[] = {
        {"play-wave", "play snd notify"},
        {"play-part", "set snd time format ms\r\nplay snd from 20 to 120"},
        {"seek-and-status", "seek snd to 100\r\nstatus snd position\r\nstatus snd length"},
        {"pause-resume", "play snd\r\npause snd\r\nresume snd\r\nstop snd"},
        {"close-then-play", "close snd\r\nplay snd"},
        {"play-tune", "set seq time format ms\r\nplay seq from 0 to 50 notify"},
        {"msf", "set snd time format msf\r\nplay snd from 00:00:05 to 00:00:10"},
        {"open-again", "close all\r\nopen new type waveaudio alias snd"},
        {"past-the-end", "play snd from 999999\r\nseek seq to end\r\nplay seq"},
    };
    for (const auto& [name, text] : scripts)
        Save("mci_script", name, Bytes(text.begin(), text.end()));
}

// ---------------------------------------------------------------------------
// The engine configuration file: the header as an archive string, the end
// mark 0x1A, then the engine's settings record (time code, ports, channel,
// show-control ids, the wave and MIDI patches, the master mixer).

void ConfigurationSeeds() {
    auto file = [](const std::string& header, int32_t level) {
        Record r;
        r.Str(header).U8(0x1A);
        r.I32(4).Str("TC In").Str("TC Out").Str("MSC In").Str("Trigger In").I32(5);
        r.I32(3).I32(127).I32(1).I32(2);
        for (int i = 3; i < 256; ++i) r.I32(0);
        r.U16(9);
        for (int g = 0; g <= 8; ++g) r.Object("CSub").I32(g == 2).I32(g == 2 ? 3 : g == 1 ? 1 : 0);
        r.U16(9);
        for (int g = 0; g <= 8; ++g) r.Object("CSub").I32(0).I32(g == 4 ? 2 : g == 1 ? 1 : 0);
        r.U16(9);
        for (int c = 0; c <= 8; ++c) r.Object("CChannel").I32(c == 1).I32(c == 1).I32(level).I32(level);
        return r.bytes;
    };
    Save("configuration_file", "current", file("KIV Configuration v5.20", 9500));
    Save("configuration_file", "version-502", file("KIV Configuration v5.02", 5000));
    Save("configuration_file", "levels-past-full", file("KIV Configuration v5.20", 20000));
    Save("configuration_file", "foreign", file("KIV Configuration v6.00", 9500));
    const Bytes good = file("KIV Configuration v5.11", 9500);
    Save("configuration_file", "cut-short", Bytes(good.begin(), good.end() - 20));
}

}  // namespace

// ---------------------------------------------------------------------------
// CUE sheets of disc images; the target's data file is disc.bin, 300 frames.

void CueSeeds() {
    const std::pair<const char*, std::string_view> seeds[] = {
        {"three-tracks",
         "REM made by hand\r\nFILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 "
         "00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:01:00\r\n    INDEX 01 00:01:30\r\n"
         "  TRACK 03 AUDIO\r\n    INDEX 01 00:03:00\r\n"},
        {"data-track", "FILE disc.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 "
                       "AUDIO\nPREGAP 00:02:00\nINDEX 01 00:02:00\n"},
        {"track-past-the-data", "FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 "
                                "AUDIO\nINDEX 01 00:04:00\n"},
        {"other-data-file", "FILE \"other.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"wave-file", "FILE \"disc.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"no-index", "FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n"},
        {"bad-time", "FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:61:00\n"},
    };
    for (const auto& [name, text] : seeds) Save("cue_sheet", name, Bytes(text.begin(), text.end()));
}

void WorkspaceSeeds() {
    for (double version : {5.20, 5.11, 5.1, 5.03, 5.02, 5.01, 5.0})
        Save("workspace", "version-" + std::to_string(int(version * 100 + 0.5)),
             kivtest::WorkspaceFixture(version));
    kivtest::Ws empty;
    empty.Str("KIV Workspace").U8(0x2C).Double(5.2).U8(0x1A).I32(0).I32(2).Str("").Str("");
    empty.I32(0).I32(0).I32(1).I32(1);
    for (int d = 0; d < 2; ++d) empty.I32(0).Rect(0, 0, 0, 0);
    empty.I32(1).I32(0).Str("SMPTE 30 No Drop").Block("").I32(0);
    Save("workspace", "empty", empty.bytes);
}

// ---------------------------------------------------------------------------
// Version-4 files behind their header, and the companion file.

struct Old : kivtest::ByteFixture<Old> {
    Old& Zeros(size_t n) {
        for (size_t i = 0; i < n; ++i) U8(0);
        return *this;
    }
    // A cue record: four texts, act, scene and page, the 74-byte block.
    Old& Cue(uint16_t kind, std::string_view description, uint16_t track = 0) {
        Text("1").Text("C:\\SOUNDS\\A.WAV").Text(description).Text("notes");
        Raw("ACT1").U8(0).Raw("SCN").Zeros(2).Raw("PAGE5");
        U16(kind).U16(0).U16(7).U32(0).U32(0x40060000);  // 2.75 seconds
        U32(0).U16(track).U16(1).U16(2).U16(3).Zeros(6);
        Raw("D:").Zeros(30);
        return U16(1).U16(0).U16(1).U16(2).U16(3);
    }
    Old& Sound(uint16_t kind, std::string_view description, uint16_t track = 0) {
        U16(kind).Text("rain.wav").Text(description);
        return U16(track).U16(1).U16(2).U16(3).U32(2750).U16(0).Text("E:");
    }
};

void Version4Seeds() {
    Old empty;
    empty.U8(0).U8(0).U16(0);  // no companion part; one byte, no records
    Save("version4_cues", "empty", empty.bytes);
    Old every;
    every.U8(10).U16(2).U16(3).U16(1).U16(4).U16(0);  // companion: record 3 -> 1, 4 -> 0
    every.U8(0x55).U16(12);
    for (uint16_t kind : {1, 9, 2, 6, 8, 3, 4, 5, 7, 10, 100, 0}) every.Cue(kind, "fx\t1", 3);
    Save("version4_cues", "every-kind", every.bytes);
    Old cut = every;
    cut.bytes.resize(cut.bytes.size() - 40);
    Save("version4_cues", "cut-short", cut.bytes);

    Old sounds;
    sounds.U8(0x55).U16(7);
    for (uint16_t kind : {1, 2, 3, 4, 10, 5, 0}) sounds.Sound(kind, "rain\tlight", kind == 3 ? 0 : 2);
    Save("version4_sounds", "every-kind", sounds.bytes);
    Old soundsCut = sounds;
    soundsCut.bytes.resize(soundsCut.bytes.size() - 5);
    Save("version4_sounds", "cut-short", soundsCut.bytes);

    Save("spc_file", "two-entries", Old().U16(2).U16(3).U16(1).U16(4).U16(0).bytes);
    Save("spc_file", "cut-short", Old().U16(3).U16(1).U16(2).U16(5).bytes);
    Save("spc_file", "empty", Bytes{});
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiv_fuzz_seeds FOLDER\n");
        return 2;
    }
    g_out = argv[1];
    ArchiveSeeds();
    ListSeeds();
    WaveSeeds();
    MidiSeeds();
    MscSeeds();
    MscReceiverSeeds();
    MidiCommandSeeds();
    CommandLineSeeds();
    ConfigurationSeeds();
    PlugInSeeds();
    MciSeeds();
    CueSeeds();
    WorkspaceSeeds();
    Version4Seeds();
    return g_failures == 0 ? 0 : 1;
}
