// The mixer pages of the effect property sheet: which sheets show them, the
// levels shown from the effect's mixer, slider and decibel edits, Ctrl moving
// the assigned channels together, the live levels of a playing effect, Apply
// and OK into the effect's record, and Cancel putting everything back, the
// assignments that were applied at once included.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <vector>

#include "engine/core/FadeEffect.h"
#include "engine/sheets/ChannelPage.h"
#include "engine/sheets/ChannelPluginPage.h"
#include "engine/sheets/FadePage.h"
#include "tests/sheets/ControlPagesFixture.h"
#include "tests/sheets/SheetTestSupport.h"

namespace {

using kivtest::RecordOf;
using Side = CChannelPage;

// Two mixers are compared by the bytes that Serialize stores, so a value it does not write is not
// compared.
kivtest::Bytes MixerRecord(CChannelMixer& mixer) {
    kivtest::Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    mixer.Serialize(ar);
    return bytes;
}

// A wave row that remembers the levels it was given while playing.
class LevelSound : public kivtest::SheetSound {
public:
    explicit LevelSound(plat::HWND notify) : SheetSound(notify) {}
    // Copies only the row itself: the log and the counter of a clone start empty, so calls on the
    // working copy do not appear in the counts of the row in the list.
    LevelSound(const LevelSound& other) : SheetSound(other) {}
    std::unique_ptr<CEffect> Clone() const override { return std::make_unique<LevelSound>(*this); }
    // Notes the mixer it is handed, not the row's own, which is how a test sees levels that were
    // heard but not yet applied. Channel 3's flag and channel 1's two sides are enough for the
    // tests here.
    void AdjustVolume(CChannelMixer& levels) override {
        heard.push_back(
            {levels.GetAssignFlag(3), levels.GetVolumeLeft(1), levels.GetVolumeRight(1)});
    }
    // Counts the call and then lets the base do its work, so the row behaves as it would without
    // the counter.
    int ApplyChanges() override {
        ++applied;
        return SheetSound::ApplyChanges();
    }
    struct Heard {
        int assign3, left1, right1;
    };
    std::vector<Heard> heard;
    int applied = 0;
};

class ChannelPageTest : public kivtest::ControlPagesFixture {
protected:
    // levelWaves is a member, so it is in place before this body runs and Add returns a
    // LevelSound. Levels run from 0, silence, to 10000, full. Channel 1 has equal sides, while
    // channels 2 and 4 have one high and one very low side, which lets the tests reach the limit
    // at silence. Channel 3 stays unassigned.
    ChannelPageTest() {
        wave = dynamic_cast<LevelSound*>(Add(EFFECT_WAVE, "1", "Rain"));
        CChannelMixer& mixer = wave->m_assignments;
        mixer.SetVolumeLeft(1, 9500);
        mixer.SetVolumeRight(1, 9500);
        mixer.SetAssignFlag(2, 1);
        mixer.SetVolumeLeft(2, 8000);
        mixer.SetVolumeRight(2, 300);
        mixer.SetAssignFlag(4, 1);
        mixer.SetVolumeLeft(4, 10000);
        mixer.SetVolumeRight(4, 700);
    }
    // The page is activated first because PageOf expects a page that has already been initialised.
    CChannelPage& Mixer() {
        sheet->SetActivePage(sheet->GetPageOf(PAGE_MIXER));
        return PageOf<CChannelPage>(PAGE_MIXER);
    }
    // The wave as a row set up by hand, to compare records with.
    std::unique_ptr<CEffect> Expected() {
        // The copy holds the row's state at the moment of the call, so it has to be taken before
        // the sheet changes anything.
        return std::unique_ptr<CEffect>(list->CreateEffect(wave));
    }

    // Declared after the base's own wave class, so it is registered later and takes its place for
    // these tests.
    kivtest::ScopedEffectClass levelWaves{EFFECT_WAVE,
                                          [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                              auto e = std::make_unique<LevelSound>(h);
                                              e->m_nType = EFFECT_WAVE;
                                              e->m_strTypeName = "Wave";
                                              return e;
                                          }};
    // Not owned here: the row was handed to the list when it was added.
    LevelSound* wave = nullptr;
};

TEST_F(ChannelPageTest, SoundSheetsShowTheMixerAndControlSheetsDoNot) {
    struct Case {
        int type;
        bool mixer;
        bool levels;
    };
    // The two flags are independent. MIDI commands and MSC show the mixer for its assignments
    // only, with the levels disabled; wait and stop have no mixer page, so their levels value is
    // not looked at.
    const Case cases[] = {
        {EFFECT_WAVE, true, true},          {EFFECT_CD, true, true},
        {EFFECT_MIDI_SEQUENCE, true, true}, {EFFECT_MIDI_COMMAND, true, false},
        {EFFECT_MSC, true, false},          {EFFECT_WAIT, false, true},
        {EFFECT_STOP, false, true},
    };
    for (const Case& c : cases) {
        CEffect* effect = Add(c.type, "9", "");
        ASSERT_NE(effect, nullptr) << c.type;
        Open(effect);
        plat::PropertyPage* page = sheet->GetPageOf(PAGE_MIXER);
        ASSERT_NE(page, nullptr);
        // GetPageOf returns the page even when the sheet does not show it; a negative index is
        // what tells that it is left out.
        EXPECT_EQ(sheet->GetPageIndex(page) >= 0, c.mixer) << c.type;
        EXPECT_LT(sheet->GetPageIndex(sheet->GetPageOf(PAGE_PLUGIN_MIXER)), 0) << c.type;
        if (c.mixer) {
            EXPECT_EQ(page->GetCaption(), "Mixer");
            CChannelPage& mixer = Mixer();
            // Channel 1 is assigned in a new mixer.
            ASSERT_TRUE(mixer.AssignBox(1)->isChecked()) << c.type;
            EXPECT_TRUE(mixer.AssignBox(1)->isEnabled());
            EXPECT_EQ(mixer.Slider(1, Side::LEFT)->isEnabled(), c.levels) << c.type;
            EXPECT_EQ(mixer.Edit(1, Side::RIGHT)->isEnabled(), c.levels) << c.type;
            EXPECT_EQ(mixer.GangBox(1)->isEnabled(), c.levels) << c.type;
            // Assigning a channel never enables levels there either.
            mixer.AssignBox(5)->click();
            EXPECT_EQ(mixer.Slider(5, Side::LEFT)->isEnabled(), c.levels) << c.type;
        }
        EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
        // Open replaces the working copy before it makes the new sheet, so the old sheet, which
        // was given a pointer to the old copy, has to go first.
        sheet.reset();
    }
}

TEST_F(ChannelPageTest, ShowsTheEffectsLevelsAsAttenuation) {
    Open(wave);
    CChannelPage& page = Mixer();
    // The page shows the distance from full level in hundredths: 10000 - 9500 = 500 reads 5.00,
    // and 10000 - 300 = 9700 reads 97.00. The slider holds the same distance, so 0 is the top.
    EXPECT_EQ(page.Edit(1, Side::LEFT)->text(), "5.00");
    EXPECT_EQ(page.Edit(1, Side::RIGHT)->text(), "5.00");
    EXPECT_EQ(page.Slider(1, Side::LEFT)->value(), 500);
    EXPECT_EQ(page.Slider(1, Side::RIGHT)->value(), 500);
    EXPECT_EQ(page.Edit(2, Side::LEFT)->text(), "20.00");
    EXPECT_EQ(page.Edit(2, Side::RIGHT)->text(), "97.00");
    EXPECT_EQ(page.Slider(4, Side::LEFT)->value(), 0) << "full level at the top";
    EXPECT_TRUE(page.GangBox(1)->isChecked());
    EXPECT_FALSE(page.GangBox(2)->isChecked());
    EXPECT_FALSE(page.AssignBox(3)->isChecked());
    EXPECT_FALSE(page.Slider(3, Side::LEFT)->isEnabled()) << "unassigned";
    EXPECT_TRUE(page.Slider(2, Side::LEFT)->isEnabled());
    EXPECT_FALSE(page.IsModified());
}

TEST_F(ChannelPageTest, TypedAttenuationSetsTheLevel) {
    Open(wave);
    CChannelPage& page = Mixer();
    struct Case {
        const char* text;
        int level;
        int slider;
    };
    // The text is multiplied by 100 and cut, not rounded: 12.349 gives 1234 and a level of 10000 -
    // 1234 = 8766. Values outside 0 to 100 stop at the ends, even 1e30, which is far beyond the
    // range of an int.
    const Case cases[] = {
        {"150", 0, 10000},  // beyond silence: the slider's end
        {"-3", 10000, 0},   // above full level
        {"12.349", 8766, 1234},
        {"1e30", 0, 10000},
    };
    for (const Case& c : cases) {
        page.Edit(2, Side::RIGHT)->setText(c.text);
        EXPECT_EQ(page.PrivateMixer().GetVolumeRight(2), c.level) << c.text;
        EXPECT_EQ(page.Slider(2, Side::RIGHT)->value(), c.slider) << c.text;
        EXPECT_EQ(page.PrivateMixer().GetVolumeLeft(2), 8000) << "not ganged";
    }
    // Half-typed text moves nothing.
    for (const char* text : {"", "-", "abc"}) {
        // The level is still the 0 left by the last case above, so text that is not yet a number
        // must neither move it nor put it back to some default.
        page.Edit(2, Side::RIGHT)->setText(text);
        EXPECT_EQ(page.PrivateMixer().GetVolumeRight(2), 0) << text;
    }
    // A ganged strip: the other side takes the text and the level.
    page.Edit(1, Side::LEFT)->setText("6");
    EXPECT_EQ(page.PrivateMixer().GetVolumeLeft(1), 9400);
    EXPECT_EQ(page.PrivateMixer().GetVolumeRight(1), 9400);
    // The other side takes the text as typed, "6" and not "6.00", while both levels become 10000 -
    // 600 = 9400.
    EXPECT_EQ(page.Edit(1, Side::RIGHT)->text(), "6");
    EXPECT_EQ(page.Slider(1, Side::RIGHT)->value(), 600);
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(wave->m_assignments.GetVolumeLeft(1), 9500) << "only the page's copy";
}

TEST_F(ChannelPageTest, CtrlMovesEveryAssignedChannelByTheSameAmount) {
    Open(wave);
    CChannelPage& page = Mixer();
    bool ctrl = false;
    // The probe stands in for the keyboard and reads the local by reference, so the key can be
    // pressed in the middle of the test.
    page.SetCtrlProbe([&ctrl] { return ctrl; });
    // Without Ctrl only the strip (and its ganged side) moves.
    page.Slider(1, Side::RIGHT)->setValue(1000);
    // The slider went from 500 to 1000, so the ganged left side follows the right one to 9000, and
    // channel 2 stays at 8000.
    EXPECT_EQ(page.PrivateMixer().GetVolumeLeft(1), 9000);
    EXPECT_EQ(page.PrivateMixer().GetVolumeLeft(2), 8000);

    ctrl = true;
    page.Slider(1, Side::RIGHT)->setValue(2000);  // down by 1000
    // The slider's move from 1000 to 2000 is a change of -1000, and that is added to both sides of
    // every assigned channel, ganged or not. Channel 2 goes from 8000 to 7000 on the left, and its
    // right side stops at 0 instead of 300 - 1000. Channel 4 goes from 10000 to 9000 and from 700
    // to 0.
    EXPECT_EQ(page.PrivateMixer().GetVolumeRight(1), 8000);
    EXPECT_EQ(page.PrivateMixer().GetVolumeLeft(2), 7000);
    EXPECT_EQ(page.PrivateMixer().GetVolumeRight(2), 0) << "not below silence";
    EXPECT_EQ(page.PrivateMixer().GetVolumeLeft(4), 9000);
    EXPECT_EQ(page.PrivateMixer().GetVolumeRight(4), 0);
    EXPECT_EQ(page.PrivateMixer().GetVolumeLeft(3), wave->m_assignments.GetVolumeLeft(3))
        << "unassigned channels stay";
    EXPECT_EQ(page.Edit(2, Side::LEFT)->text(), "30.00");
    EXPECT_EQ(page.Slider(4, Side::LEFT)->value(), 1000);
}

TEST_F(ChannelPageTest, OkWritesTheMixerIntoTheEffectsRecord) {
    // Taken before the sheet opens. The same edits are made on it by hand further down, so the two
    // records must end up equal.
    std::unique_ptr<CEffect> expected = Expected();
    Open(wave);
    CChannelPage& page = Mixer();
    page.AssignBox(3)->click();
    // Ganging comes before the typing, so the 10 entered on the left sets both sides to 9000.
    page.GangBox(3)->click();
    page.Edit(3, Side::LEFT)->setText("10");
    page.AssignBox(4)->click();
    page.Slider(2, Side::LEFT)->setValue(2500);
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));

    CChannelMixer& mixer = expected->m_assignments;
    mixer.SetAssignFlag(3, 1);
    mixer.SetGangFlag(3, 1);
    mixer.SetVolumeLeft(3, 9000);
    mixer.SetVolumeRight(3, 9000);
    mixer.SetAssignFlag(4, 0);
    // The slider at 2500 means a level of 7500. The right side of channel 2 keeps its 300, since
    // that strip is not ganged.
    mixer.SetVolumeLeft(2, 7500);
    // The id and cue number are taken over from the row, so the comparison rests on the mixer and
    // the rest of the row's state.
    expected->m_nId = wave->m_nId;
    expected->m_strCueNumber = wave->m_strCueNumber;
    EXPECT_EQ(RecordOf(*wave), RecordOf(*expected));
    EXPECT_EQ(MixerRecord(copy->m_assignments), MixerRecord(mixer)) << "the working copy follows";
}

TEST_F(ChannelPageTest, CancelLeavesTheEffectAsItWas) {
    // The idle pass runs first and must restore the row completely, because the playing pass
    // starts from the same one.
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "idle");
        if (playing) {
            ASSERT_EQ(wave->Play(PLAY_MANUAL), 1);
        }
        const kivtest::Bytes before = RecordOf(*wave);
        Open(wave);
        CChannelPage& page = Mixer();
        // Assign changes reach the effect at once.
        page.AssignBox(3)->click();
        EXPECT_EQ(wave->m_assignments.GetAssignFlag(3), 1);
        // An assignment does not wait for Apply: it is written into the row's own mixer and
        // ApplyChanges is called on it. This is why Cancel has to undo it actively and not just
        // drop the page's copy.
        EXPECT_GE(wave->applied, 1);
        page.AssignBox(2)->click();
        page.Edit(1, Side::LEFT)->setText("40");
        if (playing) {
            ASSERT_FALSE(wave->heard.empty());
            // An attenuation of 40 is a level of 6000. Level edits are sent to a playing row
            // straight away, though its record has not taken them yet.
            EXPECT_EQ(wave->heard.back().left1, 6000) << "heard at once";
        }
        // Emptied so that whatever is found after Cancel was sent by Cancel itself.
        wave->heard.clear();
        ASSERT_TRUE(sheet->PressButton(plat::IDCANCEL));
        EXPECT_EQ(RecordOf(*wave), before);
        EXPECT_EQ(wave->m_assignments.GetAssignFlag(3), 0);
        // Cancel hands the original levels to the row in both passes, idle as well as playing.
        ASSERT_FALSE(wave->heard.empty());
        EXPECT_EQ(wave->heard.back().assign3, 0);
        EXPECT_EQ(wave->heard.back().left1, 9500) << "the live levels undone";
        sheet.reset();
    }
}

TEST_F(ChannelPageTest, ApplyThenCancelKeepsWhatWasApplied) {
    Open(wave);
    CChannelPage& page = Mixer();
    page.AssignBox(3)->click();
    page.Edit(2, Side::LEFT)->setText("0");
    // PressButton tells whether the sheet closed, so Apply gives false. From here on Cancel goes
    // back to the applied state, not to the one the sheet was opened with.
    ASSERT_FALSE(sheet->PressButton(plat::ID_APPLY_NOW));
    page.AssignBox(4)->click();
    ASSERT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(wave->m_assignments.GetAssignFlag(3), 1);
    EXPECT_EQ(wave->m_assignments.GetVolumeLeft(2), 10000);
    // The click took channel 4 out of the row at once; Cancel puts back the assignment as it stood
    // at Apply, which still had it.
    EXPECT_EQ(wave->m_assignments.GetAssignFlag(4), 1) << "the later change undone";
}

// The fade's sheet: the mixer page that suits the target's pair mode.
class FadeMixerTest : public ChannelPageTest {
protected:
    // The base has already added the stereo wave, so this one is the second row. Pair mode turns
    // its channels into single ones with one level each, set by SetVolume instead of a left and a
    // right level.
    FadeMixerTest() {
        pairs = dynamic_cast<LevelSound*>(Add(EFFECT_WAVE, "2", "Sixteen"));
        pairs->m_assignments.SetPairMode(1);
        pairs->m_assignments.SetAssignFlag(2, 1);
        pairs->m_assignments.SetVolume(2, 6000);
        fade = AddAs<CFadeEffect>(EFFECT_FADE, "3");
        fade->SetTarget(pairs);
    }
    // The sheet can have a page object without showing it, so the page's index decides.
    bool Shown(EffectPageKind kind) const {
        return sheet->GetPageIndex(sheet->GetPageOf(kind)) >= 0;
    }
    LevelSound* pairs = nullptr;
    CFadeEffect* fade = nullptr;
};

TEST_F(FadeMixerTest, ThePairModeOfTheTargetPicksTheMixerPage) {
    // The fade points at the wave in pair mode, so the plug-in page is shown from the start.
    Open(fade);
    EXPECT_TRUE(Shown(PAGE_PLUGIN_MIXER));
    EXPECT_FALSE(Shown(PAGE_MIXER));
    auto& fadePage = PageOf<CFadePage>(PAGE_FADE);
    fadePage.TargetBox()->setCurrentIndex(0);  // the stereo wave
    EXPECT_TRUE(Shown(PAGE_MIXER));
    EXPECT_FALSE(Shown(PAGE_PLUGIN_MIXER));
    // The target box lists the waves in row order, so 0 is the stereo wave and 1 the one in pair
    // mode. Switching back checks that the page change works in both directions on one open sheet.
    fadePage.TargetBox()->setCurrentIndex(1);
    EXPECT_TRUE(Shown(PAGE_PLUGIN_MIXER));
    EXPECT_EQ(sheet->GetPageCount(), 4) << "one mixer page at a time";
}

TEST_F(FadeMixerTest, ThePlugInMixerEditsSixteenMonoChannels) {
    // The levels belong to the fade itself, not to its target. Channel 5 starts at only 500 so
    // that the common move below has to stop at silence.
    fade->m_assignments.SetPairMode(1);
    fade->m_assignments.SetAssignFlag(2, 1);
    fade->m_assignments.SetVolume(2, 6000);
    fade->m_assignments.SetAssignFlag(5, 1);
    fade->m_assignments.SetVolume(5, 500);
    // Cancel has to come first: it leaves the fade unchanged, so the OK pass starts from the same
    // levels. After OK channel 2 would no longer be at 6000.
    for (int button : {plat::IDCANCEL, plat::IDOK}) {
        SCOPED_TRACE(button);
        const kivtest::Bytes before = RecordOf(*fade);
        Open(fade);
        sheet->SetActivePage(sheet->GetPageOf(PAGE_PLUGIN_MIXER));
        auto& page = PageOf<CChannelPluginPage>(PAGE_PLUGIN_MIXER);
        EXPECT_TRUE(page.OnBox(2)->isChecked());
        EXPECT_FALSE(page.OnBox(3)->isChecked());
        // Here the field shows the level itself, 6000 as 60.00, while the slider still counts down
        // from the top, 10000 - 6000 = 4000. The stereo page shows the attenuation in its fields
        // instead.
        EXPECT_EQ(page.Edit(2)->text(), "60.00");
        EXPECT_EQ(page.Slider(2)->value(), 4000);

        page.Edit(7)->setText("95");
        EXPECT_EQ(page.PrivateMixer().GetVolume(7), 9500);
        EXPECT_EQ(page.Slider(7)->value(), 500);
        // Switched on after its level was typed and before the Ctrl move, so channel 7 takes part
        // in that move and goes from 9500 to 8500, shown as 85.00.
        page.OnBox(7)->click();
        bool ctrl = true;
        page.SetCtrlProbe([&ctrl] { return ctrl; });
        page.Slider(2)->setValue(5000);  // down by 1000
        EXPECT_EQ(page.PrivateMixer().GetVolume(2), 5000);
        EXPECT_EQ(page.PrivateMixer().GetVolume(5), 0) << "not below silence";
        EXPECT_EQ(page.Edit(7)->text(), "85.00");
        // Channel 3 is off, so the common move passes it by and it keeps the fade's own level.
        EXPECT_EQ(page.PrivateMixer().GetVolume(3), fade->m_assignments.GetVolume(3));
        // Unlike the stereo page's assign boxes, switching a channel on here is not written to the
        // fade before Apply or OK.
        EXPECT_EQ(fade->m_assignments.GetAssignFlag(7), 0) << "nothing before Apply";
        ASSERT_TRUE(sheet->PressButton(button));
        if (button == plat::IDCANCEL) {
            EXPECT_EQ(RecordOf(*fade), before);
        } else {
            EXPECT_EQ(fade->m_assignments.GetAssignFlag(7), 1);
            EXPECT_EQ(fade->m_assignments.GetVolume(7), 8500);
            EXPECT_EQ(fade->m_assignments.GetVolume(2), 5000);
            EXPECT_EQ(fade->m_assignments.GetVolume(5), 0);
            EXPECT_EQ(fade->m_assignments.GetPairMode(), 1);
        }
        // Ends the page while the local that its probe refers to still exists, and before Open
        // replaces the working copy.
        sheet.reset();
    }
}

}  // namespace
