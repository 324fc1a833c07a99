// The MCI cue's page in the effect property sheet: a tab for each of the six
// scripts, edits into the working copy tab by tab, OK into the cue and its
// record, Cancel, and the test of the script shown.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <string>
#include <vector>

#include "engine/devices/MciEffect.h"
#include "engine/sheets/MciPage.h"
#include "platform/mci/Mci.h"
#include "platform/mci/MciErrors.h"
#include "tests/sheets/ControlPagesFixture.h"
#include "tests/sheets/SheetTestSupport.h"

namespace {

// Tests the page that edits an MCI cue's six scripts through one text box and a tab bar. The
// fixture adds a cue with a script for each tab, and OpenPage opens the sheet, which edits a
// working copy of the cue. Text moves from the box to the copy when the tab changes, and on to the
// cue and its record with OK. The Test button sends the script shown to the MCI layer, so the
// fixture closes all devices at the end.
class MciPageTest : public kivtest::ControlPagesFixture {
protected:
    MciPageTest() {
        mci = AddAs<CMCIEffect>(EFFECT_MCI, "1");
        mci->m_strCueScript = "open a.wav alias a";
        // Stored scripts end lines with CR LF; the box shows the same text with a bare LF.
        mci->m_strPlayScript = "play a\r\nplay a notify";
        mci->m_strPauseScript = "pause a";
        mci->m_strStopScript = "stop a";
        mci->m_strResumeScript = "resume a";
        mci->m_strCloseScript = "close a";
    }
    ~MciPageTest() override { plat::mci::CloseAll(); }

    CMCIPage& OpenPage() {
        Open(mci);
        return PageOf<CMCIPage>(PAGE_MCI);
    }
    CMCIEffect& Copy() { return static_cast<CMCIEffect&>(*copy); }

    CMCIEffect* mci = nullptr;
};

TEST_F(MciPageTest, EachTabShowsItsScript) {
    CMCIPage& page = OpenPage();
    ASSERT_EQ(sheet->GetPage(0), &page);
    EXPECT_EQ(page.GetCaption(), "MCI");
    ASSERT_EQ(page.Tabs()->count(), CMCIPage::kScripts);
    const std::vector<std::pair<std::string, std::string>> tabs = {
        {"Cue", "open a.wav alias a"}, {"Play", "play a\nplay a notify"},
        {"Pause", "pause a"},          {"Stop", "stop a"},
        {"Resume", "resume a"},        {"Close", "close a"},
    };
    EXPECT_EQ(page.Tabs()->currentIndex(), 0);
    EXPECT_TRUE(page.ResultText()->text().isEmpty());
    for (int i = 0; i < CMCIPage::kScripts; ++i) {
        // Names the tab in a failure message, since the same checks run for each of them.
        SCOPED_TRACE(tabs[size_t(i)].first);
        page.Tabs()->setCurrentIndex(i);
        EXPECT_EQ(page.Tabs()->tabText(i).toStdString(), tabs[size_t(i)].first);
        EXPECT_EQ(page.ScriptEdit()->toPlainText().toStdString(), tabs[size_t(i)].second);
    }
    // Loading six texts in turn into the same box must not count as editing.
    EXPECT_FALSE(sheet->IsApplyEnabled());
}

TEST_F(MciPageTest, EditsGoToTheCopyTabByTabAndOkWritesTheCueAndItsRecord) {
    CMCIPage& page = OpenPage();
    page.ScriptEdit()->setPlainText("open b.wav alias b");
    // Leaving the Cue tab is what saves its new text; the Close script is saved the same way two
    // lines down.
    page.Tabs()->setCurrentIndex(CMCIPage::kClose);
    page.ScriptEdit()->setPlainText("stop b\nclose b");
    page.Tabs()->setCurrentIndex(CMCIPage::kCue);
    EXPECT_EQ(page.ScriptEdit()->toPlainText(), "open b.wav alias b") << "kept across tabs";
    EXPECT_EQ(Copy().m_strCloseScript, "stop b\r\nclose b");
    EXPECT_EQ(mci->m_strCueScript, "open a.wav alias a") << "the cue waits for Apply";
    EXPECT_TRUE(sheet->IsApplyEnabled());

    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(mci->m_strCueScript, "open b.wav alias b");
    EXPECT_EQ(mci->m_strCloseScript, "stop b\r\nclose b");
    EXPECT_EQ(mci->m_strPlayScript, "play a\r\nplay a notify");

    // The record ends with the close, cue, pause, play, resume and stop scripts.
    kivtest::Bytes tail;
    // The record's order is not the tabs' order. Each script is a length byte followed by its
    // characters, with CR LF counting as two: the close script, 6 + 2 + 7, is stored as 15 and
    // then its 15 characters.
    for (const std::string s : {"stop b\r\nclose b", "open b.wav alias b", "pause a",
                                "play a\r\nplay a notify", "resume a", "stop a"}) {
        tail.push_back(std::uint8_t(s.size()));
        tail.insert(tail.end(), s.begin(), s.end());
    }
    const kivtest::Bytes record = kivtest::RecordOf(*mci);
    // Without this a short record would put the start of the comparison before its first byte.
    ASSERT_GE(record.size(), tail.size());
    EXPECT_EQ(kivtest::Bytes(record.end() - tail.size(), record.end()), tail);
}

TEST_F(MciPageTest, CancelLeavesTheCueAsItWas) {
    CMCIPage& page = OpenPage();
    page.ScriptEdit()->setPlainText("open c.wav alias c");
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(mci->m_strCueScript, "open a.wav alias a");
    EXPECT_EQ(mci->m_nChangeLevel, 0);
}

TEST_F(MciPageTest, TestRunsTheScriptShownAndSaysWhatMciReturned) {
    CMCIPage& page = OpenPage();
    std::vector<std::string> sent;
    // Records each command that reaches MCI in a local vector held by reference, so the trace must
    // be removed before the test ends.
    plat::mci::SetTrace(
        [&](const std::string& command, plat::mci::MCIERROR) { sent.push_back(command); });
    const std::string missing = harness.TempPath("missing.wav");
    // The path is quoted because it may contain spaces.
    page.ScriptEdit()->setPlainText(
        QString::fromStdString("open \"" + missing + "\" alias t\nplay t"));
    page.TestButton()->click();
    EXPECT_EQ(page.ResultText()->text().toStdString(),
              plat::mci::GetErrorString(plat::mci::MCIERR_FILE_NOT_FOUND));
    EXPECT_EQ(sent, std::vector<std::string>{"open \"" + missing + "\" alias t"})
        << "nothing after the failing line";

    // Another tab clears the result; an empty script has nothing to fail.
    page.Tabs()->setCurrentIndex(CMCIPage::kPause);
    EXPECT_TRUE(page.ResultText()->text().isEmpty());
    page.ScriptEdit()->clear();
    page.TestButton()->click();
    EXPECT_EQ(page.ResultText()->text(), "MCI Reported no error.");
    // Reached even after a failed check, since EXPECT does not return early.
    plat::mci::SetTrace(nullptr);
    EXPECT_EQ(mci->m_nState, STATE_IDLE) << "the test drives no cue";
}

}  // namespace
