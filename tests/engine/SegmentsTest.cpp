/*
 * Checks a list of repeated file segments in four respects: how a play position maps to a file
 * position, how the total length adds up, how lists are copied, and which bytes they are stored
 * as. Helpers turn plain millisecond spans into list elements and back, so results are compared by
 * value and not by pointer. The record tests build their bytes by hand, then compare them with
 * what Store returns or pass them to Load.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/LoopEffect.h"
#include "engine/core/TimeCode.h"
#include "platform/core/Archive.h"
#include "support/ByteFixture.h"
#include "support/Serialized.h"

namespace {

using kivtest::Bytes;
using kivtest::Load;
using kivtest::Store;
using Record = kivtest::ByteFixture<>;

// A segment of whole seconds plus milliseconds, each bound given in ms.
CLoopEffect* Segment(int startMs, int endMs, int repeat) {
    // Splits the count into the hours, minutes, seconds and milliseconds the constructor takes:
    // 3725250 gives 1, 62 % 60 = 2, 3725 % 60 = 5 and 250.
    auto bound = [](int ms) {
        return CTimeCode(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    };
    return new CLoopEffect(bound(startMs), bound(endMs), repeat);
}

struct Span {
    int startMs, endMs, repeat;
};

void Fill(CLoopEffectList& list, std::initializer_list<Span> spans) {
    for (const Span& s : spans) list.AddTail(Segment(s.startMs, s.endMs, s.repeat));
}

// Reads through the millisecond getters, so two lists compare equal when their bounds come to the
// same times, whichever objects hold them.
std::vector<Span> Contents(const CLoopEffectList& list) {
    std::vector<Span> result;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CLoopEffect* s = list.GetAt(i);
        result.push_back({int(s->GetStartMs()), int(s->GetEndMs()), s->m_repeatCount});
    }
    return result;
}

bool operator==(const Span& a, const Span& b) {
    return a.startMs == b.startMs && a.endMs == b.endMs && a.repeat == b.repeat;
}

// ---------------------------------------------------------------------------
// Time values

TEST(SegmentsTimeCode, StoresSecondsBeforeMinutes) {
    CTimeCode value(1, 2, 3, 4);
    EXPECT_EQ(Store(value), Record().I32(1).I32(3).I32(2).I32(4).bytes);

    CTimeCode loaded;
    Load(loaded, Record().I32(5).I32(6).I32(7).I32(-8).bytes);
    EXPECT_EQ(loaded.m_hours, 5);
    EXPECT_EQ(loaded.m_seconds, 6);
    EXPECT_EQ(loaded.m_minutes, 7);
    EXPECT_EQ(loaded.m_frames, -8);
}

TEST(SegmentsTimeCode, SegmentBoundsAreMillisecondsOfTheDay) {
    CLoopEffect segment(CTimeCode(1, 2, 3, 4), CTimeCode(25, 0, 0, 1500), 1);
    EXPECT_EQ(segment.GetStartMs(), 3723004u);
    // The day wraps on the whole seconds; the milliseconds are added after.
    EXPECT_EQ(segment.GetEndMs(), 3600000u + 1500u);
}

// ---------------------------------------------------------------------------
// Length and mapping

TEST(SegmentsMapping, TwoSegmentsOneRepeated) {
    CLoopEffectList list;
    Fill(list, {{1000, 3000, 2}, {5000, 6000, 1}});
    EXPECT_EQ(list.GetTotalLength(), 5000);

    struct Case {
        uint32_t play, file;
        int segment, repeat;
    } cases[] = {
        {0, 1000, 0, 0},    {1999, 2999, 0, 0}, {2000, 1000, 0, 1}, {2500, 1500, 0, 1},
        {3999, 2999, 0, 1}, {4000, 5000, 1, 0}, {4500, 5500, 1, 0}, {4999, 5999, 1, 0},
    };
    // Segment ends are exclusive: play 1999 is the last millisecond of the first pass and 2000
    // starts the second back at 1000. Play 2500 is 500 ms into the second pass, so 1500; 4000 uses
    // up both passes and lands on 5000.
    for (const Case& c : cases) {
        EXPECT_EQ(list.MapPosition(c.play), c.file) << c.play;
        EXPECT_EQ(list.GetCurrentSegment(), c.segment) << c.play;
        EXPECT_EQ(list.GetCurrentRepeat(), c.repeat) << c.play;
    }
}

TEST(SegmentsMapping, BeyondTheEndKeepsPositionAndCurrentSegment) {
    CLoopEffectList list;
    Fill(list, {{1000, 3000, 2}, {5000, 6000, 1}});
    // Leaves segment 0, repeat 1 as the current one, which the lookups below must not touch. The
    // first of them, 5000, equals the total length and so is already outside.
    list.MapPosition(2500);
    for (uint32_t play : {5000u, 7000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(list.MapPosition(play), play);
        EXPECT_EQ(list.GetCurrentSegment(), 0);
        EXPECT_EQ(list.GetCurrentRepeat(), 1);
    }
}

TEST(SegmentsMapping, EmptyListPlaysTheFileStraight) {
    CLoopEffectList list;
    EXPECT_EQ(list.GetTotalLength(), 0);
    EXPECT_EQ(list.MapPosition(0), 0u);
    EXPECT_EQ(list.MapPosition(123456), 123456u);
}

TEST(SegmentsMapping, SegmentsRepeatedZeroTimesOrLessAreSkipped) {
    CLoopEffectList list;
    Fill(list, {{1000, 2000, 0}, {3000, 4000, -1}, {5000, 6000, 1}});
    // Only the last segment counts. A repeat of -1 taken as a factor would subtract 1000 here.
    EXPECT_EQ(list.GetTotalLength(), 1000);
    EXPECT_EQ(list.MapPosition(500), 5500u);
    EXPECT_EQ(list.GetCurrentSegment(), 2);
}

TEST(SegmentsMapping, BackwardSegmentNeverMatchesAndPushesLaterOnesBack) {
    CLoopEffectList list;
    Fill(list, {{0, 1000, 1}, {3000, 2000, 2}, {5000, 9000, 1}});
    // 1000 - 1000 * 2 + 4000
    EXPECT_EQ(list.GetTotalLength(), 3000);
    EXPECT_EQ(list.MapPosition(500), 500u);
    // 500 ms past the first segment, plus 2000 ms given back by the backward one.
    EXPECT_EQ(list.MapPosition(1500), 7500u);
    EXPECT_EQ(list.GetCurrentSegment(), 2);
    EXPECT_EQ(list.GetCurrentRepeat(), 0);
    // 3000 - 1000 + 2000 = 4000 is the whole length of the last segment, so nothing matches: the
    // position comes back unchanged and the current segment stays.
    EXPECT_EQ(list.MapPosition(3000), 3000u);
    EXPECT_EQ(list.GetCurrentSegment(), 2);
}

TEST(SegmentsMapping, EmptySpansNeverMatch) {
    CLoopEffectList list;
    Fill(list, {{2000, 2000, 5}, {4000, 4500, 1}});
    EXPECT_EQ(list.GetTotalLength(), 500);
    EXPECT_EQ(list.MapPosition(0), 4000u);
    EXPECT_EQ(list.GetCurrentSegment(), 1);
}

TEST(SegmentsMapping, ExtremeLoadedValuesStayDefined) {
    // Bounds as far apart as a stored millisecond field allows, repeated as
    // often as a stored count allows: sums saturate instead of overflowing.
    CLoopEffectList forward;
    // Each product is a little under 2^62, so two of them still fit a signed 64-bit sum and the
    // third overflows it.
    for (int i = 0; i < 3; ++i)
        forward.AddTail(new CLoopEffect(CTimeCode(), CTimeCode(0, 0, 0, INT_MAX), INT_MAX));
    EXPECT_EQ(forward.GetTotalLength(), INT64_MAX);
    // 4294967295 is two full passes of 2147483647 ms plus 1, hence file position 1 in repeat 2.
    EXPECT_EQ(forward.MapPosition(0xFFFFFFFFu), 0xFFFFFFFFu % uint32_t(INT_MAX));
    EXPECT_EQ(forward.GetCurrentRepeat(), 2);

    CLoopEffectList backward;
    for (int i = 0; i < 3; ++i)
        backward.AddTail(new CLoopEffect(CTimeCode(0, 0, 0, INT_MAX), CTimeCode(), INT_MAX));
    backward.AddTail(Segment(0, 1000, 1));
    EXPECT_EQ(backward.GetTotalLength(), INT64_MIN + 1000);  // saturated, then the last added
    EXPECT_EQ(backward.MapPosition(10), 10u);
}

// ---------------------------------------------------------------------------
// Copying

TEST(SegmentsList, AssignmentReplacesWithIndependentCopies) {
    CLoopEffectList source;
    Fill(source, {{1000, 3000, 2}, {5000, 6000, 1}});
    CLoopEffectList target;
    Fill(target, {{7000, 8000, 4}});

    target = source;
    EXPECT_EQ(Contents(target), Contents(source));
    ASSERT_EQ(target.GetCount(), 2);
    EXPECT_NE(target.GetAt(0), source.GetAt(0));
    // A change made through the copy must not reach the source, as it would if the elements were
    // shared.
    target.GetAt(0)->m_repeatCount = 9;
    EXPECT_EQ(source.GetAt(0)->m_repeatCount, 2);

    CLoopEffectList copy(source);
    EXPECT_EQ(Contents(copy), Contents(source));

    auto& alias = source;
    // Self-assignment: emptying the target before copying would lose the source's elements here.
    source = alias;
    EXPECT_EQ(source.GetCount(), 2);
    EXPECT_EQ(source.GetTotalLength(), 5000);
}

// ---------------------------------------------------------------------------
// Records

// The first CLoopEffect brings its class record (index 1) and takes object
// index 2; the next refers to class 1.
Bytes TwoSegmentRecord() {
    Record r;
    r.U16(2);
    // 0xFFFF announces a class not yet seen in the archive, followed by its schema number and
    // name.
    r.U16(0xFFFF).U16(1).Name("CLoopEffect");
    r.I32(0).I32(1).I32(0).I32(0);  // start 0:00:01.000, seconds before minutes
    r.I32(0).I32(3).I32(0).I32(0);  // end 0:00:03.000
    r.I32(2);                       // repeat
    // 0x8000 marks a class reference and the low bits hold index 1, so no name follows.
    r.U16(0x8001);
    r.I32(1).I32(5).I32(2).I32(250);  // start 1:02:05.250
    r.I32(1).I32(6).I32(2).I32(0);    // end 1:02:06.000
    r.I32(1);
    return r.bytes;
}

TEST(SegmentsRecord, TwoSegmentsMatchFixture) {
    CLoopEffectList list;
    list.AddTail(new CLoopEffect(CTimeCode(0, 0, 1, 0), CTimeCode(0, 0, 3, 0), 2));
    list.AddTail(new CLoopEffect(CTimeCode(1, 2, 5, 250), CTimeCode(1, 2, 6, 0), 1));
    const Bytes expected = TwoSegmentRecord();
    // The count, then tag, schema, name length, 11 letters and nine 4-byte integers, then a bare
    // tag and nine more integers: 93 bytes.
    ASSERT_EQ(expected.size(), 2u + (2 + 2 + 2 + 11 + 36) + (2 + 36));
    EXPECT_EQ(Store(list), expected);
}

TEST(SegmentsRecord, EmptyListIsACountOfZero) {
    CLoopEffectList list;
    EXPECT_EQ(Store(list), (Bytes{0x00, 0x00}));
    Load(list, Bytes{0x00, 0x00});
    EXPECT_TRUE(list.IsEmpty());
}

TEST(SegmentsRecord, LoadingAppendsAndRoundTrips) {
    CLoopEffectList list;
    Fill(list, {{100, 200, 3}});
    // Loading must not clear the list: the segment put in beforehand stays first and the loaded
    // ones follow in stored order.
    Load(list, TwoSegmentRecord());
    const std::vector<Span> expected = {{100, 200, 3}, {1000, 3000, 2}, {3725250, 3726000, 1}};
    EXPECT_EQ(Contents(list), expected);

    CLoopEffectList copy;
    Load(copy, Store(list));
    EXPECT_EQ(Contents(copy), expected);
}

TEST(SegmentsRecord, TruncatedRecordThrowsAndLeavesTheListAsItWas) {
    const Bytes full = TwoSegmentRecord();
    // Tries each proper prefix, down to no bytes at all. From 55 bytes on the first segment is
    // complete, yet it must not be left in the list when the second fails.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        CLoopEffectList list;
        Fill(list, {{100, 200, 3}});
        EXPECT_THROW(Load(list, Bytes(full.begin(), full.begin() + long(cut))),
                     plat::ArchiveException)
            << "cut at " << cut;
        EXPECT_EQ(list.GetCount(), 1) << "cut at " << cut;
    }
}

TEST(SegmentsRecord, MalformedElementsThrowWithoutLeakOrDoubleOwnership) {
    Record nullElement;
    nullElement.U16(1).U16(0);

    Record repeated;  // the second element refers back to the first (object 2)
    repeated.U16(2).U16(0xFFFF).U16(1).Name("CLoopEffect");
    for (int i = 0; i < 9; ++i) repeated.I32(0);
    // Accepting this back reference would put one pointer into the list twice, to be deleted
    // twice.
    repeated.U16(2);

    Record otherClass;
    otherClass.U16(1).U16(0xFFFF).U16(1).Name("CTimeCode").I32(0).I32(0).I32(0).I32(0);

    for (const Bytes& bytes : {nullElement.bytes, repeated.bytes, otherClass.bytes}) {
        CLoopEffectList list;
        EXPECT_THROW(Load(list, bytes), plat::ArchiveException);
        EXPECT_TRUE(list.IsEmpty());
    }
}

}  // namespace
