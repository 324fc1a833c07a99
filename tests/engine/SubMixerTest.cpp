/*
 * Exercises a set of numbered groups, each with a preempt value, a device number and the effects
 * now playing in it: reading and copying, stopping a group, opening and closing devices, and the
 * stored form. The fake device lists write to one log in the test engine, and fake effects append
 * to a common list of stops, so the order of calls can be checked across objects. Opening needs
 * only the set and the engine, but closing depends on which effect lists still use a device. The
 * record tests build bytes group by group and check that a failed load leaves the set unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/SubMixer.h"
#include "platform/core/Archive.h"
#include "support/ByteFixture.h"
#include "support/Harness.h"
#include "support/Serialized.h"

namespace {

using kivtest::Bytes;
using kivtest::Load;
using kivtest::Store;

// ---------------------------------------------------------------------------
// Helpers

// An effect that reports the group it is stopped in, and may act while stopped.
class GroupEffect : public CEffect {
public:
    // Several effects share one vector, which gives the order of stops across them; it is held by
    // reference and must outlive them.
    explicit GroupEffect(std::vector<std::pair<CEffect*, int>>& stops) : stops_(stops) {}
    // Records the stop before running the hook, so an effect that removes itself or others is
    // still counted. An unset hook is skipped, since calling an empty std::function throws.
    int StopInGroup(int group) override {
        stops_.emplace_back(this, group);
        if (onStop) onStop(group);
        return 1;
    }
    std::function<void(int group)> onStop;

private:
    std::vector<std::pair<CEffect*, int>>& stops_;
};

// A device list that remembers what was opened and closed.
class FakeDevices : public COutputDeviceList {
public:
    // Names start at 1, so device number n is at position n - 1: Wave 12 is at position 11.
    FakeDevices(const std::string& prefix, int count, std::vector<std::string>& log) : log_(log) {
        for (int i = 1; i <= count; ++i) names.push_back(prefix + " " + std::to_string(i));
    }
    int GetCount() const override { return int(names.size()); }
    std::string GetDisplayName(int position) const override {
        return position >= 0 && position < GetCount() ? names[size_t(position)] : std::string();
    }
    // Succeeds and logs even if the device is already open. The set keeps a name once, so a single
    // Close ends it however often it was opened.
    bool Open(const std::string& name) override {
        log_.push_back("open " + name);
        open.insert(name);
        return true;
    }
    bool Close(const std::string& name) override {
        log_.push_back("close " + name);
        open.erase(name);
        return true;
    }
    bool IsOpen(const std::string& name) const { return open.count(name) != 0; }

    std::vector<std::string> names;
    std::set<std::string> open;

private:
    std::vector<std::string>& log_;
};

class TestEngine : public CEffectEngine {
public:
    COutputDeviceList* GetOutputDeviceList(int mode) override {
        if (!listsExist) return nullptr;
        if (mode == CSubMixer::MODE_WAVE) return &wave;
        if (mode == CSubMixer::MODE_MIDI) return &midi;
        return nullptr;
    }
    // Shared by both fakes, so their calls land in one sequence. It stands before them because
    // members are constructed in declaration order and destroyed in reverse, so it outlives the
    // references they hold.
    std::vector<std::string> log;
    FakeDevices wave{"Wave", 12, log};
    FakeDevices midi{"Midi", 3, log};
    bool listsExist = true;
};

struct Group {
    int preempt, device;
    bool operator==(const Group&) const = default;
};

void PrintTo(const Group& g, std::ostream* os) {
    *os << "{preempt " << g.preempt << ", device " << g.device << "}";
}

Group Read(const CSubMixer& set, int group) {
    return {set.GetPreempt(group), set.GetDevice(group)};
}

// Byte fixtures with the group elements of a set.
struct Record : kivtest::ByteFixture<Record> {
    // The first group of an archive brings the class record (index 1); later
    // ones refer to it.
    Record& FirstGroup(int preempt, int device) {
        // Passing Record to its own base makes U16 and I32 return Record&, so group calls can be
        // chained after them.
        return U16(0xFFFF).U16(1).Name("CSub").I32(preempt).I32(device);
    }
    Record& NextGroup(int preempt, int device) { return U16(0x8001).I32(preempt).I32(device); }
    // A whole set, in an archive where no group came before.
    Record& Set(const std::vector<Group>& groups) {
        U16(uint16_t(groups.size()));
        for (size_t i = 0; i < groups.size(); ++i) {
            if (i == 0)
                FirstGroup(groups[i].preempt, groups[i].device);
            else
                NextGroup(groups[i].preempt, groups[i].device);
        }
        return *this;
    }
};

// ---------------------------------------------------------------------------
// Groups

TEST(SubMixer, NewSetHasGroupsZeroToLastWithGroupOneOnTheFirstDevice) {
    struct Case {
        int last;
        int lastGroup;
    } cases[] = {{8, 8}, {1, 1}, {0, 0}, {-1, -1}, {-5, -1}, {16, 16}};
    for (const Case& c : cases) {
        CSubMixer set(c.last);
        EXPECT_EQ(set.GetLastGroup(), c.lastGroup) << c.last;
        EXPECT_EQ(set.GetMode(), CSubMixer::MODE_WAVE) << c.last;
        // Runs one past either end to cover numbers the set lacks. With a last group of 0 or less
        // there is no group 1, so device 1 is expected nowhere.
        for (int g = -1; g <= c.lastGroup + 1; ++g) {
            const Group expected{0, g == 1 && c.lastGroup >= 1 ? 1 : 0};
            EXPECT_EQ(Read(set, g), expected) << c.last << " group " << g;
            EXPECT_TRUE(set.GetPlaying(g).empty()) << c.last << " group " << g;
        }
    }
}

TEST(SubMixer, GroupsTheSetLacksReadZeroAndIgnoreWrites) {
    std::vector<std::pair<CEffect*, int>> stops;
    GroupEffect effect(stops);
    CSubMixer set(8);
    for (int g : {-1, 9, 100}) {
        set.SetDevice(g, 5);
        set.SetPreempt(g, 1);
        // The set must drop the effect; if it were kept, StopGroup below would reach it and stops
        // would not be empty.
        set.AddPlaying(g, &effect);
        EXPECT_EQ(Read(set, g), (Group{0, 0})) << g;
        EXPECT_TRUE(set.GetPlaying(g).empty()) << g;
        set.RemovePlaying(g, &effect);
        set.StopGroup(g);
    }
    EXPECT_TRUE(stops.empty());
    for (int g = 0; g <= 8; ++g) EXPECT_EQ(Read(set, g), (Group{0, g == 1 ? 1 : 0})) << g;
}

TEST(SubMixer, CopyTakesPreemptAndDeviceOfTheGroupsBothHave) {
    std::vector<std::pair<CEffect*, int>> stops;
    GroupEffect playing(stops);

    CSubMixer patch(8);
    for (int g = 0; g <= 8; ++g) {
        patch.SetDevice(g, 10 + g);
        patch.SetPreempt(g, g % 2);
    }
    CSubMixer set(8);
    set.SetMode(CSubMixer::MODE_MIDI);
    set.AddPlaying(2, &playing);
    // Copy carries settings only: the target keeps its mode and its playing effects, and the
    // source gains none of them.
    set.Copy(patch);
    EXPECT_EQ(set.GetMode(), CSubMixer::MODE_MIDI);
    EXPECT_EQ(set.GetPlaying(2), std::vector<CEffect*>{&playing});
    EXPECT_TRUE(patch.GetPlaying(2).empty());
    for (int g = 0; g <= 8; ++g) EXPECT_EQ(Read(set, g), Read(patch, g)) << g;

    // A smaller source leaves the groups it lacks; a smaller target takes
    // only the groups it has.
    CSubMixer small(3);
    // Group 1 of the small set still has its initial device 1, so copying overwrites the 11 there,
    // while group 4, which the source lacks, keeps 14.
    small.SetDevice(2, 99);
    set.Copy(small);
    EXPECT_EQ(Read(set, 2), (Group{0, 99}));
    EXPECT_EQ(Read(set, 1), (Group{0, 1}));
    EXPECT_EQ(Read(set, 4), (Group{0, 14}));
    small.Copy(patch);
    EXPECT_EQ(small.GetLastGroup(), 3);
    EXPECT_EQ(Read(small, 3), (Group{1, 13}));
}

TEST(SubMixer, RemovePlayingTakesOutEveryEntryOfTheEffect) {
    std::vector<std::pair<CEffect*, int>> stops;
    GroupEffect a(stops), b(stops);
    CSubMixer set(8);
    set.AddPlaying(3, &a);
    set.AddPlaying(3, &b);
    set.AddPlaying(3, &a);  // played again without a stop in between
    set.AddPlaying(4, &a);
    EXPECT_EQ(set.GetPlaying(3), (std::vector<CEffect*>{&a, &b, &a}));

    // Takes out both entries of A, but only in the group named. ForgetEffect below is given no
    // group and still finds the entry left in group 4.
    set.RemovePlaying(3, &a);
    EXPECT_EQ(set.GetPlaying(3), std::vector<CEffect*>{&b});
    EXPECT_EQ(set.GetPlaying(4), std::vector<CEffect*>{&a});

    set.ForgetEffect(&a);
    EXPECT_TRUE(set.GetPlaying(4).empty());
    EXPECT_EQ(set.GetPlaying(3), std::vector<CEffect*>{&b});
}

TEST(SubMixer, StopGroupAsksEveryEffectThatWasPlayingEvenWhenOneRemovesItself) {
    std::vector<std::pair<CEffect*, int>> stops;
    GroupEffect a(stops), b(stops), c(stops), other(stops), newcomer(stops);
    CSubMixer set(8);
    // A wave effect takes itself out of the group while it is stopped; C also
    // takes out an effect after it, which is asked all the same.
    a.onStop = [&](int g) { set.RemovePlaying(g, &a); };
    c.onStop = [&](int g) { set.RemovePlaying(g, &b); };
    set.AddPlaying(3, &a);
    set.AddPlaying(3, nullptr);
    set.AddPlaying(3, &c);
    set.AddPlaying(3, &b);
    set.AddPlaying(5, &other);
    set.AddPlaying(5, &a);

    // B is removed by C before its turn and is stopped anyway, so the stops must follow the group
    // as it was at the start, with the null entry passed over. C never removes itself, so emptying
    // the group is up to StopGroup.
    set.StopGroup(3);
    EXPECT_EQ(stops, (std::vector<std::pair<CEffect*, int>>{{&a, 3}, {&c, 3}, {&b, 3}}));
    EXPECT_TRUE(set.GetPlaying(3).empty());
    EXPECT_EQ(set.GetPlaying(5), (std::vector<CEffect*>{&other, &a}));

    // The preempting effect then joins the group alone.
    set.AddPlaying(3, &newcomer);
    EXPECT_EQ(set.GetPlaying(3), std::vector<CEffect*>{&newcomer});

    // An empty group stops nobody.
    stops.clear();
    set.StopGroup(7);
    EXPECT_TRUE(stops.empty());
}

// ---------------------------------------------------------------------------
// Devices

class SubMixerDevices : public kivtest::HarnessTest {
protected:
    // Constructed after the harness base and destroyed before it. The effect lists below are
    // created without being handed this engine, yet their devices open in it.
    TestEngine engine;
};

TEST_F(SubMixerDevices, OpenDevicesOpensEachGroupsDeviceInTheListOfTheSetsKind) {
    struct Case {
        int mode;
        std::vector<std::string> opened;
    } cases[] = {{CSubMixer::MODE_WAVE, {"open Wave 1", "open Wave 12", "open Wave 3"}},
                 {CSubMixer::MODE_MIDI, {"open Midi 1", "open Midi 3"}},
                 {2, {}},
                 {-1, {}}};
    // Devices open in group order: groups 1, 2 and 4 give 1, 12 and 3. The MIDI list has three
    // names, so 12 is passed over there, and modes 2 and -1 get no list.
    for (const Case& c : cases) {
        CSubMixer set(8);
        set.SetMode(c.mode);
        set.SetDevice(2, 12);
        set.SetDevice(4, 3);
        set.SetDevice(5, 13);  // past the end of either list
        set.SetDevice(6, -2);
        engine.log.clear();
        set.OpenDevices(&engine);
        EXPECT_EQ(engine.log, c.opened) << c.mode;
        // A number beyond the list opens nothing but stays in the set.
        EXPECT_EQ(set.GetDevice(5), 13);
        EXPECT_EQ(set.GetDevice(6), 0) << "a negative number names no device";
    }
}

TEST_F(SubMixerDevices, NoDeviceListNoEngineNothingHappens) {
    CSubMixer set(8);
    set.SetDevice(3, 2);
    engine.listsExist = false;
    set.OpenDevices(&engine);
    set.CloseDevices(&engine, nullptr);
    set.OpenDevices(nullptr);
    set.CloseDevices(nullptr, nullptr);
    EXPECT_TRUE(engine.log.empty());
}

TEST_F(SubMixerDevices, NewListCopiesTheDefaultPatchesKeepsItsModesAndOpensMidiFirst) {
    // The patches must be set before the list is made, since its constructor copies them and opens
    // the devices at once.
    engine.m_defaultWavePatch.SetDevice(2, 3);
    engine.m_defaultWavePatch.SetPreempt(4, 1);
    engine.m_defaultMidiPatch.SetDevice(5, 2);
    engine.m_defaultMidiPatch.SetPreempt(6, 1);

    auto* list = new CEffectList(nullptr, 1);
    EXPECT_EQ(list->m_waveGroups.GetMode(), CSubMixer::MODE_WAVE);
    EXPECT_EQ(list->m_midiGroups.GetMode(), CSubMixer::MODE_MIDI);
    for (int g = 0; g <= 8; ++g) {
        EXPECT_EQ(Read(list->m_waveGroups, g), Read(engine.m_defaultWavePatch, g)) << g;
        EXPECT_EQ(Read(list->m_midiGroups, g), Read(engine.m_defaultMidiPatch, g)) << g;
    }
    EXPECT_EQ(engine.log, (std::vector<std::string>{"open Midi 1", "open Midi 2", "open Wave 1",
                                                    "open Wave 3"}));
    // Deleting the only list leaves no user of the devices, so its destructor has to close them.
    delete list;
    EXPECT_TRUE(engine.wave.open.empty());
    EXPECT_TRUE(engine.midi.open.empty());
}

TEST_F(SubMixerDevices, SharedDeviceStaysOpenUntilTheLastListUsingItGoes) {
    // Both lists also take device 1 in group 1 from the default patches, so Wave 1 and Midi 1 are
    // shared as well.
    auto* first = new CEffectList(nullptr, 1);
    auto* second = new CEffectList(nullptr, 1);
    // Wave 5 in a wave group of the first and the second list; Midi 3 in the
    // MIDI set of the first only.
    for (CEffectList* list : {first, second}) {
        list->m_waveGroups.SetDevice(3, 5);
        list->m_waveGroups.OpenDevices(&engine);
    }
    first->m_midiGroups.SetDevice(8, 3);
    first->m_midiGroups.OpenDevices(&engine);
    ASSERT_TRUE(engine.wave.IsOpen("Wave 5"));

    // Only Midi 3 loses its last user here. Wave 5, Wave 1 and Midi 1 are still named by groups of
    // the second list.
    delete first;
    EXPECT_TRUE(engine.wave.IsOpen("Wave 5"));
    EXPECT_TRUE(engine.wave.IsOpen("Wave 1"));
    EXPECT_FALSE(engine.midi.IsOpen("Midi 3"));
    EXPECT_TRUE(engine.midi.IsOpen("Midi 1"));

    delete second;
    EXPECT_FALSE(engine.wave.IsOpen("Wave 5"));
    EXPECT_TRUE(engine.wave.open.empty());
    EXPECT_TRUE(engine.midi.open.empty());
}

TEST_F(SubMixerDevices, DevicesBeyondTheTenthAreClosedToo) {
    auto* list = new CEffectList(nullptr, 1);
    // Twelve wave devices exist, so a close that looked at only the first ten would leave these
    // two open.
    list->m_waveGroups.SetDevice(2, 11);
    list->m_waveGroups.SetDevice(7, 12);
    list->m_waveGroups.OpenDevices(&engine);
    ASSERT_TRUE(engine.wave.IsOpen("Wave 11"));
    ASSERT_TRUE(engine.wave.IsOpen("Wave 12"));

    delete list;
    EXPECT_TRUE(engine.wave.open.empty());
}

TEST_F(SubMixerDevices, ApplyingNewDevicesClosesOnlyThoseNoListUses) {
    auto* list = new CEffectList(nullptr, 1);
    auto* other = new CEffectList(nullptr, 1);
    list->m_waveGroups.SetDevice(2, 4);
    list->m_waveGroups.SetDevice(3, 7);
    other->m_waveGroups.SetDevice(2, 7);
    list->m_waveGroups.OpenDevices(&engine);
    other->m_waveGroups.OpenDevices(&engine);

    // The group page: new devices, then close with no list disregarded, then open.
    list->m_waveGroups.SetDevice(2, 6);
    list->m_waveGroups.SetDevice(3, 0);
    // Usage is judged by the device numbers set now, so the new ones must be in place before the
    // close: 4 has no user left and closes, while 7 stays for the other list.
    list->m_waveGroups.CloseDevices(&engine, nullptr);
    list->m_waveGroups.OpenDevices(&engine);
    EXPECT_EQ(engine.wave.open, (std::set<std::string>{"Wave 1", "Wave 6", "Wave 7"}));

    // Disregarding a list closes what only that list uses, without changing it.
    list->m_waveGroups.CloseDevices(&engine, list);
    // With this list left out, only the other one counts, and it uses 1 and 7, so 6 closes.
    EXPECT_EQ(engine.wave.open, (std::set<std::string>{"Wave 1", "Wave 7"}));
    EXPECT_EQ(list->m_waveGroups.GetDevice(2), 6);

    delete other;
    delete list;
    EXPECT_TRUE(engine.wave.open.empty());
}

// ---------------------------------------------------------------------------
// Records

std::vector<Group> DefaultGroups() {
    std::vector<Group> groups(9, Group{0, 0});
    groups[1].device = 1;
    return groups;
}

TEST(SubMixerRecord, DefaultSetMatchesFixture) {
    Record r;
    r.U16(9);
    // Written out by hand, name length and letters included, so that the FirstGroup, NextGroup and
    // Set helpers are themselves checked against it below.
    r.U16(0xFFFF).U16(1).U16(4);
    for (char ch : std::string("CSub")) r.bytes.push_back(uint8_t(ch));
    r.I32(0).I32(0);              // group 0
    r.U16(0x8001).I32(0).I32(1);  // group 1 on the first device
    for (int g = 2; g <= 8; ++g) r.U16(0x8001).I32(0).I32(0);
    // 20 bytes for the count and the first group with its class record, then eight groups of 10:
    // 100 bytes.
    ASSERT_EQ(r.bytes.size(), 2u + (2 + 2 + 2 + 4 + 8) + 8 * (2 + 8));

    CSubMixer set(8);
    set.SetMode(CSubMixer::MODE_MIDI);  // the mode is not stored
    EXPECT_EQ(Store(set), r.bytes);
    EXPECT_EQ(Record().Set(DefaultGroups()).bytes, r.bytes);
}

TEST(SubMixerRecord, StoresPreemptThenDevicePerGroup) {
    std::vector<std::pair<CEffect*, int>> stops;
    GroupEffect playing(stops);
    CSubMixer set(8);
    set.SetDevice(0, 2);
    set.SetDevice(1, 0);
    set.SetPreempt(3, 1);
    set.SetDevice(7, 0x01020304);
    set.SetPreempt(8, 1);
    // Reads back as 0 but is stored as FF FF FF FF, so the set has to keep the number it was
    // given.
    set.SetDevice(8, -1);
    set.AddPlaying(3, &playing);  // not stored

    Record r;
    r.U16(9);
    r.FirstGroup(0, 2);
    r.NextGroup(0, 0);
    r.NextGroup(0, 0);
    r.U16(0x8001).I32(1).I32(0);
    r.NextGroup(0, 0).NextGroup(0, 0).NextGroup(0, 0);
    // Raw bytes pin the order as low byte first: 0x01020304 is 4, 3, 2, 1. Since C++17 the object
    // expression is evaluated before the arguments, so r.bytes.end() is taken after the tag has
    // been appended.
    r.U16(0x8001).bytes.insert(r.bytes.end(), {0, 0, 0, 0, 4, 3, 2, 1});
    r.U16(0x8001).bytes.insert(r.bytes.end(), {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Store(set), r.bytes);
}

TEST(SubMixerRecord, LoadingReplacesTheGroupsAndKeepsTheMode) {
    std::vector<std::pair<CEffect*, int>> stops;
    GroupEffect playing(stops);
    const std::vector<Group> groups = {{1, 0}, {0, 3}, {1, 2}, {0, 0}, {1, 9},
                                       {0, 1}, {0, 0}, {1, 1}, {0, 12}};
    const Bytes bytes = Record().Set(groups).bytes;

    // Starts with three groups and one playing effect, so the load has to grow the set and drop
    // the effect along with the replaced groups.
    CSubMixer set(2);
    set.SetMode(CSubMixer::MODE_MIDI);
    set.AddPlaying(1, &playing);
    Load(set, bytes);
    EXPECT_EQ(set.GetMode(), CSubMixer::MODE_MIDI);
    ASSERT_EQ(set.GetLastGroup(), 8);
    for (int g = 0; g <= 8; ++g) {
        EXPECT_EQ(Read(set, g), groups[size_t(g)]) << g;
        EXPECT_TRUE(set.GetPlaying(g).empty()) << g;
    }
    EXPECT_EQ(Store(set), bytes);
}

TEST(SubMixerRecord, OnlyTheFirstSetOfAnArchiveNamesTheClass) {
    CSubMixer wave(8), midi(8);
    midi.SetDevice(1, 2);
    midi.SetPreempt(0, 1);
    Bytes bytes;
    {
        // The archive remembers the classes it has written, so both sets must go through the same
        // one for the second to use the short reference.
        plat::Archive ar(plat::Archive::store, bytes);
        wave.Serialize(ar);
        midi.Serialize(ar);
    }
    Record r;
    r.Set(DefaultGroups());
    r.U16(9).NextGroup(1, 0).NextGroup(0, 2);
    for (int g = 2; g <= 8; ++g) r.NextGroup(0, 0);
    EXPECT_EQ(bytes, r.bytes);

    // Two one-group sets, so both have to grow. No bytes left over means the second set began just
    // where the first ended and was read to its end.
    CSubMixer a(0), b(0);
    {
        plat::Archive ar(plat::Archive::load, bytes);
        a.Serialize(ar);
        b.Serialize(ar);
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }
    EXPECT_EQ(Read(a, 1), (Group{0, 1}));
    EXPECT_EQ(Read(b, 0), (Group{1, 0}));
    EXPECT_EQ(Read(b, 1), (Group{0, 2}));
}

TEST(SubMixerRecord, SetWithFewerGroupsKeepsWorking) {
    // This test has no fixture, so the harness is made by hand, ahead of the engine so that it is
    // destroyed after it.
    kivtest::Harness harness;
    TestEngine engine;
    std::vector<std::pair<CEffect*, int>> stops;
    GroupEffect effect(stops);

    CSubMixer set(8);
    // Four groups replace the nine, so numbers 4 to 8 must now act like other groups the set
    // lacks.
    Load(set, Record().Set({{0, 0}, {1, 2}, {0, 0}, {0, 4}}).bytes);
    ASSERT_EQ(set.GetLastGroup(), 3);
    EXPECT_EQ(Read(set, 1), (Group{1, 2}));
    for (int g = 4; g <= 8; ++g) {
        EXPECT_EQ(Read(set, g), (Group{0, 0})) << g;
        set.AddPlaying(g, &effect);
        EXPECT_TRUE(set.GetPlaying(g).empty()) << g;
        set.StopGroup(g);
    }
    EXPECT_TRUE(stops.empty());

    set.AddPlaying(3, &effect);
    set.StopGroup(3);
    EXPECT_EQ(stops, (std::vector<std::pair<CEffect*, int>>{{&effect, 3}}));

    set.OpenDevices(&engine);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"open Wave 2", "open Wave 4"}));
    set.CloseDevices(&engine, nullptr);  // no list uses them
    EXPECT_TRUE(engine.wave.open.empty());

    // Copying a whole patch fills only the groups the set has.
    CSubMixer patch(8);
    patch.SetDevice(3, 7);
    patch.SetDevice(5, 8);
    // The patch's group 1 still has its initial values, so {1, 2} becomes {0, 1}; its group 5 has
    // no counterpart and is dropped.
    set.Copy(patch);
    EXPECT_EQ(Read(set, 3), (Group{0, 7}));
    EXPECT_EQ(Read(set, 5), (Group{0, 0}));
    EXPECT_EQ(Store(set), Record().Set({{0, 0}, {0, 1}, {0, 0}, {0, 7}}).bytes);

    // And a set with no groups at all.
    Load(set, Record().U16(0).bytes);
    EXPECT_EQ(set.GetLastGroup(), -1);
    EXPECT_EQ(Read(set, 0), (Group{0, 0}));
    EXPECT_EQ(Store(set), Record().U16(0).bytes);
}

TEST(SubMixerRecord, DeviceNumbersBelowOneFromAFileNameNoDeviceAndStoreAsRead) {
    kivtest::Harness harness;
    TestEngine engine;
    // 0x80000000 becomes the smallest int, where taking one off to get a list position would
    // overflow; 0x7FFFFFFF covers the other end. Neither may open a device.
    const std::vector<Group> groups = {
        {0, 0}, {0, int(0x80000000u)}, {0, -1}, {0, 2}, {0, 0x7FFFFFFF}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}};
    const Bytes bytes = Record().Set(groups).bytes;
    CSubMixer set(8);
    Load(set, bytes);
    EXPECT_EQ(set.GetDevice(1), 0);
    EXPECT_EQ(set.GetDevice(2), 0);
    EXPECT_EQ(set.GetDevice(3), 2);
    EXPECT_EQ(set.GetDevice(4), 0x7FFFFFFF);

    set.OpenDevices(&engine);
    EXPECT_EQ(engine.log, std::vector<std::string>{"open Wave 2"});
    auto* list = new CEffectList(nullptr, 1);
    // Copying replaces device 1 in the list's group 1, so Wave 1 is no longer in use while Wave 2,
    // from group 3, is.
    list->m_waveGroups.Copy(set);
    EXPECT_TRUE(engine.IsDeviceInUse("Wave 2", nullptr));
    EXPECT_FALSE(engine.IsDeviceInUse("Wave 1", nullptr));
    delete list;
    // Nothing of the file is lost by reading it.
    EXPECT_EQ(Store(set), bytes);
}

TEST(SubMixerRecord, DamagedRecordThrowsAndKeepsTheGroups) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool badIndex;  // refused by the set rather than by the archive
    };
    Record nullElement;
    // The first group is good, so what has already been read must be dropped when the null second
    // one is refused.
    nullElement.U16(3).FirstGroup(0, 1).U16(0).NextGroup(0, 2);

    // The third element refers back to the second (object index 3).
    Record repeated;
    repeated.U16(3).FirstGroup(0, 1).NextGroup(0, 2).U16(3);

    Record otherClass;
    otherClass.U16(2).FirstGroup(0, 1);
    otherClass.U16(0xFFFF).U16(1).Name("CChannel").I32(0).I32(0).I32(0).I32(0);

    Record hugeCount;
    // In MFC's archive format 0xFFFF in the count word announces a 32-bit count; the four bytes of
    // -1 then make it 0xFFFFFFFF, with no elements behind it.
    hugeCount.U16(0xFFFF).I32(-1);

    const Case cases[] = {{"null element", nullElement.bytes, true},
                          {"element repeated", repeated.bytes, true},
                          {"element of another class", otherClass.bytes, false},
                          {"count beyond the data", hugeCount.bytes, false}};
    for (const Case& c : cases) {
        CSubMixer set(8);
        set.SetDevice(4, 6);
        // EXPECT_THROW could not look at the cause, so the exception is caught by hand and a load
        // that returns is reported as a failure.
        try {
            Load(set, c.bytes);
            ADD_FAILURE() << c.what << " loaded";
        } catch (const plat::ArchiveException& e) {
            if (c.badIndex) {
                EXPECT_EQ(e.cause, plat::ArchiveException::badIndex) << c.what;
            }
        }
        EXPECT_EQ(set.GetLastGroup(), 8) << c.what;
        EXPECT_EQ(Read(set, 4), (Group{0, 6})) << c.what;
    }
}

TEST(SubMixerRecord, TruncatedRecordThrowsAndKeepsTheGroups) {
    const Bytes full = Record().Set(DefaultGroups()).bytes;
    // Each proper prefix must fail, even a cut between two complete groups, because the leading
    // count still promises nine.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        CSubMixer set(3);
        set.SetDevice(2, 5);
        EXPECT_THROW(Load(set, Bytes(full.begin(), full.begin() + long(cut))),
                     plat::ArchiveException)
            << "cut at " << cut;
        EXPECT_EQ(set.GetLastGroup(), 3) << "cut at " << cut;
        EXPECT_EQ(Read(set, 2), (Group{0, 5})) << "cut at " << cut;
    }
}

TEST(SubMixerRecord, ReferenceToAGroupOfAnotherSetIsRefused) {
    // Object indexes: 1 the class, 2 and 3 the first set's groups.
    Record r;
    r.U16(2).FirstGroup(0, 4).NextGroup(1, 5);
    // This set's own first group becomes object 4; tag 3 then points at the first set's second
    // group. The archive can resolve that, so the set has to refuse it, or two sets would own one
    // group.
    r.U16(2).NextGroup(0, 6).U16(3);
    CSubMixer first(8), second(8);
    second.SetDevice(2, 9);
    plat::Archive ar(plat::Archive::load, r.bytes);
    first.Serialize(ar);
    try {
        second.Serialize(ar);
        ADD_FAILURE() << "loaded";
    } catch (const plat::ArchiveException& e) {
        EXPECT_EQ(e.cause, plat::ArchiveException::badIndex);
    }
    ASSERT_EQ(first.GetLastGroup(), 1);
    EXPECT_EQ(Read(first, 0), (Group{0, 4}));
    // The refusal must not delete or alter the group it was led to, which still belongs to the
    // first set.
    EXPECT_EQ(Read(first, 1), (Group{1, 5}));
    EXPECT_EQ(second.GetLastGroup(), 8);
    EXPECT_EQ(Read(second, 2), (Group{0, 9}));
}

}  // namespace
