/*
 * Exercises a channel mixer in two ways: through its setters and readers, and through the bytes it
 * writes to and loads from an archive. Read takes a snapshot of a channel's stored fields, so a
 * test can tell what is kept from what the level readers return after pair mode and the engine's
 * master attenuation have had their say. The record tests write the expected archive by hand with
 * Record, then compare it with Store or feed it to Load. Loads that fail are followed by checks
 * that the mixer still holds what it had before.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ChannelMixer.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectTypes.h"
#include "platform/core/Archive.h"
#include "support/ByteFixture.h"
#include "support/Harness.h"
#include "support/Serialized.h"

namespace {

using kivtest::Bytes;
using kivtest::Load;
using kivtest::Store;

// Byte fixtures with the channel element's four fields.
struct Record : kivtest::ByteFixture<Record> {
    // The order assign, gang, left, right is the order in the archive, 16 bytes in total. A class
    // tag has to come first, so calls follow FirstChannelRef or a U16 with the class reference.
    Record& Channel(int assign, int gang, int left, int right) {
        return I32(assign).I32(gang).I32(left).I32(right);
    }
};

// The first CChannel of an archive brings its class record (index 1) and
// takes object index 2; every later one refers to class 1.
constexpr uint16_t kNewClass = 0xFFFF;
// The high bit marks a reference to a class. Without it the same number is an object index, which
// is how the malformed records below point back at a channel that was already read.
constexpr uint16_t kChannelClassRef = 0x8000 | 1;

// Writes the tag, a number and the class name but no fields, so the caller has to add Channel()
// straight after it. Use it once per archive, for the first channel.
Record& FirstChannelRef(Record& r) {
    return r.U16(kNewClass).U16(1).Name("CChannel");
}

// The defaulted comparison covers the four members, so one EXPECT_EQ checks a whole channel.
struct Fields {
    int assign, gang, left, right;
    bool operator==(const Fields&) const = default;
};

// A missing channel reads as four times -1, unlike a silent one, which reads as zeros. A test that
// expects {0, 0, 0, 0} therefore also proves that the channel exists. The values come from the
// channel itself, so no attenuation is taken off.
Fields Read(const CChannelMixer& mixer, int channel) {
    const CChannel* c = mixer.GetChannel(channel);
    if (c == nullptr) return {-1, -1, -1, -1};
    return {c->GetAssign(), c->GetGang(), c->GetLeft(), c->GetRight()};
}

// GoogleTest finds this by argument lookup because it shares a namespace with Fields. Without it a
// failed comparison would print raw bytes.
void PrintTo(const Fields& f, std::ostream* os) {
    *os << "{" << f.assign << ", " << f.gang << ", " << f.left << ", " << f.right << "}";
}

// ---------------------------------------------------------------------------

TEST(ChannelMixer, NewMixerHasChannelZeroAndChannelOneAtDefaultLevel) {
    CChannelMixer mixer;
    // The count is the highest channel number, not the number of elements: 8 means channels 0 to
    // 8, nine in total, and GetChannel(9) is null.
    EXPECT_EQ(mixer.GetChannelCount(), 8);
    EXPECT_EQ(mixer.GetPairMode(), 0);
    EXPECT_EQ(Read(mixer, 1), (Fields{1, 1, 9500, 9500}));
    for (int n : {0, 2, 3, 4, 5, 6, 7, 8}) {
        EXPECT_EQ(Read(mixer, n), (Fields{0, 0, 0, 0})) << "channel " << n;
        EXPECT_EQ(mixer.GetChannelOn(n), nullptr);
    }
    EXPECT_EQ(mixer.GetChannel(9), nullptr);
}

TEST(ChannelMixer, SmallAndNegativeCountsBuildWhatExists) {
    // A count of 0 still builds channel 0. Channel 1 doesn't exist then, and its flag reads 0.
    CChannelMixer zero(0);
    EXPECT_EQ(zero.GetChannelCount(), 0);
    EXPECT_EQ(Read(zero, 0), (Fields{0, 0, 0, 0}));
    EXPECT_EQ(zero.GetAssignFlag(1), 0);

    // Any negative count given here ends as -1, which is the count of a mixer without elements: -3
    // is not kept.
    CChannelMixer none(-3);
    EXPECT_EQ(none.GetChannelCount(), -1);
    none.SetVolumeLeft(0, 5000);
    // In normal mode channel 9 is redirected to channel 0, which this mixer lacks as well, so the
    // write has nowhere to go.
    none.SetAssignFlag(9, 1);
    EXPECT_EQ(none.GetVolumeLeft(0), 0);
    EXPECT_EQ(none.GetAssignFlag(9), 0);
}

TEST(ChannelMixer, SettersClampLevels) {
    struct Case {
        int level, stored;
    } cases[] = {{-20, 0},     {INT_MIN, 0},   {0, 0},         {1, 1},
                 {9999, 9999}, {10000, 10000}, {10001, 10000}, {INT_MAX, 10000}};
    // A fresh mixer per case keeps levels of the case before from hiding a setter that did
    // nothing.
    for (const Case& c : cases) {
        CChannelMixer mixer;
        mixer.SetVolumeLeft(3, c.level);
        mixer.SetVolumeRight(4, c.level);
        mixer.SetVolume(5, c.level);  // normal mode: the left level
        EXPECT_EQ(mixer.GetChannel(3)->GetLeft(), c.stored) << c.level;
        EXPECT_EQ(mixer.GetChannel(4)->GetRight(), c.stored) << c.level;
        EXPECT_EQ(mixer.GetChannel(5)->GetLeft(), c.stored) << c.level;
        // Setting the left level leaves the right one of the same channel alone.
        EXPECT_EQ(mixer.GetChannel(3)->GetRight(), 0);
    }
}

// The figure is the distance from full level divided by 100 as integers: 9901 gives 99 / 100 = 0,
// 9900 gives 100 / 100 = 1, and 50 gives 9950 / 100 = 99.
TEST(ChannelMixer, DecibelsAreWholeAndCutTowardZero) {
    struct Case {
        int level, dB;
    } cases[] = {{10000, 0}, {9950, 0}, {9901, 0}, {9900, 1}, {9500, 5}, {50, 99}, {0, 100}};
    CChannelMixer mixer;
    for (const Case& c : cases) {
        mixer.SetVolumeLeft(2, c.level);
        mixer.SetVolumeRight(2, c.level);
        EXPECT_EQ(mixer.GetVolumeLeftdB(2), c.dB) << c.level;
        EXPECT_EQ(mixer.GetVolumeRightdB(2), c.dB) << c.level;
    }
}

TEST(ChannelMixer, MasterAttenuationIsTakenOffEveryReadButNeverStored) {
    kivtest::Harness harness;
    CEffectEngine engine;
    // The mixer is not handed an engine, so its readers depend on the global one. If that were
    // some other engine, the attenuation set below would not reach them.
    ASSERT_EQ(GetEffectEngine(), &engine);
    CChannelMixer mixer;
    mixer.SetVolumeLeft(2, 200);
    mixer.SetVolumeRight(2, 200);
    mixer.SetVolumeLeft(3, 9500);
    engine.SetMasterAttenuation(300, 0);

    // 200 - 300 would be negative; the reader stops at 0, which is 100 dB down.
    EXPECT_EQ(mixer.GetVolumeLeft(2), 0);
    EXPECT_EQ(mixer.GetVolumeLeftdB(2), 100);
    EXPECT_EQ(mixer.GetVolumeRight(2), 200);
    EXPECT_EQ(mixer.GetVolumeLeft(3), 9200);
    // 9500 - 300 = 9200, and (10000 - 9200) / 100 = 8. The decibel readers work on the attenuated
    // level too.
    EXPECT_EQ(mixer.GetVolumeLeftdB(3), 8);
    EXPECT_EQ(mixer.GetVolume(3), 9200);  // normal mode reads the left side
    EXPECT_EQ(mixer.GetChannel(3)->GetLeft(), 9500);

    // In pair mode an odd mono channel sits on the right, an even one on the left.
    mixer.SetPairMode(1);
    // Mono channels 9 and 10 share element 5, right and left. With 300 off the left side and 0 off
    // the right, 9 still reads 8000 and 10 reads 7700.
    mixer.SetVolume(9, 8000);
    mixer.SetVolume(10, 8000);
    EXPECT_EQ(mixer.GetVolume(9), 8000);
    EXPECT_EQ(mixer.GetVolume(10), 7700);

    // With the attenuation gone the old levels are back, even the 200 that had read as 0. That
    // works because the stored values were not touched.
    engine.SetMasterAttenuation(0, 0);
    EXPECT_EQ(mixer.GetVolumeLeft(2), 200);
    EXPECT_EQ(mixer.GetVolumeLeft(3), 9500);
}

TEST(ChannelMixer, ANegativeMasterAttenuationRaisesNoLevel) {
    kivtest::Harness harness;
    CEffectEngine engine;
    CChannelMixer mixer;
    // A level already at full shows a gain as a value above the limit; the 4000 on the right shows
    // one that a clamp at full level would hide.
    mixer.SetVolumeLeft(2, CChannelMixer::kFullLevel);
    mixer.SetVolumeRight(2, 4000);
    // INT_MIN is here because subtracting it from a level overflows an int, so the value has to be
    // limited before it is used.
    for (int attenuation : {-1, -500, INT_MIN}) {
        SCOPED_TRACE(attenuation);
        engine.SetMasterAttenuation(attenuation, attenuation);
        EXPECT_EQ(mixer.GetVolumeLeft(2), CChannelMixer::kFullLevel);
        EXPECT_EQ(mixer.GetVolumeLeftdB(2), 0);
        EXPECT_EQ(mixer.GetVolumeRight(2), 4000);
        // It reads as no attenuation, not as a gain.
        EXPECT_EQ(engine.GetMasterAttenuationLeft(), 0);
        // The right side is asked for by window message, so that way of reading is held to the
        // same answer as the direct getter.
        EXPECT_EQ(
            plat::SendMessage(engine.GetSafeHwnd(), WM_ENGINE_GETVALUE, VALUE_GET_MASTER_RIGHT, 0),
            0);
    }
}

TEST(ChannelMixer, NormalModeSendsChannelsAboveEightToChannelZero) {
    CChannelMixer mixer;
    mixer.GetChannel(0)->SetAssign(1);
    mixer.GetChannel(0)->SetLeft(1234);
    EXPECT_EQ(mixer.GetAssignFlag(9), 1);
    EXPECT_EQ(mixer.GetAssignFlag(20), 1);
    EXPECT_EQ(mixer.GetVolume(9), 1234);

    // Writes by channel number are redirected like reads. SetVolume touches the left level in
    // normal mode, so the right one stays 0.
    mixer.SetAssignFlag(12, 0);
    mixer.SetVolume(12, 777);
    EXPECT_EQ(Read(mixer, 0), (Fields{0, 0, 777, 0}));

    // Direct addressing does not redirect: channel 9 does not exist.
    EXPECT_EQ(mixer.GetVolumeLeft(9), 0);
    EXPECT_EQ(mixer.GetGangFlag(9), 0);
    mixer.SetVolumeLeft(9, 5000);
    mixer.SetGangFlag(9, 1);
    EXPECT_EQ(Read(mixer, 0), (Fields{0, 0, 777, 0}));
}

TEST(ChannelMixer, NegativeChannelsReadZeroAndWriteNothing) {
    CChannelMixer mixer;
    // With its assign field at 1, channel 0 would betray a negative number that slipped through to
    // it: a read would give 1, or the write would clear it.
    mixer.GetChannel(0)->SetAssign(1);
    for (int mode : {0, 1}) {
        // Pair mode needs its own round. There mono 3 and 4 map to element 2, that is (n + 1) / 2,
        // and the same sum turns -1 into element 0.
        mixer.SetPairMode(mode);
        mixer.SetAssignFlag(-1, 0);
        mixer.SetVolume(-1, 100);
        mixer.SetVolumeLeft(-1, 100);
        mixer.SetChannelOn(-1, &mixer);
        EXPECT_EQ(mixer.GetAssignFlag(-1), 0);
        EXPECT_EQ(mixer.GetVolume(-2), 0);
        EXPECT_EQ(mixer.GetChannelOn(-1), nullptr);
        EXPECT_EQ(Read(mixer, 0), (Fields{1, 0, 0, 0}));
    }
}

TEST(ChannelMixer, PairModeCarriesTwoMonoChannelsPerElement) {
    CChannelMixer mixer;
    mixer.SetPairMode(1);
    // An odd mono channel uses the assign field and the right level of its element, an even one
    // the gang field and the left level. So 3 and 4 fill the four fields of element 2 between
    // them.
    mixer.SetAssignFlag(3, 1);
    EXPECT_EQ(Read(mixer, 2), (Fields{1, 0, 0, 0}));
    mixer.SetAssignFlag(4, 1);
    EXPECT_EQ(Read(mixer, 2), (Fields{1, 1, 0, 0}));
    mixer.SetVolume(3, 7000);
    EXPECT_EQ(Read(mixer, 2), (Fields{1, 1, 0, 7000}));
    mixer.SetVolume(4, 6000);
    EXPECT_EQ(Read(mixer, 2), (Fields{1, 1, 6000, 7000}));
    EXPECT_EQ(mixer.GetVolume(3), 7000);
    EXPECT_EQ(mixer.GetVolume(4), 6000);
    // The direct readers see the fields as stored.
    EXPECT_EQ(mixer.GetVolumeRight(2), 7000);
    EXPECT_EQ(mixer.GetGangFlag(2), 1);

    // The last pair sits on element 8; element 9 does not exist.
    mixer.SetAssignFlag(15, 1);
    mixer.SetVolume(16, 4000);
    EXPECT_EQ(Read(mixer, 8), (Fields{1, 0, 4000, 0}));
    EXPECT_EQ(mixer.GetAssignFlag(17), 0);
    mixer.SetAssignFlag(17, 1);
    // Mono 17 and 18 would need element 9. Unlike normal mode, pair mode doesn't send them to
    // channel 0, which the last of these checks confirms.
    mixer.SetVolume(18, 1);
    EXPECT_EQ(mixer.GetAssignFlag(17), 0);
    EXPECT_EQ(Read(mixer, 0), (Fields{0, 0, 0, 0}));

    // Channel 1 of a new mixer: mono 1 assigned (assign field), mono 2 too (gang).
    EXPECT_EQ(mixer.GetAssignFlag(1), 1);
    EXPECT_EQ(mixer.GetAssignFlag(2), 1);
}

TEST(ChannelMixer, OutputSlotsAreKeptButNeitherCopiedNorStored) {
    // The slots take plain addresses, so two ints serve as distinct outputs.
    int outputA = 0, outputB = 0;
    CChannelMixer from;
    CChannelMixer to;
    from.SetChannelOn(2, &outputA);
    to.SetChannelOn(2, &outputB);
    EXPECT_EQ(from.GetChannelOn(2), &outputA);
    // The target's own output has to survive, or a copy would redirect where its channel plays.
    to.CopyFrom(from);
    EXPECT_EQ(to.GetChannelOn(2), &outputB);

    const Bytes withSlot = Store(from);
    from.SetChannelOn(2, nullptr);
    // Equal bytes with and without an output show that the slot leaves no trace in the record.
    EXPECT_EQ(Store(from), withSlot);
}

TEST(ChannelMixer, CopyFromCopiesOnlyTheChannelsBothHaveAndThePairMode) {
    CChannelMixer big(8);
    CChannelMixer small(3);
    for (int n = 0; n <= 8; ++n) {
        big.GetChannel(n)->SetAssign(1);
        // Values differ by channel and by side, so a wrong index or swapped sides would show:
        // channel 3 holds {1, 1, 300, 301}.
        big.GetChannel(n)->SetGang(n % 2);
        big.GetChannel(n)->SetLeft(100 * n);
        big.GetChannel(n)->SetRight(100 * n + 1);
    }
    big.SetPairMode(1);

    small.CopyFrom(big);
    // The copy does not resize its target: three stays three, and channels 4 to 8 of the source
    // are dropped.
    EXPECT_EQ(small.GetChannelCount(), 3);
    EXPECT_EQ(small.GetPairMode(), 1);
    for (int n = 0; n <= 3; ++n) EXPECT_EQ(Read(small, n), Read(big, n)) << n;

    CChannelMixer target(8);
    // CopyVolumesFrom also carries assign and gang, since the whole of Fields is compared.
    // Channels that the source lacks keep what the target had.
    target.CopyVolumesFrom(small);
    for (int n = 0; n <= 3; ++n) EXPECT_EQ(Read(target, n), Read(big, n)) << n;
    for (int n = 4; n <= 8; ++n) EXPECT_EQ(Read(target, n), (Fields{0, 0, 0, 0})) << n;
}

// ---------------------------------------------------------------------------
// Records

Bytes DefaultMixerRecord() {
    Record r;
    // The record starts with the number of elements, one more than GetChannelCount() reports.
    r.U16(9);
    FirstChannelRef(r).Channel(0, 0, 0, 0);
    r.U16(kChannelClassRef).Channel(1, 1, 9500, 9500);
    for (int n = 2; n <= 8; ++n) r.U16(kChannelClassRef).Channel(0, 0, 0, 0);
    return r.bytes;
}

TEST(ChannelMixerRecord, DefaultMixerMatchesFixture) {
    CChannelMixer mixer;
    const Bytes expected = DefaultMixerRecord();
    // Two bytes of count, then 30 for the first channel (tag, number, name length, eight letters,
    // four ints), then 18 for each of the other eight: 2 + 30 + 144 = 176. Checking the size first
    // catches a slip in the fixture itself.
    ASSERT_EQ(expected.size(), 2u + (2 + 2 + 2 + 8 + 16) + 8 * (2 + 16));
    EXPECT_EQ(Store(mixer), expected);
}

TEST(ChannelMixerRecord, OnlyTheFirstMixerOfAnArchiveNamesTheClass) {
    CChannelMixer first(1);
    CChannelMixer second(1);
    second.SetVolumeLeft(0, 10000);
    second.SetAssignFlag(1, 0);

    Bytes bytes;
    {
        // Both mixers go through one archive, because the class index lives as long as the archive
        // does. The block closes it before the bytes are compared.
        plat::Archive ar(plat::Archive::store, bytes);
        first.Serialize(ar);
        second.Serialize(ar);
    }
    Record r;
    r.U16(2);
    FirstChannelRef(r).Channel(0, 0, 0, 0);
    r.U16(kChannelClassRef).Channel(1, 1, 9500, 9500);
    r.U16(2);
    r.U16(kChannelClassRef).Channel(0, 0, 10000, 0);
    r.U16(kChannelClassRef).Channel(0, 1, 9500, 9500);
    EXPECT_EQ(bytes, r.bytes);

    CChannelMixer a, b;
    {
        plat::Archive ar(plat::Archive::load, bytes);
        a.Serialize(ar);
        b.Serialize(ar);
        // Nothing may be left over: a first load that took too few or too many bytes would shift
        // the second.
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }
    EXPECT_EQ(a.GetChannelCount(), 1);
    EXPECT_EQ(Read(b, 0), (Fields{0, 0, 10000, 0}));
    EXPECT_EQ(Read(b, 1), (Fields{0, 1, 9500, 9500}));
}

TEST(ChannelMixerRecord, LoadingReplacesEveryChannel) {
    // Three elements with values only the fixture holds, including levels out
    // of range: loading clamps those as the setters do.
    Record r;
    r.U16(3);
    FirstChannelRef(r).Channel(0, 0, 1, 2);
    r.U16(kChannelClassRef).Channel(0, 1, 3000, 4000);
    r.U16(kChannelClassRef).Channel(1, 0, 12000, -5);

    int output = 0;
    CChannelMixer mixer;
    // Outputs are set beforehand to show that loading drops them along with the old channels,
    // whereas the pair mode, which isn't in the record, stays.
    mixer.SetChannelOn(1, &output);
    mixer.SetChannelOn(2, &output);
    mixer.SetPairMode(1);
    Load(mixer, r.bytes);

    EXPECT_EQ(mixer.GetChannelCount(), 2);
    EXPECT_EQ(mixer.GetPairMode(), 1);
    EXPECT_EQ(Read(mixer, 0), (Fields{0, 0, 1, 2}));
    EXPECT_EQ(Read(mixer, 1), (Fields{0, 1, 3000, 4000}));
    EXPECT_EQ(Read(mixer, 2), (Fields{1, 0, 10000, 0}));
    EXPECT_EQ(mixer.GetChannel(3), nullptr);
    for (int n = 0; n <= 2; ++n) EXPECT_EQ(mixer.GetChannelOn(n), nullptr);
    EXPECT_EQ(mixer.GetVolumeRight(2), 0);
}

TEST(ChannelMixerRecord, SixteenChannelsAreAddressedDirectlyButNotByNumberInNormalMode) {
    Record r;
    r.U16(17);
    // Channel 0 gets 10 and channel 12 gets 1200, so the two ways of addressing can't give the
    // same answer. Redirection above eight holds even though element 12 exists here.
    FirstChannelRef(r).Channel(1, 0, 10, 10);
    for (int n = 1; n <= 16; ++n) r.U16(kChannelClassRef).Channel(0, 0, n * 100, n * 100);
    CChannelMixer mixer;
    Load(mixer, r.bytes);
    EXPECT_EQ(mixer.GetChannelCount(), 16);
    EXPECT_EQ(mixer.GetVolumeLeft(12), 1200);
    EXPECT_EQ(mixer.GetAssignFlag(12), 1);  // channel 0's
    EXPECT_EQ(mixer.GetVolume(12), 10);
}

// Nine elements are kept in the mixer itself, more in a block of their own:
// a mixer goes from one to the other and back as records say, and a record
// cut short leaves either kind as it was.
TEST(ChannelMixerRecord, MixersOfEveryCountLoadStoreAndSurviveACutRecord) {
    auto record = [](int elements) {
        Record r;
        r.U16(uint16_t(elements));
        for (int n = 0; n < elements; ++n) {
            if (n == 0)
                FirstChannelRef(r);
            else
                r.U16(kChannelClassRef);
            // For up to 17 elements the levels stay within 0 to 10000 (the last has 1600 and
            // 8400), so no clamping happens and the stored bytes can match the record exactly.
            r.Channel(n % 2, n % 3 == 0, n * 100, 10000 - n * 100);
        }
        return r.bytes;
    };
    CChannelMixer mixer;
    int output = 0;
    // The order crosses the limit of nine in both directions: 17 to 9 goes down, 1 to 10 goes up,
    // 16 to 2 goes down again.
    for (int elements : {17, 9, 1, 10, 16, 2}) {
        SCOPED_TRACE(elements);
        // Set again on each round, as the load before has cleared it.
        mixer.SetChannelOn(0, &output);
        const Bytes bytes = record(elements);
        Load(mixer, bytes);
        ASSERT_EQ(mixer.GetChannelCount(), elements - 1);
        for (int n = 0; n < elements; ++n)
            EXPECT_EQ(Read(mixer, n), (Fields{n % 2, n % 3 == 0, n * 100, 10000 - n * 100})) << n;
        EXPECT_EQ(mixer.GetChannel(elements), nullptr);
        EXPECT_EQ(mixer.GetChannelOn(0), nullptr);
        EXPECT_EQ(Store(mixer), bytes);

        // Cut inside the last element of a record of another kind.
        const Bytes other = record(elements > 9 ? 9 : 17);
        // Two bytes short means that the failure comes in the last right level, after the other
        // elements were read. The old channels must not have been given up by then.
        EXPECT_THROW(Load(mixer, Bytes(other.begin(), other.end() - 2)), plat::ArchiveException);
        ASSERT_EQ(mixer.GetChannelCount(), elements - 1);
        EXPECT_EQ(Read(mixer, elements - 1),
                  (Fields{(elements - 1) % 2, (elements - 1) % 3 == 0, (elements - 1) * 100,
                          10000 - (elements - 1) * 100}));
    }
}

TEST(ChannelMixerRecord, RoundTripKeepsEveryStoredField) {
    CChannelMixer mixer(8);
    for (int n = 0; n <= 8; ++n) {
        // Numbers up to 8 are not redirected in normal mode, so the by-number setter and the
        // direct ones reach the same element.
        mixer.SetAssignFlag(n, n % 2);
        mixer.SetGangFlag(n, n % 3 == 0);
        mixer.SetVolumeLeft(n, 1000 * n + 7);
        mixer.SetVolumeRight(n, 10000 - 1000 * n);
    }
    const Bytes bytes = Store(mixer);

    // Starting with another count shows that the size comes from the record.
    CChannelMixer copy(2);
    Load(copy, bytes);
    ASSERT_EQ(copy.GetChannelCount(), 8);
    for (int n = 0; n <= 8; ++n) EXPECT_EQ(Read(copy, n), Read(mixer, n)) << n;
    EXPECT_EQ(Store(copy), bytes);
}

TEST(ChannelMixerRecord, TruncatedRecordThrowsAndKeepsTheChannels) {
    const Bytes full = DefaultMixerRecord();
    // Tries each prefix, from no bytes at all to one byte short, so that the cut falls once inside
    // or between any of the fields.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        CChannelMixer mixer(2);
        // The count of 2 and the 4321 appear nowhere in the record, so a partial load can't pass
        // for the old state.
        mixer.SetVolumeLeft(2, 4321);
        EXPECT_THROW(Load(mixer, Bytes(full.begin(), full.begin() + long(cut))),
                     plat::ArchiveException)
            << "cut at " << cut;
        EXPECT_EQ(mixer.GetChannelCount(), 2) << "cut at " << cut;
        EXPECT_EQ(mixer.GetVolumeLeft(2), 4321) << "cut at " << cut;
    }
}

TEST(ChannelMixerRecord, MalformedElementsThrowWithoutLeakOrDoubleOwnership) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Record nullElement;
    nullElement.U16(2);
    FirstChannelRef(nullElement).Channel(0, 0, 0, 0);
    // A tag of 0 is a null reference.
    nullElement.U16(0);

    // The second element refers back to the first (object index 2).
    Record repeated;
    repeated.U16(2);
    FirstChannelRef(repeated).Channel(0, 0, 0, 0);
    // Accepting this would put one channel object in two places of the mixer.
    repeated.U16(2);

    Record otherClass;
    // Four ints follow the name just as for a channel, so it is the class that gets this refused
    // and not a lack of data.
    otherClass.U16(1).U16(kNewClass).U16(1).Name("CTimeCode").I32(0).I32(0).I32(0).I32(0);

    Record hugeCount;
    // Announces 65535 elements with four bytes behind them.
    hugeCount.U16(0xFFFF).I32(-1);

    const Case cases[] = {{"null element", nullElement.bytes},
                          {"element repeated", repeated.bytes},
                          {"element of another class", otherClass.bytes},
                          {"count beyond the data", hugeCount.bytes}};
    for (const Case& c : cases) {
        CChannelMixer mixer;
        EXPECT_THROW(Load(mixer, c.bytes), plat::ArchiveException) << c.what;
        EXPECT_EQ(mixer.GetChannelCount(), 8) << c.what;
    }
}

TEST(ChannelMixerRecord, ReferenceToAChannelOfAnEarlierMixerIsRefused) {
    Record r;
    r.U16(1);
    FirstChannelRef(r).Channel(0, 0, 5, 5);  // class 1, object 2
    r.U16(1).U16(2);                         // the same channel again
    CChannelMixer first, second;
    // One archive serves both loads: object indices are kept per archive, so index 2 is known to
    // the second mixer and must be refused for another reason.
    plat::Archive ar(plat::Archive::load, r.bytes);
    first.Serialize(ar);
    EXPECT_THROW(second.Serialize(ar), plat::ArchiveException);
    // The mixer that loaded first keeps its channel after the second one fails.
    EXPECT_EQ(Read(first, 0), (Fields{0, 0, 5, 5}));
    EXPECT_EQ(second.GetChannelCount(), 8);
}

TEST(ChannelMixerRecord, EmptyRecordLeavesNoChannels) {
    CChannelMixer mixer;
    Load(mixer, Record().U16(0).bytes);
    // Zero elements load as a count of -1 and are written back as 0, since the record holds the
    // count plus one.
    EXPECT_EQ(mixer.GetChannelCount(), -1);
    EXPECT_EQ(mixer.GetAssignFlag(1), 0);
    EXPECT_EQ(Store(mixer), Record().U16(0).bytes);
}

}  // namespace
