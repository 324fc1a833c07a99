// The fade's page in the effect property sheet: the targets it offers, its
// values from the fade, edits into the working copy, Apply / OK into the
// fade, Cancel, range checks, and the preview, which plays a copy of the
// target and never the row of the show.
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "engine/core/FadeEffect.h"
#include "engine/sheets/FadePage.h"
#include "tests/sheets/ControlPagesFixture.h"

namespace {

using kivtest::SheetSound;

class FadePageTest : public kivtest::ControlPagesFixture {
protected:
    // The order of the rows matters, as the page offers sounds above the fade. The autofollow
    // stands between the two sounds to show that it is skipped, so the wave is offered at index 0
    // and the CD cue at 1. The length is in milliseconds: 2500 shows as 2.5 on the page.
    FadePageTest() {
        wave = Add(EFFECT_WAVE, "1", "Rain");
        Add(EFFECT_AUTOFOLLOW, "", "");
        cd = Add(EFFECT_CD, "2", "Overture");
        fade = AddAs<CFadeEffect>(EFFECT_FADE, "3");
        fade->SetDuration(2500);
        fade->SetFadeType(CFadeEffect::FADE_LOG);
        fade->SetTarget(wave);
        fade->RefreshDescription();
    }
    // Needs an open sheet, so call Open() first.
    CFadePage& Page() { return PageOf<CFadePage>(PAGE_FADE); }

    CEffect* wave = nullptr;
    CEffect* cd = nullptr;
    CFadeEffect* fade = nullptr;
};

TEST_F(FadePageTest, ShowsTheFadeAndOffersOnlyTheSoundsAboveIt) {
    // Added after the fade and so below it: a sound of the right type that still must not be
    // offered.
    Add(EFFECT_WAVE, "4", "After the fade");
    Open(fade);
    ASSERT_EQ(sheet->GetPage(0), sheet->GetPageOf(PAGE_FADE));
    CFadePage& page = Page();
    ASSERT_EQ(page.TargetBox()->count(), 2) << "the autofollow and the row below are left out";
    EXPECT_EQ(page.TargetBox()->itemText(0).toStdString(), wave->GetListText());
    EXPECT_EQ(page.TargetBox()->itemText(1).toStdString(), cd->GetListText());
    EXPECT_EQ(page.TargetBox()->currentIndex(), 0);
    EXPECT_EQ(page.LengthEdit()->text(), "2.5");
    EXPECT_TRUE(page.FadeTypeButton(CFadeEffect::FADE_LOG)->isChecked());
    // isVisibleTo asks whether the button would show if the page did, so the check doesn't depend
    // on the window being on screen.
    EXPECT_TRUE(page.PreviewButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.StopButton()->isVisibleTo(&page));
}

TEST_F(FadePageTest, WithoutATargetTheLastOfferedIsTaken) {
    fade->SetTarget(nullptr);
    Open(fade);
    EXPECT_EQ(Page().TargetBox()->currentIndex(), 1);
    // The page writes its choice into the copy as it opens, without any edit by the user.
    EXPECT_EQ(static_cast<CFadeEffect*>(copy.get())->GetTargetAsSet(), cd);
    EXPECT_EQ(fade->GetTargetAsSet(), nullptr) << "only the copy until Apply";
}

TEST_F(FadePageTest, AFadeFirstInItsListOffersNothing) {
    std::unique_ptr<CEffect> ownedFirst = list->CreateEffect(EFFECT_FADE);
    auto* first = dynamic_cast<CFadeEffect*>(ownedFirst.get());
    // The row has nothing above it, so there is no sound to offer. The raw pointer was taken
    // before the move and is used from here on.
    ASSERT_EQ(list->InsertEffect(0, std::move(ownedFirst)), 0);
    Open(first);
    EXPECT_EQ(Page().TargetBox()->count(), 0);
    // The condition avoids asking for the index of a null page; -1 here means that the sheet has
    // no mixer page.
    EXPECT_EQ(sheet->GetPageOf(PAGE_MIXER) ? sheet->GetPageIndex(sheet->GetPageOf(PAGE_MIXER)) : -1,
              -1);
    // A fade without a target is accepted and stays without one.
    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(first->GetTargetAsSet(), nullptr);
}

TEST_F(FadePageTest, EditsGoToTheCopyAndApplyWritesTheFade) {
    Open(fade);
    CFadePage& page = Page();
    auto* working = static_cast<CFadeEffect*>(copy.get());
    const std::string before = fade->m_strDescription;

    page.TargetBox()->setCurrentIndex(1);
    // 4.2509 seconds are 4250.9 ms, and the fraction is dropped and not rounded up to 4251.
    page.LengthEdit()->SetText("4.2509");
    page.FadeTypeButton(CFadeEffect::FADE_ANTILOG)->click();
    EXPECT_EQ(working->GetTargetAsSet(), cd);
    EXPECT_EQ(working->GetLength(), 4250) << "cut toward zero";
    // Three edits were made, and each must raise the copy's change level by at least one on
    // average.
    EXPECT_GE(working->m_nChangeLevel, 3);
    EXPECT_EQ(working->m_strDescription, "FADE (4.250) Q2 Overture");
    EXPECT_EQ(fade->GetTargetAsSet(), wave);
    EXPECT_EQ(fade->GetLength(), 2500);
    EXPECT_EQ(fade->m_strDescription, before);
    EXPECT_TRUE(sheet->IsApplyEnabled());

    // Returns false because the sheet stays open, not because Apply failed; the checks below show
    // the values in the fade.
    EXPECT_FALSE(sheet->PressButton(plat::ID_APPLY_NOW));
    EXPECT_EQ(fade->GetTargetAsSet(), cd);
    EXPECT_EQ(fade->GetLength(), 4250);
    EXPECT_EQ(fade->GetFadeType(), CFadeEffect::FADE_ANTILOG);
    EXPECT_EQ(fade->m_strDescription, "FADE (4.250) Q2 Overture");
    EXPECT_FALSE(sheet->IsApplyEnabled());

    // An edit after Apply has to reach the fade too, this time through OK.
    page.FadeTypeButton(CFadeEffect::FADE_LINEAR)->click();
    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(fade->GetFadeType(), CFadeEffect::FADE_LINEAR);
}

TEST_F(FadePageTest, CancelLeavesTheFadeAndTheListAsTheyWere) {
    const std::string description = fade->m_strDescription;
    const int rows = list->GetCount();
    Open(fade);
    CFadePage& page = Page();
    page.TargetBox()->setCurrentIndex(1);
    page.LengthEdit()->SetText("9");
    page.FadeTypeButton(CFadeEffect::FADE_LINEAR)->click();
    // Leaves a preview running, so that Cancel has to end it as well as drop the edits.
    page.OnPreview();
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    // The edits raised the copy's level, and Cancel sets it back to 0.
    EXPECT_EQ(copy->m_nChangeLevel, 0);
    EXPECT_EQ(sheet->GetPreviewEffect(), nullptr) << "the preview ends with the sheet";
    EXPECT_EQ(fade->GetTargetAsSet(), wave);
    EXPECT_EQ(fade->GetLength(), 2500);
    EXPECT_EQ(fade->GetFadeType(), CFadeEffect::FADE_LOG);
    EXPECT_EQ(fade->m_strDescription, description);
    EXPECT_EQ(fade->m_nChangeLevel, 0);
    EXPECT_EQ(list->GetCount(), rows);
    for (int i = 0; i < list->GetCount(); ++i)
        EXPECT_EQ(list->GetEffect(i)->GetState(), STATE_IDLE) << i;
}

TEST_F(FadePageTest, ALengthOutsideItsRangeKeepsThePageOpen) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"-0.5", false}, {"1000.5", false}, {"five", false},
                 {"", false},     {"0", true},       {"1000", true}};
    // The accepted lengths come last because they change the fade: after "0" its length is no
    // longer the 2500 that the refused cases check for. Both ends of the range, 0 and 1000, are
    // allowed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Open(fade);
        kivtest::ScriptedMessageBoxes boxes;
        // An answer is queued only where a message is expected.
        if (!c.accepted) boxes.Answer(plat::IDOK);
        Page().LengthEdit()->SetText(c.text);
        EXPECT_EQ(sheet->PressButton(plat::IDOK), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(boxes.Texts(),
                      std::vector<std::string>{"Please enter a number between 0 and 1000."});
            EXPECT_EQ(fade->GetLength(), 2500) << "nothing applied";
            EXPECT_EQ(sheet->GetResult(), 0);
        }
        sheet.reset();
    }
}

TEST_F(FadePageTest, PreviewPlaysACopyAndNeverTheRowOfTheShow) {
    auto* row = static_cast<SheetSound*>(wave);
    // The show is running: the target plays, its cue count already spent.
    row->Cue();
    row->Play(PLAY_MANUAL);
    // Counted after the row has started and before the sheet opens, so any later difference would
    // come from the preview.
    const int cues = row->cues;
    const int plays = row->plays;
    Open(fade);
    CFadePage& page = Page();

    page.PreviewButton()->click();
    CEffect* preview = sheet->GetPreviewEffect();
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview, wave);
    EXPECT_EQ(preview->GetType(), EFFECT_WAVE);
    EXPECT_EQ(preview->GetState(), STATE_PLAYING);
    EXPECT_EQ(list->GetIndex(preview), -1) << "no row of the list";
    EXPECT_FALSE(page.PreviewButton()->isVisibleTo(&page));
    EXPECT_TRUE(page.StopButton()->isVisibleTo(&page));

    page.StopButton()->click();
    EXPECT_EQ(sheet->GetPreviewEffect(), nullptr);
    EXPECT_TRUE(page.PreviewButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.StopButton()->isVisibleTo(&page));
    // Delivers messages still waiting, so that a late effect of the stop on the row or its owner
    // would be seen by the checks below.
    harness.Pump();

    EXPECT_EQ(row->GetState(), STATE_PLAYING) << "the show's row plays on";
    EXPECT_EQ(row->cues, cues);
    EXPECT_EQ(row->plays, plays);
    EXPECT_EQ(row->stops, 0);
    EXPECT_TRUE(owner.Of(WM_EFFECT_RELEASED).empty()) << "the document hears nothing of it";
}

TEST_F(FadePageTest, ASheetClosedDuringAPreviewStopsIt) {
    Open(fade);
    Page().OnPreview();
    ASSERT_NE(sheet->GetPreviewEffect(), nullptr);
    // Destroys the sheet with no button pressed, so its destruction alone has to end the preview.
    sheet.reset();
    harness.Pump();
    EXPECT_EQ(wave->GetState(), STATE_IDLE);
}

TEST_F(FadePageTest, APreviewThatEndsByItselfShowsPreviewAgain) {
    Open(fade);
    CFadePage& page = Page();
    page.OnPreview();
    CEffect* preview = sheet->GetPreviewEffect();
    ASSERT_NE(preview, nullptr);
    // Stands in for a sound reaching its end. The page changes its buttons only once the message
    // is pumped, and the preview pointer isn't used after this.
    preview->Release(RELEASE_FINISHED);
    harness.Pump();
    EXPECT_TRUE(page.PreviewButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.StopButton()->isVisibleTo(&page));
    // Stopped afterwards: nothing left to stop, nothing fails.
    page.OnStopPreview();
    EXPECT_EQ(sheet->GetPreviewEffect(), nullptr);
}

}  // namespace
