// The MIDI sequence cue's page in the effect property sheet: the file shown,
// typed or browsed for, stored relative to the sounds folder, the preview of
// the working copy on a loopback port, OK into the cue and its record, and
// Cancel.
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/devices/MidiSequenceEffect.h"
#include "engine/sheets/MidiSequencePage.h"
#include "tests/sheets/MidiPagesFixture.h"

namespace {

using miditest::Bytes;

// Drives the page through its widgets as an operator would and reads the results in the working
// copy, the cue, its record and the loopback port. Open makes a new copy of the cue and a new
// sheet, so whatever a test changes in the cue beforehand is what the page starts from. Edits and
// the preview act on the copy; the cue takes over the edits on OK and keeps its values on Cancel.
// A preview needs its steps in order: Play, Read for the file, then the clock moved on and the
// messages pumped.
class MidiSequencePageTest : public kivtest::MidiPagesTest {
protected:
    MidiSequencePageTest() {
        sequence = AddSequence(miditest::kTune);
        sequence->m_strDescription = "Overture";
    }

    // The call names MidiPagesTest because this Open hides the base's template of the same name.
    // The page belongs to the current sheet, so the reference must not be used after the next
    // Open.
    CMidiSequencePage& Open() {
        return MidiPagesTest::Open<CMidiSequencePage>(sequence, PAGE_MIDI_SEQUENCE);
    }
    // The fixture owns the copy, not the sheet, so it can still be read after a button has closed
    // the sheet.
    CMidiSequenceEffect& Copy() { return static_cast<CMidiSequenceEffect&>(*copy); }
    // In Qt, setText does not emit textEdited, which is kept for input by the user. The signal is
    // therefore emitted by hand, or a page listening for it would miss the change.
    void Type(CMidiSequencePage& page, const std::string& text) {
        page.FileNameEdit()->setText(QString::fromStdString(text));
        emit page.FileNameEdit()->textEdited(page.FileNameEdit()->text());
    }
    // The setting ends in a slash while the returned path does not, so callers append "/act1"
    // themselves. The tests call this before Open.
    std::string SoundsFolder() {
        const std::string sounds = harness.TempPath("sounds");
        std::filesystem::create_directories(sounds + "/act1");
        harness.Profile().WriteProfileString("Settings", "DirectorySounds", sounds + "/");
        return sounds;
    }

    CMidiSequenceEffect* sequence = nullptr;
};

TEST_F(MidiSequencePageTest, ShowsTheFileAndPlayAlone) {
    CMidiSequencePage& page = Open();
    ASSERT_EQ(sheet->GetPage(0), &page);
    EXPECT_EQ(page.GetCaption(), "MIDI");
    EXPECT_EQ(page.FileNameEdit()->text().toStdString(), sequence->m_strFilePath);
    EXPECT_FALSE(page.PlayButton()->isHidden());
    EXPECT_TRUE(page.StopButton()->isHidden());
    EXPECT_EQ(Copy().m_bCustomDescription, 1) << "\"Overture\" is the operator's own";
    EXPECT_FALSE(sheet->IsApplyEnabled());
}

TEST_F(MidiSequencePageTest, ATypedNameBecomesTheDescriptionUnlessItIsTheOperatorsOwn) {
    struct Case {
        const char* description;
        const char* expected;
    };
    const Case cases[] = {
        {"", "new.mid"},
        {"Overture", "Overture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Set before Open, because the copy takes its description from the cue at that moment.
        sequence->m_strDescription = c.description;
        CMidiSequencePage& page = Open();
        Type(page, "new.mid");
        EXPECT_EQ(Copy().m_strDescription, c.expected);
        EXPECT_TRUE(sheet->IsApplyEnabled());
        EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    }
    // A description that is the file name follows the name.
    sequence->m_strDescription = sequence->m_strFilePath;
    // The description now equals the stored path, so it counts as derived from the name and gives
    // way to "other.mid", unlike "Overture" above.
    CMidiSequencePage& page = Open();
    Type(page, "other.mid");
    EXPECT_EQ(Copy().m_strDescription, "other.mid");
}

TEST_F(MidiSequencePageTest, BrowseInsideTheSoundsFolderStoresARelativeName) {
    const std::string sounds = SoundsFolder();
    const std::string chosen = File("sounds/act1/storm.mid", miditest::Smf(miditest::kTune));
    CMidiSequencePage& page = Open();
    kivtest::ScriptedFilePrompts prompts;
    // The answer is queued first because the prompt is asked and answered inside click().
    prompts.Choose(chosen);
    page.BrowseButton()->click();
    ASSERT_EQ(prompts.AskedPrompts().size(), 1u);
    EXPECT_EQ(prompts.AskedPrompts()[0].title, "Change Sound");
    EXPECT_EQ(prompts.AskedPrompts()[0].defaultExtension, "mid");
    // The field keeps the full path while the sheet is open. OK cuts the sounds folder off, which
    // leaves "act1/storm.mid" in the cue.
    EXPECT_EQ(page.FileNameEdit()->text().toStdString(), chosen);
    EXPECT_EQ(Copy().m_strDescription, "storm.mid");
    EXPECT_EQ(harness.Profile().GetProfileString("FileOpenDialog", "MID", ""), sounds + "/act1");

    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(sequence->m_strFilePath, "act1/storm.mid");
    EXPECT_EQ(sequence->m_strDescription, "storm.mid");
    // The stored name finds the file: the cue plays it.
    const int row = list->GetIndex(sequence);
    EXPECT_EQ(list->Cue(row), 1);

    // The path is a base field of the record, as the name stands.
    const Bytes record = kivtest::RecordOf(*sequence);
    const std::string stored = "act1/storm.mid";
    // The name has 14 characters, so the expected field is the byte 14 followed by the characters.
    // It is searched for at any offset, as other fields surround it.
    Bytes field = {std::uint8_t(stored.size())};
    field.insert(field.end(), stored.begin(), stored.end());
    EXPECT_NE(std::search(record.begin(), record.end(), field.begin(), field.end()), record.end());
}

TEST_F(MidiSequencePageTest, AFileOutsideTheSoundsFolderKeepsItsFullName) {
    SoundsFolder();
    // The name begins with the same letters as the sounds folder but lies beside it, so comparing
    // the paths without the closing slash would wrongly take it for a file inside.
    const std::string elsewhere = File("sounds2.mid", miditest::Smf(miditest::kTune));
    CMidiSequencePage& page = Open();
    Type(page, elsewhere);
    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(sequence->m_strFilePath, elsewhere);
}

TEST_F(MidiSequencePageTest, ThePreviewPlaysTheCopyUntilItEndsOrIsStopped) {
    CMidiSequencePage& page = Open();
    page.PlayButton()->click();
    EXPECT_TRUE(page.PlayButton()->isHidden());
    EXPECT_FALSE(page.StopButton()->isHidden());
    EXPECT_EQ(Copy().GetState(), STATE_PLAYING);
    EXPECT_EQ(sequence->GetState(), STATE_IDLE) << "the cue itself stays as it was";
    Read();  // the copy starts once its file is read
    harness.Advance(200);
    harness.Pump();
    EXPECT_EQ(Port(0).Sent().size(), 4u) << "two notes on, two off";
    EXPECT_FALSE(page.PlayButton()->isHidden()) << "ended by itself";
    EXPECT_EQ(Copy().GetState(), STATE_IDLE);
    // The end of a preview must not reach the owner as the release of a cue.
    EXPECT_TRUE(owner.Params(WM_EFFECT_RELEASED, copy.get()).empty());

    page.PlayButton()->click();
    // Stop follows Play with no Read and no clock step between, so the copy must fall back to idle
    // even before any note is due.
    page.StopButton()->click();
    EXPECT_FALSE(page.PlayButton()->isHidden());
    EXPECT_EQ(Copy().GetState(), STATE_IDLE);

    // Cancel ends a preview too.
    page.PlayButton()->click();
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(Copy().GetState(), STATE_IDLE);
}

TEST_F(MidiSequencePageTest, AFileThatCannotBePlayedSaysWhy) {
    CMidiSequencePage& page = Open();
    kivtest::ScriptedMessageBoxes boxes;
    boxes.Answer(plat::IDOK);
    Type(page, harness.TempPath("missing.mid"));
    page.PlayButton()->click();
    // The file is read after the click: the reason comes when the reader is done.
    Read();
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    // rfind with position 0 tests the beginning of the text; the reason that follows is left open.
    EXPECT_EQ(boxes.AskedBoxes()[0].text.rfind("The sequence cannot be played", 0), 0u);
    EXPECT_FALSE(page.PlayButton()->isHidden());
    EXPECT_TRUE(page.StopButton()->isHidden());
}

TEST_F(MidiSequencePageTest, CancelLeavesTheCueAsItWas) {
    const std::string path = sequence->m_strFilePath;
    CMidiSequencePage& page = Open();
    Type(page, "other.mid");
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(sequence->m_strFilePath, path);
    EXPECT_EQ(sequence->m_strDescription, "Overture");
    EXPECT_EQ(sequence->m_nChangeLevel, 0);
}

}  // namespace
