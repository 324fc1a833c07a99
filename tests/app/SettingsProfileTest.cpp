// The program's settings file: what the program writes comes back the same
// from the file, whatever characters paths and section names carry.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/SettingsProfile.h"
#include "support/Harness.h"

namespace {

TEST(SettingsProfileFile, ValuesComeBackFromTheFileAsWritten) {
    kivtest::Harness harness;
    std::string path = harness.TempPath("KIV.conf");
    struct Case {
        const char* section;
        const char* entry;
        std::string value;
    } cases[] = {
        {"Recent File List", "File1", "/shows/Act 1, Scene 2.kiv"},
        {"Recent File List", "File2", "  leading and trailing  "},
        {"Environment", "MRUWorkspace", ""},
        {"Settings", "DirectoryDocs", "/a=b;c\"d\\e#f%g"},
        {"Odd/Section", "Entry/One", "slashes"},
        {"Options", "Font", "-13,0,0,0,400,0,0,0,0,3,2,1,34,MS Sans Serif"},
    };
    {
        plat::SettingsProfile profile(path);
        for (const Case& c : cases)
            EXPECT_TRUE(profile.WriteProfileString(c.section, c.entry, c.value));
        profile.WriteProfileInt("Environment", "AppUnstableState", 1);
        profile.Flush();
    }
    plat::SettingsProfile again(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "\\" + c.entry);
        EXPECT_EQ(again.GetProfileString(c.section, c.entry, "missing"), c.value);
    }
    EXPECT_EQ(again.GetProfileInt("Environment", "AppUnstableState", 0), 1);
    EXPECT_EQ(again.GetProfileInt("Settings", "DirectoryDocs", 7), 7);
    EXPECT_TRUE(again.DeleteEntry("Recent File List", "File1"));
    EXPECT_EQ(again.GetProfileString("Recent File List", "File1", "gone"), "gone");
}

}  // namespace
