// The workspace file: every accepted version read and written back byte for
// byte, the version gate, damaged files refused with the place they broke,
// and the workspace file name rule. Fixtures are written field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/WorkspaceFile.h"
#include "support/WorkspaceFixture.h"

namespace {

using kivtest::Bytes;

using kivtest::Ws;
constexpr auto Fixture = kivtest::WorkspaceFixture;
// The version read back is compared with these literals exactly, so they must be the same doubles
// the fixture writes.
constexpr double kVersions[] = {5.20, 5.11, 5.1, 5.03, 5.02, 5.01, 5.0};

TEST(WorkspaceFile, EveryAcceptedVersionIsReadAndWrittenBackByteForByte) {
    for (double version : kVersions) {
        SCOPED_TRACE(version);
        Bytes bytes = Fixture(version);
        WorkspaceFile file;
        std::string error;
        ASSERT_TRUE(ReadWorkspaceFile(bytes, file, &error)) << error;
        EXPECT_EQ(file.version, version);
        // The version kept in the file object decides which layout is written, so a field that is
        // read but then dropped or reordered shows up here.
        EXPECT_EQ(WriteWorkspaceFile(file), bytes);
    }
}

TEST(WorkspaceFile, FieldsReadFromA520File) {
    WorkspaceFile file;
    ASSERT_TRUE(ReadWorkspaceFile(Fixture(5.20), file));
    EXPECT_EQ(file.desktop, 1);
    EXPECT_EQ(file.timeCodeFormat, 4);
    EXPECT_EQ(file.timeCodeInput, "MTC In");
    EXPECT_EQ(file.timeCodeOutput, "");
    EXPECT_EQ(file.viewsLocked, (std::array<plat::LONG, 2>{0, 1}));
    EXPECT_EQ(file.triggers, (std::array<plat::LONG, 2>{1, 0}));
    EXPECT_EQ(file.console[0].visible, 1);
    EXPECT_EQ(file.console[0].rect, (plat::RECT{10, 20, 410, 220}));
    EXPECT_EQ(file.timeCodeBarFormat, "SMPTE EBU (25)");
    EXPECT_EQ(file.dockState, (Bytes{'m', 'a', 'i', 'n', '-', 'd', 'o', 'c', 'k'}));
    ASSERT_EQ(file.documents.size(), 3u);
    const WorkspaceDocument& sounds = file.documents[0];
    EXPECT_TRUE(sounds.IsEffectsList());
    EXPECT_EQ(sounds.path, "/shows/Sounds.sou");
    ASSERT_EQ(sounds.windows.size(), 1u);
    EXPECT_EQ(sounds.windows[0].view.size(), 16u);
    EXPECT_EQ(sounds.windows[0].frame.active, 1);
    // The effects list's frame carries no visible pair, unlike the cue window's frame below; the
    // flag tells the two layouts apart.
    EXPECT_FALSE(sounds.windows[0].frame.hasVisibility);
    const WorkspaceDocument& act = file.documents[1];
    ASSERT_EQ(act.windows.size(), 5u);
    // Sizes are the raw view bytes kept per window. The notes record takes 9: a 4-byte length and
    // 5 characters.
    const std::vector<std::pair<plat::LONG, size_t>> kinds = {
        {VIEW_TYPE_CUES, 36}, {VIEW_TYPE_ARRAY, 20}, {VIEW_TYPE_GO, 0}, {VIEW_TYPE_NOTES, 9},
        {VIEW_TYPE_CUE_STATUS, 0}};
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(act.windows[i].type, kinds[i].first);
        EXPECT_EQ(act.windows[i].view.size(), kinds[i].second);
    }
    const FrameRecord& cues = act.windows[0].frame;
    EXPECT_TRUE(cues.hasVisibility);
    EXPECT_EQ(cues.visible, (std::array<plat::LONG, 2>{1, 0}));
    EXPECT_EQ(cues.desktops[0].normal, (plat::RECT{8, 16, 308, 216}));
    EXPECT_EQ(cues.desktops[1].iconic, 1);
    EXPECT_EQ(cues.desktops[1].placement.showCmd, 2u);
    EXPECT_TRUE(file.documents[2].path.empty());
    EXPECT_TRUE(file.documents[2].windows.empty());
    // The block is kept raw, low bytes first: an id of 245, a count of 4, then the 4 data bytes,
    // 12 in all.
    EXPECT_EQ(file.plugIns, (Bytes{245, 0, 0, 0, 4, 0, 0, 0, 'P', 'L', 'U', 'G'}));
}

TEST(WorkspaceFile, OlderVersionsLackTheConsoleAndPlugInFieldsAndShortArrayRecords) {
    struct Case {
        double version;
        bool console;
        bool plugIns;
        size_t arrayRecord;
    };
    const Case cases[] = {{5.0, false, false, 16},  {5.01, false, false, 16},
                          {5.02, false, false, 20}, {5.03, false, false, 20},
                          {5.1, true, false, 20},   {5.11, true, true, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        WorkspaceFile file;
        ASSERT_TRUE(ReadWorkspaceFile(Fixture(c.version), file));
        // A field the version lacks keeps its default, here 0.
        EXPECT_EQ(file.console[0].visible, c.console ? 1 : 0);
        EXPECT_EQ(!file.plugIns.empty(), c.plugIns);
        EXPECT_EQ(file.documents[1].windows[1].view.size(), c.arrayRecord);
    }
    // 5.1 and 5.11 differ only in the plug-in data.
    Bytes v51 = Fixture(5.1), v511 = Fixture(5.11);
    // The 12 bytes are id, count and data. This must stop the test on failure, because the
    // comparison below reads as far into v511 as v51 is long.
    ASSERT_EQ(v511.size(), v51.size() + 12);
    // The first 24 bytes are the preamble, which holds the version and so differs.
    EXPECT_TRUE(std::equal(v51.begin() + 24, v51.end(), v511.begin() + 24));
}

TEST(WorkspaceFile, TheWrittenPreamble) {
    WorkspaceFile file;
    file.desktop = 1;
    file.timeCodeFormat = 6;
    Bytes bytes = WriteWorkspaceFile(file);
    // A length byte of 13, the header's 13 characters, a comma, 5.2 as a little-endian double and
    // a closing 0x1A make 24 bytes. A default WorkspaceFile is thus written as 5.20.
    Bytes preamble = {13,  'K',  'I',  'V',  ' ',  'W',  'o',  'r',  'k',  's',  'p',  'a',
                      'c', 'e',  0x2C, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x14, 0x40, 0x1A};
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 24), preamble);
    EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 32), (Bytes{1, 0, 0, 0, 6, 0, 0, 0}));
}

TEST(WorkspaceFile, AFileWithAnotherHeaderOrVersionIsRefused) {
    struct Case {
        const char* header;
        double version;
        bool accepted;
    };
    const Case cases[] = {
        {"KIV Workspace", 5.20, true},       {"KIV Workspace", 5.0, true},
        {"KIV Workspace", 5.12, false},      {"KIV Workspace", 5.2000001, false},
        {"KIV Workspace", 6.0, false},       {"KIV Workspace", 4.0, false},
        {"KIV Cues", 5.20, false},           {"KIV workspace", 5.20, false},
        {"KIV Workspace ", 5.20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " " + std::to_string(c.version));
        // The body of the version written in the preamble, where there is one.
        Bytes bytes = Fixture(c.version == 5.0 ? 5.0 : 5.20);
        Ws w;
        w.Str(c.header).U8(0x2C).Double(c.version).U8(0x1A);
        // The fixture's preamble is 24 bytes, but the new one may not be: "KIV Cues" gives 19. It
        // is therefore cut out and replaced, not overwritten.
        bytes.erase(bytes.begin(), bytes.begin() + 24);
        bytes.insert(bytes.begin(), w.bytes.begin(), w.bytes.end());
        EXPECT_EQ(CheckWorkspacePreamble(bytes), c.accepted);
        WorkspaceFile file;
        // A marker that is still there only if a refused read leaves the caller's object alone.
        file.desktop = 77;
        EXPECT_EQ(ReadWorkspaceFile(bytes, file), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(file.desktop, 77) << "a refused file changes nothing";
        }
    }
    EXPECT_FALSE(CheckWorkspacePreamble(Bytes{}));
}

TEST(WorkspaceFile, AFileCutShortAnywhereIsRefusedAndNamesWhereItBroke) {
    // A 5.0 file has no trailing plug-in block, so every shorter cut is damage.
    Bytes whole = Fixture(5.0);
    // Runs from the empty file to one byte short of the whole, which would be accepted.
    for (size_t size = 0; size < whole.size(); ++size) {
        Bytes cut(whole.begin(), whole.begin() + long(size));
        WorkspaceFile file;
        std::string error;
        EXPECT_FALSE(ReadWorkspaceFile(cut, file, &error)) << size;
        EXPECT_NE(error.find("at byte"), std::string::npos) << size;
    }
}

TEST(WorkspaceFile, DamagedRecordsAreRefused) {
    // The first window record's type sits after the preamble (24), the
    // fields up to the document count and the effects list's kind and path.
    struct Case {
        const char* what;
        double version;
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    // Strings take a length byte plus their text: 7 is "MTC In", 1 the empty output name, 15 the
    // bar format, 18 the path. The dock state takes 13, a 4-byte length and 9 bytes. The sum is
    // 158, and changing the fixture's texts moves it.
    const size_t firstType = 24 + 8 + 7 + 1 + 16 + 40 + 8 + 15 + 13 + 4 + 4 + 18;
    // Steps back over the path (18), the kind (4) and the count itself (4), to byte 132.
    const size_t count = firstType - 26;
    // The count damage keeps the low byte 3 and fills the two above it, giving 16776963 documents.
    // The cut plug-in block still claims 4 bytes with 3 left, and the four added bytes read as the
    // id of a further block.
    const Case cases[] = {
        {"unknown window type", 5.20, [&](Bytes& b) { b[firstType] = 9; },
         "unknown window type 9"},
        {"huge document count", 5.20, [&](Bytes& b) { b[count + 1] = 0xFF; b[count + 2] = 0xFF; },
         "documents in"},
        {"notes text longer than the file", 5.20,
         [&](Bytes& b) {
             // The notes record's length field follows its type (4).
             size_t notes = 0;
             // Finds type 4, length 5 and a text starting with S; the last match wins. Setting the
             // length's third byte to 0x40 then turns 5 into 4194309.
             for (size_t i = 0; i + 8 < b.size(); ++i)
                 if (b[i] == 4 && b[i + 4] == 5 && b[i + 8] == 'S') notes = i + 4;
             b[notes + 2] = 0x40;
         },
         "window record of"},
        {"plug-in block cut short", 5.20, [](Bytes& b) { b.pop_back(); }, "plug-in data of 4"},
        {"plug-in id without its count", 5.20, [](Bytes& b) { b.insert(b.end(), {1, 0, 0, 0}); },
         "plug-in block cut short"},
        {"trailing bytes in 5.0", 5.0, [](Bytes& b) { b.push_back(0); },
         "after the last document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = Fixture(c.version);
        if (c.version == 5.20) {
            // Checks the offset sums before any damage is done: this is the low byte of the
            // document count. They do not hold for 5.0, which has no console fields.
            ASSERT_EQ(bytes[count], 3);
        }
        c.damage(bytes);
        WorkspaceFile file;
        std::string error;
        EXPECT_FALSE(ReadWorkspaceFile(bytes, file, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(WorkspaceFile, WorkspaceFileNames) {
    // The last extension decides, in upper or lower case; a dot in the folder name does not
    // matter.
    const std::pair<const char*, bool> cases[] = {
        {"Show.workkiv", true}, {"Show.WORKKIV", true}, {"show.wor", true},
        {"a.b/Show.Wor", true}, {"Show.kiv", false},     {"Show", false},
        {"Show.work", false},   {"Show.workkiv.bak", false}, {"", false}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(IsWorkspaceFileName(name), expected) << name;
}

}  // namespace
