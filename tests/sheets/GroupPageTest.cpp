// The group pages and the list's mixer sheet: devices offered and chosen,
// a device that is absent now kept as it was, the preempt flags shared by
// both pages, Apply stopping everything before the patch changes, and
// Cancel leaving the sets alone.
#include <QCheckBox>
#include <QComboBox>
#include <set>
#include <string>
#include <vector>

#include "engine/core/SubMixer.h"
#include "engine/sheets/ChannelPage.h"
#include "engine/sheets/GroupPage.h"
#include "engine/sheets/ListTriggerPage.h"
#include "engine/sheets/MixerProperty.h"
#include "tests/sheets/ControlPagesFixture.h"

namespace {

// Exercises the wave and MIDI group pages of the mixer sheet against two fake device lists that
// append each open, close and panic to one shared log. The fixture gives the engine the lists and
// fills two mixer sets. Each test opens a sheet on them, and most change controls, press OK or
// Cancel, and then read the sets and the log. The log belongs to the fixture while the lists write
// to it by reference, so the lists must be gone before it.
class Outputs : public COutputDeviceList {
public:
    Outputs(const std::string& prefix, int count, std::vector<std::string>& log) : log_(log) {
        for (int i = 1; i <= count; ++i) names.push_back(prefix + " " + std::to_string(i));
    }
    int GetCount() const override { return int(names.size()); }
    std::string GetDisplayName(int position) const override {
        // Positions count from 0 while the names count from 1: position 0 is "Speakers 1". A
        // position outside the list gives an empty string instead of reading past the vector.
        return position >= 0 && position < GetCount() ? names[size_t(position)] : std::string();
    }
    bool Open(const std::string& name) override {
        log_.push_back("open " + name);
        return true;
    }
    bool Close(const std::string& name) override {
        log_.push_back("close " + name);
        return true;
    }
    void Panic() override { log_.push_back("panic"); }
    std::vector<std::string> names;

private:
    std::vector<std::string>& log_;
};

class GroupPageTest : public kivtest::ControlPagesFixture {
protected:
    GroupPageTest() {
        engine.SetOutputDeviceList(CSubMixer::MODE_WAVE,
                                   std::make_unique<Outputs>("Speakers", 4, log));
        engine.SetOutputDeviceList(CSubMixer::MODE_MIDI,
                                   std::make_unique<Outputs>("Synth", 2, log));
        waves.SetMode(CSubMixer::MODE_WAVE);
        midi.SetMode(CSubMixer::MODE_MIDI);
        waves.SetDevice(1, 2);
        waves.SetDevice(3, 5);  // not present on this machine
        // Set on the wave set alone, so a tick for row 4 on the MIDI page can only come from flags
        // the pages share.
        waves.SetPreempt(4, 1);
        midi.SetDevice(2, 1);
    }
    ~GroupPageTest() override {
        // The sheet was built with pointers to the engine and both sets, so it goes before the
        // lists are taken away.
        mixer.reset();
        // The lists close their devices when they go, after this log.
        engine.SetOutputDeviceList(CSubMixer::MODE_WAVE, nullptr);
        engine.SetOutputDeviceList(CSubMixer::MODE_MIDI, nullptr);
    }
    void OpenSheet() {
        mixer = std::make_unique<CMixerProperty>(&engine, list, nullptr, &waves, &midi);
        mixer->Create();
    }
    // Makes a page active before handing it out, because its controls are read straight
    // afterwards. EXPECT is used since ASSERT cannot stand in a function that returns a value.
    CSubPage& Show(CSubPage* page) {
        mixer->SetActivePage(page);
        EXPECT_TRUE(page->IsInitialised());
        return *page;
    }
    static std::vector<std::string> Items(QComboBox* box) {
        std::vector<std::string> items;
        for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
        return items;
    }

    std::vector<std::string> log;
    // Declared before the sheet that points at them, so they are destroyed after it.
    CSubMixer waves{8};
    CSubMixer midi{8};
    std::unique_ptr<CMixerProperty> mixer;
};

TEST_F(GroupPageTest, TheListSheetShowsBothGroupPagesAndTheTriggerPage) {
    OpenSheet();
    ASSERT_EQ(mixer->GetPageCount(), 3);
    EXPECT_EQ(mixer->GetPage(0)->GetCaption(), "Group Assign");
    EXPECT_EQ(mixer->GetPage(1)->GetCaption(), "Group Assign");
    EXPECT_EQ(mixer->GetPage(2), mixer->GetTriggerPage());
    EXPECT_EQ(mixer->GetMixerPage(), nullptr);

    // With a levels mixer the mixer page takes first place and the trigger page is left out, so
    // the count stays at three.
    CChannelMixer levels;
    CMixerProperty withMixer(&engine, list, &levels, &waves, &midi);
    ASSERT_EQ(withMixer.GetPageCount(), 3);
    EXPECT_EQ(withMixer.GetPage(0), withMixer.GetMixerPage());
    EXPECT_EQ(withMixer.GetTriggerPage(), nullptr);
}

TEST_F(GroupPageTest, ShowsTheDevicesOfTheSetsKind) {
    OpenSheet();
    CSubPage& wave = Show(mixer->GetWavePage());
    using Texts = std::vector<std::string>;
    EXPECT_EQ(Items(wave.DeviceBox(1)),
              (Texts{"None Selected", "Speakers 1", "Speakers 2", "Speakers 3", "Speakers 4"}));
    // A set numbers its devices from 1 and uses 0 for none, which matches the box's index: device
    // 2 is item 2, "Speakers 2".
    EXPECT_EQ(wave.DeviceBox(1)->currentIndex(), 2);
    EXPECT_EQ(wave.DeviceBox(2)->currentIndex(), 0);
    // Only four speakers exist, so device 5 has no regular item; the box names the stored number
    // instead of falling back to "None Selected".
    EXPECT_EQ(wave.DeviceBox(3)->currentText(), "Device 5 (missing)");
    EXPECT_TRUE(wave.PreemptBox(4)->isChecked());
    EXPECT_FALSE(wave.PreemptBox(1)->isChecked());
    CSubPage& synth = Show(mixer->GetMidiPage());
    EXPECT_EQ(Items(synth.DeviceBox(2)), (Texts{"None Selected", "Synth 1", "Synth 2"}));
    EXPECT_EQ(synth.DeviceBox(2)->currentIndex(), 1);
    EXPECT_TRUE(synth.PreemptBox(4)->isChecked()) << "the flags are shared";
}

TEST_F(GroupPageTest, ApplyStopsEverythingThenStoresTheChoicesAndOpensTheDevices) {
    OpenSheet();
    CSubPage& wave = Show(mixer->GetWavePage());
    wave.DeviceBox(2)->setCurrentIndex(4);
    // Row 1 held device 2, and no other row does, so "Speakers 2" must not be opened on OK.
    wave.DeviceBox(1)->setCurrentIndex(0);
    wave.PreemptBox(2)->click();
    CSubPage& synth = Show(mixer->GetMidiPage());
    EXPECT_TRUE(synth.PreemptBox(2)->isChecked()) << "ticked on the wave page";
    log.clear();
    ASSERT_TRUE(mixer->PressButton(plat::IDOK));

    EXPECT_EQ(waves.GetDevice(1), 0);
    EXPECT_EQ(waves.GetDevice(2), 4);
    EXPECT_EQ(waves.GetDevice(3), 5) << "an absent device is kept";
    EXPECT_EQ(midi.GetDevice(2), 1);
    for (CSubMixer* set : {&waves, &midi}) {
        EXPECT_EQ(set->GetPreempt(2), 1);
        EXPECT_EQ(set->GetPreempt(4), 1);
        EXPECT_EQ(set->GetPreempt(1), 0);
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "panic") << "before any device changes";
    auto opened = [this](const std::string& name) {
        return std::find(log.begin(), log.end(), "open " + name) != log.end();
    };
    EXPECT_TRUE(opened("Speakers 4"));
    EXPECT_TRUE(opened("Synth 1"));
    EXPECT_FALSE(opened("Speakers 2"));
}

TEST_F(GroupPageTest, AnAbsentDeviceCanStillBeClearedOnPurpose) {
    OpenSheet();
    CSubPage& wave = Show(mixer->GetWavePage());
    // Picking item 0 is a choice, unlike leaving the row untouched, so the kept number 5 gives way
    // to 0.
    wave.DeviceBox(3)->setCurrentIndex(0);
    ASSERT_TRUE(mixer->PressButton(plat::IDOK));
    EXPECT_EQ(waves.GetDevice(3), 0);
}

TEST_F(GroupPageTest, CancelLeavesTheSetsAlone) {
    OpenSheet();
    CSubPage& wave = Show(mixer->GetWavePage());
    wave.DeviceBox(1)->setCurrentIndex(3);
    wave.PreemptBox(1)->click();
    log.clear();
    ASSERT_TRUE(mixer->PressButton(plat::IDCANCEL));
    EXPECT_EQ(waves.GetDevice(1), 2);
    EXPECT_EQ(waves.GetPreempt(1), 0);
    EXPECT_TRUE(log.empty()) << "nothing stopped, opened or closed";
}

}  // namespace
