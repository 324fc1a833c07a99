// Plug-in rows of a saved show: a cue list loaded where their plug-in is
// present plays them through it; loaded where it is missing, they keep their
// type and data and the list saves back as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/EffectList.h"
#include "engine/core/PlugInEffect.h"
#include "platform/core/Archive.h"
#include "support/ByteFixture.h"
#include "tests/engine/PlugInFixture.h"

namespace {

using kivtest::Bytes;
using testing::ElementsAre;
using testing::IsEmpty;

struct Record : kivtest::ByteFixture<Record> {
    Record& ClassRef(uint16_t index) { return U16(uint16_t(0x8000 | index)); }
};

const int kListCodes[6] = {ACTION_GO_LIST, ACTION_PAUSE_LIST, ACTION_STOP_LIST,
                           ACTION_NEXT,    ACTION_PREVIOUS,   ACTION_RESUME_LIST};

// "CSub" is the archive's class 1, the eighteen groups objects 2 to 19, so
// "CChannel" becomes class 20 with the first row's mixer.
constexpr uint16_t kChannelClass = 20;

// The list record's fields up to the row count: cue list "Storm", group 1 on
// device 1 in both sets, no list triggers, show control on.
void PutHeader(Record& r, int32_t rows) {
    r.Text("KIV Engine Version 520").Text("Storm").I32(520);
    for (int set = 0; set < 2; ++set) {
        r.U16(9);
        for (int g = 0; g < 9; ++g) {
            if (set == 0 && g == 0)
                r.NewClass("CSub");
            else
                r.ClassRef(1);
            r.I32(0).I32(g == 1 ? 1 : 0);
        }
    }
    r.I32(0).I32(0).I32(1);
    for (int code : kListCodes) r.I32(0).I32(0).I32(0).I32(0).I32(1).I32(code);
    for (int code : kListCodes) r.U8(0).U8(0).U8(0).I32(code);
    r.I32(rows);
}

// A row: type, effect record, then what the effect adds (tail). The mixer has
// channel 1 (pair 1) assigned at levels 9000 and 8000.
void PutRow(Record& r, int32_t type, int32_t id, const std::string& cue,
            const std::string& description, int32_t length, int32_t pairMode, const Bytes& tail) {
    r.I32(type).I32(id).I32(1);  // custom description
    r.U16(0).I32(1);             // no segments, played once
    r.Text("").Text(description).Text(cue).Text("").Text("").Text("").Text("");
    r.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);  // reserved, time code, stamp
    r.I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(ACTION_PLAY_EFFECT);  // no hot key
    r.I32(0).U8(0).U8(0).U8(0).I32(ACTION_PLAY_EFFECT);                   // no MIDI trigger
    r.I32(length);
    r.U16(9);
    for (int ch = 0; ch <= 8; ++ch) {
        if (ch == 0 && id == 1)
            r.NewClass("CChannel");
        else
            r.ClassRef(kChannelClass);
        if (ch == 1)
            r.I32(1).I32(0).I32(9000).I32(8000);
        else
            r.I32(0).I32(0).I32(0).I32(0);
    }
    r.I32(pairMode);
    r.bytes.insert(r.bytes.end(), tail.begin(), tail.end());
}

// "Storm": two rows of plug-in 245 with the given data (a count and its
// bytes) and the lengths the plug-in gave them, a row of plug-in 250 that is
// never loaded, and the end row.
Bytes StormShow(const Bytes& thunder, const Bytes& rain) {
    const Bytes unknown = Record().I32(3).U8(7).U8(8).U8(9).bytes;
    Record r;
    PutHeader(r, 4);
    PutRow(r, 245, 1, "1", "Thunder", 250, 1, thunder);
    PutRow(r, 245, 2, "2", "Rain", 1000, 1, rain);
    PutRow(r, 250, 3, "3", "Wind", 0, 1, unknown);
    PutRow(r, EFFECT_END, 4, "", "End of Show", 0, 0, {});
    return r.bytes;
}

class PlugInShowTest : public kivtest::PlugInTest {
protected:
    ~PlugInShowTest() override {
        if (list) list->DestroyWindow();
    }

    // The document empties a new list before it loads into it.
    CEffectList& LoadShow(Bytes bytes) {
        list = new CEffectList(&doc, CEffectList::LIST_CUES);
        list->RemoveAll();
        plat::Archive ar(plat::Archive::load, bytes);
        list->Serialize(ar);
        EXPECT_EQ(ar.BytesLeft(), 0u);
        EXPECT_FALSE(list->IsLoadIncomplete());
        return *list;
    }
    Bytes SaveShow() {
        Bytes bytes;
        plat::Archive ar(plat::Archive::store, bytes);
        list->Serialize(ar);
        return bytes;
    }
    CPlugInEffect* Row(int index) {
        auto* row = dynamic_cast<CPlugInEffect*>(list->GetEffect(index));
        EXPECT_NE(row, nullptr) << "row " << index;
        return row;
    }

    kivtest::RecordingWindow doc;
    CEffectList* list = nullptr;
};

TEST_F(PlugInShowTest, RowsOfALoadedPlugInPlayThroughItAndSaveBackUnchanged) {
    folder.Add("a-245.plg");
    Start();
    folder.TakeJournal();
    const Bytes show = StormShow(Record().I32(8).I32(880).I32(250).bytes,
                                 Record().I32(8).I32(220).I32(1000).bytes);

    CEffectList& l = LoadShow(show);
    ASSERT_EQ(l.GetCount(), 4);
    EXPECT_EQ(l.GetType(0), 245);
    EXPECT_EQ(l.GetType(1), 245);
    EXPECT_EQ(l.GetType(2), 250);
    EXPECT_EQ(l.GetType(3), EFFECT_END);
    const auto plugIn = Host().FindById(245);
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        ASSERT_NE(Row(i), nullptr);
        EXPECT_EQ(Row(i)->GetPlugIn(), plugIn.get());
        EXPECT_NE(Row(i)->GetInstance(), nullptr);
        EXPECT_THAT(Row(i)->GetStoredData(), IsEmpty());
    }
    EXPECT_NE(Row(0)->GetInstance(), Row(1)->GetInstance());
    EXPECT_EQ(Row(0)->GetDescription(), "Thunder");
    EXPECT_EQ(Row(2)->GetPlugIn(), nullptr);
    // Each row's own data reaches its own instance.
    EXPECT_THAT(folder.TakeJournal(),
                ElementsAre("a-245 CREATE", "a-245 SERIALIZE_EFFECT load 880 250", "a-245 CREATE",
                            "a-245 SERIALIZE_EFFECT load 220 1000"));

    EXPECT_EQ(l.Cue(1), 1);
    EXPECT_EQ(Row(1)->GetLength(), 1000);
    EXPECT_EQ(l.Play(1, PLAY_MANUAL), 1);
    EXPECT_EQ(Row(1)->GetState(), STATE_PLAYING);
    EXPECT_EQ(l.ReleaseAll(), 1);
    EXPECT_THAT(folder.TakeJournal(),
                ElementsAre("a-245 PREPARE_TEXT Q   2 Rain", "a-245 PREPARE list effect",
                            "a-245 PLAY", "a-245 CLOSE 2"));

    EXPECT_EQ(SaveShow(), show);
    EXPECT_THAT(folder.TakeJournal(), ElementsAre("a-245 SERIALIZE_EFFECT store 880 250",
                                                  "a-245 SERIALIZE_EFFECT store 220 1000"));
}

TEST_F(PlugInShowTest, RowsOfAMissingPlugInKeepTheirTypeAndDataAndSaveBackUnchanged) {
    folder.Add("b-246.plg");  // another plug-in's id does not take the rows
    Start();
    folder.TakeJournal();
    // Data the host cannot read, saved where plug-in 245 was loaded.
    const Bytes show =
        StormShow(Record().I32(5).U8(1).U8(2).U8(3).U8(4).U8(5).bytes, Record().I32(0).bytes);

    CEffectList& l = LoadShow(show);
    ASSERT_EQ(l.GetCount(), 4);
    struct Case {
        int row, type;
        Bytes data;
    } cases[] = {{0, 245, {1, 2, 3, 4, 5}}, {1, 245, {}}, {2, 250, {7, 8, 9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        CPlugInEffect* row = Row(c.row);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->m_nType, c.type);
        EXPECT_EQ(row->GetPlugIn(), nullptr);
        EXPECT_EQ(row->GetStoredData(), c.data);
        // It cannot play here.
        EXPECT_EQ(l.Cue(c.row), 0);
        EXPECT_EQ(row->GetState(), STATE_IDLE);
    }
    EXPECT_EQ(Row(0)->GetDescription(), "Thunder");
    EXPECT_THAT(folder.TakeJournal(), IsEmpty());

    EXPECT_EQ(SaveShow(), show);
}

}  // namespace
