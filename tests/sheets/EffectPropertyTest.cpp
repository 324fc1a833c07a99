/*
 * Tests the effect property sheet as a dialog: the result it gives, the ways it may close, its
 * hold on the triggers and the tab it opens on. Tests that run it modally queue a callback first,
 * which finds the sheet, checks it and presses a button so that the blocking call can return. They
 * install the sheet opener, which lives outside the fixture and is cleared after each test. The
 * trigger and tab tests build the sheet directly, and the tab travels from one sheet to the next
 * through the profile.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectSheet.h"
#include "engine/sheets/EffectProperty.h"
#include "support/Harness.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

class EffectPropertyTest : public kivtest::HarnessTest {
protected:
    // The application has to exist before any timer or widget. Row 0 of both lists gets a wait
    // effect, so a test can open the same type from a cue list or an effects list.
    void SetUp() override {
        kivtest::TestApplication();
        list = std::make_unique<CEffectList>(nullptr, CEffectList::LIST_CUES);
        effects = std::make_unique<CEffectList>(nullptr, CEffectList::LIST_EFFECTS);
        ASSERT_GE(list->NewEffect(0, EFFECT_WAIT, "1"), 0);
        ASSERT_GE(effects->NewEffect(0, EFFECT_WAIT, ""), 0);
    }
    void TearDown() override { SetEffectSheetOpener(nullptr); }

    // Runs `open` with `inside` run on the sheet once it shows.
    int WithSheet(const std::function<int()>& open,
                  const std::function<void(CEffectProperty&)>& inside) {
        bool seen = false;
        // A timer of 0 ms fires only when an event loop runs, here the sheet's own modal loop
        // inside open(). It therefore has to be queued before open() is called, which blocks until
        // a button is pressed.
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<CEffectProperty*>(QApplication::activeModalWidget());
            if (!sheet) return;
            seen = true;
            inside(*sheet);
            // Never left open: a failed check above must not hang the test.
            if (sheet->isVisible()) sheet->PressButton(plat::IDCANCEL);
        });
        int result = open();
        // Catches a call that returned a result without ever showing the sheet.
        EXPECT_TRUE(seen);
        return result;
    }

    int OpenDoor(CEffect* effect, CEffect* copy,
                 const std::function<void(CEffectProperty&)>& inside) {
        return WithSheet([&] { return OpenEffectPropertySheet(nullptr, effect, copy); }, inside);
    }

    std::unique_ptr<CEffectList> list;
    std::unique_ptr<CEffectList> effects;
};

TEST_F(EffectPropertyTest, WithoutTheSheetInstalledTheDoorCancels) {
    SetEffectSheetOpener(nullptr);
    // 2 is also what Cancel gives, so a caller needs no separate case for a missing sheet.
    EXPECT_EQ(OpenEffectPropertySheet(nullptr, list->GetEffect(0), nullptr), 2);
}

TEST_F(EffectPropertyTest, TheDoorRunsTheSheetAndGivesItsButton) {
    InstallEffectPropertySheet();
    CEffect* effect = list->GetEffect(0);
    std::unique_ptr<CEffect> copy(list->CreateEffect(effect));
    struct Case {
        int button;
        int result;
    };
    for (Case c : {Case{plat::IDOK, 1}, Case{plat::IDCANCEL, 2}}) {
        int result = OpenDoor(effect, copy.get(), [&](CEffectProperty& sheet) {
            EXPECT_EQ(sheet.windowTitle(), "Effect Properties");
            EXPECT_EQ(sheet.GetEffect(), effect);
            EXPECT_EQ(sheet.GetWorkingCopy(), copy.get());
            EXPECT_EQ(sheet.IsEffectsList(), 0);
            EXPECT_TRUE(sheet.PressButton(c.button));
        });
        EXPECT_EQ(result, c.result) << c.button;
    }
    // Through an effect's own Properties, which edits a working copy.
    CEffect* seenCopy = nullptr;
    int result = WithSheet([&] { return effect->Properties(nullptr); },
                           [&](CEffectProperty& sheet) {
                               EXPECT_EQ(sheet.GetEffect(), effect);
                               seenCopy = sheet.GetWorkingCopy();
                               sheet.PressButton(plat::IDOK);
                           });
    EXPECT_EQ(result, 1);
    EXPECT_NE(seenCopy, nullptr);
    // Only the addresses are compared, since the copy may no longer exist once Properties has
    // returned.
    EXPECT_NE(seenCopy, effect);
}

TEST_F(EffectPropertyTest, OnlyOkAndCancelCloseTheSheet) {
    InstallEffectPropertySheet();
    int result = OpenDoor(effects->GetEffect(0), nullptr, [](CEffectProperty& sheet) {
        EXPECT_EQ(sheet.IsEffectsList(), 1);
        // Both the window's close and Escape are refused, and the sheet must still be there to
        // take the OK that ends the modal loop.
        EXPECT_FALSE(sheet.close());
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_TRUE(sheet.PressButton(plat::IDOK));
    });
    EXPECT_EQ(result, 1);
}

TEST_F(EffectPropertyTest, TriggersAreQuietWhileTheSheetIsOpen) {
    CEffectEngine engine;
    // Starting from 0 as well shows that the sheet puts back the value it found and doesn't simply
    // switch triggers on. Constructing it is enough to quiet them; it is never created as a window
    // here.
    for (int before : {1, 0}) {
        engine.m_bTriggersEnabled = before;
        {
            CEffectProperty sheet(list->GetEffect(0), nullptr);
            EXPECT_EQ(engine.m_bTriggersEnabled.load(), 0);
        }
        EXPECT_EQ(engine.m_bTriggersEnabled.load(), before);
    }
}

TEST_F(EffectPropertyTest, TheActiveTabIsRememberedApartForEachKindOfList) {
    struct Case {
        bool effectsList;
        int stored;  // -1: nothing stored
        int expectedStart;
        int closeOn;
    };
    const Case cases[] = {
        {false, 5, 0, 2},  // more than the pages: the first page
        {false, 1, 1, 1}, {false, -1, 0, 2}, {true, 2, 2, 0}, {true, 3, 0, 1},
    };
    // An end of show has no pages of its own: the sheet holds the three below.
    std::unique_ptr<CEffect> endOfShow[] = {
        std::unique_ptr<CEffect>(list->CreateEffect(EFFECT_END)),
        std::unique_ptr<CEffect>(effects->CreateEffect(EFFECT_END))};
    for (const Case& c : cases) {
        plat::Profile& profile = plat::GetProfile();
        // Clears what the previous case saved, as closing a sheet writes the tab.
        profile.DeleteSection("Environment");
        const char* entry = c.effectsList ? "PropertiesTabSelectedSounds" : "PropertiesTabSelected";
        const char* other = c.effectsList ? "PropertiesTabSelected" : "PropertiesTabSelectedSounds";
        if (c.stored >= 0) profile.WriteProfileInt("Environment", entry, c.stored);
        // 7 marks the other list's entry, so a write to the wrong one shows up at the end of the
        // case.
        profile.WriteProfileInt("Environment", other, 7);

        // Declared before the sheet, which holds plain pointers to the pages, so they outlive it.
        std::vector<std::unique_ptr<plat::PropertyPage>> pages;
        for (const char* name : {"One", "Two", "Three"})
            pages.push_back(std::make_unique<plat::PropertyPage>(name));
        CEffectProperty sheet(endOfShow[c.effectsList ? 1 : 0].get(), nullptr);
        for (auto& page : pages) sheet.AddPage(page.get());
        sheet.Create();
        // With three pages the valid indexes are 0 to 2: a stored 2 is used, while 3 and 5 fall
        // back to 0.
        EXPECT_EQ(sheet.GetActiveIndex(), c.expectedStart) << entry << " " << c.stored;
        sheet.SetActivePage(c.closeOn);
        // Odd tabs close with OK and even ones with Cancel, since the tab is remembered either
        // way.
        sheet.PressButton(c.closeOn % 2 ? plat::IDOK : plat::IDCANCEL);
        EXPECT_EQ(profile.GetProfileInt("Environment", entry, -1), c.closeOn) << entry;
        EXPECT_EQ(profile.GetProfileInt("Environment", other, -1), 7) << entry;
    }
}

}  // namespace
