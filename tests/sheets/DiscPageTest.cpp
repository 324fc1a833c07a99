// The CD cue's page in the effect property sheet: the drives offered, the
// settings shown and edited in the working copy (whose description follows
// them), OK into the cue, its record and the default aux device, Cancel,
// the ranges that keep the page open, and the preview's buttons.
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/CDDriveList.h"
#include "engine/devices/DiscEffect.h"
#include "engine/devices/SoundDeviceList.h"
#include "engine/sheets/DiscPage.h"
#include "platform/audio/TestDevice.h"
#include "support/CdImage.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"
#include "tests/sheets/SheetTestSupport.h"

namespace {

// Drives D: (three tracks) and E: (one), each an image; group 1 plays on a
// test device at the disc's rate.
class DiscPageTest : public kivtest::QtTest {
protected:
    // Runs after the member initialisers, so the list, engine and images already exist. The cue
    // asks for track 2 on E:, which has only one track, so a preview needs another drive before it
    // can play. The raw pointer is taken before the move, because the unique_ptr is empty
    // afterwards, and GetCount() - 1 puts the cue ahead of the last row.
    DiscPageTest() {
        SetCDDriveList(&drives);
        std::unique_ptr<CEffect> made = list->CreateEffect(EFFECT_CD);
        disc = dynamic_cast<CDiscEffect*>(made.get());
        EXPECT_NE(disc, nullptr);
        disc->m_strDrive = "CD_Audio_E:";
        disc->m_bWholeDisc = 0;
        disc->m_nTrack = 2;
        disc->m_nStartSeconds = 3;
        disc->m_nAuxDevice = 4;
        disc->m_assignments.SetAssignFlag(1, 1);
        disc->RefreshDescription();
        EXPECT_GE(list->InsertEffect(list->GetCount() - 1, std::move(made)), 0);
    }
    // The sheet was built with plain pointers to the cue and the copy, so it goes first. The drive
    // list is unset here because the member it points to dies right after this body.
    ~DiscPageTest() override {
        sheet.reset();
        copy.reset();
        owner.DestroyWindow();
        SetCDDriveList(nullptr);
        ResetWaveSettings();
    }

    // Drops the old sheet before the copy is replaced, since assigning to copy frees the object
    // that sheet still points to. Each call reads the cue afresh, so a page from an earlier call
    // must not be used afterwards.
    CDiscPage& Open() {
        sheet.reset();
        copy = list->CreateEffect(disc);
        sheet = std::make_unique<CEffectProperty>(disc, copy.get());
        sheet->Create();
        auto* page = dynamic_cast<CDiscPage*>(sheet->GetPageOf(PAGE_DISC));
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // Returns a bool only so that it can run as a member initialiser, between the engine and the
    // list. The factory makes a device at 44100 Hz, stereo, 16 bit, the same rate that is written
    // to the profile.
    bool HandOutputs() {
        engine.SetOutputDeviceList(
            CSubMixer::MODE_WAVE,
            std::make_unique<CSoundDeviceList>(
                nullptr, 0, std::vector<plat::audio::DeviceEntry>{{"Card A", "a"}},
                [](const plat::audio::DeviceEntry& entry) -> std::unique_ptr<plat::audio::Device> {
                    return std::make_unique<plat::audio::TestDevice>(
                        plat::audio::WaveFormat::Pcm(44100, 2, 16), entry.description);
                }));
        return true;
    }
    // Valid only after Open(), as the copy is null until then. The static cast holds because the
    // copy is made from a CDiscEffect.
    CDiscEffect& Copy() { return static_cast<CDiscEffect&>(*copy); }
    std::string Text(CDiscPage& page, CDiscPage::Field f) {
        return page.FieldEdit(f)->text().toStdString();
    }

    kivtest::Harness harness;
    kivtest::TimeCodeAtRest timeCode;
    // A lambda as initialiser gives the setup a fixed place in the declaration order: after the
    // harness, whose profile it writes, and before the engine. The rate is written before the wave
    // settings are reset.
    bool configured = [this] {
        harness.Profile().WriteProfileInt("DSWave", "Samples", 44100);
        ResetWaveSettings();
        return true;
    }();
    CEffectEngine engine;
    // Before the list, which takes the engine's outputs when it is made.
    bool outputs = HandOutputs();
    kivtest::RecordingWindow owner;
    CEffectList* list = new CEffectList(&owner, CEffectList::LIST_CUES);
    kivtest::CdImage image = kivtest::WriteCdImage(harness.TempDir(), "disc", {150, 375, 150});
    kivtest::CdImage other = kivtest::WriteCdImage(harness.TempDir(), "other", {300});
    // E: is given before D: on purpose, so a page that shows D: first proves the drives are put in
    // order. The list uses the paths of both images and must stay declared below them.
    CCDDriveList drives{
        std::vector<plat::cd::DriveEntry>{{'E', other.cuePath, true}, {'D', image.cuePath, true}}};
    CDiscEffect* disc = nullptr;
    // Declared before the sheet, so that without the explicit resets the sheet would still be
    // destroyed first.
    std::unique_ptr<CEffect> copy;
    std::unique_ptr<CEffectProperty> sheet;
};

TEST_F(DiscPageTest, ShowsTheSettingsAndTheDrivesInOrder) {
    CDiscPage& page = Open();
    ASSERT_EQ(sheet->GetPage(0), &page);
    EXPECT_EQ(page.GetCaption(), "Disc");
    ASSERT_EQ(page.DriveCombo()->count(), 2);
    EXPECT_EQ(page.DriveCombo()->itemText(0), "CD_Audio_D:");
    EXPECT_EQ(page.DriveCombo()->currentText(), "CD_Audio_E:");
    EXPECT_TRUE(page.SpecifiedButton()->isChecked());
    EXPECT_EQ(Text(page, CDiscPage::kTrack), "2");
    EXPECT_EQ(Text(page, CDiscPage::kStartSeconds), "3");
    EXPECT_EQ(Text(page, CDiscPage::kDurationMinutes), "0");
    EXPECT_EQ(page.AuxDeviceSpin()->value(), 4);
    // The track fields are open because the cue has m_bWholeDisc at 0.
    EXPECT_TRUE(page.FieldEdit(CDiscPage::kTrack)->isEnabled());
    EXPECT_FALSE(page.PlayButton()->isHidden());
    EXPECT_TRUE(page.StopButton()->isHidden());
    EXPECT_FALSE(sheet->IsApplyEnabled());

    // A drive no longer there: the first one is offered.
    disc->m_strDrive = "CD_Audio_Q:";
    // The missing drive is set on the cue itself, so only a new sheet can show it. The name
    // matches neither entry and the choice falls back to index 0.
    CDiscPage& again = Open();
    EXPECT_EQ(again.DriveCombo()->currentText(), "CD_Audio_D:");
}

TEST_F(DiscPageTest, EditsDescribeTheCopyAndOkWritesTheCueAndItsRecord) {
    CDiscPage& page = Open();
    // Index 0 is D:, so this moves the copy away from the cue's E:.
    page.DriveCombo()->setCurrentIndex(0);
    page.FieldEdit(CDiscPage::kTrack)->SetText("3");
    page.FieldEdit(CDiscPage::kDurationSeconds)->SetText("10");
    page.FieldEdit(CDiscPage::kDurationFrames)->stepBy(1);
    page.AuxDeviceSpin()->setValue(7);
    // Track 3, the untouched start of 0 min 3 s 0 frames, then the length of 0 min 10 s and the 1
    // frame reached by stepping up from 0.
    EXPECT_EQ(Copy().m_strDescription, "Track 3 [00:03.00 (00:10.01)]");
    EXPECT_EQ(disc->m_nTrack, 2) << "the cue waits for Apply";
    EXPECT_EQ(disc->m_nChangeLevel, 0);
    EXPECT_TRUE(sheet->IsApplyEnabled());

    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(disc->m_strDrive, "CD_Audio_D:");
    EXPECT_EQ(disc->m_strDescription, "Track 3 [00:03.00 (00:10.01)]");
    // The fallback of -1 would show that nothing had been written.
    EXPECT_EQ(harness.Profile().GetProfileInt("Disc", "AuxDevice", -1), 7)
        << "the default of new CD cues";

    // aux device, drive, track, start m s f, duration m s f, whole-disc flag.
    kivtest::Bytes tail = {7, 0, 0, 0, 11};
    const std::string drive = "CD_Audio_D:";
    tail.insert(tail.end(), drive.begin(), drive.end());
    for (int v : {3, 0, 3, 0, 0, 10, 1, 0}) tail.insert(tail.end(), {std::uint8_t(v), 0, 0, 0});
    const kivtest::Bytes record = kivtest::RecordOf(*disc);
    // Must stop the test here: with a shorter record the subtraction below would point before its
    // first byte.
    ASSERT_GE(record.size(), tail.size());
    EXPECT_EQ(kivtest::Bytes(record.end() - tail.size(), record.end()), tail);
}

TEST_F(DiscPageTest, TheWholeDiscDisablesTheTrackAndResetsClearIt) {
    CDiscPage& page = Open();
    page.WholeDiscButton()->setChecked(true);
    EXPECT_FALSE(page.FieldEdit(CDiscPage::kTrack)->isEnabled());
    EXPECT_FALSE(page.ResetStartButton()->isEnabled());
    EXPECT_EQ(Copy().m_strDescription, "All Tracks");
    page.SpecifiedButton()->setChecked(true);
    page.FieldEdit(CDiscPage::kDurationSeconds)->SetText("9");
    // Resets the track along with the start, but leaves the duration alone: the 9 seconds are
    // still in the description below.
    page.ResetStartButton()->click();
    EXPECT_EQ(Text(page, CDiscPage::kTrack), "1");
    EXPECT_EQ(Text(page, CDiscPage::kStartSeconds), "0");
    EXPECT_EQ(Copy().m_strDescription, "Track 1 [00:00.00 (00:09.00)]");
    // With start and duration both zero, the description loses its bracketed part altogether.
    page.ResetDurationButton()->click();
    EXPECT_EQ(Copy().m_strDescription, "Track 1");
}

TEST_F(DiscPageTest, AValueOutOfRangeKeepsThePageOpen) {
    struct Case {
        CDiscPage::Field field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {CDiscPage::kTrack, "0", "Please enter an integer between 1 and 99."},
        {CDiscPage::kTrack, "", "Please enter an integer between 1 and 99."},
        {CDiscPage::kStartSeconds, "60", "Please enter an integer between 0 and 59."},
        {CDiscPage::kDurationFrames, "30", "Please enter an integer between 0 and 29."},
        {CDiscPage::kDurationMinutes, "100", "Please enter an integer between 0 and 99."},
    };
    // Each case opens a new sheet, so a bad value from one case can't cause the message of the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CDiscPage& page = Open();
        kivtest::ScriptedMessageBoxes boxes;
        // The answer is queued before OK is pressed, because the box comes up inside PressButton.
        boxes.Answer(plat::IDOK);
        page.FieldEdit(c.field)->SetText(c.text);
        EXPECT_FALSE(sheet->PressButton(plat::IDOK));
        ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
        EXPECT_EQ(boxes.AskedBoxes()[0].text, c.message);
        // A result of 0 means that no button has closed the sheet yet.
        EXPECT_EQ(sheet->GetResult(), 0);
        EXPECT_EQ(disc->m_nTrack, 2);
        EXPECT_EQ(disc->m_nStartSeconds, 3);
    }
    // Not played with the whole disc: nothing of the track is checked then.
    CDiscPage& page = Open();
    // The bad track is typed while the field is still enabled; choosing the whole disc afterwards
    // is what lets OK through.
    page.FieldEdit(CDiscPage::kTrack)->SetText("0");
    page.WholeDiscButton()->setChecked(true);
    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(disc->m_bWholeDisc, 1);
    EXPECT_EQ(disc->m_nTrack, 2) << "a track out of range is not stored";
}

TEST_F(DiscPageTest, CancelLeavesTheCueAsItWas) {
    const std::string description = disc->m_strDescription;
    CDiscPage& page = Open();
    page.FieldEdit(CDiscPage::kTrack)->SetText("1");
    page.WholeDiscButton()->setChecked(true);
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(disc->m_nTrack, 2);
    EXPECT_EQ(disc->m_bWholeDisc, 0);
    EXPECT_EQ(disc->m_strDescription, description);
    EXPECT_EQ(disc->m_nChangeLevel, 0);
    // Still -1, so Cancel wrote no default aux device either.
    EXPECT_EQ(harness.Profile().GetProfileInt("Disc", "AuxDevice", -1), -1);
}

TEST_F(DiscPageTest, ThePreviewPlaysTheCopyUntilStopped) {
    CDiscPage& page = Open();
    page.DriveCombo()->setCurrentIndex(0);  // D:, which has a track 2
    page.PlayButton()->click();
    EXPECT_TRUE(page.PlayButton()->isHidden());
    EXPECT_FALSE(page.StopButton()->isHidden());
    EXPECT_EQ(Copy().GetState(), STATE_PLAYING);
    EXPECT_EQ(disc->GetState(), STATE_IDLE) << "the cue itself stays as it was";
    page.StopButton()->click();
    EXPECT_FALSE(page.PlayButton()->isHidden());
    EXPECT_EQ(Copy().GetState(), STATE_IDLE);

    // Plays a second time so that Cancel, and not the Stop button, has to end it. The copy can
    // still be asked for its state afterwards because the fixture owns it.
    page.PlayButton()->click();
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(Copy().GetState(), STATE_IDLE) << "Cancel ends the preview";
}

TEST_F(DiscPageTest, APreviewThatCannotPlaySaysWhy) {
    CDiscPage& page = Open();  // E: holds one track only
    kivtest::ScriptedMessageBoxes boxes;
    // The refusal is shown during the click, so its answer has to be ready beforehand.
    boxes.Answer(plat::IDOK);
    page.PlayButton()->click();
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    EXPECT_EQ(boxes.AskedBoxes()[0].text,
              "The disc cannot be played: Track 2 is not on the disc in CD_Audio_E:.");
    EXPECT_FALSE(page.PlayButton()->isHidden());
    EXPECT_TRUE(page.StopButton()->isHidden());
    EXPECT_EQ(Copy().GetState(), STATE_IDLE);
}

}  // namespace
