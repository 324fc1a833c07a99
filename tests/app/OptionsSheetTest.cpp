// The Options sheet as a whole: its ten pages in order, the page it opens on,
// the visited rule (a page never shown writes nothing, with OK or Apply),
// Apply against OK and Cancel, and the main window's Options command: OK
// writes the configuration file and applies the options, and what Apply set
// on the MIDI pages stays.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <functional>

#include "AppFixture.h"
#include "OptionsFixture.h"
#include "app/EngineConfiguration.h"
#include "engine/sheets/ChannelPage.h"
#include "engine/sheets/GroupPage.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "platform/core/Files.h"

namespace optionstest {
namespace {

// Drives the Options sheet at two levels. The first group opens the sheet directly, presses its
// buttons in code and compares the profile entries and the engine's values with what the button
// should have done. The second starts the main window and sends it the Options command, so a
// queued callback has to work the modal sheet while the command is still running. The profile
// links the steps: what one opening or one line stores is what the next opening, or
// ApplyOptions(), reads back.
TEST_F(OptionsTest, TheTenPagesStandInTheirOrderWithTheirTexts) {
    Open();
    const std::vector<std::string> captions{
        "Preferences", "Desktop",     "Default Wave Patch", "Default MIDI Patch",
        "Default Volume", "Tools",    "MIDI Command Control", "MIDI Show Control",
        "Folders",     "Optimization"};
    ASSERT_EQ(sheet->GetPageCount(), CSheetOptions::kPages);
    for (int i = 0; i < sheet->GetPageCount(); ++i)
        EXPECT_EQ(sheet->GetPage(i)->GetCaption(), captions[size_t(i)]) << i;
    EXPECT_EQ(sheet->windowTitle(), "Options");
    // First use opens on Preferences.
    EXPECT_EQ(sheet->GetActiveIndex(), CSheetOptions::PAGE_PREFERENCES);
}

TEST_F(OptionsTest, TheSheetOpensOnThePageItWasLeftOn) {
    struct Case {
        int stored;
        int opens;
    };
    // Ten pages give the indices 0 to 9, so 9 is the last one that is honoured. Both 10 and -1 lie
    // outside the range and fall back to page 0 instead of leaving the sheet without a page.
    for (Case c : {Case{7, 7}, Case{9, 9}, Case{10, 0}, Case{-1, 0}}) {
        Profile().WriteProfileInt("Environment", "MRUPage", c.stored);
        Open();
        EXPECT_EQ(sheet->GetActiveIndex(), c.opens) << c.stored;
        sheet->PressButton(plat::IDCANCEL);
    }
    // Apply stores the page shown then; OK the page shown at the end.
    Open();
    sheet->SetActivePage(CSheetOptions::PAGE_TOOLS);
    sheet->PressButton(plat::ID_APPLY_NOW);
    EXPECT_EQ(Profile().GetProfileInt("Environment", "MRUPage", -1), CSheetOptions::PAGE_TOOLS);
    sheet->SetActivePage(CSheetOptions::PAGE_FOLDERS);
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    // Tools is what Apply stored a moment ago, so finding Folders afterwards shows that the entry
    // was overwritten. The test calls SaveActivePage() itself once OK has closed the sheet, and
    // does not expect OK to have stored the page.
    sheet->SaveActivePage();
    EXPECT_EQ(Profile().GetProfileInt("Environment", "MRUPage", -1), CSheetOptions::PAGE_FOLDERS);
}

TEST_F(OptionsTest, APageNeverShownWritesNothingWithOkOrApply) {
    for (int button : {plat::IDOK, plat::ID_APPLY_NOW}) {
        Profile().DeleteSection("Settings");
        Profile().DeleteSection("Options");
        Profile().DeleteSection("Tools");
        Open();
        // One change on Preferences gives the button something to store. Without the FlashNotes
        // check that follows, the empty sections would also pass if the button wrote nothing
        // whatever.
        sheet->m_pagePreferences.m_pFlashNotes->click();
        sheet->PressButton(button);
        EXPECT_TRUE(Stored("Settings", "FlashNotes"));
        for (const char* section : {"Options", "Tools"})
            EXPECT_TRUE(Profile().GetEntries(section).empty()) << section;
        // These entries share the Settings section with FlashNotes, so that section cannot be
        // expected to be empty. They are looked up one by one instead.
        for (const char* entry : {"DirectoryDocs", "DirectoryAutosave", "DirectorySounds"})
            EXPECT_FALSE(Stored("Settings", entry)) << entry;
        // OK has already closed the sheet, while Apply leaves it open. Cancel is therefore needed
        // just in the Apply round, so that no sheet stays open behind the test.
        if (sheet->isVisible()) sheet->PressButton(plat::IDCANCEL);
    }
}

TEST_F(OptionsTest, ApplyStoresTheOwnPagesAndAsksTheProgramCancelKeepsWhatApplyStored) {
    int applied = 0;
    Open();
    sheet->m_onApplied = [&] { ++applied; };
    CPagePreferences& preferences = sheet->m_pagePreferences;
    preferences.m_pFlashNotes->click();
    EXPECT_TRUE(sheet->IsApplyEnabled());
    sheet->PressButton(plat::ID_APPLY_NOW);
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(sheet->IsApplyEnabled());
    // The default of -1 tells a missing entry from a stored 0. The click turned the box off, so 0
    // here means that the new state was written.
    EXPECT_EQ(Profile().GetProfileInt("Settings", "FlashNotes", -1), 0);
    preferences.m_pHideDecimal->click();
    sheet->PressButton(plat::IDCANCEL);
    EXPECT_EQ(Profile().GetProfileInt("Settings", "FlashNotes", -1), 0);
    // HideDecimal is 0 and not -1 because Apply stored the page's untouched boxes as well. The
    // click that came after Apply would have made it 1, and Cancel dropped it.
    EXPECT_EQ(Profile().GetProfileInt("Settings", "HideDecimal", -1), 0);
}

TEST_F(OptionsTest, TheEnginePagesTakeEffectWithOkNotWithApply) {
    Open();
    EXPECT_EQ(sheet->m_pDefaultWavePatch->GetCaption(), "Default Wave Patch");
    CSubPage& wave = Show(*sheet->m_pDefaultWavePatch);
    wave.PreemptBox(3)->click();
    CChannelPage& volume = Show(*sheet->m_pDefaultVolume);
    volume.AssignBox(2)->click();
    // Read after the click and before any button, so this is still the engine's own value while
    // the page already holds another. The last check asks for a different value, which keeps the
    // test independent of how the flag starts.
    const int assigned = engine.m_masterMixer.GetAssignFlag(2);
    sheet->PressButton(plat::ID_APPLY_NOW);
    EXPECT_EQ(engine.m_defaultWavePatch.GetPreempt(3), 0);
    EXPECT_EQ(engine.m_masterMixer.GetAssignFlag(2), assigned);
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(engine.m_defaultWavePatch.GetPreempt(3), 1);
    EXPECT_NE(engine.m_masterMixer.GetAssignFlag(2), assigned);
}

}  // namespace
}  // namespace optionstest

namespace apptest {
namespace {

// Runs `act` on the Options sheet once it shows.
void OnOptionsSheet(std::function<void(CSheetOptions&)> act) {
    // The command blocks in the sheet's modal loop, so the work has to be queued before the
    // command is sent; the zero timer then fires inside that loop. `act` is captured by value
    // because this function has returned long before the timer runs.
    QTimer::singleShot(0, [act] {
        auto* sheet = qobject_cast<CSheetOptions*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        act(*sheet);
        // If `act` leaves the sheet open, the modal loop would go on and OnCmdMsg() would not
        // return. Cancel ends it.
        if (sheet->isVisible()) sheet->PressButton(plat::IDCANCEL);
    });
}

class OptionsCommand : public AppTest {};

TEST_F(OptionsCommand, OkWritesTheConfigurationAndAppliesTheOptions) {
    ASSERT_TRUE(Start());
    // A file left from the start would satisfy the FileExists() check below. With it removed, the
    // file can exist again only if the command wrote it.
    std::remove(EngineConfigurationPath().c_str());
    OnOptionsSheet([](CSheetOptions& sheet) {
        sheet.SetActivePage(CSheetOptions::PAGE_MIDI_COMMAND);
        // The list index is the engine's channel number with no offset: index 9 is read back below
        // as channel 9.
        sheet.m_pageMIDICommand.m_pChannel->setCurrentIndex(9);
        // Going back to Preferences also decides the stored page: MRUPage must name the page shown
        // when OK is pressed, not the MIDI page visited before it.
        sheet.SetActivePage(CSheetOptions::PAGE_PREFERENCES);
        sheet.m_pagePreferences.m_pRightMouse->click();
        sheet.PressButton(plat::IDOK);
    });
    ASSERT_TRUE(Main()->OnCmdMsg(ID_OPTIONS, plat::CN_COMMAND, nullptr));
    EXPECT_TRUE(plat::FileExists(EngineConfigurationPath()));
    EXPECT_EQ(Main()->m_pEngine->GetMidiChannel(), 9);
    EXPECT_EQ(harness.Profile().GetProfileInt("Environment", "MRUPage", -1),
              CSheetOptions::PAGE_PREFERENCES);
    // The main window read its settings again.
    EXPECT_EQ(Main()->m_bRightMouseGo,
              harness.Profile().GetProfileInt("Settings", "RightMouseButton", 0) != 0);
}

TEST_F(OptionsCommand, WhatApplySetOnTheMidiPagesStaysAfterTheOptionsAreApplied) {
    ASSERT_TRUE(Start());
    Main()->m_pEngine->SetMidiChannel(2);
    // Puts channel 2 into the file first. If the command reloaded that old configuration after the
    // sheet closed, the engine would fall back from 11 to 2 and the check below would fail.
    Main()->SaveConfiguration();
    OnOptionsSheet([](CSheetOptions& sheet) {
        sheet.SetActivePage(CSheetOptions::PAGE_MIDI_COMMAND);
        sheet.m_pageMIDICommand.m_pChannel->setCurrentIndex(11);
        sheet.PressButton(plat::ID_APPLY_NOW);
        sheet.PressButton(plat::IDCANCEL);
    });
    ASSERT_TRUE(Main()->OnCmdMsg(ID_OPTIONS, plat::CN_COMMAND, nullptr));
    EXPECT_EQ(Main()->m_pEngine->GetMidiChannel(), 11);
    // And it is what the configuration file holds.
    Main()->m_pEngine->SetMidiChannel(0);
    // The engine was just set to 0, so an 11 after loading can have come only from the file.
    Main()->LoadConfiguration();
    EXPECT_EQ(Main()->m_pEngine->GetMidiChannel(), 11);
}

TEST_F(OptionsCommand, NewWaveSettingsStopPlaybackOnlyWhenTheFormatChangedAndSaySoFirst) {
    ASSERT_TRUE(Start());
    auto* doc = dynamic_cast<CBaseDoc*>(
        app->OpenDocumentFile(Put("Show.kiv", CuesFile("Show", {"Music"}))));
    ASSERT_NE(doc, nullptr);
    CEffect* playing = doc->GetList()->GetEffect(0);
    struct Case {
        const char* entry;
        int value;
        bool stops;
    };
    // Buffers count from the next cue; the rate is the output's format.
    for (Case c : {Case{"Buffers", 4, false}, Case{"Timer", 100, false},
                   Case{"Samples", 48000, true}, Case{"Channels", 1, true}}) {
        SCOPED_TRACE(c.entry);
        // Set again in each round, because a round that stops playback leaves the cue in another
        // state.
        playing->SetState(STATE_PLAYING);
        harness.Profile().WriteProfileInt("DSWave", c.entry, c.value);
        // DlgChange set to 1 marks the wave settings as new. ApplyOptions() takes them over and
        // sets it back to 0, whether or not the change stops playback.
        harness.Profile().WriteProfileInt("DSWave", "DlgChange", 1);
        const size_t asked = boxes.AskedBoxes().size();
        // The box opens inside ApplyOptions(), so its answer has to be queued before the call.
        if (c.stops) boxes.Answer(plat::IDOK);
        Main()->ApplyOptions();
        EXPECT_EQ(harness.Profile().GetProfileInt("DSWave", "DlgChange", -1), 0);
        EXPECT_EQ(playing->GetState() == STATE_PLAYING, !c.stops);
        // Counted against the number before the call, since the boxes add up over the rounds:
        // Samples raises it from 0 to 1 and Channels from 1 to 2.
        EXPECT_EQ(boxes.AskedBoxes().size(), asked + (c.stops ? 1 : 0));
    }
    EXPECT_EQ(boxes.Texts().back(), "The wave output format changed: every playing cue stops now.");
    // Nothing to take over: nothing stops.
    playing->SetState(STATE_PLAYING);
    // DlgChange is still 0 from the last round, so the changed values in the profile do not count
    // as new and the cue plays on.
    Main()->ApplyOptions();
    EXPECT_EQ(playing->GetState(), STATE_PLAYING);
    playing->SetState(STATE_IDLE);
}

}  // namespace
}  // namespace apptest
