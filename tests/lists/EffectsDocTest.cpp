// The effects list document: its views, sorting, samples and the integrity
// command's update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "lists/MessageWnd.h"
#include "lists/ViewHints.h"
#include "platform/ui/CmdTarget.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

// Stands in for a real effects view: the overrides draw nothing and log what the document asks of
// them, so a test can compare the calls with plain vectors.
class LogView : public CEffectsView {
public:
    // The index is fixed for the life of the view; the default of -1 means that no row is current.
    explicit LogView(int current = -1) : current_(current) {}
    int GetCurrentIndex() const override { return current_; }
    void RedrawItem(int index) override { redrawn.push_back(index); }
    void ShowStatusText(const std::string& text) override { status.push_back(text); }
    void OnUpdate(plat::View*, plat::LPARAM hint, plat::Object* object) override {
        hints.push_back({hint, object != nullptr});
    }

    std::vector<int> redrawn;
    std::vector<std::string> status;
    std::vector<std::pair<plat::LPARAM, bool>> hints;

private:
    int current_;
};

class EffectsDocument : public kivtest::QtTest {
protected:
    // The document is a member of the fixture and goes with it, so it must not delete itself when
    // its last view is removed.
    EffectsDocument() { doc.m_bAutoDelete = false; }
    ~EffectsDocument() override {
        // The loop runs over a copy of the views, because RemoveView changes the document's own
        // list.
        for (plat::View* v : std::vector<plat::View*>(doc.GetViews())) doc.RemoveView(v);
    }
    void AddMemos(std::initializer_list<const char*> names) {
        // Each memo goes in at the current count, so the rows keep the order of the names. Only a
        // path is passed; "/sounds/rain.wav" reads back as the description "rain".
        for (const char* name : names)
            doc.AddEffect(doc.m_pList->GetCount(), EFFECT_MEMO, "",
                          std::string("/sounds/") + name + ".wav", false);
        harness.Pump();
    }

    // Declared before the document, so the harness is built first and destroyed last.
    kivtest::Harness harness;
    CEffectsDoc doc;
};

TEST_F(EffectsDocument, IsAnEffectsListWithItsHeader) {
    EXPECT_EQ(doc.m_strHeader, "KIV Sound Effects");
    EXPECT_EQ(doc.m_pList->GetKind(), CEffectList::LIST_EFFECTS);
    EXPECT_EQ(doc.m_pList->GetCount(), 0);  // no end row
    EXPECT_EQ(doc.m_pList->GetOwnerWindow(), static_cast<plat::Window*>(doc.m_pMessageWnd));
    EXPECT_EQ(doc.m_pMessageWnd->GetName(), "MessageWnd");
}

TEST_F(EffectsDocument, RedrawAndStatusReachEveryEffectsView) {
    AddMemos({"thunder", "rain"});
    // The two views give different current rows, so the answer of GetCurrentIndex tells which view
    // was asked.
    LogView first(1), second(0);
    doc.AddView(&first);
    doc.AddView(&second);
    EXPECT_EQ(doc.RedrawEffect(doc.m_pList->GetEffect(1)), plat::TRUE);
    // This effect was never inserted and has no row. The redraw must fail and reach no view, so
    // each log keeps its single entry.
    CEffect stranger(0);
    EXPECT_EQ(doc.RedrawEffect(&stranger), plat::FALSE);
    EXPECT_EQ(first.redrawn, std::vector<int>{1});
    EXPECT_EQ(second.redrawn, std::vector<int>{1});
    doc.ShowStatusMessage("Playing");
    EXPECT_EQ(first.status, std::vector<std::string>{"Playing"});
    EXPECT_EQ(second.status, std::vector<std::string>{"Playing"});
    EXPECT_EQ(doc.GetCurrentIndex(), 1);  // the first view's
}

TEST_F(EffectsDocument, CurrentIndexWithoutAViewIsNone) {
    EXPECT_EQ(doc.GetCurrentIndex(), -1);
}

TEST_F(EffectsDocument, PlayingASampleRedrawsItsRowOnly) {
    AddMemos({"thunder", "rain"});
    LogView view;
    doc.AddView(&view);
    doc.PlaySample(1);
    harness.Pump();
    // Without this check the loop below would pass on an empty log.
    ASSERT_FALSE(view.redrawn.empty());
    for (int index : view.redrawn) EXPECT_EQ(index, 1);
}

TEST_F(EffectsDocument, SortingMarksModifiedAndRebuildsEvenWhenEmpty) {
    for (bool byType : {true, false}) {
        SCOPED_TRACE(byType);
        LogView view;
        doc.AddView(&view);
        // Cleared here so that only the sort can have set the flag again.
        doc.SetModifiedFlag(false);
        byType ? doc.SortByType() : doc.SortByDescription();
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(view.hints,
                  (std::vector<std::pair<plat::LPARAM, bool>>{{HINT_REFRESH_ALL, false}}));
        // Each pass brings its own view, so this one leaves before the next is added.
        doc.RemoveView(&view);
    }
}

TEST_F(EffectsDocument, SortByDescriptionOrdersTheRows) {
    AddMemos({"thunder", "rain", "wind"});
    doc.SortByDescription();
    EXPECT_EQ(doc.GetEffectDescription(0), "rain");
    EXPECT_EQ(doc.GetEffectDescription(1), "thunder");
    EXPECT_EQ(doc.GetEffectDescription(2), "wind");
}

TEST_F(EffectsDocument, DeleteEffectMarksModifiedOnlyWhenSomethingWent) {
    AddMemos({"thunder"});
    doc.SetModifiedFlag(false);
    // The only row is 0, so index 5 finds nothing and the flag stays clear.
    EXPECT_EQ(doc.DeleteEffect(5), plat::FALSE);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.DeleteEffect(0), plat::TRUE);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_pList->GetCount(), 0);
}

TEST_F(EffectsDocument, CheckIntegrityIsEnabledOnlyWithEffects) {
    // The empty case must run first, since the memo stays in the document for the rest of the
    // test.
    for (bool withEffect : {false, true}) {
        SCOPED_TRACE(withEffect);
        if (withEffect) AddMemos({"thunder"});
        plat::CmdUI ui;
        ui.m_nID = ID_CHECK_EFFECTS_INTEGRITY;
        // The update is handled in both passes; only the enabled state differs.
        EXPECT_TRUE(doc.OnCmdMsg(ID_CHECK_EFFECTS_INTEGRITY, plat::CN_UPDATE_COMMAND_UI, &ui));
        EXPECT_EQ(ui.m_bEnabled, withEffect);
    }
}

}  // namespace
