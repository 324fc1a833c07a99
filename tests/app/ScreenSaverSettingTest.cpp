// The DisableSaver setting keeps the desktop's screen saver off while the
// program runs, and gives it back when the setting is cleared.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "platform/core/Profile.h"

namespace {

using apptest::AppTest;

class ScreenSaverSetting : public AppTest {};

TEST_F(ScreenSaverSetting, FollowsTheSettingWhenTheOptionsAreApplied) {
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Main()->IsScreenSaverInhibited());
    plat::GetProfile().WriteProfileInt("Options", "DisableSaver", 1);
    Main()->LoadSettings();
    EXPECT_TRUE(Main()->IsScreenSaverInhibited());
    plat::GetProfile().WriteProfileInt("Options", "DisableSaver", 0);
    Main()->LoadSettings();
    EXPECT_FALSE(Main()->IsScreenSaverInhibited());
}

}  // namespace
