/*
 * Runs a real cue list document against views and effects that write down each call they get, so a
 * test can act on the document and then read the vectors. CuesDocTest attaches only the cue list
 * view; the array view is there but unattached, and status views join through AddStatusView. Cues
 * go in ahead of the end-of-show row and belong to the list, so the pointers handed to a test are
 * borrowed and end with the cue. Views belong to the fixture and have to leave the document before
 * either side is destroyed.
 */
#pragma once
// What the cue list document tests share: a cue list view, an array view and
// cue status views that record what the document asks of them, an effect
// that records its cue and play calls, and a document on the harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/ArrayView.h"
#include "lists/CueStatusView.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/Desktop.h"
#include "lists/Hints.h"
#include "lists/ViewHints.h"
#include "platform/ui/Frame.h"
#include "platform/ui/QtTestMain.h"
#include "support/Harness.h"

namespace liststest {

// A cue list view with a selection and a focus, no rows drawn.
class TestCuesView : public CCuesView {
public:
    int GetSelectedIndex() const override { return selected; }
    int GetFocusedIndex() const override { return focused; }
    // Moves selection and focus together and accepts any index without a range check. Tests that
    // need the two to differ set the fields directly.
    int SelectItem(int index) override {
        selected = index;
        focused = index;
        return index;
    }
    void RedrawRow(int index) override { redrawn.push_back(index); }
    void ShowStatusMessage(const std::string& text) override { status.push_back(text); }
    void OnUpdate(plat::View*, plat::LPARAM hint, plat::Object* object) override {
        // The class name is stored as text, empty when no object came with the hint, so nothing
        // here depends on the hint object after the call.
        hints.push_back({hint, object ? object->GetRuntimeClass()->name : ""});
        if (auto* h = dynamic_cast<CHintCueStatus*>(object)) statusHints.push_back(h->m_pEffect);
        if (auto* h = dynamic_cast<CHintEffect*>(object)) doneHints.push_back(h->m_nIndex);
    }

    struct Hint {
        plat::LPARAM value;
        std::string object;
    };
    int selected = -1;
    int focused = -1;
    std::vector<int> redrawn;
    std::vector<std::string> status;
    std::vector<Hint> hints;
    std::vector<CEffect*> statusHints;
    std::vector<int> doneHints;
};

class TestArrayView : public CArrayView {
public:
    int SelectCue(int index) override {
        selected = index;
        return index;
    }
    void RedrawRow(int index) override { redrawn.push_back(index); }
    void OnUpdate(plat::View*, plat::LPARAM, plat::Object*) override {}
    int selected = -1;
    std::vector<int> redrawn;
};

class TestStatusView : public CCueStatusView {
public:
    void ShowEffect(CEffect* effect) override {
        // Noted first and then passed on, so the view still does its real work.
        shown.push_back(effect);
        CCueStatusView::ShowEffect(effect);
    }
    void OnUpdate(plat::View*, plat::LPARAM, plat::Object*) override {}
    std::vector<CEffect*> shown;
};

// A cue with a duration that plays without a device.
class ProbeEffect : public CEffect {
public:
    explicit ProbeEffect(int type = EFFECT_WAVE) { m_nType = type; }
    // Copies only the base part. A clone therefore starts with empty call records and with fail
    // off, whatever its source had gathered.
    ProbeEffect(const ProbeEffect& source) : CEffect(source) {}
    int Cue() override {
        ++cues;
        return CEffect::Cue();
    }
    int Play(int mode) override {
        // The call is recorded before the failure check, so a play that fails still counts as an
        // attempt. The base is not reached then and the state stays as it was.
        plays.push_back(mode);
        if (fail) return 0;
        return CEffect::Play(mode);
    }
    int Goto(int ms, int keepRunning) override {
        gotos.push_back(ms);
        return CEffect::Goto(ms, keepRunning);
    }
    int HasDuration() const override { return 1; }
    std::unique_ptr<CEffect> Clone() const override { return std::make_unique<ProbeEffect>(*this); }

    int cues = 0;
    std::vector<int> plays;
    std::vector<int> gotos;
    bool fail = false;
};

// A cue that remembers what seeking asked of it and behaves like a media
// cue: cueing a running cue leaves it running, and a scrub holds the cue
// and returns it to its state.
class ScrubProbe : public ProbeEffect {
public:
    int Cue() override {
        int state = GetState();
        // Reports success without reaching the base, so cues does not go up for a cue that is
        // already cued, paused or playing.
        if (state == STATE_CUED || state == STATE_PAUSED || state == STATE_PLAYING) return 1;
        return ProbeEffect::Cue();
    }
    // A scrub is a pair: the begin stores the state and the end restores it. A second begin before
    // the end would store the seeking state and lose the real one. A relative seek stops at zero,
    // so -500 from position 300 gives 0, but has no upper limit. Other modes are only recorded.
    int Seek(int mode, int value) override {
        seeks.push_back({mode, value});
        if (mode == SEEK_BEGIN) {
            m_nStateBeforeSeek = GetState();
            m_nState = STATE_SEEKING;
        } else if (mode == SEEK_END_SCRUB) {
            m_nState = m_nStateBeforeSeek.load();
        } else if (mode == SEEK_RELATIVE) {
            m_nPosition = std::max(0, GetPosition() + value);
        }
        return 1;
    }
    std::vector<std::pair<int, int>> seeks;
};

class CuesDocTest : public kivtest::QtTest {
protected:
    CuesDocTest() {
        // Written before the document is made, so the setting is in place from its start.
        harness.Profile().WriteProfileInt("Settings", "PromptWaitRestart", 0);
        // The desktop outlives a single test, so it is set here and put back to edit in the
        // destructor.
        SetCurrentDesktop(DESKTOP_EDIT);
        doc = std::make_unique<CCuesDoc>();
        doc->m_bAutoDelete = false;
        doc->AddView(&view);
    }
    ~CuesDocTest() override {
        // All views leave while the document still exists; events still queued are run at the end,
        // before the harness goes.
        for (auto& s : statusViews) s->DetachFromDocument();
        view.DetachFromDocument();
        array.DetachFromDocument();
        doc.reset();
        SetCurrentDesktop(DESKTOP_EDIT);
        ProcessEvents();
    }

    CEffectList& List() { return *doc->GetList(); }

    // Rows before the end-of-show row, from a layout: P probe (a wave cue),
    // W wait, A autofollow, M memo.
    void Build(const std::string& layout) {
        for (char c : layout) {
            switch (c) {
                case 'P':
                    AddProbe();
                    break;
                case 'W':
                    AddRow(EFFECT_WAIT);
                    break;
                case 'A':
                    AddRow(EFFECT_AUTOFOLLOW);
                    break;
                case 'M':
                    AddRow(EFFECT_MEMO);
                    break;
                default:
                    // An unknown letter fails the test but the remaining rows are still built.
                    ADD_FAILURE() << "no row kind " << c;
            }
        }
    }
    ProbeEffect* AddProbe(const std::string& number = "") {
        auto ownedProbe = std::make_unique<ProbeEffect>();
        auto* probe = ownedProbe.get();
        probe->m_strCueNumber = number;
        // The end index is the end-of-show row's own, so each new cue lands just ahead of it and
        // rows keep the order of the calls.
        EXPECT_GE(List().InsertEffect(doc->GetEndIndex(), std::move(ownedProbe)), 0);
        return probe;
    }
    CEffect* AddRow(int type, const std::string& number = "") {
        std::unique_ptr<CEffect> ownedE = List().CreateEffect(type);
        CEffect* e = ownedE.get();
        EXPECT_NE(e, nullptr) << "type " << type;
        // The expectation above does not stop the test, so a type that cannot be created has to
        // leave here before it is used.
        if (!e) return nullptr;
        e->m_strCueNumber = number;
        EXPECT_GE(List().InsertEffect(doc->GetEndIndex(), std::move(ownedE)), 0);
        return e;
    }
    TestStatusView* AddStatusView() {
        statusViews.push_back(std::make_unique<TestStatusView>());
        TestStatusView* v = statusViews.back().get();
        doc->AddView(v);
        // Being a view of the document does not give it a slot; this second call does. Slots
        // follow the order of the calls.
        doc->AddCueStatusView(v);
        return v;
    }
    // Includes the end-of-show row, so expected lists need one entry more than there are cues.
    std::vector<std::string> Numbers() {
        std::vector<std::string> out;
        for (int i = 0; i < List().GetCount(); ++i)
            out.push_back(List().GetEffect(i)->m_strCueNumber);
        return out;
    }

    // Declared first, so it is set up before the views and the document and destroyed after them.
    kivtest::Harness harness;
    TestCuesView view;
    TestArrayView array;
    std::vector<std::unique_ptr<TestStatusView>> statusViews;
    std::unique_ptr<CCuesDoc> doc;
};

}  // namespace liststest
