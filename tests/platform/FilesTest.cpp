/*
 * Writes, replaces and reads real files to check the file helpers, and checks the path functions
 * on plain text. The writing tests work in the harness's temporary folder: WriteFileAtomic() puts
 * content there, then a read, a stat or a look through the folder shows what is left. The path
 * tests touch no disk, so Windows forms can be checked as well. The XDG test changes the
 * environment of the whole process and removes its variables again, so that later tests do not see
 * them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "support/Harness.h"

namespace {

using kivtest::HarnessTest;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST_F(HarnessTest, AtomicWriteReplacesContentAndLeavesNoTemporaryFile) {
    std::string path = harness.TempPath("show.kiv");
    // The length leaves out the closing zero of the literal, so the file holds the five letters
    // only.
    ASSERT_TRUE(plat::WriteFileAtomic(path, "first", 5));
    ASSERT_TRUE(plat::WriteFileAtomic(path, "second", 6));
    std::vector<uint8_t> read;
    ASSERT_TRUE(plat::ReadWholeFile(path, read));
    EXPECT_EQ(read, Bytes("second"));
    // The target itself is the one file allowed. A temporary file left behind would make it two.
    size_t files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(harness.TempDir()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(HarnessTest, FailedAtomicWriteKeepsTheOldFile) {
    std::string path = harness.TempPath("show.kiv");
    ASSERT_TRUE(plat::WriteFileAtomic(path, "old", 3));
    // A folder where the target should be makes the final rename fail.
    std::string blocked = harness.TempPath("blocked");
    ASSERT_TRUE(plat::MakeFolders(blocked + "/inside"));
    std::string error;
    EXPECT_FALSE(plat::WriteFileAtomic(blocked, "new", 3, &error));
    EXPECT_FALSE(error.empty());
    // A folder that does not exist cannot take the temporary file.
    EXPECT_FALSE(plat::WriteFileAtomic(harness.TempPath("missing/show.kiv"), "new", 3, &error));
    std::vector<uint8_t> read;
    ASSERT_TRUE(plat::ReadWholeFile(path, read));
    EXPECT_EQ(read, Bytes("old"));
    for (auto& entry : std::filesystem::directory_iterator(harness.TempDir()))
        EXPECT_EQ(entry.path().filename().string().find(".show.kiv."), std::string::npos);
}

TEST_F(HarnessTest, AtomicWriteKeepsPermissions) {
    std::string path = harness.TempPath("perm.dat");
    ASSERT_TRUE(plat::WriteFileAtomic(path, "a", 1));
    // Replacing by rename puts a new file in place, which would have its own mode. 0640 must
    // therefore be carried over from the old one.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(plat::WriteFileAtomic(path, "b", 1));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Files, ReadingMissingFileOrFolderFails) {
    // The buffer starts with old bytes to show that a failed read empties it.
    std::vector<uint8_t> read{1, 2};
    std::string error;
    EXPECT_FALSE(plat::ReadWholeFile("/nonexistent/kiv/file", read, &error));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(plat::ReadWholeFile("/tmp", read));
    // Something is there, but it is a folder, and only files count.
    EXPECT_FALSE(plat::FileExists("/tmp"));
    EXPECT_FALSE(plat::FileExists(""));
}

TEST(Files, PathsSplitOnBothSeparators) {
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
        bool absolute;
    };
    // The last separator of either kind splits the path. A file in the root keeps "/" as its
    // folder, so it is not taken for a relative one. A drive letter alone makes a path absolute,
    // yet without a separator it stays part of the name.
    const Case cases[] = {
        {"C:\\Sounds\\Thunder.wav", "Thunder.wav", "C:\\Sounds", true},
        {"/home/op/show/rain.wav", "rain.wav", "/home/op/show", true},
        {"sub\\dir/mixed.wav", "mixed.wav", "sub\\dir", false},
        {"plain.wav", "plain.wav", "", false},
        {"/root.wav", "root.wav", "/", true},
        {"d:relative.wav", "d:relative.wav", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(plat::FileNameOf(c.path), c.name);
        EXPECT_EQ(plat::FolderOf(c.path), c.folder);
        EXPECT_EQ(plat::IsAbsolutePath(c.path), c.absolute);
    }
    EXPECT_EQ(plat::NormalizeSeparators("a\\b\\c"), "a/b/c");
    // Exactly one separator joins the parts, whether or not the folder ends in one.
    EXPECT_EQ(plat::JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(plat::JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(plat::JoinPath("", "b"), "b");
}

TEST_F(HarnessTest, XdgFoldersFollowTheEnvironment) {
    std::string config = harness.TempPath("config");
    std::string state = harness.TempPath("state");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    EXPECT_EQ(plat::ConfigFolder(), config + "/Lumbrik/KIV");
    EXPECT_EQ(plat::StateFolder(), state + "/Lumbrik/KIV");
    // The test never made this folder, so asking for its name also created it.
    EXPECT_TRUE(std::filesystem::is_directory(config + "/Lumbrik/KIV"));
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_TRUE(std::filesystem::is_directory(plat::ProgramFolder()));
}

}  // namespace
