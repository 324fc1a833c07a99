#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/TimeCodeClock.h"

namespace {

constexpr plat::UINT kMessage = 0x8360;

// Distinct keys without real objects behind them.
const void* Key(uintptr_t n) {
    return reinterpret_cast<const void*>(0x10000 + n * 16);
}

struct Entry {
    plat::HWND window;
    plat::UINT message;
    plat::DWORD time;
    const void* key;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{window " << e.window << ", message " << e.message << ", time " << e.time << ", key "
        << e.key << "}";
}

Entry At(int entry) {
    const TimeCodeTrigger t = GetTimeCodeTrigger(entry);
    return {t.window, t.message, t.time, t.key};
}

constexpr Entry kFree{0, 0, 0, nullptr};

// The table is process-wide: every test starts and ends with it empty.
class TimeCodeTriggers : public ::testing::Test {
protected:
    void SetUp() override { ClearTimeCodeTriggers(); }
    void TearDown() override { ClearTimeCodeTriggers(); }
};

TEST_F(TimeCodeTriggers, EntriesAreTakenFromOneAndHoldWhatWasGiven) {
    EXPECT_EQ(AddTimeCodeTrigger(7, kMessage, 1000, Key(1)), 1);
    EXPECT_EQ(AddTimeCodeTrigger(8, kMessage + 1, 0xFFFFFFFFu, Key(2)), 2);
    EXPECT_EQ(At(1), (Entry{7, kMessage, 1000, Key(1)}));
    EXPECT_EQ(At(2), (Entry{8, kMessage + 1, 0xFFFFFFFFu, Key(2)}));
    EXPECT_EQ(At(3), kFree);
    // Entry 0 is never used, and there is nothing past the table.
    EXPECT_EQ(At(0), kFree);
    EXPECT_EQ(At(GetTimeCodeTriggerEnd()), kFree);
    EXPECT_EQ(At(-1), kFree);
}

TEST_F(TimeCodeTriggers, SameKeyIsUpdatedInPlace) {
    AddTimeCodeTrigger(7, kMessage, 1000, Key(1));
    AddTimeCodeTrigger(7, kMessage, 2000, Key(2));
    AddTimeCodeTrigger(7, kMessage, 3000, Key(3));
    EXPECT_EQ(AddTimeCodeTrigger(9, kMessage + 2, 2500, Key(2)), 2);
    EXPECT_EQ(At(2), (Entry{9, kMessage + 2, 2500, Key(2)}));
    EXPECT_EQ(At(1), (Entry{7, kMessage, 1000, Key(1)}));
    EXPECT_EQ(At(3), (Entry{7, kMessage, 3000, Key(3)}));
    EXPECT_EQ(At(4), kFree);
}

TEST_F(TimeCodeTriggers, TableGrowsForEveryNewKey) {
    constexpr int kKeys = 2000;
    for (int i = 1; i <= kKeys; ++i)
        ASSERT_EQ(AddTimeCodeTrigger(1, kMessage, plat::DWORD(i * 10), Key(uintptr_t(i))), i);
    EXPECT_EQ(At(kKeys), (Entry{1, kMessage, kKeys * 10, Key(kKeys)}));
    EXPECT_EQ(At(kKeys + 1), kFree);

    // Entries keep their numbers as the table grows, and are updated in place.
    EXPECT_EQ(AddTimeCodeTrigger(2, kMessage, 42, Key(300)), 300);
    EXPECT_EQ(At(300), (Entry{2, kMessage, 42, Key(300)}));
    EXPECT_EQ(At(1999), (Entry{1, kMessage, 19990, Key(1999)}));

    // A freed entry is taken before the table grows again.
    RemoveTimeCodeTriggers(Key(17));
    EXPECT_EQ(AddTimeCodeTrigger(3, kMessage, 5, Key(9999)), 17);
    EXPECT_EQ(AddTimeCodeTrigger(3, kMessage, 5, Key(10000)), kKeys + 1);

    ClearTimeCodeTriggers();
    for (int i = 0; i <= kKeys + 1; ++i) EXPECT_EQ(At(i), kFree) << i;
    EXPECT_EQ(AddTimeCodeTrigger(1, kMessage, 0, Key(9999)), 1);
}

TEST_F(TimeCodeTriggers, ANullWindowEntersNothingAndFreesTheKey) {
    EXPECT_EQ(AddTimeCodeTrigger(0, kMessage, 10, Key(1)), 0);
    EXPECT_EQ(At(1), kFree);
    ASSERT_EQ(AddTimeCodeTrigger(7, kMessage, 10, Key(1)), 1);
    EXPECT_EQ(AddTimeCodeTrigger(0, kMessage, 20, Key(1)), 0);
    EXPECT_EQ(At(1), kFree);
    // The freed entry belongs to no key: a new one takes it, and removing the
    // old key later leaves it alone.
    EXPECT_EQ(AddTimeCodeTrigger(8, kMessage, 30, Key(2)), 1);
    RemoveTimeCodeTriggers(Key(1));
    EXPECT_EQ(At(1), (Entry{8, kMessage, 30, Key(2)}));
}

TEST_F(TimeCodeTriggers, RemovalFreesTheKeyWhereverItStands) {
    for (uintptr_t k = 1; k <= 5; ++k) AddTimeCodeTrigger(1, kMessage, plat::DWORD(k), Key(k));

    // A gap before an entry does not hide it from removal.
    RemoveTimeCodeTriggers(Key(2));
    EXPECT_EQ(At(2), kFree);
    RemoveTimeCodeTriggers(Key(4));
    EXPECT_EQ(At(4), kFree);
    EXPECT_EQ(At(5), (Entry{1, kMessage, 5, Key(5)}));
    RemoveTimeCodeTriggers(Key(5));
    EXPECT_EQ(At(5), kFree);

    // Nor from an update: the key is found, not entered a second time.
    EXPECT_EQ(AddTimeCodeTrigger(1, kMessage, 33, Key(3)), 3);
    // A new key takes the first free entry.
    EXPECT_EQ(AddTimeCodeTrigger(1, kMessage, 6, Key(6)), 2);
    EXPECT_EQ(AddTimeCodeTrigger(1, kMessage, 7, Key(7)), 4);

    // Unknown keys and repeated removals change nothing.
    RemoveTimeCodeTriggers(Key(99));
    RemoveTimeCodeTriggers(Key(5));
    RemoveTimeCodeTriggers(nullptr);
    const std::vector<Entry> expected = {kFree,
                                         {1, kMessage, 1, Key(1)},
                                         {1, kMessage, 6, Key(6)},
                                         {1, kMessage, 33, Key(3)},
                                         {1, kMessage, 7, Key(7)},
                                         kFree};
    for (int i = 0; i < int(expected.size()); ++i) EXPECT_EQ(At(i), expected[size_t(i)]) << i;

    // After a removal nothing of the key is left to fire.
    for (uintptr_t k : {1, 3, 6, 7}) RemoveTimeCodeTriggers(Key(k));
    for (int i = 0; i < GetTimeCodeTriggerEnd(); ++i) EXPECT_EQ(At(i), kFree) << i;
}

}  // namespace
