// The effect list's contents: construction, the factory, insert, new rows,
// replacement, the removal cascade and the lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestEffects.h"
#include "engine/core/EffectList.h"
#include "engine/core/HotKey.h"

namespace {

using kivtest::L;
using kivtest::RecordingWindow;
using kivtest::ScopedEffectClass;
using kivtest::TestMediaEffect;
using kivtest::TestPlainEffect;
using kivtest::TestStopEffect;
using kivtest::TestTargetEffect;

// Looks the key up by address, not by its virtual key code, so two keys on the same code stay
// distinct. The callers pass the address of the effect's own m_hotKey member, which shows that the
// list entered that very object and not a copy of it.
bool HotKeyRegistered(const CHotKey* key) {
    auto keys = GetHotKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

class EffectListTest : public kivtest::EngineTest {
protected:
    // The second argument picks the kind of list: 0 makes a cue list, which starts with its end
    // row, 1 an effects list, which starts empty. Nothing here deletes the list: it is a child of
    // the owner window and goes when that window is destroyed.
    EffectListTest() : list(new CEffectList(&owner, 0)) {}

    // A row of a type the factory does not need to know (memo, MIDI).
    CEffect* AddPlain(CEffectList* to, int type) {
        // The raw pointer is taken before the move, since InsertEffect takes ownership and leaves
        // ownedE empty. It stays usable only as long as the row is in its list.
        auto ownedE = std::make_unique<TestPlainEffect>(0, type);
        auto* e = ownedE.get();
        int last = to->GetCount() - 1;
        // Keeps the end row last. In [a, end] the last index is 1 and holds the end row, so the
        // new row goes in at 1 and gives [a, new, end]. In a list without an end row the index is
        // the count, which appends.
        to->InsertEffect(to->GetType(last) == EFFECT_END ? last : to->GetCount(),
                         std::move(ownedE));
        return e;
    }

    // Checks, when the document is told an effect goes, that it still exists
    // and is still in its list; a deleted one trips the address sanitizer here.
    void WatchRemovals(RecordingWindow& window) {
        // The callback holds the fixture itself, so several windows can be watched at once and all
        // of them write into the one removedTexts vector. Its order is then the order of arrival
        // across the windows.
        window.onMessage = [this](plat::UINT msg, plat::WPARAM, plat::LPARAM lParam) {
            if (msg != WM_EFFECT_REMOVING) return;
            // The message carries the effect's address in lParam. Reading through it is valid only
            // while the message is being handled, so the text is copied out here and the pointer
            // is not kept.
            auto* e = reinterpret_cast<CEffect*>(lParam);
            removedTexts.push_back(e->m_strDescription);
            CEffectList* in = e->GetOwnerList();
            EXPECT_TRUE(in && in->GetIndex(e) >= 0) << "removal announced after the fact";
        };
    }

    // Not owned by the fixture; a test that destroyed the owner window or deleted this list could
    // not use the pointer afterwards.
    CEffectList* list;
    // Descriptions of the announced rows, copied so that they outlast the effects. Nothing clears
    // it between the cases of a loop except the test itself.
    std::vector<std::string> removedTexts;
};

// ---------------------------------------------------------------------------
// Construction

TEST_F(EffectListTest, NewCueListHoldsOnlyTheEndOfShowRow) {
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetType(0), EFFECT_END);
    // The end row takes number 1 and moves the counter to 1, so the first effect made afterwards
    // gets 2, as the factory test expects.
    EXPECT_EQ(list->GetEffect(0)->m_nId, 1);
    EXPECT_EQ(list->m_nIdCounter, 1);
    EXPECT_EQ(list->m_nFormatVersion, 520);
    EXPECT_EQ(list->GetParent(), &owner);
    EXPECT_EQ(list->plat::Window::GetName(), "EffectListNotify");
    EXPECT_EQ(list->GetDlgCtrlID(), 2u);
    EXPECT_TRUE(engine.IsListRegistered(list));
    // The position in this table is the trigger's index. The hot key and the MIDI trigger at the
    // same index must carry the same action, so a new trigger needs its entry here at the same
    // place as in the list.
    const int actions[] = {ACTION_GO_LIST, ACTION_PAUSE_LIST, ACTION_STOP_LIST,
                           ACTION_NEXT,    ACTION_PREVIOUS,   ACTION_RESUME_LIST};
    for (int i = 0; i < CEffectList::kListTriggers; ++i) {
        EXPECT_EQ(list->m_listHotKeys[i].m_nAction, actions[i]);
        EXPECT_EQ(list->m_listHotMidis[i].m_nAction, actions[i]);
    }
    EXPECT_EQ(list->m_bMSC, 1);
    EXPECT_EQ(list->m_bTimeCodeSchedule, 0);
}

TEST_F(EffectListTest, NewEffectsListIsEmpty) {
    auto* effects = new CEffectList(&owner, 1);
    // There is no end row in this kind of list, so no number has been used and the counter stays
    // at 0.
    EXPECT_EQ(effects->GetCount(), 0);
    EXPECT_EQ(effects->m_nIdCounter, 0);
    EXPECT_EQ(effects->GetKind(), CEffectList::LIST_EFFECTS);
    EXPECT_TRUE(engine.IsListRegistered(effects));
}

TEST_F(EffectListTest, ListGoesWithItsWindowOrByDelete) {
    RecordingWindow document;
    auto* byWindow = new CEffectList(&document, 0);
    // The row is played first, so that the window's destruction also meets a list with a row that
    // has been started.
    AddRow(byWindow, EFFECT_WAVE)->Play(PLAY_MANUAL);
    document.DestroyWindow();  // deletes the list and its rows
    // The list has been deleted by now. The pointer serves only as a value to look up and must not
    // be followed.
    EXPECT_FALSE(engine.IsListRegistered(byWindow));

    auto* byDelete = new CEffectList(&owner, 1);
    AddRow(byDelete, EFFECT_WAVE);
    delete byDelete;
    EXPECT_FALSE(engine.IsListRegistered(byDelete));
    EXPECT_EQ(owner.GetChildren().size(), 1u);  // only the fixture's list
    // Delivers what is still queued after both lists are gone, so a message that needs one of them
    // would show up here.
    harness.Pump();
}

// ---------------------------------------------------------------------------
// Factory

TEST_F(EffectListTest, FactoryNumbersEveryEffectItMakes) {
    // The factory hands ownership to the caller. The effect already knows its list, the list's
    // window and the window to notify, although it is not a row yet; InsertEffect is a separate
    // step.
    std::unique_ptr<CEffect> wave(list->CreateEffect(EFFECT_WAVE));
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->m_nType, EFFECT_WAVE);
    EXPECT_EQ(wave->m_nId, 2);
    EXPECT_EQ(list->m_nIdCounter, 2);
    EXPECT_EQ(wave->m_hListWnd, list->GetSafeHwnd());
    EXPECT_EQ(wave->m_hNotifyWnd, owner.GetSafeHwnd());
    EXPECT_EQ(wave->GetOwnerList(), list);

    // A type the factory can't make gives null and uses up no number: the counter is still 2 after
    // both attempts.
    EXPECT_EQ(list->CreateEffect(17), nullptr);
    EXPECT_EQ(list->CreateEffect(0), nullptr);
    EXPECT_EQ(list->m_nIdCounter, 2);
}

TEST_F(EffectListTest, PlugInTypesNeedThePlugInClass) {
    {
        // The inner braces end this substitution before the next one starts. While the plug-in
        // class is absent, the specific type 245 fails just like the general type, so both depend
        // on the one class.
        ScopedEffectClass missing(EFFECT_PLUGIN, nullptr);
        EXPECT_EQ(list->CreateEffect(245), nullptr);
        EXPECT_EQ(list->CreateEffect(EFFECT_PLUGIN), nullptr);
    }
    ScopedEffectClass plugIn(EFFECT_PLUGIN, [](plat::HWND h) -> std::unique_ptr<CEffect> {
        return std::make_unique<TestPlainEffect>(h, EFFECT_PLUGIN);
    });
    // No plug-in is loaded: the effect stands with the general plug-in type.
    std::unique_ptr<CEffect> effect(list->CreateEffect(245));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->m_nType, EFFECT_PLUGIN);
    EXPECT_EQ(effect->m_nId, list->m_nIdCounter);
}

TEST_F(EffectListTest, CopyIsAnUnnumberedRowOfTheCopyingList) {
    RecordingWindow document;
    auto* library = new CEffectList(&document, 1);
    auto* source = AddRow<TestMediaEffect>(list, EFFECT_WAVE);
    source->m_strCueNumber = "5";
    source->m_strDescription = "Thunder";
    source->m_strAct = "II";
    source->m_strScene = "3";
    source->m_strPage = "40";
    source->m_nReserved = 77;
    source->Play(PLAY_MANUAL);
    // Sets the library's counter apart from the other list's numbers. The copy must then get 10,
    // which can come only from the library's counter and not from the source, whose number is 2.
    library->m_nIdCounter = 9;

    // Copying starts from the source's own class, which the cast below confirms. Texts and
    // m_nReserved come along, while the cue number is left empty and the state is idle although
    // the source was played. The copy's number and list come from the list that makes it.
    std::unique_ptr<CEffect> copy(library->CreateEffect(source));
    ASSERT_NE(dynamic_cast<TestMediaEffect*>(copy.get()), nullptr);
    EXPECT_EQ(copy->m_nId, 10);
    EXPECT_EQ(library->m_nIdCounter, 10);
    EXPECT_EQ(copy->GetCueNumber(), "");
    EXPECT_EQ(copy->m_strDescription, "Thunder");
    EXPECT_EQ(copy->m_strAct, "II");
    EXPECT_EQ(copy->m_strScene, "3");
    EXPECT_EQ(copy->m_strPage, "40");
    EXPECT_EQ(copy->m_nReserved, 77);
    EXPECT_EQ(copy->GetState(), STATE_IDLE);
    EXPECT_EQ(copy->m_hListWnd, library->GetSafeHwnd());
    EXPECT_EQ(copy->GetOwnerList(), library);
    EXPECT_EQ(copy->m_hNotifyWnd, owner.GetSafeHwnd());  // the source's until inserted

    CEffect* inserted = copy.get();
    library->InsertEffect(0, std::move(copy));
    EXPECT_EQ(inserted->m_hNotifyWnd, document.GetSafeHwnd());

    // CopyEffect takes an index into its own list and so copies the source row here. The copy uses
    // up the next number of that list; an index with no row gives null.
    std::unique_ptr<CEffect> same(list->CopyEffect(0));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->m_nId, list->m_nIdCounter);
    EXPECT_EQ(list->CopyEffect(99), nullptr);

    // Copying is bound by the same set of types as making a new effect, so a source of type 17
    // gives null even though the source itself exists.
    TestPlainEffect unknown(0, 17);
    EXPECT_EQ(list->CreateEffect(&unknown), nullptr);
}

// ---------------------------------------------------------------------------
// Insert and new rows

TEST_F(EffectListTest, InsertPlacesByIndexAndAdoptsTheEffect) {
    struct Case {
        // Out-of-range indexes are clamped: -5 becomes 0 and 99 becomes 3, the count. Index 3 puts
        // the row behind the end row, giving [a, b, end, e], so InsertEffect does not keep the end
        // row last. A caller that wants that must pass the end row's index, here 2.
        int index, position;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {99, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        auto* rows = new CEffectList(&owner, 0);  // [a, b, end]
        AddRow(rows, EFFECT_WAVE);
        AddRow(rows, EFFECT_WAVE);
        auto ownedE = std::make_unique<TestMediaEffect>(0);
        auto* e = ownedE.get();
        EXPECT_EQ(rows->InsertEffect(c.index, std::move(ownedE)), c.position);
        EXPECT_EQ(rows->GetEffect(c.position), e);
        EXPECT_EQ(rows->GetCount(), 4);
        EXPECT_EQ(e->m_hListWnd, rows->GetSafeHwnd());
        EXPECT_EQ(e->m_hNotifyWnd, owner.GetSafeHwnd());
        EXPECT_EQ(e->GetOwnerList(), rows);
        delete rows;
    }
    harness.Pump();
}

TEST_F(EffectListTest, InsertEntersTheActiveTriggers) {
    auto ownedE = std::make_unique<TestMediaEffect>(0);
    auto* e = ownedE.get();
    // Only the hot key flag is set; the MIDI trigger keeps its default. Insertion must therefore
    // enter the one and leave out the other. It also fills in the key's owner, which is how a
    // pressed key can be traced back to its effect.
    e->m_bHotKey = 1;
    e->m_hotKey.m_nVirtualKey = 116;
    list->InsertEffect(0, std::move(ownedE));
    EXPECT_TRUE(HotKeyRegistered(&e->m_hotKey));
    EXPECT_EQ(e->m_hotKey.m_pOwnerEffect, e);
    auto midis = GetHotMidis();
    EXPECT_EQ(std::find(midis.begin(), midis.end(), &e->m_hotMidi), midis.end());
}

TEST_F(EffectListTest, NewRowOpensItsSheetUnlessItTakesDefaults) {
    struct Case {
        const char* name;
        // The sheet's answer is 1 for OK and 2 for cancel.
        int type, sheetAnswer;
        bool kept;
    } cases[] = {
        {"wave, OK", EFFECT_WAVE, 1, true},
        {"wave, cancelled", EFFECT_WAVE, 2, false},
        // These answer cancel if asked, so a sheet opened by mistake removes them.
        {"autofollow", EFFECT_AUTOFOLLOW, 2, true},
        {"wait", EFFECT_WAIT, 2, true},
        {"restart", EFFECT_RESTART, 2, true},
        {"stop", EFFECT_STOP, 2, false},
    };
    WatchRemovals(owner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These settings are static and shared by all TestMediaEffect objects, so each case has to
        // set them again before it makes its row.
        TestMediaEffect::s_propertiesResult = c.sheetAnswer;
        TestMediaEffect::s_propertiesCalls = 0;
        // The last case may have removed its row and left a list change in the queue. It has to be
        // delivered first and cleared after; in the other order it would arrive during this case
        // and spoil the message counts.
        harness.Pump();
        owner.Clear();
        removedTexts.clear();
        const int before = list->GetCount();

        int index = list->NewEffect(0, c.type, "7");
        harness.Pump();
        if (c.kept) {
            ASSERT_EQ(index, 0);
            EXPECT_EQ(list->GetType(0), c.type);
            EXPECT_EQ(list->GetEffect(0)->GetCueNumber(), "7");
            EXPECT_EQ(list->GetCount(), before + 1);
            EXPECT_EQ(owner.Count(WM_EFFECT_REMOVING), 0);
            list->RemoveEffect(0);
        } else {
            // A cancelled row was already in the list when its sheet opened. It leaves by the
            // ordinary removal, hence one removal message and one list change, and the caller gets
            // -1 in place of an index.
            EXPECT_EQ(index, -1);
            EXPECT_EQ(list->GetCount(), before);
            EXPECT_EQ(owner.Count(WM_EFFECT_REMOVING), 1);
            EXPECT_EQ(owner.Count(WM_LIST_CHANGED), 1);
        }
        if (c.type == EFFECT_WAVE) {
            EXPECT_EQ(TestMediaEffect::s_propertiesCalls, 1);
        }
    }
    EXPECT_EQ(list->NewEffect(0, 17, "7"), -1);
}

TEST_F(EffectListTest, RowFromAFileIsNamedAfterTheFile) {
    struct Case {
        const char* path;
        // The name runs from the last separator, of either kind, to the last dot: door.slam.wav
        // gives door.slam. A file name without a dot gives an empty description, as README shows.
        const char* description;
    } cases[] = {
        {"C:\\Show\\Sounds\\door.slam.wav", "door.slam"},
        {"/home/show/sounds/rain.aiff", "rain"},
        {"sounds\\thunder.wav", "thunder"},
        {"sounds/README", ""},
        {"wind.wav", "wind"},
    };
    TestMediaEffect::s_propertiesResult = 2;  // no sheet may be asked
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int index = list->NewEffect(0, EFFECT_WAVE, "3", c.path);
        ASSERT_EQ(index, 0);
        CEffect* e = list->GetEffect(0);
        EXPECT_EQ(e->m_strDescription, c.description);
        EXPECT_EQ(e->m_strFilePath, c.path);
        EXPECT_EQ(e->GetCueNumber(), "3");
        // Empties the place again, so that the next case also finds its row at index 0.
        list->RemoveEffect(0);
    }
    EXPECT_EQ(TestMediaEffect::s_propertiesCalls, 0);
    EXPECT_EQ(list->NewEffect(0, 17, "3", "a.wav"), -1);
}

// ---------------------------------------------------------------------------
// Replace

TEST_F(EffectListTest, ReplacementTakesOverTheRow) {
    auto* old = AddRow<TestMediaEffect>(list, EFFECT_WAVE);
    old->m_strCueNumber = "12";
    old->m_strNotes = "Wait for the door";
    old->m_strDescription = "Old";
    old->m_nLength = 3000;
    old->m_bTimeCode = 1;
    old->m_nStampSeconds = 10;
    old->m_bHotKey = 1;
    // The flag was set after the row had been inserted, and insertion is when triggers are
    // entered. A later change to the flag needs this call to take effect.
    old->ReloadTriggers();
    old->Play(PLAY_MANUAL);
    WatchRemovals(owner);

    auto ownedReplacement = std::make_unique<TestMediaEffect>(0);
    auto* replacement = ownedReplacement.get();
    replacement->m_strDescription = "New";
    replacement->m_strAct = "II";
    replacement->m_nPlayCount = 5;
    replacement->m_hotKey.m_nVirtualKey = 65;
    // Read before the replacement goes in. The new effect was made without the factory, so
    // ReplaceEffect has to number it, with counter + 1, and the old row's number is not reused.
    const int counter = list->m_nIdCounter;

    EXPECT_EQ(list->ReplaceEffect(0, std::move(ownedReplacement)), 0);
    EXPECT_EQ(list->GetEffect(0), replacement);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(removedTexts, std::vector<std::string>{"Old"});
    EXPECT_EQ(replacement->m_nId, counter + 1);
    // What belongs to the place in the show passes from the old row: cue number, notes, length and
    // time code. What describes the effect stays the replacement's own: description, act and play
    // count.
    EXPECT_EQ(replacement->GetCueNumber(), "12");
    EXPECT_EQ(replacement->m_strNotes, "Wait for the door");
    EXPECT_EQ(replacement->GetLength(), 3000);
    EXPECT_EQ(replacement->m_bTimeCode, 1);
    EXPECT_EQ(replacement->m_nStampSeconds, 10);
    EXPECT_EQ(replacement->m_strDescription, "New");
    EXPECT_EQ(replacement->m_strAct, "II");
    EXPECT_EQ(replacement->m_nPlayCount, 5);
    EXPECT_EQ(replacement->GetState(), STATE_IDLE);
    EXPECT_EQ(replacement->m_hNotifyWnd, owner.GetSafeHwnd());
    EXPECT_EQ(replacement->m_hListWnd, list->GetSafeHwnd());
    EXPECT_EQ(replacement->GetOwnerList(), list);
    // The old row's key flag with the new row's own key.
    EXPECT_TRUE(HotKeyRegistered(&replacement->m_hotKey));
    EXPECT_EQ(replacement->m_hotKey.m_pOwnerEffect, replacement);
    EXPECT_EQ(replacement->m_hotKey.m_nVirtualKey, 65);
    harness.Pump();
    EXPECT_EQ(owner.Count(WM_EFFECT_RELEASED), 0);  // the old row goes quietly

    // A replacement with no row to take is destroyed.
    EXPECT_EQ(list->ReplaceEffect(99, std::make_unique<TestMediaEffect>(0)), -1);
    // A null replacement is refused with -1 as well, just like an index without a row.
    EXPECT_EQ(list->ReplaceEffect(0, nullptr), -1);
}

TEST_F(EffectListTest, ReplacementInheritsEveryReferenceToTheOldRow) {
    RecordingWindow document;
    auto* library = new CEffectList(&document, 1);
    CEffect* other = AddRow(list, EFFECT_WAVE);
    CEffect* old = AddRow(list, EFFECT_WAVE);
    auto* stop = AddRow<TestStopEffect>(library, EFFECT_STOP);
    stop->targets = {old, other};
    auto* fade = AddRow<TestTargetEffect>(library, EFFECT_FADE);
    auto* restart = AddRow<TestTargetEffect>(list, EFFECT_RESTART);
    auto* trigger = AddRow<TestTargetEffect>(library, EFFECT_TRIGGER);
    auto* bystander = AddRow<TestTargetEffect>(library, EFFECT_TRIGGER);
    fade->target = restart->target = trigger->target = old;
    // A trigger can hold its target both as a pointer and as a number. The replacement has a new
    // number, so the old one would no longer find it; after the replacement the pointer is moved
    // and the number is reset to -1.
    trigger->targetId = old->m_nId;
    // The control: it aims at a row that is not replaced, so neither its pointer nor its number
    // may change.
    bystander->target = other;
    bystander->targetId = other->m_nId;

    auto ownedReplacement = std::make_unique<TestMediaEffect>(0);
    auto* replacement = ownedReplacement.get();
    ASSERT_EQ(list->ReplaceEffect(1, std::move(ownedReplacement)), 1);
    // The old target is taken out and the new one added at the end, so {old, other} becomes
    // {other, replacement}. The order of a stop's targets is not kept.
    EXPECT_EQ(stop->targets, (std::vector<CEffect*>{other, replacement}));
    EXPECT_EQ(fade->target, replacement);
    EXPECT_EQ(restart->target, replacement);
    EXPECT_EQ(trigger->target, replacement);
    EXPECT_EQ(trigger->targetId, -1);
    EXPECT_EQ(bystander->target, other);
    EXPECT_EQ(bystander->targetId, other->m_nId);
}

// ---------------------------------------------------------------------------
// Removal cascade

TEST_F(EffectListTest, RemovalTakesTheAutofollowAndWaitRowsAfterIt) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    AddRow(list, EFFECT_AUTOFOLLOW);
    AddRow(list, EFFECT_WAIT);
    CEffect* memo = AddPlain(list, EFFECT_MEMO);
    CEffect* lateAutofollow = AddRow(list, EFFECT_AUTOFOLLOW);
    CEffect* end = list->GetEffect(list->GetCount() - 1);

    // The result 1 says that something was removed; it is not the number of rows, which is three
    // here. The memo ends the run of followers, so the autofollow behind it stays.
    EXPECT_EQ(list->RemoveEffect(a), 1);
    EXPECT_EQ(Rows(list), (std::vector<CEffect*>{memo, lateAutofollow, end}));
    harness.Pump();
    // One message for each row that goes, but a single list change for the whole cascade.
    EXPECT_EQ(owner.Count(WM_EFFECT_REMOVING), 3);
    EXPECT_EQ(owner.Count(WM_LIST_CHANGED), 1);
}

TEST_F(EffectListTest, StopGoesWithItsLastTarget) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    CEffect* b = AddRow(list, EFFECT_WAVE);
    auto* onlyA = AddRow<TestStopEffect>(list, EFFECT_STOP);
    AddRow(list, EFFECT_AUTOFOLLOW);  // goes with the stop it follows
    auto* both = AddRow<TestStopEffect>(list, EFFECT_STOP);
    CEffect* end = list->GetEffect(list->GetCount() - 1);
    // Removing a leaves this stop with no target, so it goes and takes its autofollow along. The
    // other stop still has b and only loses a from its targets.
    onlyA->targets = {a};
    both->targets = {a, b};

    EXPECT_EQ(list->RemoveEffect(0), 1);
    EXPECT_EQ(Rows(list), (std::vector<CEffect*>{b, both, end}));
    EXPECT_EQ(both->targets, std::vector<CEffect*>{b});
}

TEST_F(EffectListTest, FadeGoesWithItsTargetRestartStaysWithout) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    auto* fade = AddRow<TestTargetEffect>(list, EFFECT_FADE);
    auto* restart = AddRow<TestTargetEffect>(list, EFFECT_RESTART);
    CEffect* end = list->GetEffect(list->GetCount() - 1);
    // Both aim at the same row, yet they end differently: a fade is removed with its target, while
    // a restart stays in the list with a null target. Code that uses a restart's target must allow
    // for null.
    fade->target = restart->target = a;

    EXPECT_EQ(list->RemoveEffect(a), 1);
    EXPECT_EQ(Rows(list), (std::vector<CEffect*>{restart, end}));
    EXPECT_EQ(restart->target, nullptr);
}

TEST_F(EffectListTest, TriggersOfRemovedTriggersGoToo) {
    CEffect* a = AddRow(list, EFFECT_WAVE);
    auto* t1 = AddRow<TestTargetEffect>(list, EFFECT_TRIGGER);
    auto* t2 = AddRow<TestTargetEffect>(list, EFFECT_TRIGGER);
    auto* elsewhere = AddRow<TestTargetEffect>(list, EFFECT_TRIGGER);
    CEffect* b = AddRow(list, EFFECT_WAVE);
    CEffect* end = list->GetEffect(list->GetCount() - 1);
    t1->target = a;
    // Makes a chain: removing a takes t1, and only the loss of t1 makes t2 due. One look for
    // triggers aimed at a would miss t2, so the search has to go on from the rows it has
    // collected.
    t2->target = t1;
    elsewhere->target = b;

    EXPECT_EQ(list->RemoveEffect(a), 1);
    EXPECT_EQ(Rows(list), (std::vector<CEffect*>{elsewhere, b, end}));
}

TEST_F(EffectListTest, TriggersAimedAtEachOtherAreCollectedOnce) {
    auto* t1 = AddRow<TestTargetEffect>(list, EFFECT_TRIGGER);
    auto* t2 = AddRow<TestTargetEffect>(list, EFFECT_TRIGGER);
    CEffect* c = AddRow(list, EFFECT_WAVE);
    CEffect* end = list->GetEffect(list->GetCount() - 1);
    // A closed ring: each trigger's removal calls for the other's. The cascade must skip rows it
    // has already collected, or it would not end or would announce a row twice.
    t1->target = t2;
    t2->target = t1;
    WatchRemovals(owner);

    EXPECT_EQ(list->RemoveEffect(t1), 1);
    EXPECT_EQ(Rows(list), (std::vector<CEffect*>{c, end}));
    // The pointers serve only to pick out the messages about each row. Both rows have left the
    // list and must not be read through them.
    EXPECT_EQ(owner.Count(WM_EFFECT_REMOVING, t1), 1);
    EXPECT_EQ(owner.Count(WM_EFFECT_REMOVING, t2), 1);
    EXPECT_EQ(removedTexts.size(), 2u);
}

TEST_F(EffectListTest, RemovalReachesIntoOtherListsAndTellsEachDocumentOnce) {
    RecordingWindow document;
    auto* library = new CEffectList(&document, 1);
    CEffect* a = AddRow(list, EFFECT_WAVE);
    a->m_strDescription = "A";
    auto* stop = AddRow<TestStopEffect>(library, EFFECT_STOP);
    stop->targets = {a};
    stop->m_strDescription = "Stop A";
    CEffect* follower = AddRow(library, EFFECT_AUTOFOLLOW);
    follower->m_strDescription = "After stop";
    CEffect* kept = AddRow(library, EFFECT_WAVE);
    // Both windows report into the same vector, so the texts of the two lists arrive mixed. They
    // are sorted before the comparison, which leaves the order of the cascade open.
    WatchRemovals(owner);
    WatchRemovals(document);

    EXPECT_EQ(list->RemoveEffect(a), 1);
    EXPECT_EQ(Rows(library), std::vector<CEffect*>{kept});
    std::sort(removedTexts.begin(), removedTexts.end());
    EXPECT_EQ(removedTexts, (std::vector<std::string>{"A", "After stop", "Stop A"}));
    // Each document hears about its own rows only.
    EXPECT_EQ(owner.Count(WM_EFFECT_REMOVING), 1);
    EXPECT_EQ(document.Count(WM_EFFECT_REMOVING), 2);
    // Removal messages are counted before the queue runs, so they must arrive during RemoveEffect
    // itself. The list change is counted only after pumping, when the rows are already gone.
    harness.Pump();
    EXPECT_EQ(owner.Count(WM_LIST_CHANGED), 1);
    EXPECT_EQ(document.Count(WM_LIST_CHANGED), 1);
    for (const auto& m : owner.Of(WM_LIST_CHANGED)) EXPECT_EQ(m.lParam, 0);
}

TEST_F(EffectListTest, RemovingNothingSaysSo) {
    EXPECT_EQ(list->RemoveEffect(99), 0);
    EXPECT_EQ(list->RemoveEffect(-1), 0);
    EXPECT_EQ(list->RemoveEffect(static_cast<CEffect*>(nullptr)), 0);
    harness.Pump();
    EXPECT_TRUE(owner.messages.empty());
}

TEST_F(EffectListTest, RemoveAllEmptiesTheListSilently) {
    AddRow(list, EFFECT_WAVE)->Play(PLAY_MANUAL);
    AddRow(list, EFFECT_AUTOFOLLOW);
    harness.Pump();
    // Drops what adding and playing the rows has sent, so that anything found at the end can come
    // only from RemoveAll.
    owner.Clear();
    list->RemoveAll();
    // The end row goes too, which leaves a cue list without one. Unlike RemoveEffect, this sends
    // neither removal messages nor a list change, so the caller has to deal with anything that
    // still shows the rows.
    EXPECT_EQ(list->GetCount(), 0);
    harness.Pump();
    EXPECT_TRUE(owner.messages.empty());
}

// ---------------------------------------------------------------------------
// Lookups and bulk operations

TEST_F(EffectListTest, LookupsByIdCueNumberAndIndex) {
    const char* cues[] = {"1", "2", "1", "a"};
    std::vector<CEffect*> rows;
    for (const char* cue : cues) {
        rows.push_back(AddRow(list, EFFECT_WAVE));
        rows.back()->m_strCueNumber = cue;
    }
    EXPECT_EQ(list->FindIndexById(rows[2]->m_nId), 2);
    EXPECT_EQ(list->FindIndexById(999), -1);
    // The search begins one past the given index, so -1 includes row 0. Starting from 0 finds the
    // second "1" at row 2, which lets a caller step through duplicates by passing the last hit.
    // Case counts: "A" does not match "a".
    EXPECT_EQ(list->FindCueNumber("1", -1), rows[0]);
    EXPECT_EQ(list->FindCueNumber("1", 0), rows[2]);  // strictly after the start
    EXPECT_EQ(list->FindCueNumber("2", 1), nullptr);
    EXPECT_EQ(list->FindCueNumber("A", -1), nullptr);
    EXPECT_EQ(list->GetEffect(-1), nullptr);
    EXPECT_EQ(list->GetEffect(list->GetCount()), nullptr);
    EXPECT_EQ(list->GetType(99), 0);
    EXPECT_EQ(list->IsAutofollow(99), 0);
    EXPECT_EQ(list->IsWait(-1), 0);
    // The first entry is a marker: a call for a row that does not exist returns 0 and must leave
    // the array as it was.
    int groups[9] = {-7};
    EXPECT_EQ(list->GetChannels(99, groups), 0);
    EXPECT_EQ(groups[0], -7);
    EXPECT_EQ(list->GetChannels(0, groups), 1);
    EXPECT_EQ(groups[0], 1);

    // The list's number follows from its letter and is given as text: B is "2".
    list->SetListLetter("B");
    EXPECT_EQ(list->GetListLetter(), "B");
    EXPECT_EQ(list->GetListNumber(), "2");
}

// GetIndex answers from a table once the rows stay put for a few lookups:
// after every kind of edit each row is found where it is, every time it is
// asked (the first answers come from a search, the later ones from the
// table), and what is not a row is not found.
TEST_F(EffectListTest, IndexLookupsFollowInsertsRemovalsReplacementsAndSorts) {
    std::vector<CEffect*> made;
    // Alternates waves from the factory with memos made directly, so the sort by type has two
    // types to part and the move below can find a wave to copy.
    auto add = [&](int at) {
        std::unique_ptr<CEffect> owned;
        if (made.size() % 2 == 0)
            owned = list->CreateEffect(EFFECT_WAVE);
        else
            owned = std::make_unique<TestPlainEffect>(0, EFFECT_MEMO);
        CEffect* e = owned.get();
        e->m_strDescription = "row " + std::to_string(made.size());
        // Scatters the cue numbers: rows 0, 1, 2 get 1, 8, 15, and row 6 gets 3. As 7 and 40 share
        // no factor, the first 40 numbers are all different; the 41st row repeats 1, so the sort
        // also meets duplicates.
        e->m_strCueNumber = std::to_string((made.size() * 7) % 40 + 1);
        // Removed rows are not taken out of this vector, so its pointers may be stale. Only its
        // size is used, to name the next row and choose its type.
        made.push_back(e);
        list->InsertEffect(at, std::move(owned));
        return e;
    };
    for (int i = 0; i < 40; ++i) add(list->GetCount() - 1);
    auto outsider = std::make_unique<TestPlainEffect>(0, EFFECT_MEMO);
    RecordingWindow document;
    auto* library = new CEffectList(&document, 1);
    CEffect* elsewhere = AddRow(library, EFFECT_WAVE);

    // The cases run in this order on the same list, each starting from the rows the last one left.
    // A new case changes what the later ones see.
    struct Case {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"lookups only", [] {}},
        {"insert at the front", [&] { add(0); }},
        {"insert in the middle", [&] { add(17); }},
        {"insert before the end row", [&] { add(list->GetCount() - 1); }},
        {"remove a middle row", [&] { list->RemoveEffect(20); }},
        {"remove the first row", [&] { list->RemoveEffect(list->GetEffect(0)); }},
        {"replace a row",
         [&] {
             auto owned = std::make_unique<TestPlainEffect>(0, EFFECT_MEMO);
             list->ReplaceEffect(5, std::move(owned));
         }},
        {"move a row: its copy in, the row out",
         [&] {
             int from = 3;
             while (list->GetType(from) != EFFECT_WAVE) ++from;
             CEffect* moving = list->GetEffect(from);
             // The copy goes in first, while the original is still there to copy. The original
             // stands before row 30, so it does not shift, and taking it out then moves the copy
             // to 29. The removal goes by pointer and needs no index.
             ASSERT_EQ(list->InsertEffect(30, list->CreateEffect(moving)), 30);
             list->RemoveEffect(moving);
         }},
        {"sort by description", [&] { list->SortByDescription(); }},
        {"sort by cue number", [&] { list->SortByCueNumber(); }},
        {"sort by type", [&] { list->SortByType(); }},
        {"an edit between single lookups",
         [&] {
             // Each round changes the rows after just two lookups, so an answer kept from the
             // round before would be wrong: the end row's index grows by one every time.
             for (int i = 0; i < 12; ++i) {
                 CEffect* front = add(0);
                 EXPECT_EQ(list->GetIndex(front), 0);
                 EXPECT_EQ(list->GetIndex(list->GetEffect(list->GetCount() - 1)),
                           list->GetCount() - 1);
             }
         }},
        {"remove everything, then rows again",
         [&] {
             // This removes the end row as well, so the new rows are simply appended at 0 to 24.
             // The vector is cleared with it because its pointers are now stale, which also
             // restarts the names at "row 0".
             list->RemoveAll();
             made.clear();
             for (int i = 0; i < 25; ++i) add(i);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        // Guards the loops below, which would pass without checking anything if an edit had left
        // the list empty.
        ASSERT_GT(list->GetCount(), 20);
        for (int pass = 0; pass < 2; ++pass)
            for (int row = 0; row < list->GetCount(); ++row)
                ASSERT_EQ(list->GetIndex(list->GetEffect(row)), row) << "pass " << pass;
        // Asked after two full passes, so misses are tried once the lookups have settled: an
        // effect in no list, one in another list, and null. The last check shows that the other
        // list still finds its own row.
        EXPECT_EQ(list->GetIndex(outsider.get()), -1);
        EXPECT_EQ(list->GetIndex(elsewhere), -1);
        EXPECT_EQ(list->GetIndex(nullptr), -1);
        EXPECT_EQ(library->GetIndex(elsewhere), 0);
    }
}

TEST_F(EffectListTest, IntegrityCheckAsksEveryRow) {
    auto* broken = AddRow<TestMediaEffect>(list, EFFECT_WAVE);
    auto* fine = AddRow<TestMediaEffect>(list, EFFECT_WAVE);
    // The failing row comes first. The good row behind it must still be asked, so the check may
    // not stop at the first failure; the result is 0 if one row fails.
    broken->playable = false;
    EXPECT_EQ(list->IntegrityCheck(), 0);
    EXPECT_EQ(fine->integrityChecks, 1);
    EXPECT_EQ(broken->m_bError, 1);
    broken->playable = true;
    EXPECT_EQ(list->IntegrityCheck(), 1);
}

TEST_F(EffectListTest, PropertiesOkRefreshesEveryListsUntypedDescriptions) {
    RecordingWindow document;
    auto* library = new CEffectList(&document, 1);
    auto* edited = AddRow<TestMediaEffect>(list, EFFECT_WAVE);
    auto* typed = AddRow<TestMediaEffect>(library, EFFECT_WAVE);
    auto* generated = AddRow<TestMediaEffect>(library, EFFECT_WAVE);
    // Marks this description as typed by the user, so a refresh must leave it alone.
    typed->m_bCustomDescription = 1;

    // Cancel changes nothing, so no list is refreshed. After OK the refresh covers every
    // registered kind of list used here, the library as well as the edited row's own, because a
    // generated description may depend on another row.
    TestMediaEffect::s_propertiesResult = 2;
    EXPECT_EQ(list->Attributes(0), 2);
    EXPECT_EQ(generated->refreshes, 0);

    TestMediaEffect::s_propertiesResult = 1;
    EXPECT_EQ(list->Attributes(0), 1);
    EXPECT_EQ(edited->refreshes, 1);
    EXPECT_EQ(generated->refreshes, 1);
    EXPECT_EQ(typed->refreshes, 0);

    // An index without a row answers 2, the same as cancel, although the sheet would now answer 1.
    // Callers can treat both alike.
    EXPECT_EQ(list->Attributes(99), 2);
}

}  // namespace
