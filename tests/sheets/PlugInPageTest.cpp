// The plug-in effect's sheet: the page the plug-in gives comes first, before
// the sheet's own pages, and hears Apply, OK and Cancel as an extension's
// page does. Tested with the sample plug-in (tests/fixtures/SamplePlugIn.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/EffectList.h"
#include "engine/core/PlugInEffect.h"
#include "engine/sheets/EffectProperty.h"
#include "tests/engine/PlugInFixture.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

// Opens sheets on effects of two sample plug-ins, one that gives a page and one that gives none,
// and checks the captions and the plug-ins' journal. Open puts a new effect into the cue list,
// copies it and builds the sheet on the pair. Reading the journal also empties it, so each check
// sees what has happened since the last reading.
class PlugInPageTest : public kivtest::PlugInTest {
protected:
    void SetUp() override {
        kivtest::TestApplication();
        // Both files must be in the folder before Start.
        folder.Add("volume-245.plg");
        folder.Add("nopage-246.plg");
        Start();
        cues = std::make_unique<CEffectList>(nullptr, CEffectList::LIST_CUES);
        // Drops the lines written during start-up, so they cannot mix with those of a test.
        folder.TakeJournal();
    }
    void TearDown() override {
        // The sheet points to the copy and to the effect in the list, so it goes first and the
        // list last.
        sheet.reset();
        copy.reset();
        cues.reset();
    }

    CEffectProperty& Open(int type) {
        sheet.reset();
        copy.reset();
        std::unique_ptr<CEffect> ownedEffect = cues->CreateEffect(type);
        // The plain pointer is taken before the list becomes the owner; ownedEffect is null after
        // the move.
        CEffect* effect = ownedEffect.get();
        EXPECT_NE(dynamic_cast<CPlugInEffect*>(effect), nullptr) << type;
        EXPECT_GE(cues->InsertEffect(0, std::move(ownedEffect)), 0);
        copy = cues->CreateEffect(effect);
        sheet = std::make_unique<CEffectProperty>(effect, copy.get());
        sheet->Create();
        return *sheet;
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            captions.push_back(sheet->GetPage(i)->GetCaption());
        return captions;
    }
    // The journal's lines about the effect's page.
    std::vector<std::string> PageLines() {
        // Lines without PAGE are dropped for good, since the whole journal is taken.
        std::vector<std::string> lines;
        for (const std::string& line : folder.TakeJournal())
            if (line.find("PAGE") != std::string::npos) lines.push_back(line);
        return lines;
    }

    std::unique_ptr<CEffectList> cues;
    std::unique_ptr<CEffect> copy;
    std::unique_ptr<CEffectProperty> sheet;
};

TEST_F(PlugInPageTest, ThePlugInsOwnPageComesBeforeTheSheetsPages) {
    Open(246);
    // The captions for the plug-in without a page serve as the pattern for what must follow the
    // other plug-in's page.
    const std::vector<std::string> withoutPage = Captions();
    ASSERT_FALSE(withoutPage.empty());
    // The plug-in is asked for a page even though it gives none.
    EXPECT_EQ(PageLines(), std::vector<std::string>{"nopage-246 PROPERTY_PAGE"});

    Open(245);
    std::vector<std::string> expected{"Sample volume-245"};
    expected.insert(expected.end(), withoutPage.begin(), withoutPage.end());
    // The volume plug-in handles levels: its mixer page follows.
    std::vector<std::string> captions = Captions();
    ASSERT_GE(captions.size(), expected.size());
    // Pages beyond the expected ones are cut off, so an additional page at the end does not fail
    // the comparison.
    captions.resize(expected.size());
    EXPECT_EQ(captions, expected);
    EXPECT_TRUE(sheet->GetNotices().empty());
}

TEST_F(PlugInPageTest, ThePlugInsPageHearsTheButtonsAndIsDestroyedWithTheSheet) {
    struct Case {
        int button;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {plat::IDOK,
         {"volume-245 PROPERTY_PAGE", "volume-245 PAGE_APPLY instance", "volume-245 PAGE_DESTROY"}},
        {plat::IDCANCEL,
         {"volume-245 PROPERTY_PAGE", "volume-245 PAGE_CANCEL", "volume-245 PAGE_DESTROY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Open(245);
        sheet->SetActivePage(0);
        ASSERT_TRUE(sheet->PressButton(c.button));
        // The sheet is destroyed before the journal is read, or PAGE_DESTROY would be missing from
        // it.
        sheet.reset();
        EXPECT_EQ(PageLines(), c.heard);
    }
}

}  // namespace
