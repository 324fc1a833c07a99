// Which pages the sheet shows for each effect, and the pages extension
// libraries add from the program's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/EffectTypes.h"
#include "engine/plugin/KivSheetExtension.h"
#include "sheets/SheetTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Checks which pages a sheet puts together for an effect, first from the effect's type and its
// list, then from extension libraries. ProgramFolder builds a scratch folder with sample libraries
// and points the sheet at it, which has to happen before Open. The libraries write a journal
// there, and the tests read it to see what an extension was told and in which order.
class SheetPagesTest : public kivtest::SheetTest {
protected:
    void TearDown() override {
        SheetTest::TearDown();
        // The folder is a static setting that would carry over into the next test, so it is set
        // again here, after the base's own teardown.
        CEffectProperty::SetExtensionFolderForTests("");
    }
    // A scratch program folder holding the files given as name -> source.
    std::string ProgramFolder(const std::vector<std::pair<std::string, std::string>>& files) {
        fs::path folder = fs::path(harness.TempDir()) / "program";
        // An existing folder is accepted, so a second call within a test adds its files to those
        // already there.
        fs::create_directories(folder);
        for (const auto& [name, source] : files) {
            // An empty source asks for a file with the right name but plain text inside, which
            // cannot be loaded as a library.
            if (source.empty())
                std::ofstream(folder / name) << "not a library";
            else
                fs::copy_file(source, folder / name, fs::copy_options::overwrite_existing);
        }
        CEffectProperty::SetExtensionFolderForTests(folder.string());
        return folder.string();
    }
    // A journal that does not exist reads as an empty text, the same as one without lines.
    std::string Journal(const std::string& folder) {
        std::ifstream in(fs::path(folder) / "journal.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(SheetPagesTest, EachTypeShowsItsPagesInOrder) {
    using Texts = std::vector<std::string>;
    CEffect* wait = Add(EFFECT_WAIT, "1");
    Open(wait);
    EXPECT_EQ(Captions(), (Texts{"Wait", "Attributes"}));
    sheet.reset();
    for (int type : {EFFECT_AUTOFOLLOW, EFFECT_MEMO}) {
        Open(Add(type, "2"), false);
        EXPECT_EQ(Captions(), (Texts{"Attributes"})) << type;
        sheet.reset();
    }
    std::unique_ptr<CEffect> end(cues.CreateEffect(EFFECT_END));
    Open(end.get(), false);
    EXPECT_EQ(sheet->GetPageCount(), 0);
}

TEST_F(SheetPagesTest, OnlyEffectsOfCueListsShowTheTriggerPage) {
    for (int type : {EFFECT_STOP, EFFECT_RESTART, EFFECT_FADE, EFFECT_TRIGGER}) {
        for (CEffectList* list : {&cues, &effects}) {
            // The effect is owned by this turn of the loop and is in no list, so the sheet must be
            // gone before the turn ends.
            std::unique_ptr<CEffect> effect(list->CreateEffect(type));
            ASSERT_NE(effect, nullptr) << type;
            Open(effect.get());
            plat::PropertyPage* trigger = sheet->GetPageOf(PAGE_TRIGGER);
            // A page can exist in the sheet without being among those shown, hence the index is
            // checked as well as the pointer.
            bool shown = trigger && sheet->GetPageIndex(trigger) >= 0;
            // For a type that has no trigger page both sides are false. Where there is one, it
            // must be shown for the cue list and left out for the effects list.
            EXPECT_EQ(shown, list == &cues && trigger != nullptr) << type;
            // The attributes come second in both lists, so a trigger page may only follow them.
            EXPECT_EQ(sheet->GetPageIndex(sheet->GetPageOf(PAGE_ATTRIBUTES)), 1) << type;
            sheet.reset();
            copy.reset();
        }
    }
}

TEST_F(SheetPagesTest, TheSheetWindowAnswersWithTheSheet) {
    Open(Add(EFFECT_WAIT, "1"));
    // The window's answer is the address of the sheet object, passed as a message result.
    EXPECT_EQ(plat::SendMessage(sheet->GetMessageWindow(), WM_GET_EFFECTPROPERTY, 0, 0),
              reinterpret_cast<plat::LRESULT>(sheet.get()));
    // A wait shows no mixer page: swapping mixer pages leaves its pages alone.
    sheet->SetMixerPage(1);
    sheet->SetMixerPage(0);
    EXPECT_EQ(sheet->GetPageCount(), 2);
}

TEST_F(SheetPagesTest, ExtensionsAddTheirPagesAndBadOnesAreSkipped) {
    // One file for each outcome: a adds a page, b adds none and has its suffix in capitals, c
    // lacks the entry function, d is no library, and e has another suffix and is passed over
    // without a notice.
    std::string folder = ProgramFolder({{"a.ext", KIV_SAMPLE_SHEET_EXTENSION},
                                        {"b-nopage.EXT", KIV_SAMPLE_SHEET_EXTENSION},
                                        {"c-noexport.ext", KIV_SAMPLE_LIBRARY},
                                        {"d-broken.ext", ""},
                                        {"e.plg", KIV_SAMPLE_SHEET_EXTENSION}});
    CEffect* wave = Add(EFFECT_WAVE, "1");
    ASSERT_NE(wave, nullptr);
    wave->m_strFilePath = "/show/thunder.wav";
    for (int button : {plat::IDOK, plat::IDCANCEL}) {
        // Removed in each turn, so the journal holds the lines of this sheet alone.
        fs::remove(fs::path(folder) / "journal.txt");
        Open(wave);
        ASSERT_GE(sheet->GetPageCount(), 2);
        EXPECT_EQ(sheet->GetPage(sheet->GetPageCount() - 1)->GetCaption(), "Sample a");
        // Only the extension that added a page is counted; b was asked but is not.
        EXPECT_EQ(sheet->GetExtensionCount(), 1);
        ASSERT_EQ(sheet->GetNotices().size(), 3u);
        EXPECT_EQ(sheet->GetNotices()[0], "Sheet extension b-nopage.EXT adds no page");
        EXPECT_EQ(sheet->GetNotices()[1],
                  "Sheet extension c-noexport.ext was not loaded: it has no extRegister");
        // Just the beginning is compared; the reason after the colon is left open.
        EXPECT_EQ(sheet->GetNotices()[2].rfind("Sheet extension d-broken.ext was not loaded: ", 0),
                  0u);
        sheet->SetActivePage(sheet->GetPageCount() - 1);
        ASSERT_TRUE(sheet->PressButton(button));
        char answer[64];
        // Made while the sheet still exists, because the expected line holds its address. With at
        // most 16 hex digits the text fits well into 64 characters.
        std::snprintf(answer, sizeof answer, "a APPLY %llx\n",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(sheet.get())));
        // The sheet is destroyed before the journal is read, so that the DESTROY line is in it.
        // The extension without a page hears nothing after REGISTER.
        sheet.reset();
        std::string expected =
            "a REGISTER 208 /show/thunder.wav\n"
            "b-nopage REGISTER 208 /show/thunder.wav\n" +
            std::string(button == plat::IDOK ? answer : "a CANCEL\n") + "a DESTROY\n";
        EXPECT_EQ(Journal(folder), expected) << button;
    }
}

TEST_F(SheetPagesTest, ExtensionsComeFromTheProgramFolderOnly) {
    // The working folder holds an extension; the program folder none.
    ProgramFolder({});
    fs::path work = fs::path(harness.TempDir()) / "work";
    fs::create_directories(work);
    fs::copy_file(KIV_SAMPLE_SHEET_EXTENSION, work / "a.ext");
    fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so it is changed for the opening of the
    // sheet and put back right after.
    fs::current_path(work);
    CEffect* wave = Add(EFFECT_WAVE, "1");
    ASSERT_NE(wave, nullptr);
    // The sound lies beside the extension too, so neither the working folder nor the sound's own
    // folder may be searched.
    wave->m_strFilePath = (work / "thunder.wav").string();
    Open(wave);
    fs::current_path(before);
    EXPECT_EQ(sheet->GetExtensionCount(), 0);
    EXPECT_TRUE(sheet->GetNotices().empty());
    // The sample writes its journal when it is asked to register, so no journal means it was never
    // asked.
    EXPECT_FALSE(fs::exists(work / "journal.txt"));

    // Types without extensions never ask them.
    sheet.reset();
    // Now the program folder does hold an extension, and the wait's sheet must still leave it
    // alone.
    std::string folder = ProgramFolder({{"a.ext", KIV_SAMPLE_SHEET_EXTENSION}});
    Open(Add(EFFECT_WAIT, "2"));
    EXPECT_EQ(sheet->GetExtensionCount(), 0);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "journal.txt"));
}

}  // namespace
