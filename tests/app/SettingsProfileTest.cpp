// The program's settings file: what the program writes comes back the same
// from the file, whatever characters paths and section names carry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <string>

#include "platform/ui/QtTestMain.h"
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

// What the file holds for an entry now, read as another program would.
std::string InFile(const std::string& path, const char* key) {
    QSettings file(QString::fromStdString(path), QSettings::IniFormat);
    return file.value(key, "absent").toString().toStdString();
}

// A change is written to the file without a flush once the event loop has
// turned (the store writes it on a thread of its own), and none is lost:
// changes made while a write is under way, and a change the store still
// holds when it goes.
TEST(SettingsProfileFile, ChangesReachTheFileWithoutAFlush) {
    kivtest::TestApplication();
    kivtest::Harness harness;
    const std::string path = harness.TempPath("KIV.conf");
    auto turnUntil = [&](const char* key, const std::string& value) {
        QElapsedTimer waited;
        waited.start();
        while (InFile(path, key) != value && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return InFile(path, key);
    };
    {
        plat::SettingsProfile profile(path);
        profile.WriteProfileInt("Environment", "AppUnstableState", 1);
        EXPECT_EQ(turnUntil("Environment/AppUnstableState", "1"), "1");
        // One change after another, the event loop turning between them
        // while the first may still be being written.
        for (int i = 0; i < 20; ++i) {
            profile.WriteProfileInt("Window", "Left", i);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(turnUntil("Window/Left", "19"), "19");
        EXPECT_EQ(profile.GetProfileInt("Window", "Left", -1), 19);
        // Gone before the event loop turns again.
        profile.WriteProfileInt("Environment", "AppUnstableState", 0);
    }
    EXPECT_EQ(InFile(path, "Environment/AppUnstableState"), "0");
    EXPECT_EQ(InFile(path, "Window/Left"), "19");
}

}  // namespace
