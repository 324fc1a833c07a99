// The own pages of the Options sheet against the settings: defaults with
// nothing stored, stored values out of range, the tables of the Part's
// controls (sample rate, channels, bits, seek speed, increment arrows, show
// control ids, MIDI channel text), and folders that cannot be made.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "OptionsFixture.h"
#include "app/OptionsPage.h"
#include "engine/sheets/TriggerPage.h"

namespace optionstest {
namespace {

// Settings hold real numbers as text. Writing rounds to the third decimal, so 0.0005 becomes
// "0.001", and whole numbers keep their zeros.
TEST(SettingReal, WrittenWithThreeDecimalsAndReadLikeTheStandardConversion) {
    EXPECT_EQ(FormatSettingReal(1), "1.000");
    EXPECT_EQ(FormatSettingReal(2.75), "2.750");
    EXPECT_EQ(FormatSettingReal(0.0005), "0.001");
    struct Case {
        const char* text;
        double value;
    };
    // Leading blanks and a sign are accepted and reading stops at the first character that doesn't
    // fit, so " 5.5s" is 5.5. Text with no number gives 0, and so does 1e400, which is too large
    // for a double, rather than infinity.
    for (Case c : {Case{"1.0", 1}, Case{" 5.5s", 5.5}, Case{"+3", 3}, Case{"-2.5", -2.5},
                   Case{"", 0}, Case{"abc", 0}, Case{"1e400", 0}})
        EXPECT_DOUBLE_EQ(ParseSettingReal(c.text), c.value) << c.text;
}

// Checks the defaults twice: first as the controls show them, then as OK writes them. A default
// changed in the page has to be changed in both halves.
TEST_F(OptionsTest, PreferencesWithNothingStoredShowAndStoreTheDefaults) {
    Open();
    CPagePreferences& page = sheet->m_pagePreferences;
    EXPECT_EQ(sheet->GetActivePage(), &page);
    EXPECT_TRUE(page.m_pIntegrity->isChecked());
    EXPECT_TRUE(page.m_pBackup->isChecked());
    EXPECT_EQ(page.m_pMinutes->value(), 3);
    EXPECT_FALSE(page.m_pRightMouse->isChecked());
    EXPECT_FALSE(page.m_pMouseList->isEnabled());
    EXPECT_EQ(page.m_pMouseList->currentText(), "A");
    EXPECT_EQ(page.m_pSeekSpeed->value(), 2000);
    EXPECT_TRUE(page.m_pNumber->isChecked());
    EXPECT_TRUE(page.m_pIncrement->isEnabled());
    EXPECT_EQ(page.m_pCueStatus->value(), 2);
    EXPECT_DOUBLE_EQ(page.m_pWaitSeconds->value(), 5.0);
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    struct Int {
        const char* section;
        const char* entry;
        int value;
    };
    // Each entry is read with -1 as the fallback, which none of them stores, so an entry that was
    // never written can't pass for a stored 0 such as HideDecimal.
    for (Int i : {Int{"Settings", "ShowIntegrity", 1}, Int{"Settings", "AutosaveOn", 1},
                  Int{"Settings", "AutosaveMinutes", 3}, Int{"Environment", "LoadMRUWorkspace", 1},
                  Int{"Environment", "AutosaveWorkspace", 1}, Int{"Settings", "RightMouseButton", 0},
                  Int{"Settings", "MouseList", 1}, Int{"Settings", "RightMouseState", 0},
                  Int{"Settings", "FlashNotes", 1}, Int{"Settings", "SeekSpeed", 2000},
                  Int{"Settings", "AutomaticallyNumberCues", 1}, Int{"Settings", "AutoNumberType", 1},
                  Int{"Settings", "HideDecimal", 0}, Int{"Settings", "NumberWaitAuto", 0},
                  Int{"Settings", "NumberFollowed", 0}, Int{"Settings", "PromptWaitRestart", 1},
                  Int{"Settings", "DefaultCueStatus", 2}})
        EXPECT_EQ(Profile().GetProfileInt(i.section, i.entry, -1), i.value) << i.entry;
    // These three are text entries with three decimals, not integers, so they are read as strings.
    EXPECT_EQ(Profile().GetProfileString("Settings", "Increment", ""), "1.000");
    EXPECT_EQ(Profile().GetProfileString("Settings", "WaitSeconds", ""), "5.000");
    EXPECT_EQ(Profile().GetProfileString("Settings", "FadeSeconds", ""), "5.000");
}

TEST_F(OptionsTest, PreferencesTakeStoredValuesOutOfRangeBackIntoIt) {
    struct Case {
        int seekSpeed;
        int mouseList;
        int shownSeek;
        const char* shownLetter;
    };
    // A seek speed outside 1 to 10000 is not moved to the nearest end: both 0 and 20000 become
    // 5000, which is also not the 2000 shown when nothing is stored. Mouse lists count from 1, so
    // 3 is C and 26 is Z, while 0 and 27 fall back to A.
    for (Case c : {Case{0, 27, 5000, "A"}, Case{20000, 0, 5000, "A"}, Case{10000, 26, 10000, "Z"},
                   Case{1, 3, 1, "C"}}) {
        // Overwrites what OK stored in the previous round; Open then builds a new sheet, which
        // reads the settings afresh.
        Profile().WriteProfileInt("Settings", "SeekSpeed", c.seekSpeed);
        Profile().WriteProfileInt("Settings", "MouseList", c.mouseList);
        Open();
        CPagePreferences& page = sheet->m_pagePreferences;
        EXPECT_EQ(page.m_pSeekSpeed->value(), c.shownSeek) << c.seekSpeed;
        EXPECT_EQ(page.m_pMouseList->currentText().toStdString(), c.shownLetter) << c.mouseList;
        ASSERT_TRUE(sheet->PressButton(plat::IDOK));
        // Never written back out of its range.
        int stored = Profile().GetProfileInt("Settings", "MouseList", -1);
        EXPECT_GE(stored, 1);
        EXPECT_LE(stored, 26);
    }
}

TEST_F(OptionsTest, AStoredValueOutOfItsRangeIsPointedOutAsThePageOpensAndKeepsItOpen) {
    Profile().WriteProfileInt("Settings", "AutosaveMinutes", 60);
    // Queued before Open, because the box comes up while the page is being opened.
    boxes.Answer(plat::IDOK);
    Open();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer between 1 and 45."});
    // OK checks it again: the sheet stays, nothing is stored.
    boxes.Answer(plat::IDOK);
    EXPECT_FALSE(sheet->PressButton(plat::IDOK));
    // AutosaveOn is valid in itself, but it isn't written either: a page that fails its check
    // stores none of its values.
    EXPECT_FALSE(Stored("Settings", "AutosaveOn"));
    // 45 is the upper end of the range and is accepted.
    sheet->m_pagePreferences.m_pMinutes->setValue(45);
    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(Profile().GetProfileInt("Settings", "AutosaveMinutes", 0), 45);
}

TEST_F(OptionsTest, IncrementArrowsKeepTheFractionWithinZeroToAHundred) {
    Open();
    CRealSpinEdit* increment = sheet->m_pagePreferences.m_pIncrement;
    struct Case {
        double from;
        int steps;
        double to;
    };
    // A step adds or takes away 1 and keeps the fraction, so 2.75 goes to 1.75 or 3.75. At the
    // limits the value stops instead: 99.5 up gives 100, not 100.5, and 0.5 down gives 0.
    for (Case c : {Case{2.75, -1, 1.75}, Case{2.75, 1, 3.75}, Case{99.5, 1, 100}, Case{1.5, 1, 2.5},
                   Case{0.5, -1, 0}, Case{0, -1, 0}}) {
        increment->setValue(c.from);
        increment->stepBy(c.steps);
        EXPECT_DOUBLE_EQ(increment->value(), c.to) << c.from << " " << c.steps;
    }
    // The seconds spins step whole numbers.
    CRealSpinEdit* wait = sheet->m_pagePreferences.m_pWaitSeconds;
    // Going up from 5.5 gives 6 and not 6.5, unlike the increment, although both controls are of
    // the same class.
    wait->setValue(5.5);
    wait->stepBy(1);
    EXPECT_DOUBLE_EQ(wait->value(), 6);
    // 300 is the top of the seconds range, so a further step changes nothing.
    wait->setValue(300);
    wait->stepBy(1);
    EXPECT_DOUBLE_EQ(wait->value(), 300);
}

TEST_F(OptionsTest, PreferencesEnableTheirControlsByTheBoxesTheyDependOn) {
    Open();
    CPagePreferences& page = sheet->m_pagePreferences;
    // The clicks build on each other and on the defaults. Letter numbering has no use for an
    // increment, so that goes first; the next click clears the automatic numbering box, which
    // disables both kinds of numbering.
    page.m_pLetter->click();
    EXPECT_FALSE(page.m_pIncrement->isEnabled());
    page.m_pAutoNumber->click();
    EXPECT_FALSE(page.m_pLetter->isEnabled());
    EXPECT_FALSE(page.m_pNumber->isEnabled());
    page.m_pBackup->click();
    EXPECT_FALSE(page.m_pMinutes->isEnabled());
    page.m_pRightMouse->click();
    EXPECT_TRUE(page.m_pMouseList->isEnabled());
    EXPECT_TRUE(page.m_pMouseDown->isEnabled());
    EXPECT_TRUE(page.IsModified());
    // Position 1 is the letter B and is stored as 2, because the setting counts from 1 while the
    // combo box counts from 0.
    page.m_pMouseList->setCurrentIndex(1);
    page.m_pMouseDown->click();
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(Profile().GetProfileInt("Settings", "MouseList", 0), 2);
    EXPECT_EQ(Profile().GetProfileInt("Settings", "RightMouseState", -1), 1);
    EXPECT_EQ(Profile().GetProfileInt("Settings", "AutosaveOn", -1), 0);
    // 0 is the letter choice and 1 the number choice. The choice is stored even though automatic
    // numbering was switched off afterwards and its buttons are disabled.
    EXPECT_EQ(Profile().GetProfileInt("Settings", "AutoNumberType", -1), 0);
}

// ---------------------------------------------------------------- Optimization

struct WaveCase {
    // Becomes the last part of the test's name, so it has to be unique among the cases and made of
    // letters and digits.
    const char* name;
    // The three values put in the profile before the sheet opens. The next fields are what the
    // page should show for them, and the last three what OK should leave in the profile.
    int samples, channels, bits;
    const char* shownRate;
    bool stereo, sixteen;
    int writtenSamples, writtenChannels, writtenBits;
};

// Joins the sheet fixture with the case table, so each row runs with its own harness, engine and
// sheet.
class OptimizationTest : public OptionsTest, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(OptimizationTest, ShowsTheNearestChoiceAndStoresIt) {
    const WaveCase& s = GetParam();
    Profile().WriteProfileInt("DSWave", "Samples", s.samples);
    Profile().WriteProfileInt("DSWave", "Channels", s.channels);
    Profile().WriteProfileInt("DSWave", "Bits", s.bits);
    Open();
    // The visit is needed: without one, OK leaves the wave section alone and the stored values
    // would stay as they were.
    CPageOptimization& page = Show(sheet->m_pageOptimization);
    EXPECT_EQ(page.m_pSamples->currentText().toStdString(), s.shownRate);
    EXPECT_EQ(page.m_pStereo->isChecked(), s.stereo);
    EXPECT_EQ(page.m_pBits16->isChecked(), s.sixteen);
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(Profile().GetProfileInt("DSWave", "Samples", 0), s.writtenSamples);
    EXPECT_EQ(Profile().GetProfileInt("DSWave", "Channels", 0), s.writtenChannels);
    EXPECT_EQ(Profile().GetProfileInt("DSWave", "Bits", 0), s.writtenBits);
    // Nothing was changed on the page.
    EXPECT_EQ(Profile().GetProfileInt("DSWave", "DlgChange", -1), 0);
}

// A rate that isn't offered becomes 44100, even 96000, which is closer to the 48000 that is
// offered. Channels other than 1 or 2 become stereo, as 0 and 3 show, and 24 bits become 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptimizationTest,
    ::testing::Values(WaveCase{"Unknown96000", 96000, 2, 16, "44100", true, true, 44100, 2, 16},
                      WaveCase{"Rate22050Mono8", 22050, 1, 8, "22050", false, false, 22050, 1, 8},
                      WaveCase{"Channels0Bits24", 48000, 0, 24, "48000", true, true, 48000, 2, 16},
                      WaveCase{"Rate11025", 11025, 3, 16, "11025", true, true, 11025, 2, 16}),
    [](const ::testing::TestParamInfo<WaveCase>& info) { return info.param.name; });

TEST_F(OptionsTest, RestoreDefaultsAndOkWriteEveryWaveValueAndTheChangeMark) {
    Profile().WriteProfileInt("DSWave", "Samples", 22050);
    Profile().WriteProfileInt("DSWave", "Buffers", 9);
    Open();
    CPageOptimization& page = Show(sheet->m_pageOptimization);
    // Only two values were stored, both different from the defaults. The button counts as a change
    // by the operator, so OK also sets DlgChange to 1, where a mere visit leaves it at 0.
    page.m_pRestore->click();
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    struct Value {
        const char* entry;
        int value;
    };
    for (Value v : {Value{"Samples", 44100}, Value{"Channels", 2}, Value{"Bits", 16},
                    Value{"Buffers", 1}, Value{"BufferSize", 256}, Value{"Timer", 250},
                    Value{"DlgChange", 1}})
        EXPECT_EQ(Profile().GetProfileInt("DSWave", v.entry, -1), v.value) << v.entry;
}

TEST_F(OptionsTest, TheWaveValuesAreWrittenOnlyAfterAVisit) {
    // OK without a visit writes nothing to the section.
    Open();
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_TRUE(Profile().GetEntries("DSWave").empty());
    // Apply without a visit writes the change mark alone.
    Open();
    // A change on the preferences page, so that there is something to apply while the wave page
    // stays unvisited.
    sheet->m_pagePreferences.m_pFlashNotes->click();
    sheet->PressButton(plat::ID_APPLY_NOW);
    EXPECT_EQ(Profile().GetEntries("DSWave"), std::vector<std::string>{"DlgChange"});
    EXPECT_EQ(Profile().GetProfileInt("DSWave", "DlgChange", -1), 0);
    sheet->PressButton(plat::IDCANCEL);
}

TEST_F(OptionsTest, WaveValuesOutOfRangeKeepThePageOpen) {
    Open();
    CPageOptimization& page = Show(sheet->m_pageOptimization);
    // The spin box takes 6000 as it is; the range is checked only when the page is left or the
    // sheet is confirmed.
    page.m_pTimer->setValue(6000);
    boxes.Answer(plat::IDOK);
    // Called directly and not through Show, which expects the change of page to succeed. The page
    // being left refuses, so the sheet stays on it.
    EXPECT_FALSE(sheet->SetActivePage(&sheet->m_pageFolders));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer between 1 and 5000."});
    EXPECT_EQ(sheet->GetActivePage(), &page);
}

// ------------------------------------------------------------------ MIDI pages

TEST_F(OptionsTest, MidiCommandPageShowsTheEnginesInputAndChannelAndSetsThem) {
    // Written in lower case on purpose: the device is matched without regard to case, and the page
    // shows the name as the device list spells it.
    engine.SetMidiInput("desk & wing [2]");
    // The engine counts channels from 0 and the page from 1 with two digits, so 5 is shown as "06"
    // and choosing "16" below sets 15.
    engine.SetMidiChannel(5);
    Open();
    CPageMIDICommand& page = Show(sheet->m_pageMIDICommand);
    // The two inputs of the fixture's device list, after "None Selected" at position 0.
    ASSERT_EQ(page.m_pDevice->count(), 3);
    EXPECT_EQ(page.m_pDevice->itemText(0), "None Selected");
    EXPECT_EQ(page.m_pDevice->currentText(), "Desk & Wing [2]");
    EXPECT_EQ(page.m_pChannel->count(), 16);
    EXPECT_EQ(page.m_pChannel->currentText(), "06");
    page.m_pChannel->setCurrentIndex(page.m_pChannel->findText("16"));
    page.m_pDevice->setCurrentIndex(0);
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(engine.GetMidiChannel(), 15);
    // Choosing no device still calls the device list, with the text of that entry as the name
    // rather than an empty string.
    EXPECT_EQ(inputs->trigger, "None Selected");
}

TEST_F(OptionsTest, ShowControlPageAlwaysKeepsAllCallAndStoresTheIdsInOrder) {
    engine.m_nMscDeviceIdCount = 2;
    engine.m_mscDeviceIds[0] = 0x10;
    engine.m_mscDeviceIds[1] = 0x7F;
    engine.SetMSCInput("Keyboard [1]");
    Open();
    CPageMSC& page = Show(sheet->m_pageMSC);
    // One row for each id from 00h to 7Fh, so the row number is the id itself.
    ASSERT_EQ(page.m_pIds->count(), 128);
    EXPECT_EQ(page.m_pIds->item(0x7F)->text(), "7Fh");
    EXPECT_EQ(page.m_pInput->currentText(), "Keyboard [1]");
    EXPECT_TRUE(page.m_pIds->item(0x10)->isSelected());
    // Clearing every selection leaves 7Fh.
    page.m_pIds->clearSelection();
    EXPECT_TRUE(page.m_pIds->item(0x7F)->isSelected());
    EXPECT_EQ(page.m_pIds->selectedItems().size(), 1);
    // Selected in falling order, yet stored in rising order with 7Fh last. The 10h from the engine
    // is gone because the selection was cleared, which leaves three ids.
    page.m_pIds->item(0x20)->setSelected(true);
    page.m_pIds->item(0x03)->setSelected(true);
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    ASSERT_EQ(engine.m_nMscDeviceIdCount, 3);
    EXPECT_EQ(engine.m_mscDeviceIds[0], 0x03);
    EXPECT_EQ(engine.m_mscDeviceIds[1], 0x20);
    EXPECT_EQ(engine.m_mscDeviceIds[2], 0x7F);
    EXPECT_EQ(inputs->showControl, "Keyboard [1]");
}

TEST_F(OptionsTest, AnInputThatIsGoneShowsNoneSelected) {
    // The device list knows only "Keyboard [1]" and "Desk & Wing [2]", so this name matches
    // nothing and the page falls back to its first entry.
    engine.SetMidiInput("Unplugged [3]");
    Open();
    EXPECT_EQ(Show(sheet->m_pageMIDICommand).m_pDevice->currentIndex(), 0);
}

// --------------------------------------------------------------------- Folders

TEST_F(OptionsTest, FoldersAreStoredAndTheDocumentsFolderIsMade) {
    Open();
    CPageFolders& page = Show(sheet->m_pageFolders);
    const std::string docs = harness.TempPath("Shows");
    // Takes the place of the folder dialog, which would wait for an operator. Returning true means
    // that a folder was chosen, and its path comes back through the argument.
    page.m_chooseFolder = [&](std::string& path) {
        path = docs;
        return true;
    };
    page.OnBrowse(CPageFolders::DOCS);
    EXPECT_EQ(page.m_pEdit[CPageFolders::DOCS]->text().toStdString(), docs);
    page.m_pEdit[CPageFolders::SOUNDS]->setText("/media/sounds");
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_TRUE(QDir(QString::fromStdString(docs)).exists());
    EXPECT_EQ(Profile().GetProfileString("Settings", "DirectoryDocs", ""), docs);
    EXPECT_EQ(Profile().GetProfileString("Settings", "DirectorySounds", ""), "/media/sounds");
    // The sounds folder is not made.
    EXPECT_FALSE(QDir("/media/sounds").exists());
}

TEST_F(OptionsTest, ADocumentsFolderThatCannotBeMadeIsReportedAndNotStored) {
    Profile().WriteProfileString("Settings", "DirectoryDocs", "/old");
    Open();
    CPageFolders& page = Show(sheet->m_pageFolders);
    // The parents "no" and "such" don't exist either. Only the last folder of a path can be made,
    // so OK fails here, while "Shows" in the test above lies in a folder that exists.
    const std::string deep = harness.TempPath("no/such/parent");
    page.m_pEdit[CPageFolders::DOCS]->setText(QString::fromStdString(deep));
    boxes.Answer(plat::IDOK);
    EXPECT_FALSE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"The folder " + deep + " could not be created."});
    // The folder is made before its path is stored, so a failure leaves the old setting in force.
    EXPECT_EQ(Profile().GetProfileString("Settings", "DirectoryDocs", ""), "/old");
    // The failed OK left the sheet open with the bad path still in it; Cancel closes it without
    // another check.
    sheet->PressButton(plat::IDCANCEL);
}

}  // namespace
}  // namespace optionstest
