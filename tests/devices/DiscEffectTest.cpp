// CD cues on disc images the tests write, through the engine's drive list,
// on test devices stepped with the manual clock: the record, the positions
// a cue works out, what it plays, how it ends, and what it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/TestEffects.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/StopEffect.h"
#include "engine/devices/CDDriveList.h"
#include "engine/devices/DiscEffect.h"
#include "engine/devices/SoundDeviceList.h"
#include "platform/audio/TestDevice.h"
#include "support/CdImage.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"

namespace {

using kivtest::Bytes;
using plat::audio::TestDevice;
using plat::audio::WaveFormat;

// Run advances the clock and renders every device by this same step, so the two stay together. At
// the test devices' 44100 Hz a step is 441 frames, or 882 interleaved samples.
constexpr int kStepMs = 10;

// Stands in a group's playing array; a preemption reaches it.
class GroupProbe : public CEffect {
public:
    // Notes the group and answers 1 without leaving the playing array, so a test that adds a probe
    // must take it out again itself.
    int StopInGroup(int group) override {
        stopped.push_back(group);
        return 1;
    }
    std::vector<int> stopped;
};

// Two outputs at the disc's rate, "Card A [1]" on group 1 and "Card B [2]";
// drive D: an image of three tracks (2, 5 and 2 seconds), drive E: another.
class DiscEffectTest : public ::testing::Test {
protected:
    // The members below are built before this body runs, so the engine and the drives exist here.
    // Group 1's master level goes to full so that samples heard can be compared with the image's
    // without a factor. The drive list is handed over as a bare pointer to a member, which the
    // destructor takes back.
    DiscEffectTest() {
        engine.m_masterMixer.SetVolumeLeft(1, CChannelMixer::kFullLevel);
        engine.m_masterMixer.SetVolumeRight(1, CChannelMixer::kFullLevel);
        SetCDDriveList(&drives);
    }
    // The body runs before any member is destroyed: the window goes while the engine, the images
    // and the drives still exist, and the drive list pointer is cleared before drives itself is
    // gone.
    ~DiscEffectTest() override {
        owner.DestroyWindow();
        SetCDDriveList(nullptr);
        ResetWaveSettings();
    }

    // The map is filled when the engine's output list makes its devices. Asking for one that was
    // never made throws from at() and fails the test, where operator[] would hand back a null
    // pointer.
    TestDevice& A() { return *opened.at("a"); }
    TestDevice& B() { return *opened.at("b"); }

    // Track 0 asks for the whole disc, and m_nTrack is then held at 1. All eight groups are
    // switched on or off explicitly, so a new cue's default assignment can't leak into a test. The
    // pointer returned doesn't own the cue; the list does once Insert has run.
    CDiscEffect* AddDisc(const std::string& drive, int track = 1, std::vector<int> groups = {1},
                         CEffectList* into = nullptr) {
        CEffectList* l = into ? into : list;
        std::unique_ptr<CEffect> made = l->CreateEffect(EFFECT_CD);
        // Taken before the unique_ptr is moved into the list. On a wrong type the new effect is
        // destroyed on return and no row is added.
        auto* disc = dynamic_cast<CDiscEffect*>(made.get());
        EXPECT_NE(disc, nullptr);
        if (!disc) return nullptr;
        disc->m_strDrive = drive;
        disc->m_bWholeDisc = track == 0 ? 1 : 0;
        disc->m_nTrack = std::max(1, track);
        for (int g = 1; g <= 8; ++g) {
            const bool on = std::find(groups.begin(), groups.end(), g) != groups.end();
            disc->m_assignments.SetAssignFlag(g, on ? 1 : 0);
            disc->m_assignments.SetVolumeLeft(g, CChannelMixer::kFullLevel);
            disc->m_assignments.SetVolumeRight(g, CChannelMixer::kFullLevel);
        }
        Insert(std::move(made), l);
        return disc;
    }
    static void Insert(std::unique_ptr<CEffect> e, CEffectList* l) {
        // An end row must stay last, so a new row takes its index and pushes it down: with three
        // rows and the end at index 2, the new row lands at 2 and the end moves to 3. For an empty
        // list last is -1, the type is not asked for, and the row goes to index 0.
        const int last = l->GetCount() - 1;
        const int index = last >= 0 && l->GetType(last) == EFFECT_END ? last : l->GetCount();
        EXPECT_GE(l->InsertEffect(index, std::move(e)), 0);
    }
    template <class T = CEffect>
    T* AddRow(int type) {
        // A failed cast leaves the effect in made, which destroys it, and the caller gets null;
        // only an effect of the expected type becomes a row.
        std::unique_ptr<CEffect> made = list->CreateEffect(type);
        auto* e = dynamic_cast<T*>(made.get());
        EXPECT_NE(e, nullptr);
        if (e) Insert(std::move(made), list);
        return e;
    }
    // A cue and a GO, the drive's reader given its time between the two.
    void Go(CEffect* e, CEffectList* l = nullptr) {
        // The ASSERTs below leave only this helper when they fail, not the test that called it;
        // the test goes on with a failure recorded.
        l = l ? l : list;
        const int i = l->GetIndex(e);
        ASSERT_GE(i, 0);
        ASSERT_EQ(l->Cue(i), 1);
        // The drive reads on its own thread while time here is stepped by hand. Waiting between
        // the cue and the play keeps the start of the sound from depending on how fast that thread
        // happens to run.
        Readers();
        ASSERT_EQ(l->Play(i, PLAY_MANUAL), 1);
    }
    void Readers() {
        // Both drives are waited for whichever one a test uses. An alias the list doesn't know
        // gives null and is passed over.
        for (const char* alias : {"CD_Audio_D:", "CD_Audio_E:"})
            if (plat::cd::Drive* d = drives.FindDrive(alias)) d->WaitIdle();
    }
    void Run(int ms) {
        // Time moves in whole steps and is rounded up: 1500 ms is 150 steps, while 15 ms would be
        // two steps, or 20 ms.
        for (int t = 0; t < ms; t += kStepMs) {
            // The readers finish before time moves, so a device is not asked for samples that are
            // still being read. Then the clock advances and each opened device renders the same 10
            // ms.
            Readers();
            harness.Advance(kStepMs);
            for (auto& [id, device] : opened) {
                device->RenderMs(kStepMs);
                // The capture is appended to what the test has kept and then cleared, or the next
                // step would append the same samples again.
                auto& kept = heard[device];
                kept.insert(kept.end(), device->Captured().begin(), device->Captured().end());
                device->ClearCapture();
            }
        }
    }
    // What a device played from its first sound on.
    std::vector<int32_t> Sound(TestDevice& d) {
        // For a device with nothing kept, operator[] makes an empty entry and the result is empty.
        const auto& all = heard[&d];
        auto first = std::find_if(all.begin(), all.end(), [](int32_t v) { return v != 0; });
        // Samples alternate left and right, so the result has to begin on an even index. If the
        // first sound is a right sample at index 883, its left partner was zero and the start
        // moves back to 882. With silence throughout, first is the end of an even number of
        // samples and stays there.
        first -= (first - all.begin()) % 2;
        return std::vector<int32_t>(first, all.end());
    }
    // Samples of the image from a CD frame on the disc's scale.
    std::vector<int32_t> Expected(int32_t frame, int32_t frames) const {
        // The disc's scale begins at frame 150, where the image's first sample lies. Frame 375 is
        // therefore 225 frames into the image. The widening to 64 bits comes before the
        // multiplication, so the product isn't worked out in int.
        return image.Samples(int64_t(frame - 150) * kivtest::kCdFrameSamples,
                             int64_t(frames) * kivtest::kCdFrameSamples);
    }
    static bool StartsWith(const std::vector<int32_t>& sound,
                           const std::vector<int32_t>& expected) {
        // The length is compared first, since std::equal walks the whole of expected and would
        // read past a shorter sound. Whatever follows the expected samples is ignored, such as a
        // chained cue.
        return sound.size() >= expected.size() &&
               std::equal(expected.begin(), expected.end(), sound.begin());
    }

    // Returns a value only so that it can run as a member initializer, between the harness it
    // writes to and the engine built after it. The rate matches the disc's, so samples can be
    // compared one to one.
    bool Configure() {
        harness.Profile().WriteProfileInt("DSWave", "Samples", 44100);
        ResetWaveSettings();
        return true;
    }
    // Also run as an initializer, once the engine and the opened map exist. Each device is owned
    // by the list that asked for it; the map keeps a bare pointer under the entry's id, which is
    // how A() and B() find it.
    bool HandOutputs() {
        engine.SetOutputDeviceList(
            CSubMixer::MODE_WAVE,
            std::make_unique<CSoundDeviceList>(
                nullptr, 0, std::vector<plat::audio::DeviceEntry>{{"Card A", "a"}, {"Card B", "b"}},
                [this](
                    const plat::audio::DeviceEntry& entry) -> std::unique_ptr<plat::audio::Device> {
                    auto device = std::make_unique<TestDevice>(WaveFormat::Pcm(44100, 2, 16),
                                                               entry.description);
                    opened[entry.id] = device.get();
                    return device;
                }));
        return true;
    }

    // The order of these members matters, because they are built from top to bottom and destroyed
    // in reverse. The profile is written before the engine is made, and opened and heard come
    // before the engine so that they outlive the devices it holds.
    kivtest::Harness harness;
    bool configured = Configure();
    kivtest::TimeCodeAtRest timeCode;
    std::map<std::string, TestDevice*> opened;
    std::map<const TestDevice*, std::vector<int32_t>> heard;
    CEffectEngine engine;
    bool outputs = HandOutputs();
    kivtest::RecordingWindow owner;
    CEffectList* list = new CEffectList(&owner, 0);
    // Tracks at 00:02:00 (2 s), 00:04:00 (5 s) and 00:09:00 (2 s); lead-out 00:11:00.
    kivtest::CdImage image = kivtest::WriteCdImage(harness.TempDir(), "disc", {150, 375, 150});
    // One track of 300 frames, which is 4 seconds at 75 frames a second.
    kivtest::CdImage other = kivtest::WriteCdImage(harness.TempDir(), "other", {300});
    // Built from the two images' cue paths, so it has to be declared after them.
    CCDDriveList drives{
        std::vector<plat::cd::DriveEntry>{{'D', image.cuePath, true}, {'E', other.cuePath, true}}};
};

// ---------------------------------------------------------------------------
// Drive list and record

TEST_F(DiscEffectTest, TheDriveListNamesEveryDriveThatOpens) {
    // The middle entry names a cue file that doesn't exist. It is dropped, not kept as an empty
    // place, so F: moves up to index 1. An index past the end answers an empty alias.
    CCDDriveList withBad{
        std::vector<plat::cd::DriveEntry>{{'D', image.cuePath, true},
                                          {'E', harness.TempPath("none.cue"), true},
                                          {'F', other.cuePath, true}}};
    ASSERT_EQ(withBad.GetCount(), 2);
    EXPECT_EQ(withBad.GetAlias(0), "CD_Audio_D:");
    EXPECT_EQ(withBad.GetAlias(1), "CD_Audio_F:");
    EXPECT_EQ(withBad.GetAlias(2), "");
    EXPECT_NE(withBad.FindDrive("CD_Audio_F:"), nullptr);
    EXPECT_EQ(withBad.FindDrive("CD_Audio_E:"), nullptr);
    EXPECT_EQ(withBad.FindDrive("cd_audio_d:"), nullptr);  // byte for byte
    EXPECT_EQ(FindCDAudioAuxDevice(), -1);
}

TEST_F(DiscEffectTest, ANewCueAndItsRecord) {
    // Written before the cue is made, because a new cue takes its aux device from the profile at
    // that moment.
    harness.Profile().WriteProfileInt("Disc", "AuxDevice", 3);
    std::unique_ptr<CEffect> made = list->CreateEffect(EFFECT_CD);
    auto* disc = dynamic_cast<CDiscEffect*>(made.get());
    ASSERT_NE(disc, nullptr);
    Insert(std::move(made), list);
    EXPECT_EQ(disc->GetType(), 32);
    EXPECT_EQ(disc->GetTypeName(), "CD");
    EXPECT_EQ(disc->GetDescription(), "All Tracks");
    EXPECT_EQ(disc->m_nAuxDevice, 3);
    EXPECT_EQ(disc->m_nTrack, 1);
    EXPECT_EQ(disc->HasDuration(), 1);

    // The numbers from here on differ from field to field, so two fields stored in the wrong order
    // would change the bytes.
    disc->m_strDrive = "CD_Audio_D:";
    disc->m_nTrack = 7;
    disc->m_nStartMinutes = 1;
    disc->m_nStartSeconds = 2;
    disc->m_nStartFrames = 3;
    disc->m_nDurationMinutes = 4;
    disc->m_nDurationSeconds = 5;
    disc->m_nDurationFrames = 6;
    disc->m_bWholeDisc = 0;
    // The description is still "All Tracks" although the cue now names track 7: storing doesn't
    // refresh it. The aux device comes first after the base part and the whole-disc flag last.
    const Bytes expected = kivtest::EffectPart(disc->m_nId, "All Tracks", 0, 10000)
                               .I32(3)
                               .Text("CD_Audio_D:")
                               .I32(7)
                               .I32(1)
                               .I32(2)
                               .I32(3)
                               .I32(4)
                               .I32(5)
                               .I32(6)
                               .I32(0)
                               .bytes;
    EXPECT_EQ(kivtest::StoreEffect(*disc, list), expected);

    // A copy takes the settings.
    std::unique_ptr<CEffect> copy(disc->Clone());
    auto* typed = dynamic_cast<CDiscEffect*>(copy.get());
    ASSERT_NE(typed, nullptr);
    // The first four bytes hold the id, which the copy doesn't share, so the comparison starts at
    // byte 4. The sizes are asserted first because std::equal trusts that copied is long enough.
    const Bytes copied = kivtest::StoreEffect(*typed, list);
    ASSERT_EQ(copied.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin() + 4, expected.end(), copied.begin() + 4))
        << "past the id";
}

TEST_F(DiscEffectTest, ARecordLoadsEveryFieldAndOldListsTakeTheAuxDeviceFromTheProfile) {
    // The profile says 5 and the newer record below says 2, so the value found after loading tells
    // which of the two was used.
    harness.Profile().WriteProfileInt("Disc", "AuxDevice", 5);
    // Takes the base part by value and appends to that copy. With aux false the aux device is left
    // out altogether, so the drive's name follows the base fields directly.
    const auto tail = [](kivtest::ByteFixture<> r, bool aux) {
        if (aux) r.I32(2);
        return r.Text("CD_Audio_E:")
            .I32(4)
            .I32(0)
            .I32(30)
            .I32(10)
            .I32(0)
            .I32(20)
            .I32(0)
            .I32(0)
            .bytes;
    };
    // The base fields of a version-500 list: no id, custom flag, segments,
    // play count or pair mode.
    kivtest::ByteFixture<> old;
    old.Text("").Text("Old").Text("").Text("").Text("").Text("").Text("");
    old.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
    old.I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(ACTION_PLAY_EFFECT);
    old.I32(0).U8(0).U8(0).U8(0).I32(ACTION_PLAY_EFFECT);
    old.I32(1500);
    // Nine channel objects: the first names its class, and the eight in the loop refer back to it
    // with the tag 0x8001, as an MFC archive does for a class it has already met.
    old.U16(9).NewClass("CChannel").I32(0).I32(0).I32(0).I32(0);
    for (int i = 1; i <= 8; ++i) old.U16(0x8001).I32(0).I32(0).I32(0).I32(0);

    struct Case {
        int version;
        Bytes bytes;
        int aux;
    } cases[] = {
        {520, tail(kivtest::EffectPart(9, "New", 1500), true), 2},
        {500, tail(old, false), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::unique_ptr<CEffect> effect(list->CreateEffect(EFFECT_CD));
        auto* disc = dynamic_cast<CDiscEffect*>(effect.get());
        ASSERT_NE(disc, nullptr);
        // The loader reads the version from the list, not from the bytes. It is put back right
        // after the load so that the list doesn't keep an old version for what follows.
        list->m_nFormatVersion = c.version;
        EXPECT_EQ(kivtest::LoadEffect(*disc, c.bytes, list), 0u);
        list->m_nFormatVersion = LIST_FORMAT_VERSION;
        EXPECT_EQ(disc->m_nAuxDevice, c.aux);
        EXPECT_EQ(disc->GetDrive(), "CD_Audio_E:");
        EXPECT_EQ(disc->m_nTrack, 4);
        EXPECT_EQ(disc->m_nStartMinutes, 0);
        EXPECT_EQ(disc->m_nStartSeconds, 30);
        EXPECT_EQ(disc->m_nStartFrames, 10);
        EXPECT_EQ(disc->m_nDurationMinutes, 0);
        EXPECT_EQ(disc->m_nDurationSeconds, 20);
        EXPECT_EQ(disc->m_nDurationFrames, 0);
        EXPECT_EQ(disc->m_bWholeDisc, 0);
        EXPECT_EQ(disc->GetLength(), 1500);
    }
}

TEST_F(DiscEffectTest, TheDescriptionSaysWhatPlays) {
    // The whole-disc row carries a track and a start to show that neither is mentioned. In the
    // Track 12 row the start is zero and is written all the same, because a duration follows it.
    struct Case {
        int whole, track, sm, ss, sf, dm, ds, df;
        const char* text;
    } cases[] = {
        {1, 3, 1, 0, 0, 0, 0, 0, "All Tracks"},
        {0, 3, 0, 0, 0, 0, 0, 0, "Track 3"},
        {0, 3, 1, 30, 5, 0, 0, 0, "Track 3 [01:30.05]"},
        {0, 12, 0, 0, 0, 0, 20, 0, "Track 12 [00:00.00 (00:20.00)]"},
        {0, 1, 2, 3, 4, 5, 6, 7, "Track 1 [02:03.04 (05:06.07)]"},
    };
    CDiscEffect* disc = AddDisc("CD_Audio_D:");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        disc->m_bWholeDisc = c.whole;
        disc->m_nTrack = c.track;
        disc->m_nStartMinutes = c.sm;
        disc->m_nStartSeconds = c.ss;
        disc->m_nStartFrames = c.sf;
        disc->m_nDurationMinutes = c.dm;
        disc->m_nDurationSeconds = c.ds;
        disc->m_nDurationFrames = c.df;
        // The fields are set directly, so the text changes only when a refresh is asked for.
        disc->RefreshDescription();
        EXPECT_EQ(disc->GetDescription(), c.text);
    }
    // With the custom flag set, a refresh leaves the user's text alone.
    disc->m_bCustomDescription = 1;
    disc->m_strDescription = "Mine";
    disc->RefreshDescription();
    EXPECT_EQ(disc->GetDescription(), "Mine");
}

// ---------------------------------------------------------------------------
// Positions

TEST_F(DiscEffectTest, ACueWorksOutWhereToPlayOrSaysWhyItCannot) {
    // Positions count 75 frames a second from 150. Track 2 from 2 s and 30 frames starts at 300 +
    // 150 + 30 = 480, but its length is 5 s less 2 s, so 3000 ms. A duration of 2 s and 10 frames
    // from 375 ends at 375 + 160 = 535 with a length of 2000. Track 3 from 1 s starts at 750; nine
    // seconds would reach 1425, so the end is held at 825 and the length becomes 1000.
    struct Case {
        const char* what;
        const char* drive;
        int whole, track, sm, ss, sf, dm, ds, df;
        int from, to, length;  // -1 from: the cue fails
        const char* failure;
    } cases[] = {
        // The whole disc ends at its start plus its length: the lead-out.
        {"whole disc", "CD_Audio_D:", 1, 1, 0, 0, 0, 0, 0, 0, 150, 825, 9000, ""},
        {"whole disc from 1 s", "CD_Audio_D:", 1, 1, 0, 1, 0, 0, 0, 0, 225, 825, 8000, ""},
        {"track to its end", "CD_Audio_D:", 0, 2, 0, 0, 0, 0, 0, 0, 300, 675, 5000, ""},
        {"track from 2 s: the length less 2 s", "CD_Audio_D:", 0, 2, 0, 2, 0, 0, 0, 0, 450, 675,
         3000, ""},
        {"frames do not count in the length", "CD_Audio_D:", 0, 2, 0, 2, 30, 0, 0, 0, 480, 675,
         3000, ""},
        {"a duration is the length whatever the start", "CD_Audio_D:", 0, 2, 0, 1, 0, 0, 2, 10, 375,
         535, 2000, ""},
        {"a duration may run into the next track", "CD_Audio_D:", 0, 1, 0, 1, 0, 0, 2, 0, 225, 375,
         2000, ""},
        {"a duration past the disc stops at its end", "CD_Audio_D:", 0, 3, 0, 1, 0, 0, 9, 0, 750,
         825, 1000, ""},
        {"start past the end of the track", "CD_Audio_D:", 0, 2, 0, 5, 0, 0, 1, 0, -1, 0, 0,
         "The start 00:05:00 lies past the end of track 2: nothing plays."},
        {"start past the end of the disc", "CD_Audio_D:", 1, 1, 0, 9, 0, 0, 0, 0, -1, 0, 0,
         "The start 00:09:00 lies past the end of the disc: nothing plays."},
        {"no such track", "CD_Audio_D:", 0, 4, 0, 0, 0, 0, 0, 0, -1, 0, 0,
         "Track 4 is not on the disc in CD_Audio_D:."},
        {"no drive chosen", "", 1, 1, 0, 0, 0, 0, 0, 0, -1, 0, 0, "No CD drive is chosen."},
        {"drive not there", "CD_Audio_Q:", 1, 1, 0, 0, 0, 0, 0, 0, -1, 0, 0,
         "The CD drive CD_Audio_Q: is not there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDiscEffect* disc = AddDisc(c.drive, c.track);
        // Set again from the table, since AddDisc treats only track 0 as the whole disc and the
        // rows here use track 1 for it.
        disc->m_bWholeDisc = c.whole;
        disc->m_nStartMinutes = c.sm;
        disc->m_nStartSeconds = c.ss;
        disc->m_nStartFrames = c.sf;
        disc->m_nDurationMinutes = c.dm;
        disc->m_nDurationSeconds = c.ds;
        disc->m_nDurationFrames = c.df;
        // A failed cue has to leave three signs together: the error flag, the idle state and the
        // reason in words.
        if (c.from < 0) {
            EXPECT_EQ(disc->Cue(), 0);
            EXPECT_EQ(disc->m_bError.load(), 1);
            EXPECT_EQ(disc->GetState(), STATE_IDLE);
            EXPECT_EQ(disc->GetFailure(), c.failure);
            continue;
        }
        ASSERT_EQ(disc->Cue(), 1) << disc->GetFailure();
        EXPECT_EQ(disc->GetState(), STATE_CUED);
        EXPECT_EQ(disc->m_bError.load(), 0);
        EXPECT_EQ(disc->m_nFromPosition, c.from);
        EXPECT_EQ(disc->m_nStartPosition, c.from);
        EXPECT_EQ(disc->m_nToPosition, c.to);
        EXPECT_EQ(disc->GetLength(), c.length);
        // The cues stay in the list from row to row, so each is released before the next one is
        // cued.
        disc->Release(RELEASE_QUIET);
    }
}

// ---------------------------------------------------------------------------
// Playing and ending

TEST_F(DiscEffectTest, ANaturalEndIsTheImagesSoundAndChainsTheAutofollow) {
    CDiscEffect* disc = AddDisc("CD_Audio_D:", 2);
    // One second from 1 s into track 2 covers the frames 300 + 75 = 375 up to 450.
    disc->m_nStartSeconds = 1;
    disc->m_nDurationSeconds = 1;
    CEffect* follow = AddRow(EFFECT_AUTOFOLLOW);
    CDiscEffect* next = AddDisc("CD_Audio_E:", 1);
    // Ten frames last about 133 ms, so the chained cue can start and end inside the 1500 ms run
    // below.
    next->m_nDurationFrames = 10;
    Go(disc);
    // Delivers the messages the play posted to the window before the state is looked at.
    harness.Pump();
    ASSERT_EQ(disc->GetState(), STATE_PLAYING);
    EXPECT_EQ(list->m_waveGroups.GetPlaying(1), std::vector<CEffect*>{disc});
    Run(1500);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, disc), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, next), std::vector<plat::WPARAM>{PLAY_BY_AUTOFOLLOW});
    EXPECT_EQ(follow->GetState(), STATE_IDLE);
    // The chained cue may still be playing or already be done. What matters is that the first cue
    // has left the group.
    EXPECT_TRUE(list->m_waveGroups.GetPlaying(1).empty() ||
                list->m_waveGroups.GetPlaying(1) == std::vector<CEffect*>{next});
    // Track 2 from 1 s for 1 s, sample for sample, at full level.
    EXPECT_TRUE(StartsWith(Sound(A()), Expected(375, 75)));
}

TEST_F(DiscEffectTest, StopsOfEveryKindReleaseTheCueAsStoppedAndChainNothing) {
    // Needed by the preemption case below, where starting another cue in group 1 is what stops
    // this one.
    list->m_waveGroups.SetPreempt(1, 1);
    struct Case {
        const char* what;
        std::function<void(CDiscEffect*)> stop;
    } cases[] = {
        {"operator stop", [](CDiscEffect* d) { d->Stop(); }},
        {"stop cue",
         [this](CDiscEffect* d) {
             // Go plays the stop cue as an operator would, and the target is stopped through it,
             // with no call on the disc cue.
             auto* stop = AddRow<CStopEffect>(EFFECT_STOP);
             stop->AddTarget(d);
             Go(stop);
         }},
        {"preemption by another cue in its group",
         [this](CDiscEffect* d) {
             CDiscEffect* other = AddDisc("CD_Audio_E:", 1);
             Go(other);
             EXPECT_EQ(other->GetState(), STATE_PLAYING);
             (void)d;
             // The cue that took over is stopped as well, or group 1 would not be empty when the
             // shared checks look at it.
             other->Stop();
         }},
        {"paused, then stopped",
         [](CDiscEffect* d) {
             ASSERT_EQ(d->Pause(), 1);
             d->Stop();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets new cues, so release and play messages counted for a cue can't come from
        // an earlier case.
        CDiscEffect* disc = AddDisc("CD_Audio_D:", 2);
        AddRow(EFFECT_AUTOFOLLOW);
        CDiscEffect* after = AddDisc("CD_Audio_E:", 1);
        after->m_nDurationFrames = 10;
        Go(disc);
        // Track 2 lasts 5 s and only 1.2 s are run in all, so none of these cues can reach a
        // natural end. A release seen here comes from the stop.
        Run(200);
        c.stop(disc);
        // Long enough for a wrongly chained cue to show itself. The vector with a single entry in
        // the check below also rules out a second release message.
        Run(1000);
        EXPECT_EQ(disc->GetState(), STATE_IDLE);
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, disc),
                  std::vector<plat::WPARAM>{RELEASE_STOPPED});
        EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, after), 0);
        EXPECT_EQ(plat::cd::Mode::Stopped, drives.FindDrive("CD_Audio_D:")->GetMode());
        EXPECT_TRUE(list->m_waveGroups.GetPlaying(1).empty());
    }
}

TEST_F(DiscEffectTest, PlayPreemptsOnlyTheGroupsOfTheCue) {
    list->m_waveGroups.SetPreempt(1, 1);
    list->m_waveGroups.SetPreempt(2, 1);
    // Both groups preempt and both hold a probe, so the only thing that separates them is that the
    // cue is assigned to group 1.
    GroupProbe one, two;
    list->m_waveGroups.AddPlaying(1, &one);
    list->m_waveGroups.AddPlaying(2, &two);
    CDiscEffect* disc = AddDisc("CD_Audio_D:", 1, {1});
    Go(disc);
    EXPECT_EQ(one.stopped, std::vector<int>{1});
    EXPECT_TRUE(two.stopped.empty());
    disc->Stop();
    // The probes live on this function's stack and the list keeps their addresses, so they must be
    // out of the arrays before the function returns.
    list->m_waveGroups.RemovePlaying(1, &one);
    list->m_waveGroups.RemovePlaying(2, &two);
}

TEST_F(DiscEffectTest, ACueStopsWhatPlaysOnItsDriveInAnyListAndLeavesOtherDrivesAlone) {
    // A second list with its own window: the drive is shared by the lists, while their groups are
    // not.
    kivtest::RecordingWindow secondOwner;
    auto* second = new CEffectList(&secondOwner, 1);
    CDiscEffect* first = AddDisc("CD_Audio_D:", 1);
    CDiscEffect* elsewhere = AddDisc("CD_Audio_E:", 1, {1});
    CDiscEffect* taker = AddDisc("CD_Audio_D:", 3, {1}, second);
    Go(first);
    Go(elsewhere);
    Run(100);
    // The first cue can still be paused after another one started in the same group, so preemption
    // isn't what stops it later. Being paused, it shows too that a cue that holds the drive
    // without sounding has to give it up.
    ASSERT_EQ(first->Pause(), 1);
    Go(taker, second);
    Run(100);
    EXPECT_EQ(first->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, first), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    EXPECT_EQ(elsewhere->GetState(), STATE_PLAYING);
    EXPECT_EQ(taker->GetState(), STATE_PLAYING);
    taker->Stop();
    elsewhere->Stop();
    // The second list's window is closed by hand while the engine still exists, as the fixture
    // does for the first.
    secondOwner.DestroyWindow();
}

TEST_F(DiscEffectTest, LevelsFollowTheDecibelLawOfEveryOutput) {
    // Group 2 goes to the second output. The assignment is made before the devices are opened,
    // since opening acts on it.
    list->m_waveGroups.SetDevice(2, 2);
    list->m_waveGroups.OpenDevices(&engine);
    CDiscEffect* disc = AddDisc("CD_Audio_D:", 2, {1, 2});
    // Group 1 at 10000 / 5000: full on the left, -50 dB on the right (not
    // half scale). Group 2 at 9400 on both: -6 dB.
    disc->m_assignments.SetVolumeRight(1, 5000);
    // Levels are hundredths of a decibel below 10000: (9400 - 10000) / 100 is -6 dB, and 5000 is
    // -50 dB.
    disc->m_assignments.SetVolumeLeft(2, 9400);
    disc->m_assignments.SetVolumeRight(2, 9400);
    disc->m_nDurationSeconds = 1;
    Go(disc);
    Run(200);
    // A live change reaches the drive at once: group 2's left to -20 dB.
    disc->SetGroupVolume(2, 8000, 9400);
    Run(1200);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, disc), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    const std::vector<int32_t> expected = Expected(300, 75);
    const std::vector<int32_t> a = Sound(A()), b = Sound(B());
    // Both sizes are asserted because the loops below index a, b and expected together without
    // another check.
    ASSERT_GE(a.size(), expected.size());
    ASSERT_GE(b.size(), expected.size());
    // Decibels become a factor on the sample as 10^(dB / 20): -6 dB is about 0.501 and -50 dB
    // about 0.0032.
    const double minus50 = std::pow(10, -50 / 20.0), minus6 = std::pow(10, -6 / 20.0);
    // These 8000 samples are 4000 frames, about 91 ms, and so lie well before the change made at
    // 200 ms. The full-level side must match exactly; the scaled ones may differ by the rounding
    // of one step.
    for (size_t i = 0; i + 1 < 8000; i += 2) {
        ASSERT_EQ(a[i], expected[i]) << i;
        ASSERT_NEAR(a[i + 1], expected[i + 1] * minus50, 1.0) << i;
        ASSERT_NEAR(b[i], expected[i] * minus6, 1.0) << i;
        ASSERT_NEAR(b[i + 1], expected[i + 1] * minus6, 1.0) << i;
    }
    // After the change (and its glide): the left of group 2 is 14 dB further down.
    const double minus20 = std::pow(10, -20 / 20.0);
    // 600 ms is 26460 frames, or 52920 samples, which leaves the level 400 ms to settle after the
    // change. With 2000 more samples the loop still ends inside the second that was played.
    const size_t late = size_t(44100 * 6 / 10) * 2;
    for (size_t i = late; i < late + 2000; i += 2) {
        ASSERT_NEAR(b[i], expected[i] * minus20, 1.0) << i;
        ASSERT_NEAR(b[i + 1], expected[i + 1] * minus6, 1.0) << i;
    }
}

TEST_F(DiscEffectTest, WithoutADeviceOnItsGroupsACueDoesNotPlayAndSaysWhy) {
    // Group 3 has no device: nothing goes to some other output instead.
    CDiscEffect* disc = AddDisc("CD_Audio_D:", 1, {3});
    // Cueing succeeds, since it works out only the disc's side. The play is what looks for an
    // output, and when it fails the cue stays cued.
    const int i = list->GetIndex(disc);
    ASSERT_EQ(list->Cue(i), 1);
    EXPECT_EQ(disc->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(disc->m_bError.load(), 1);
    EXPECT_EQ(disc->GetState(), STATE_CUED);
    EXPECT_EQ(disc->GetFailure(), "The CD cue is assigned to no output group with a sound device.");
    Run(200);
    EXPECT_TRUE(Sound(A()).empty());
}

TEST_F(DiscEffectTest, SeekingAPlayingCueRestartsItWholeSecondsAfterItsStart) {
    CDiscEffect* disc = AddDisc("CD_Audio_D:", 2);
    Go(disc);
    Run(300);
    // A seek goes in three calls: begin holds the cue in the seeking state, absolute moves the
    // position, and the end of the scrub starts it playing again from there.
    ASSERT_EQ(disc->Seek(SEEK_BEGIN, 0), 1);
    EXPECT_EQ(disc->GetState(), STATE_SEEKING);
    ASSERT_EQ(disc->Seek(SEEK_ABSOLUTE, 1500), 1);
    EXPECT_EQ(disc->GetPosition(), 1500);
    Run(100);
    // What was heard before the restart is dropped, so that Sound finds the first sample after it.
    heard.clear();
    ASSERT_EQ(disc->Seek(SEEK_END_SCRUB, 0), 1);
    EXPECT_EQ(disc->GetState(), STATE_PLAYING);
    EXPECT_EQ(disc->m_nFromPosition, 300 + 75);  // the 500 ms are dropped
    // 300 ms of running covers the 15 frames compared next, which last 200 ms.
    Run(300);
    EXPECT_TRUE(StartsWith(Sound(A()), Expected(375, 15)));

    // Paused, then resumed: the sound goes on.
    ASSERT_EQ(disc->Pause(), 1);
    Run(100);
    // Cleared only after 100 ms of pause, so the tail of the sound before it can't be taken for
    // the resumed sound.
    heard.clear();
    ASSERT_EQ(disc->Play(PLAY_MANUAL), 1);
    Run(100);
    EXPECT_FALSE(Sound(A()).empty());
    disc->Stop();
}

}  // namespace
