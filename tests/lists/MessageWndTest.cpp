// The message window: each engine notification becomes one document call,
// with the stated answers; stale effects in posted messages are dropped; and
// a removal reaches the views before the effect is deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "lists/Hints.h"
#include "lists/ListDocSupport.h"
#include "lists/ViewHints.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

// Logs every call of the operations the window reaches and answers with `answer`.
class RecordingDoc : public listtest::PlainCuesDoc {
public:
    plat::BOOL OnEffectFinished(CEffect* e) override { return Log("OnEffectFinished", e); }
    plat::BOOL RedrawEffect(CEffect* e) override { return Log("RedrawEffect", e); }
    // The mode is logged as a decimal number, so the table can tell one automatic start from
    // another: autofollow reads as 16, wait as 192.
    plat::BOOL OnEffectAutoStarted(int mode, CEffect* e) override {
        return Log("OnEffectAutoStarted " + std::to_string(mode), e);
    }
    // The void operations log their call but cannot hand back `answer`, so the window's result
    // must come from elsewhere: the restart-at-cue case answers 0 and still expects 1.
    void OnRestartCue(int cue) override { Log("OnRestartCue " + std::to_string(cue)); }
    void OnRestart() override { Log("OnRestart"); }
    plat::BOOL OnEffectReleased(CEffect* e) override { return Log("OnEffectReleased", e); }
    void UpdateEffectStatus(CEffect* e) override { Log("UpdateEffectStatus", e); }
    plat::BOOL AddToCueStatus(CEffect* e) override { return Log("AddToCueStatus", e); }
    plat::BOOL OnListCue() override { return Log("OnListCue"); }
    plat::BOOL OnListGo() override { return Log("OnListGo"); }
    plat::BOOL OnListPause() override { return Log("OnListPause"); }
    plat::BOOL OnListStop() override { return Log("OnListStop"); }
    plat::BOOL OnListSelect(int cue) override { return Log("OnListSelect " + std::to_string(cue)); }
    plat::BOOL OnListSelectNext() override { return Log("OnListSelectNext"); }
    plat::BOOL OnListSelectPrevious() override { return Log("OnListSelectPrevious"); }
    plat::BOOL OnListAdvance() override { return Log("OnListAdvance"); }

    // Entries stay in call order, so comparing whole vectors also checks the sequence, such as
    // OnEffectAutoStarted coming before RedrawEffect.
    std::vector<std::string> calls;
    plat::BOOL answer = plat::TRUE;

private:
    // The pointer is only tested for null and never followed. An entry therefore shows that some
    // effect was passed, but not which one.
    plat::BOOL Log(const std::string& call, CEffect* effect = nullptr) {
        calls.push_back(effect ? call + " (effect)" : call);
        return answer;
    }
};

class MessageWindow : public kivtest::QtTest {
protected:
    // Posted messages wait until Pump runs. As a fixture member, the harness outlives the
    // documents local to a test body.
    kivtest::Harness harness;
};

TEST_F(MessageWindow, EachNotificationCallsTheDocument) {
    const std::string E = " (effect)";
    struct Case {
        const char* name;
        plat::UINT msg;
        plat::WPARAM wParam;
        bool withEffect;
        // Read only when withEffect is true. The type matters for a finished release: a restart
        // effect adds OnRestart, but only if OnEffectFinished answered nonzero.
        int effectType;
        plat::BOOL answer;  // of every document call
        std::vector<std::string> calls;
        // The value SendMessage must return. For a cued effect it follows the document's answer,
        // and a 0 from RedrawEffect also keeps AddToCueStatus from being called. The list commands
        // turn the answer round: 1 from OnListGo gives 0, and 0 from OnListAdvance gives 1.
        plat::LRESULT result;
    } cases[] = {
        {"cued",
         WM_EFFECT_CUED,
         0,
         true,
         EFFECT_MEMO,
         1,
         {"RedrawEffect" + E, "AddToCueStatus" + E},
         1},
        {"cued, not redrawn", WM_EFFECT_CUED, 0, true, EFFECT_MEMO, 0, {"RedrawEffect" + E}, 0},
        {"playing by hand",
         WM_EFFECT_PLAYING,
         PLAY_MANUAL,
         true,
         EFFECT_MEMO,
         1,
         {"RedrawEffect" + E},
         1},
        {"playing by autofollow",
         WM_EFFECT_PLAYING,
         PLAY_BY_AUTOFOLLOW,
         true,
         EFFECT_MEMO,
         1,
         {"OnEffectAutoStarted 16" + E, "RedrawEffect" + E},
         1},
        {"playing by wait",
         WM_EFFECT_PLAYING,
         PLAY_BY_WAIT,
         true,
         EFFECT_MEMO,
         0,
         {"OnEffectAutoStarted 192" + E, "RedrawEffect" + E},
         0},
        {"playing by time code",
         WM_EFFECT_PLAYING,
         PLAY_BY_TIMECODE,
         true,
         EFFECT_MEMO,
         1,
         {"OnEffectAutoStarted 33629" + E, "RedrawEffect" + E},
         1},
        {"paused", WM_EFFECT_PAUSED, 0, true, EFFECT_MEMO, 1, {"RedrawEffect" + E}, 1},
        {"finished",
         WM_EFFECT_RELEASED,
         RELEASE_FINISHED,
         true,
         EFFECT_MEMO,
         1,
         {"OnEffectFinished" + E},
         1},
        {"restart finished",
         WM_EFFECT_RELEASED,
         RELEASE_FINISHED,
         true,
         EFFECT_RESTART,
         1,
         {"OnEffectFinished" + E, "OnRestart"},
         1},
        {"restart finished, not in list",
         WM_EFFECT_RELEASED,
         RELEASE_FINISHED,
         true,
         EFFECT_RESTART,
         0,
         {"OnEffectFinished" + E},
         0},
        {"restart stopped",
         WM_EFFECT_RELEASED,
         RELEASE_STOPPED,
         true,
         EFFECT_RESTART,
         1,
         {"OnEffectReleased" + E},
         1},
        {"restart at cue", WM_EFFECT_RESTART, 4, false, 0, 0, {"OnRestartCue 4"}, 1},
        {"changed",
         WM_EFFECT_CHANGED,
         0,
         true,
         EFFECT_MEMO,
         0,
         {"RedrawEffect" + E, "UpdateEffectStatus" + E},
         0},
        {"changed, no effect", WM_EFFECT_CHANGED, 0, false, 0, 0, {}, 1},
        {"list cue", WM_LIST_CUE, 0, false, 0, 1, {"OnListCue"}, 0},
        {"list go", WM_LIST_GO, 0, false, 0, 1, {"OnListGo"}, 0},
        {"list pause", WM_LIST_PAUSE, 0, false, 0, 1, {"OnListPause"}, 0},
        {"list stop", WM_LIST_STOP, 0, false, 0, 1, {"OnListStop"}, 0},
        {"list select", WM_LIST_SELECT, 7, false, 0, 1, {"OnListSelect 7"}, 0},
        {"list next", WM_LIST_SELECT_NEXT, 0, false, 0, 1, {"OnListSelectNext"}, 0},
        {"list previous", WM_LIST_SELECT_PREVIOUS, 0, false, 0, 1, {"OnListSelectPrevious"}, 0},
        {"list advance", WM_LIST_ADVANCE, 0, false, 0, 0, {"OnListAdvance"}, 1},
        {"removing", WM_EFFECT_REMOVING, 0, true, EFFECT_MEMO, 0, {"OnEffectFinished" + E}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps the log, the list and the answer of one case out of
        // the next.
        RecordingDoc doc;
        CEffect* effect = nullptr;
        if (c.withEffect) {
            // The raw pointer is taken before the move, because the list owns the effect
            // afterwards. The effect has to be in the list, since the window drops messages about
            // effects it no longer finds there.
            std::unique_ptr<CEffect> made = doc.m_pList->CreateEffect(c.effectType);
            effect = made.get();
            ASSERT_NE(effect, nullptr);
            doc.m_pList->InsertEffect(0, std::move(made));
        }
        doc.answer = c.answer;
        // SendMessage runs the handler before it returns, so the result and the log can be checked
        // at once. The log is not cleared after the insertion, so this also shows that inserting
        // an effect calls none of the logged operations. Without an effect, lParam is 0.
        plat::LRESULT result = plat::SendMessage(doc.m_pMessageWnd->GetSafeHwnd(), c.msg, c.wParam,
                                                 reinterpret_cast<plat::LPARAM>(effect));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(doc.calls, c.calls);
        // The same message posted reaches the document alike.
        doc.calls.clear();
        // Posting only queues the message and gives no handler result, so just the calls are
        // compared this time. The effect is still in the list, even in the removing case, because
        // sending that notification by itself deletes nothing.
        plat::PostMessage(doc.m_pMessageWnd->GetSafeHwnd(), c.msg, c.wParam,
                          reinterpret_cast<plat::LPARAM>(effect));
        harness.Pump();
        EXPECT_EQ(doc.calls, c.calls);
    }
}

TEST_F(MessageWindow, ListChangedMarksModifiedAndRebuildsEveryRow) {
    RecordingDoc doc;
    doc.m_pList->InsertEffect(0, doc.m_pList->CreateEffect(EFFECT_FADE));
    // Inserting straight into the list leaves the document unmarked, so the mark checked below
    // comes from the message.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(plat::SendMessage(doc.m_pMessageWnd->GetSafeHwnd(), WM_LIST_CHANGED, 0, 0), 1);
    EXPECT_TRUE(doc.IsModified());
    // RefreshEffects redraws the fade, whose description names another cue.
    EXPECT_EQ(doc.calls, std::vector<std::string>{"RedrawEffect (effect)"});
}

TEST_F(MessageWindow, ChangedWithWParamRefreshesEffectsNamingCues) {
    RecordingDoc doc;
    // Each insertion at index 0 pushes the earlier ones down, so the list ends up as stop,
    // restart, fade, memo.
    for (int type : {EFFECT_MEMO, EFFECT_FADE, EFFECT_RESTART, EFFECT_STOP})
        doc.m_pList->InsertEffect(0, doc.m_pList->CreateEffect(type));
    // A wParam of 1 without an effect asks for the refresh. The same message with wParam 0 makes
    // no call at all, as the table above shows.
    EXPECT_EQ(plat::SendMessage(doc.m_pMessageWnd->GetSafeHwnd(), WM_EFFECT_CHANGED, 1, 0), 1);
    // Four effects but three redraws: the memo names no other cue and is passed over. The entries
    // are all alike, so this checks the number of redraws and not their order.
    EXPECT_EQ(doc.calls, std::vector<std::string>(3, "RedrawEffect (effect)"));
}

TEST_F(MessageWindow, PostedMessageOfARemovedEffectIsDropped) {
    RecordingDoc doc;
    doc.m_pList->InsertEffect(0, doc.m_pList->CreateEffect(EFFECT_MEMO));
    CEffect* effect = doc.m_pList->GetEffect(0);
    plat::HWND wnd = doc.m_pMessageWnd->GetSafeHwnd();
    // All five messages are queued while the effect is still in the list, and none is delivered
    // before Pump. By then the address they carry belongs to a deleted effect.
    for (plat::UINT msg : {WM_EFFECT_CUED, WM_EFFECT_PLAYING, WM_EFFECT_PAUSED, WM_EFFECT_RELEASED,
                           WM_EFFECT_CHANGED})
        plat::PostMessage(wnd, msg, 1, reinterpret_cast<plat::LPARAM>(effect));
    doc.m_pList->RemoveEffect(effect);  // sends WM_EFFECT_REMOVING, then deletes it
    // The one entry comes from the removal itself, which shows that the queued messages have not
    // been handled yet.
    EXPECT_EQ(doc.calls, std::vector<std::string>{"OnEffectFinished (effect)"});
    // Clearing here leaves only the calls made during Pump for the loop below. The list is empty
    // by then, so a refresh has no effect to pass on, and an entry with "(effect)" could only come
    // from a stale message.
    doc.calls.clear();
    harness.Pump();
    // What is left: the list change the removal reported, and the effects-changed refresh.
    for (const std::string& call : doc.calls)
        EXPECT_EQ(call.find("(effect)"), std::string::npos) << call;
}

TEST_F(MessageWindow, NothingReachesTheDocumentWhileItIsDestroyed) {
    // Declared outside the inner scope so that the handle can still be looked up after the
    // document and its window are gone.
    plat::HWND wnd;
    {
        RecordingDoc doc;
        wnd = doc.m_pMessageWnd->GetSafeHwnd();
        plat::PostMessage(wnd, WM_LIST_GO, 0, 0);
    }
    EXPECT_EQ(plat::FromHandle(wnd), nullptr);
    harness.Pump();  // the queued message finds no window
}

// A view that notes the removal hints and checks the effect is still whole.
class RowView : public CEffectsView {
public:
    void OnUpdate(plat::View*, plat::LPARAM hint, plat::Object* object) override {
        // Views hold a general document pointer. The cast relies on the test attaching this view
        // to a document derived from CBaseDoc.
        auto* doc = static_cast<CBaseDoc*>(GetDocument());
        if (hint != HINT_EFFECT_DONE) return;
        auto* h = dynamic_cast<CHintEffect*>(object);
        // A failed ASSERT leaves only this function, and the test goes on. The size check on
        // `seen` in the test then catches the missing entry.
        ASSERT_NE(h, nullptr);
        // Index and description are read during the notification, while the effect still exists.
        // Reading them after DeleteEffect returns would be too late.
        seen.push_back({h->m_nIndex, h->m_pEffect, doc->m_pList->GetIndex(h->m_pEffect),
                        h->m_pEffect->GetDescription()});
    }
    struct Seen {
        int hintIndex;
        // Kept for comparing addresses only, as the effect is deleted by the time the test looks
        // at it.
        CEffect* effect;
        int indexInList;  // where the list still has it
        std::string description;
    };
    std::vector<Seen> seen;
};

TEST_F(MessageWindow, ViewsHearOfARemovalBeforeTheEffectIsDeleted) {
    CEffectsDoc doc;
    // The document lives on the stack and is destroyed by its scope, so automatic deletion has to
    // be off before its last view is removed.
    doc.m_bAutoDelete = false;
    RowView view;
    doc.AddView(&view);
    doc.AddEffect(0, EFFECT_MEMO, "", "/sounds/thunder.wav", false);
    // The description checked later comes from the file name: /sounds/rain.wav becomes "rain".
    doc.AddEffect(1, EFFECT_MEMO, "", "/sounds/rain.wav", false);
    CEffect* rain = doc.m_pList->GetEffect(1);
    ASSERT_TRUE(doc.DeleteEffect(1));
    // Exactly one removal hint is expected. The ASSERT also guards the seen[0] reads that follow.
    ASSERT_EQ(view.seen.size(), 1u);
    EXPECT_EQ(view.seen[0].hintIndex, 1);
    EXPECT_EQ(view.seen[0].effect, rain);
    // Index 1 shows that the list still held the effect when the view was told. The count of 1
    // below shows that it was gone afterwards.
    EXPECT_EQ(view.seen[0].indexInList, 1);
    EXPECT_EQ(view.seen[0].description, "rain");
    EXPECT_EQ(doc.m_pList->GetCount(), 1);
    // Detached by hand, because the view is declared after the document and so is destroyed first.
    doc.RemoveView(&view);
}

}  // namespace
