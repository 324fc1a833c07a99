/*
 * Checks three platform pieces: the profile store with its integer parser, the translation of
 * toolkit keys into virtual keys and message flags, and the loading of shared libraries. The
 * profile test writes, reads and deletes in one sequence, so its later expectations depend on the
 * calls before them. The key tests feed TranslateToolkitKey and hand its stroke on to KeyFlagsOf.
 * The library test takes one object through refused loads, a good load, a move and an unload.
 */
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include "platform/core/Keys.h"
#include "platform/core/Library.h"
#include "platform/core/Profile.h"
#include "support/Harness.h"

namespace {

using kivtest::HarnessTest;

TEST_F(HarnessTest, ProfileValuesAndDefaults) {
    plat::Profile& profile = plat::GetProfile();
    // The global accessor must hand out the harness's own object, so the writes below land there.
    EXPECT_EQ(&profile, &harness.Profile());
    EXPECT_EQ(profile.GetProfileInt("Settings", "AutosaveMinutes", 3), 3);
    EXPECT_EQ(profile.GetProfileString("Settings", "DirectorySounds", "none"), "none");
    profile.WriteProfileInt("Settings", "AutosaveMinutes", 7);
    profile.WriteProfileString("Settings", "DirectorySounds", "/show/sounds");
    EXPECT_EQ(profile.GetProfileInt("Settings", "AutosaveMinutes", 3), 7);
    EXPECT_EQ(profile.GetProfileString("Settings", "DirectorySounds"), "/show/sounds");
    // Text that is not a number reads as the default, as an absent value does.
    EXPECT_EQ(profile.GetProfileInt("Settings", "DirectorySounds", 5), 5);
    EXPECT_EQ(profile.GetEntries("Settings").size(), 2u);
    EXPECT_TRUE(profile.DeleteEntry("Settings", "AutosaveMinutes"));
    // Deleting reports whether something was removed, so the same call fails the second time.
    EXPECT_FALSE(profile.DeleteEntry("Settings", "AutosaveMinutes"));
    EXPECT_TRUE(profile.DeleteSection("Settings"));
    EXPECT_EQ(profile.GetProfileString("Settings", "DirectorySounds", "gone"), "gone");
}

TEST(Profile, IntegerParsing) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Blanks around a number are accepted, but trailing letters reject the whole text rather than
    // yielding 12. The lowest 32-bit value still fits; 99999999999 does not and fails instead of
    // wrapping.
    const Case cases[] = {{"12", true, 12},       {" -4", true, -4},   {"7 ", true, 7},
                          {"", false, 0},         {"abc", false, 0},   {"12abc", false, 0},
                          {"99999999999", false, 0}, {"-2147483648", true, INT32_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 0;
        EXPECT_EQ(plat::ParseProfileInt(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(Keys, ToolkitKeysMapToVirtualKeys) {
    struct Case {
        int key;
        unsigned modifiers;
        plat::UINT vk;
    };
    // The modifiers can decide the result: Key_5 gives '5' alone and NUMPAD0 + 5 with the keypad
    // modifier. A shifted symbol maps back to its key, so Key_Exclam gives '1', and an unknown key
    // gives 0.
    const Case cases[] = {
        {Qt::Key_A, 0, 'A'},
        {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
        {Qt::Key_5, 0, '5'},
        {Qt::Key_5, Qt::KeypadModifier, plat::vk::NUMPAD0 + 5},
        {Qt::Key_Asterisk, Qt::KeypadModifier, plat::vk::MULTIPLY},
        {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
        {Qt::Key_F1, 0, plat::vk::F1},
        {Qt::Key_F12, 0, plat::vk::F1 + 11},
        {Qt::Key_Space, 0, plat::vk::SPACE},
        {Qt::Key_Return, 0, plat::vk::RETURN},
        {Qt::Key_Enter, Qt::KeypadModifier, plat::vk::RETURN},
        {Qt::Key_Escape, 0, plat::vk::ESCAPE},
        {Qt::Key_PageDown, 0, plat::vk::NEXT},
        {Qt::Key_Delete, 0, plat::vk::DELETE_},
        {Qt::Key_Semicolon, 0, plat::vk::OEM_1},
        {Qt::Key_Slash, 0, plat::vk::OEM_2},
        {Qt::Key_unknown, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(plat::TranslateToolkitKey(c.key, c.modifiers, false, false).virtualKey, c.vk);
    }
}

TEST(Keys, ModifiersAndKeyFlags) {
    auto stroke = plat::TranslateToolkitKey(Qt::Key_G, Qt::AltModifier | Qt::ControlModifier,
                                            false, false);
    EXPECT_TRUE(stroke.alt);
    EXPECT_TRUE(stroke.ctrl);
    EXPECT_FALSE(stroke.shift);
    // Bit 29 says Alt is held and the low bits hold a repeat count of 1. Control has no bit here.
    EXPECT_EQ(plat::KeyFlagsOf(stroke), plat::LPARAM((1u << 29) | 1u));

    auto up = plat::TranslateToolkitKey(Qt::Key_G, 0, true, false);
    // A release sets bits 31 and 30. The cast compares only the low 32 bits, so sign extension of
    // bit 31 cannot matter.
    EXPECT_EQ(static_cast<plat::DWORD>(plat::KeyFlagsOf(up)), (1u << 31) | (1u << 30) | 1u);

    auto repeat = plat::TranslateToolkitKey(Qt::Key_G, Qt::ShiftModifier, false, true);
    EXPECT_TRUE(repeat.shift);
    // A repeated press has bit 30, key already down, without the release bit 31.
    EXPECT_EQ(static_cast<plat::DWORD>(plat::KeyFlagsOf(repeat)), (1u << 30) | 1u);
}

TEST(Library, LoadsByAbsolutePathOnly) {
    plat::Library library;
    std::string error;
    EXPECT_FALSE(library.Load("libkivsamplelib.so", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(library.Load("/nonexistent/plugin.plg", &error));
    EXPECT_FALSE(library.IsLoaded());

    ASSERT_TRUE(library.Load(KIV_SAMPLE_LIBRARY, &error)) << error;
    auto answer = reinterpret_cast<int (*)()>(library.Symbol("SampleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library.Symbol("NoSuchEntry"), nullptr);

    // The move hands the loaded library over, so only the new owner may unload it.
    plat::Library moved = std::move(library);
    EXPECT_TRUE(moved.IsLoaded());
    EXPECT_FALSE(library.IsLoaded());
    moved.Unload();
    EXPECT_EQ(moved.Symbol("SampleAnswer"), nullptr);
}

}  // namespace
