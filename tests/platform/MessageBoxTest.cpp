/*
 * Installs a message box handler that records its arguments and checks that its answer reaches the
 * caller, then removes it and checks the default answers.
 */
#include <gtest/gtest.h>

#include "platform/core/MessageBox.h"

namespace {

TEST(MessageBox, GoesThroughTheInstalledHandlerAndDefaultsWithoutOne) {
    std::string seenText, seenCaption;
    plat::UINT seenType = 0;
    auto previous = plat::SetMessageBoxHandler(
        [&](const std::string& text, const std::string& caption, plat::UINT type) {
            seenText = text;
            seenCaption = caption;
            seenType = type;
            return plat::IDNO;
        });
    EXPECT_EQ(plat::MessageBox("Save workspace?", "KIV", plat::MB_YESNO | plat::MB_ICONQUESTION),
              plat::IDNO);
    EXPECT_EQ(seenText, "Save workspace?");
    EXPECT_EQ(seenCaption, "KIV");
    EXPECT_EQ(seenType, plat::MB_YESNO | plat::MB_ICONQUESTION);

    plat::SetMessageBoxHandler(nullptr);
    // Without a handler the safe default answer comes back at once.
    EXPECT_EQ(plat::MessageBox("Note", "KIV", plat::MB_OK), plat::IDOK);
    EXPECT_EQ(plat::MessageBox("Go on?", "KIV", plat::MB_YESNOCANCEL), plat::IDYES);
    // The handler is shared by the process, and the one installed above refers to this test's
    // locals, so the earlier one is put back.
    plat::SetMessageBoxHandler(previous);
}

}  // namespace
