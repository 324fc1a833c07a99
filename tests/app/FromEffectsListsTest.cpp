// Insert and Replace from the open effects lists in the cue list view: the
// menus built as they open (none, one, more lists than a menu holds), what
// each entry says of the list's selection, inserting and replacing with
// their questions, and the placement of autofollow and wait cues.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "AppFixture.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/Desktop.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "lists/EffectsWindowMenu.h"
#include "platform/ui/Menu.h"

namespace {

using apptest::AppTest;
using apptest::CuesFile;
using apptest::EffectsFile;
using plat::UINT;

class FromEffectsLists : public AppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start());
        cues = dynamic_cast<CCuesDoc*>(
            app->OpenDocumentFile(Put("Show.kiv", CuesFile("Show", {"A", "B", "C"}))));
        ASSERT_NE(cues, nullptr);
    }
    CEffectsDoc* OpenEffects(const std::string& name, const std::vector<std::string>& memos) {
        auto* doc = dynamic_cast<CEffectsDoc*>(
            app->OpenDocumentFile(Put(name + ".sou", EffectsFile(name, memos))));
        EXPECT_NE(doc, nullptr);
        ProcessEvents();
        return doc;
    }
    static CEffectsView* ViewOf(CEffectsDoc* doc) {
        return dynamic_cast<CEffectsView*>(doc->GetViews().front());
    }
    CCuesView* CuesView() { return dynamic_cast<CCuesView*>(cues->GetViews().front()); }
    static void Select(CEffectsDoc* doc, std::vector<int> rows) {
        ViewOf(doc)->ClearSelection();
        ViewOf(doc)->SelectItems(rows.data(), int(rows.size()));
    }
    // The texts of a submenu built from one placeholder, after it opened,
    // with "(off)" after a disabled item; the placeholder shows as "None".
    std::vector<std::string> Opened(UINT placeholder) {
        QMenu menu;
        plat::BuildMenu(&menu, {{placeholder, "None", {}}}, Main());
        Q_EMIT menu.aboutToShow();
        std::vector<std::string> texts;
        for (QAction* a : menu.actions())
            if (a->isVisible())
                texts.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
        return texts;
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        CEffectList* list = cues->GetList();
        for (int i = 0; i < list->GetCount(); ++i)
            rows.push_back(list->GetEffect(i)->GetDescription());
        return rows;
    }
    void ActivateCues() {
        Main()->MDIActivate(dynamic_cast<plat::MDIChildWnd*>(CuesView()->GetParentFrame()));
        ProcessEvents();
    }

    CCuesDoc* cues = nullptr;
};

TEST(EffectsWindowMenuText, NamesTheListAndWhatIsSelectedInIt) {
    EXPECT_EQ(CEffectsWindowMenu::EntryText("Lib.sou", {}), "Lib.sou - [Nothing Selected]");
    EXPECT_EQ(CEffectsWindowMenu::EntryText("Lib.sou", {"Rain"}), "Lib.sou - Rain");
    EXPECT_EQ(CEffectsWindowMenu::EntryText("Lib.sou", {"Rain", "Wind"}),
              "Lib.sou - [Multiple Selections]");
    EXPECT_EQ(CEffectsWindowMenu::EntryText("L", {"Thunder over the far hills at dusk"}),
              "L - Thunder over the far hill");
    // A character is never cut in two.
    EXPECT_EQ(CEffectsWindowMenu::EntryText("L", {"ééééééééééééééééééééééééééé"}),
              "L - ééééééééééééééééééééééééé");
    EXPECT_EQ(plat::NumberedItemText(1, "Rock & Roll"), "&1 Rock && Roll");
    EXPECT_EQ(plat::NumberedItemText(10, "x"), "&0 x");
    EXPECT_EQ(plat::NumberedItemText(11, "x"), "&1 x");
}

TEST_F(FromEffectsLists, WithNoListOrOnlyEmptyOnesTheMenusKeepTheirPlaceholder) {
    ActivateCues();
    cues->SelectCue(1);
    EXPECT_EQ(Opened(CCuesView::ID_INSERT_FROM_LIST_FIRST), std::vector<std::string>{"None (off)"});
    OpenEffects("Empty", {});
    ActivateCues();
    EXPECT_EQ(Opened(CCuesView::ID_INSERT_FROM_LIST_FIRST), std::vector<std::string>{"None (off)"});
    EXPECT_EQ(Opened(CCuesView::ID_REPLACE_FROM_LIST_FIRST),
              std::vector<std::string>{"None (off)"});
}

TEST_F(FromEffectsLists, OneListShowsOnceHoweverOftenTheMenuOpens) {
    CEffectsDoc* lib = OpenEffects("Lib", {"Rain", "Wind"});
    Select(lib, {1});
    ActivateCues();
    cues->SelectCue(1);
    const std::string entry = "&1 " + lib->GetTitle() + " - Wind";
    QMenu menu;
    plat::BuildMenu(&menu, {{CCuesView::ID_INSERT_FROM_LIST_FIRST, "None", {}}}, Main());
    for (int i = 0; i < 2; ++i) {
        Q_EMIT menu.aboutToShow();
        ProcessEvents();
        std::vector<std::string> visible;
        for (QAction* a : menu.actions())
            if (a->isVisible()) visible.push_back(a->text().toStdString());
        EXPECT_EQ(visible, std::vector<std::string>{entry});
    }
    // Replace needs a cue that is not the end of the show.
    EXPECT_EQ(Opened(CCuesView::ID_REPLACE_FROM_LIST_FIRST), std::vector<std::string>{entry});
    cues->SelectCue(3);
    EXPECT_EQ(Opened(CCuesView::ID_REPLACE_FROM_LIST_FIRST),
              std::vector<std::string>{"None (off)"});
    // Nothing selected in the list: nothing to replace with.
    cues->SelectCue(1);
    ViewOf(lib)->ClearSelection();
    EXPECT_EQ(Opened(CCuesView::ID_REPLACE_FROM_LIST_FIRST),
              std::vector<std::string>{"&1 " + lib->GetTitle() + " - [Nothing Selected] (off)"});
    // The play desktop offers them disabled.
    Select(lib, {0});
    SetCurrentDesktop(DESKTOP_PLAY);
    EXPECT_EQ(Opened(CCuesView::ID_INSERT_FROM_LIST_FIRST),
              std::vector<std::string>{"&1 " + lib->GetTitle() + " - Rain (off)"});
    SetCurrentDesktop(DESKTOP_EDIT);
}

TEST_F(FromEffectsLists, SeventeenListsFillSixteenItemsNumberedOneToNineThenZero) {
    std::vector<CEffectsDoc*> libs;
    for (int i = 0; i < 17; ++i) libs.push_back(OpenEffects("L" + std::to_string(i), {"x"}));
    ActivateCues();
    std::vector<std::string> items = Opened(CCuesView::ID_INSERT_FROM_LIST_FIRST);
    ASSERT_EQ(items.size(), 16u);
    const char digits[] = "1234567890123456";
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].substr(0, 3), std::string("&") + digits[i] + " ") << i;
        EXPECT_EQ(items[i].substr(3, libs[i]->GetTitle().size()), libs[i]->GetTitle());
    }
}

TEST_F(FromEffectsLists, InsertCopiesTheSelectedEffectsAtTheSelectedCue) {
    CEffectsDoc* lib = OpenEffects("Lib", {"Rain", "Wind", "Hail"});
    Select(lib, {0, 2});
    ActivateCues();
    cues->SelectCue(1);
    int selected = CuesView()->InsertFromEffectsList(CCuesView::ID_INSERT_FROM_LIST_FIRST);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "Rain", "Hail", "B", "C", Rows().back()}));
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(lib->GetList()->GetCount(), 3);  // the list keeps its own
    EXPECT_TRUE(cues->IsModified());
    // Before the end of the show the end row stays selected for the next one.
    cues->SelectCue(cues->GetEndIndex());
    Select(lib, {1});
    selected = CuesView()->InsertFromEffectsList(CCuesView::ID_INSERT_FROM_LIST_FIRST);
    EXPECT_EQ(Rows()[5], "Wind");
    EXPECT_EQ(selected, cues->GetEndIndex());
    // An entry beyond the lists does nothing.
    EXPECT_EQ(CuesView()->InsertFromEffectsList(CCuesView::ID_INSERT_FROM_LIST_FIRST + 1), -1);
}

TEST_F(FromEffectsLists, InsertAndReplaceKeepAutofollowAndWaitWhereTheyMayStand) {
    CEffectsDoc* lib = OpenEffects("Lib", {"Rain"});
    ASSERT_GE(lib->AddEffect(1, EFFECT_AUTOFOLLOW, "", "", true), 0);
    Select(lib, {0, 1});  // Rain, then an autofollow
    ActivateCues();
    cues->SelectCue(0);
    const int before = cues->GetList()->GetCount();
    // At the top the autofollow may not stand first, after Rain it may.
    CuesView()->InsertFromEffectsList(CCuesView::ID_INSERT_FROM_LIST_FIRST);
    EXPECT_EQ(cues->GetList()->GetCount(), before + 2);
    EXPECT_EQ(cues->GetList()->GetType(1), EFFECT_AUTOFOLLOW);
    // The autofollow alone, replacing the first cue: refused, nothing asked.
    Select(lib, {1});
    cues->SelectCue(0);
    EXPECT_FALSE(CuesView()->ReplaceFromEffectsList(CCuesView::ID_REPLACE_FROM_LIST_FIRST));
    EXPECT_TRUE(boxes.AskedBoxes().empty());
    EXPECT_EQ(cues->GetList()->GetCount(), before + 2);
}

TEST_F(FromEffectsLists, ReplaceAsksAndNoLeavesTheListAlone) {
    CEffectsDoc* lib = OpenEffects("Lib", {"Rain", "Wind"});
    Select(lib, {0});
    ActivateCues();
    cues->SelectCue(1);
    cues->SetModifiedFlag(false);
    boxes.Answer(plat::IDNO);
    EXPECT_FALSE(CuesView()->ReplaceFromEffectsList(CCuesView::ID_REPLACE_FROM_LIST_FIRST));
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    const std::string cueNumber = cues->GetList()->GetEffect(1)->m_strCueNumber;
    EXPECT_EQ(boxes.AskedBoxes()[0].text,
              "Are you sure you want to replace\n\nQ" + cueNumber + " B\n\n\twith\n\nRain?");
    EXPECT_EQ(boxes.AskedBoxes()[0].type, plat::MB_YESNO | plat::MB_ICONQUESTION);
    EXPECT_EQ(Rows()[1], "B");
    EXPECT_FALSE(cues->IsModified());

    // Yes: the first takes the cue's place and number, the others follow it.
    Select(lib, {0, 1});
    boxes.Answer(plat::IDYES);
    EXPECT_TRUE(CuesView()->ReplaceFromEffectsList(CCuesView::ID_REPLACE_FROM_LIST_FIRST));
    EXPECT_NE(boxes.AskedBoxes()[1].text.find("[Multiple Selections]"), std::string::npos);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "Rain", "Wind", "C", Rows().back()}));
    EXPECT_EQ(cues->GetList()->GetEffect(1)->m_strCueNumber, cueNumber);
    EXPECT_EQ(CuesView()->GetSelectedIndex(), 2);
    EXPECT_TRUE(cues->IsModified());
}

}  // namespace
