// The wave cue's page and the segment dialog: values shown from the cue,
// edits into the working copy, Apply / OK into the cue and its record,
// Cancel, the dialog's refusals, the sounds-folder rule of the file name,
// a playing cue under OK and Apply, and the preview heard on a test device.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <filesystem>

#include "engine/sheets/DSWavePage.h"
#include "engine/sheets/SegmentDlg.h"
#include "platform/core/Files.h"
#include "support/ScriptedAnswers.h"
#include "tests/devices/WaveCueFixture.h"
#include "tests/sheets/SheetTestSupport.h"

namespace {

using namespace wavetest;

// A segment runner for the page: sets the fields and presses OK (or Cancel).
struct SegmentAnswer {
    // Hours, minutes, seconds and milliseconds, in the order of the dialog's fields.
    int start[4];
    int end[4];
    int repeat;
};

class DSWavePageTest : public WaveCueTest {
protected:
    DSWavePageTest() {
        // Widgets need an application object, so it is created before anything else here.
        kivtest::TestApplication();
        // Takes the place of showing the dialog. It notes the end time the dialog was opened with,
        // then fills in the next queued answer and goes through TryAccept, so a refused segment
        // ends as a Cancel just as it would for an operator who gives up. An empty queue means
        // Cancel. It keeps a pointer to this fixture, so the destructor has to put the previous
        // runner back.
        previousRunner = CSegmentLoopDlg::SetRunnerForTests([this](CSegmentLoopDlg& dlg) {
            // The four end fields are joined into milliseconds: 5 seconds and 50 milliseconds give
            // 5050.
            seen.push_back(dlg.m_nEnd[0] * 3600000 + dlg.m_nEnd[1] * 60000 + dlg.m_nEnd[2] * 1000 +
                           dlg.m_nEnd[3]);
            if (answers.empty()) return int(QDialog::Rejected);
            SegmentAnswer a = answers.front();
            answers.erase(answers.begin());
            for (int i = 0; i < 4; ++i) {
                dlg.StartField(i)->setValue(a.start[i]);
                dlg.EndField(i)->setValue(a.end[i]);
            }
            dlg.RepeatField()->setValue(a.repeat);
            return dlg.TryAccept() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        // 5050 ms of stereo sound at 8000 samples per second.
        path = File("rain.wav", MakeWave(
                                    40400, [](size_t, int) { return 1000; }, 2, 16, 8000));
        wave = AddWave(path);
        wave->m_strDescription = "Rain";
    }
    ~DSWavePageTest() override {
        // The sheet holds a plain pointer to the copy, so it is destroyed first. The runner is put
        // back last, since it refers to this fixture.
        sheet.reset();
        copy.reset();
        CSegmentLoopDlg::SetRunnerForTests(previousRunner);
    }

    // Closes a sheet that is still open before its copy is replaced, so a test may call this
    // repeatedly. The returned page lives only until the next call.
    CDSWavePage& Open(CEffect* effect) {
        sheet.reset();
        copy = effect->GetOwnerList()->CreateEffect(effect);
        sheet = std::make_unique<CEffectProperty>(effect, copy.get());
        sheet->Create();
        auto* page = dynamic_cast<CDSWavePage*>(sheet->GetPageOf(PAGE_WAVE));
        EXPECT_NE(page, nullptr);
        EXPECT_EQ(sheet->GetActivePage(), page) << "the wave page comes first";
        return *page;
    }
    CDSWaveEffect* Copy() const { return dynamic_cast<CDSWaveEffect*>(copy.get()); }
    static void AddSegment(CEffect* e, int startMs, int endMs, int repeat) {
        // Each step takes the remainder of the larger unit, so 3050 ms splits into 0, 0, 3 and 50.
        auto tc = [](int ms) {
            return CTimeCode(ms / 3600000, ms % 3600000 / 60000, ms % 60000 / 1000, ms % 1000);
        };
        e->m_segments.AddTail(new CLoopEffect(tc(startMs), tc(endMs), repeat));
    }
    // A row's text is start, end and repeat count separated by tabs, and the tests compare it
    // whole, in list order.
    static std::vector<std::string> Rows(CDSWavePage& page) {
        std::vector<std::string> rows;
        for (int i = 0; i < page.SegmentList()->count(); ++i)
            rows.push_back(page.SegmentList()->item(i)->text().toStdString());
        return rows;
    }
    // Has to be called before the button is clicked, because the dialog is run during the click.
    void Answer(SegmentAnswer a) { answers.push_back(a); }

    std::string path;
    CDSWaveEffect* wave = nullptr;
    std::vector<SegmentAnswer> answers;
    std::vector<int> seen;  // the end each dialog opened with, in ms
    CSegmentLoopDlg::Runner previousRunner;
    std::unique_ptr<CEffect> copy;
    std::unique_ptr<CEffectProperty> sheet;
};

using Texts = std::vector<std::string>;

TEST_F(DSWavePageTest, ShowsTheFileItsFormatTheSegmentsAndTheLoops) {
    AddSegment(wave, 1000, 2000, 2);
    AddSegment(wave, 3050, 4050, 2);
    wave->m_nPlayCount = 3;
    CDSWavePage& page = Open(wave);
    EXPECT_EQ(page.FileNameEdit()->text().toStdString(), path);
    EXPECT_EQ(page.TotalLoopsEdit()->value(), 3);
    EXPECT_EQ(Rows(page), (Texts{"0:0:1.000\t0:0:2.000\t2", "0:0:3.050\t0:0:4.050\t2"}));
    EXPECT_EQ(page.InfoLine()->text().toStdString(),
              "2 Tracks, 16 Bit, 8000 Samples, 0:0:12.000 Length")
        << "two segments of 1 s, each twice, three times";
    EXPECT_TRUE(page.PlayButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.StopButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.IsModified());
}

TEST_F(DSWavePageTest, TheInformationLineNamesTracksAndMillisecondsInThreeDigits) {
    // The length is cut to whole milliseconds: 115763 samples at 22050 per second are just over
    // 5.250 s, and one sample fewer would read 5.249. The singular "Track" is used for one track
    // and for none. The last file is not written at all, so its line must be zeros and not values
    // left over from the case before.
    const struct {
        const char* name;
        Wave wave;
        bool write;
        const char* line;
    } cases[] = {
        {"mono.wav",
         MakeWave(
             115763, [](size_t, int) { return 7; }, 1, 16, 22050),
         true, "1 Track, 16 Bit, 22050 Samples, 0:0:5.250 Length"},
        {"stereo.wav",
         MakeWave(
             40400, [](size_t, int) { return 7; }, 2, 8, 8000),
         true, "2 Tracks, 8 Bit, 8000 Samples, 0:0:5.050 Length"},
        {"missing.wav", Wave{}, false, "0 Track, 0 Bit, 0 Samples, 0:0:0.000 Length"},
    };
    for (const auto& c : cases) {
        std::string file = c.write ? File(c.name, c.wave) : harness.TempPath(c.name);
        // The path is set on the row itself and the sheet is opened anew, so the line is worked
        // out from the copy made for this case.
        wave->m_strFilePath = file;
        CDSWavePage& page = Open(wave);
        EXPECT_EQ(page.InfoLine()->text().toStdString(), c.line) << c.name;
    }
}

TEST_F(DSWavePageTest, SegmentTimesAlwaysCarryThreeMillisecondDigits) {
    EXPECT_EQ(SegmentTimeText(5050), "0:0:5.050");
    EXPECT_EQ(SegmentTimeText(0), "0:0:0.000");
    // 3723004 is 3600000 + 2 * 60000 + 3 * 1000 + 4, which makes 1:2:3.004. Only the milliseconds
    // are padded with zeros.
    EXPECT_EQ(SegmentTimeText(3723004), "1:2:3.004");
    EXPECT_EQ(SegmentTimeText(1, 2, 3, 450), "1:2:3.450");
}

TEST_F(DSWavePageTest, AnAddedSegmentStartsAsTheWholeFileAndReachesTheRecordOnOk) {
    // Cloned before the sheet opens and changed by hand at the end, so the records differ if OK
    // writes too little or too much.
    std::unique_ptr<CEffect> expected(wave->Clone());
    CDSWavePage& page = Open(wave);
    Answer({{0, 0, 1, 0}, {0, 0, 5, 50}, 3});
    page.AddButton()->click();
    EXPECT_EQ(seen, (std::vector<int>{5050})) << "the end proposed is the file's length";
    EXPECT_EQ(Rows(page), (Texts{"0:0:1.000\t0:0:5.050\t3"}));
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(wave->m_segments.GetCount(), 0) << "only the copy until Apply";
    // The length follows the segments and no longer the file: 4.050 s played three times is 12.150
    // s, and two loops of that are 24.300 s.
    EXPECT_EQ(page.InfoLine()->text().toStdString(),
              "2 Tracks, 16 Bit, 8000 Samples, 0:0:12.150 Length");
    page.TotalLoopsEdit()->setValue(2);
    EXPECT_EQ(Copy()->m_nPlayCount, 2);
    EXPECT_EQ(page.InfoLine()->text().toStdString(),
              "2 Tracks, 16 Bit, 8000 Samples, 0:0:24.300 Length");

    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    AddSegment(expected.get(), 1000, 5050, 3);
    expected->m_nPlayCount = 2;
    expected->m_nId = wave->m_nId;  // a copy gets no row id
    EXPECT_EQ(kivtest::RecordOf(*wave), kivtest::RecordOf(*expected));
}

TEST_F(DSWavePageTest, EditDeleteAndMoveWorkOnTheSelectedRow) {
    AddSegment(wave, 0, 1000, 1);
    AddSegment(wave, 1000, 2000, 2);
    AddSegment(wave, 2000, 3000, 3);
    CDSWavePage& page = Open(wave);

    page.SegmentList()->setCurrentRow(0);
    // Moving the first row up, or the last one down, must do nothing instead of wrapping round or
    // losing a row.
    page.UpButton()->click();
    page.SegmentList()->setCurrentRow(2);
    page.DownButton()->click();
    EXPECT_EQ(Rows(page).front(), "0:0:0.000\t0:0:1.000\t1") << "the first row stays first";
    EXPECT_EQ(Rows(page).back(), "0:0:2.000\t0:0:3.000\t3") << "the last row stays last";

    // Row 2 is still selected after the refused move down, so this swaps it with row 1. The
    // selection goes with the row, which is why the edit that follows works on the segment from 2
    // to 3 s.
    page.UpButton()->click();
    EXPECT_EQ(Rows(page), (Texts{"0:0:0.000\t0:0:1.000\t1", "0:0:2.000\t0:0:3.000\t3",
                                 "0:0:1.000\t0:0:2.000\t2"}));
    EXPECT_EQ(page.SegmentList()->currentRow(), 1) << "the moved row stays selected";

    Answer({{0, 0, 4, 0}, {0, 0, 5, 0}, 9});
    page.EditButton()->click();
    EXPECT_EQ(seen, (std::vector<int>{3000})) << "the dialog opens with the segment's values";
    EXPECT_EQ(page.SegmentList()->currentRow(), 1);
    EXPECT_EQ(Rows(page)[1], "0:0:4.000\t0:0:5.000\t9");

    page.SegmentList()->setCurrentRow(2);
    // The deleted row was the last one, so the selection falls back from row 2 to row 1.
    page.DeleteButton()->click();
    EXPECT_EQ(Rows(page), (Texts{"0:0:0.000\t0:0:1.000\t1", "0:0:4.000\t0:0:5.000\t9"}));
    EXPECT_EQ(page.SegmentList()->currentRow(), 1) << "the row above is selected";
    // These changes leave the page unmarked, unlike Add, yet the OK below still has to write them.
    // OK therefore must not depend on the page being marked.
    EXPECT_FALSE(page.IsModified()) << "moving, editing and deleting mark nothing";
    EXPECT_EQ(wave->m_segments.GetCount(), 3) << "only the copy until Apply";

    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    ASSERT_EQ(wave->m_segments.GetCount(), 2);
    EXPECT_EQ(wave->m_segments.GetAt(1)->GetStartMs(), 4000u);
    EXPECT_EQ(wave->m_segments.GetAt(1)->m_repeatCount, 9);
}

TEST_F(DSWavePageTest, SelectingARowChangesNothing) {
    AddSegment(wave, 0, 1000, 1);
    CDSWavePage& page = Open(wave);
    page.SegmentList()->setCurrentRow(0);
    EXPECT_FALSE(page.IsModified());
    // Filling in and selecting a row go through the same list widget as the edits, so neither may
    // be taken for a change, on the row or on its copy.
    EXPECT_FALSE(sheet->IsApplyEnabled());
    EXPECT_EQ(wave->m_nChangeLevel, 0);
    EXPECT_EQ(Copy()->m_nChangeLevel, 0);
}

TEST_F(DSWavePageTest, CancelLeavesTheCueAsItWas) {
    AddSegment(wave, 0, 1000, 1);
    const auto before = kivtest::RecordOf(*wave);
    CDSWavePage& page = Open(wave);
    Answer({{0, 0, 1, 0}, {0, 0, 2, 0}, 1});
    page.AddButton()->click();
    page.TotalLoopsEdit()->setValue(5);
    page.FileNameEdit()->setText("other.wav");
    // QLineEdit sends textEdited only for typing by a user and not for setText, so the test sends
    // it itself to have the page take the name over.
    emit page.FileNameEdit()->textEdited("other.wav");
    ASSERT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(kivtest::RecordOf(*wave), before);
}

TEST_F(DSWavePageTest, TheDialogRefusesEndsItCannotPlayWithAMessage) {
    // The end must lie after the start, so equal times and all zeros are refused, as is 2.999
    // against 3.000. The file is 5050 ms long: 5.051 is refused by one millisecond, while an end
    // exactly at 5.050 is accepted.
    const struct {
        int start[4];
        int end[4];
        const char* message;  // null: accepted
    } cases[] = {
        {{0, 0, 2, 0}, {0, 0, 2, 0}, CSegmentLoopDlg::kEndNotAfterStart},
        {{0, 0, 3, 0}, {0, 0, 2, 999}, CSegmentLoopDlg::kEndNotAfterStart},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, CSegmentLoopDlg::kEndNotAfterStart},
        {{0, 0, 1, 0}, {0, 0, 5, 51}, "past the end of the file (0:0:5.050)"},
        {{0, 0, 1, 0}, {1, 0, 0, 0}, "past the end of the file (0:0:5.050)"},
        {{0, 0, 1, 0}, {0, 0, 5, 50}, nullptr},
    };
    for (const auto& c : cases) {
        // A new set of scripted boxes for each case, so the count of messages belongs to that case
        // alone. The standing answer keeps the refusal's message box from waiting for an operator.
        kivtest::ScriptedMessageBoxes boxes;
        boxes.AnswerAlways(plat::IDOK);
        CSegmentLoopDlg dlg(5050);
        for (int i = 0; i < 4; ++i) {
            dlg.StartField(i)->setValue(c.start[i]);
            dlg.EndField(i)->setValue(c.end[i]);
        }
        const bool accepted = dlg.TryAccept();
        EXPECT_EQ(accepted, c.message == nullptr) << c.end[2] << "." << c.end[3];
        if (c.message) {
            ASSERT_EQ(boxes.Texts().size(), 1u);
            EXPECT_NE(boxes.Texts()[0].find(c.message), std::string::npos) << boxes.Texts()[0];
            // A refusal must leave the dialog unaccepted, so the operator can correct the times
            // instead of losing them.
            EXPECT_NE(dlg.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(boxes.Texts().empty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        }
    }
}

TEST_F(DSWavePageTest, ARefusedSegmentAddsNothingAndResetClearsItsTimes) {
    kivtest::ScriptedMessageBoxes boxes;
    boxes.AnswerAlways(plat::IDOK);
    CDSWavePage& page = Open(wave);
    // Starts at 4 s and ends at 3 s. The refusal comes back to the page as a Cancel, and neither
    // the list nor the working copy may gain a segment.
    Answer({{0, 0, 4, 0}, {0, 0, 3, 0}, 1});
    page.AddButton()->click();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{CSegmentLoopDlg::kEndNotAfterStart}));
    EXPECT_TRUE(Rows(page).empty());
    EXPECT_EQ(Copy()->m_segments.GetCount(), 0);

    CSegmentLoopDlg dlg(-1);
    dlg.StartField(2)->setValue(7);
    dlg.EndField(3)->setValue(9);
    // The two reset buttons work on their own side only: the 9 ms in the end field outlast the
    // first click and go with the second.
    dlg.ResetStartButton()->click();
    EXPECT_EQ(dlg.StartField(2)->value(), 0);
    EXPECT_EQ(dlg.EndField(3)->value(), 9);
    dlg.ResetEndButton()->click();
    EXPECT_EQ(dlg.EndField(3)->value(), 0);
}

TEST_F(DSWavePageTest, AddOnAFileThatCannotBeReadProposesAnEndOfZero) {
    // The name has no file behind it, so no length can be read. The dialog must still open, with
    // an end of 0.
    wave->m_strFilePath = harness.TempPath("gone.wav");
    CDSWavePage& page = Open(wave);
    page.AddButton()->click();  // nothing queued: Cancel
    EXPECT_EQ(seen, (std::vector<int>{0}));
    EXPECT_TRUE(Rows(page).empty());
}

TEST_F(DSWavePageTest, FilesInsideTheSoundsFolderAreStoredRelativeToIt) {
    const std::string sounds = harness.TempPath("sounds");
    std::filesystem::create_directories(sounds + "/act1");
    const std::string inside = File("sounds/act1/bell.wav", Level(800, 500));
    // This name begins with the same letters as the sounds folder but lies next to it, so a plain
    // comparison of beginnings would wrongly shorten it.
    const std::string beside = File("sounds2.wav", Level(800, 500));
    // The folder is stored with a closing slash here; the relative name must still come out as
    // act1/bell.wav, with no slash in front.
    harness.Profile().WriteProfileString("Settings", "DirectorySounds", sounds + "/");
    harness.Profile().WriteProfileString("FileOpenDialog", "WAV", "/last/folder");

    const struct {
        std::string chosen;
        bool typed;
        std::string stored;
    } cases[] = {
        {inside, false, "act1/bell.wav"},
        {inside, true, "act1/bell.wav"},
        {beside, false, beside},
    };
    for (const auto& c : cases) {
        CDSWavePage& page = Open(wave);
        if (c.typed) {
            // A typed name needs both the text and the signal, because setText alone does not
            // count as editing.
            page.FileNameEdit()->setText(QString::fromStdString(c.chosen));
            emit page.FileNameEdit()->textEdited(QString::fromStdString(c.chosen));
        } else {
            kivtest::ScriptedFilePrompts prompts;
            prompts.Choose(c.chosen);
            page.BrowseButton()->click();
            ASSERT_EQ(prompts.AskedPrompts().size(), 1u);
            EXPECT_EQ(prompts.AskedPrompts()[0].title, "Change Sound");
            EXPECT_EQ(prompts.AskedPrompts()[0].defaultExtension, "wav");
            EXPECT_TRUE(prompts.AskedPrompts()[0].open);
            // The field keeps the full path while the sheet is open; the name becomes relative
            // only when it is written to the cue. Browsing also replaces the description with the
            // bare file name.
            EXPECT_EQ(page.FileNameEdit()->text().toStdString(), c.chosen);
            EXPECT_EQ(Copy()->m_strDescription, plat::FileNameOf(c.chosen));
        }
        EXPECT_TRUE(page.IsModified());
        // 800 samples at 11025 per second are 72.56 ms, cut to 0.072.
        EXPECT_EQ(page.InfoLine()->text().toStdString(),
                  "2 Tracks, 16 Bit, 11025 Samples, 0:0:0.072 Length");
        ASSERT_TRUE(sheet->PressButton(plat::IDOK)) << c.chosen;
        EXPECT_EQ(wave->m_strFilePath, c.stored) << c.chosen << (c.typed ? " typed" : "");
        EXPECT_EQ(wave->IntegrityCheck(), 1) << "the stored name finds the file";
        // Browsing has just overwritten this entry with the folder of the chosen file. It is put
        // back so that the prompt after the loop starts from a known folder.
        harness.Profile().WriteProfileString("FileOpenDialog", "WAV", "/last/folder");
    }
    // The folder of the last choice is remembered for the next prompt.
    kivtest::ScriptedFilePrompts prompts;
    prompts.Choose(inside);
    Open(wave).BrowseButton()->click();
    EXPECT_EQ(prompts.AskedPrompts()[0].path, "/last/folder/*.wav");
    // What is remembered is the full folder of the chosen file, even though the cue itself stores
    // a relative name.
    EXPECT_EQ(harness.Profile().GetProfileString("FileOpenDialog", "WAV", ""), sounds + "/act1");
    // A folder name that only begins like the sounds folder is not inside it.
    EXPECT_EQ(CDSWavePage::StoredFileName(sounds + "x/a.wav"), sounds + "x/a.wav");
}

TEST_F(DSWavePageTest, OkOnAPlayingCueLeavesItPlayingWhenNothingNeedsARecue) {
    AddSegment(wave, 0, 3000, 1);
    Go(wave);
    Run(100);
    ASSERT_EQ(wave->GetState(), STATE_PLAYING);
    CDSWavePage& page = Open(wave);
    // Only selects a row, so there is nothing to write that would need the cue to be released.
    page.SegmentList()->setCurrentRow(0);
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(wave->GetState(), STATE_PLAYING);
    // Forgets what was heard before OK, so the samples checked next were played after it.
    ClearHeard(A());
    Run(100);
    EXPECT_FALSE(Heard(A()).empty());
    EXPECT_NE(Heard(A())[0], 0) << "still sounding";
}

TEST_F(DSWavePageTest, ApplyReleasesAPlayingCueBeforeItsSegmentsChange) {
    AddSegment(wave, 0, 3000, 1);
    Go(wave);
    Run(100);
    ASSERT_EQ(wave->GetState(), STATE_PLAYING);
    CDSWavePage& page = Open(wave);
    // Queues a second segment, from 1 to 2 s and played twice, for a cue that is in the middle of
    // its first one.
    Answer({{0, 0, 1, 0}, {0, 0, 2, 0}, 2});
    page.AddButton()->click();
    EXPECT_FALSE(sheet->PressButton(plat::ID_APPLY_NOW)) << "Apply keeps the sheet open";
    // A changed segment list cannot be swapped under a running cue, so Apply takes it out of
    // playing. It is left cued and must not start again by itself, which is checked once more
    // after 300 ms.
    EXPECT_EQ(wave->GetState(), STATE_CUED) << "released and cued again";
    EXPECT_EQ(wave->m_segments.GetCount(), 2);
    Prepared();
    Run(300);
    EXPECT_EQ(wave->GetBusyFaults(), 0);
    EXPECT_EQ(wave->GetState(), STATE_CUED);
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    // The new list plays 3000 + 2 * 1000 = 5000 ms; one millisecond either way is allowed for
    // rounding.
    EXPECT_NEAR(wave->GetLength(), 5000, 1) << "3 s once and 1 s twice";
}

TEST_F(DSWavePageTest, ThePreviewPlaysACopyOnTheTestDeviceAndStops) {
    wave->m_strFilePath = File("ramp.wav", Ramp(kRate / 2));  // 500 ms
    CDSWavePage& page = Open(wave);
    page.PlayButton()->click();
    CEffect* preview = sheet->GetPreviewEffect();
    ASSERT_NE(preview, nullptr);
    // The preview is a third effect, neither the row in the show nor the working copy, so playing
    // it disturbs neither of them.
    EXPECT_NE(preview, wave);
    EXPECT_NE(preview, copy.get());
    // Play and Stop take turns, and only one of them is shown at a time. The page need not be on
    // screen for this, hence isVisibleTo.
    EXPECT_FALSE(page.PlayButton()->isVisibleTo(&page));
    EXPECT_TRUE(page.StopButton()->isVisibleTo(&page));
    Run(200);
    // The ramp lets a heard sample be traced back to its frame in the file, so finding frame 0
    // proves that nothing was skipped at the start.
    std::vector<long long> frames = RampFrames(A());
    ASSERT_FALSE(frames.empty());
    EXPECT_NE(std::find(frames.begin(), frames.end(), 0), frames.end()) << "from the top";
    EXPECT_EQ(wave->GetState(), STATE_IDLE) << "the row of the show is never started";

    page.StopButton()->click();
    EXPECT_EQ(sheet->GetPreviewEffect(), nullptr);
    EXPECT_TRUE(page.PlayButton()->isVisibleTo(&page));
    // Drops the samples played before Stop, so the loop below looks only at what came after it.
    ClearHeard(A());
    Run(100);
    for (int32_t s : Heard(A())) ASSERT_EQ(s, 0) << "silent after Stop";

    // Played to its end, Play comes back by itself.
    page.PlayButton()->click();
    // The file lasts 500 ms and the limit is 2000 ms, so the button has to come back because the
    // preview ended, without a click on Stop.
    EXPECT_TRUE(RunUntil([&] { return page.PlayButton()->isVisibleTo(&page); }, 2000));
    ASSERT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(wave->GetState(), STATE_IDLE);
}

TEST_F(DSWavePageTest, CancelStopsARunningPreview) {
    CDSWavePage& page = Open(wave);
    page.PlayButton()->click();
    ASSERT_NE(sheet->GetPreviewEffect(), nullptr);
    // Only 50 ms of a 5050 ms file have passed, so the preview cannot have ended by itself and its
    // absence afterwards is the work of Cancel.
    Run(50);
    ASSERT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(sheet->GetPreviewEffect(), nullptr);
    ClearHeard(A());
    Run(100);
    for (int32_t s : Heard(A())) ASSERT_EQ(s, 0);
}

}  // namespace
