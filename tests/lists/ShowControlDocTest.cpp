// Show control through real cue list documents on the harness: a GO received
// on a MIDI input, a restart with stop-all and a trigger into another open
// list, each heard on the test devices and seen in the documents' selections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "CuesDocFixture.h"
#include "devices/WaveCueFixture.h"
#include "engine/core/RestartEffect.h"
#include "engine/core/TriggerEffect.h"
#include "engine/devices/MidiPortList.h"
#include "engine/devices/MscReceiver.h"
#include "platform/midi/LoopbackPorts.h"
#include "support/ScriptedAnswers.h"

namespace liststest {
namespace {

using wavetest::kRate;
using Bytes = std::vector<std::uint8_t>;

constexpr size_t Frames(int ms) {
    return size_t(ms) * kRate / 1000;
}

bool Contains(const std::vector<int32_t>& values, int32_t v) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// GO (01) to every device (7F) in every format (7F): F0 7F 7F 02 7F 01
// <Q number> [00 <Q list>] F7, written out by hand.
Bytes MscGo(const std::string& number, const std::string& list = {}) {
    Bytes bytes{0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0x01};
    bytes.insert(bytes.end(), number.begin(), number.end());
    if (!list.empty()) {
        bytes.push_back(0x00);
        bytes.insert(bytes.end(), list.begin(), list.end());
    }
    bytes.push_back(0xF7);
    return bytes;
}

// A cue list document with a view that keeps its selection, as the frames
// make one; group 1 of its list is card A, group 2 card B.
struct ShowDoc {
    explicit ShowDoc(CEffectEngine* engine) {
        doc->m_bAutoDelete = false;
        doc->AddView(&view);
        doc->GetList()->m_waveGroups.SetDevice(2, 2);
        doc->GetList()->m_waveGroups.OpenDevices(engine);
    }
    ~ShowDoc() {
        view.DetachFromDocument();
        doc.reset();
    }
    ShowDoc(const ShowDoc&) = delete;
    ShowDoc& operator=(const ShowDoc&) = delete;

    // The letter the main frame gives the document in order of opening.
    void Letter(const std::string& letter) {
        doc->m_strListLetter = letter;
        doc->GetList()->SetListLetter(letter);
    }
    // A row of the given type before the end-of-show row.
    template <class T = CEffect>
    T* Add(int type, const std::string& number) {
        std::unique_ptr<CEffect> ownedE = doc->GetList()->CreateEffect(type);
        auto* e = dynamic_cast<T*>(ownedE.get());
        EXPECT_NE(e, nullptr) << "type " << type;
        if (!e) return nullptr;
        e->m_strCueNumber = number;
        EXPECT_GE(doc->InsertEffect(doc->GetEndIndex(), std::move(ownedE), true), 0);
        return e;
    }
    // A wave cue on one group only, at full level.
    CEffect* AddWave(const std::string& number, const std::string& path, int group) {
        CEffect* e = Add(EFFECT_WAVE, number);
        if (!e) return nullptr;
        e->m_strFilePath = path;
        for (int g = 1; g <= 8; ++g) {
            e->m_assignments.SetAssignFlag(g, g == group ? 1 : 0);
            e->m_assignments.SetVolumeLeft(g, CChannelMixer::kFullLevel);
            e->m_assignments.SetVolumeRight(g, CChannelMixer::kFullLevel);
        }
        return e;
    }
    CEffect* Row(int index) const { return doc->GetList()->GetEffect(index); }
    int Current() const { return doc->GetCurrentCue(); }

    TestCuesView view;
    std::unique_ptr<CCuesDoc> doc = std::make_unique<CCuesDoc>();
};

class ShowControlDocTest : public wavetest::WaveCueTest {
protected:
    ShowControlDocTest() {
        kivtest::TestApplication();
        plat::midi::MidiSettings settings;
        settings.loopbackInputs = 2;
        ports = std::make_shared<plat::midi::MidiPorts>(settings);
        engine.SetInputDeviceList(std::make_unique<CMidiInList>(&engine, ports));
        engine.SetShowControlReceiver(std::make_unique<CMSCReceiver>(&engine));
        engine.SetMSCInput("Loopback 1 [1]");
    }

    std::unique_ptr<ShowDoc> Open(const std::string& letter) {
        auto show = std::make_unique<ShowDoc>(&engine);
        show->Letter(letter);
        return show;
    }
    // GO as the operator presses it in that document.
    void PressGo(ShowDoc& show) {
        show.doc->OnListGo();
        harness.Pump();
    }
    // Received on the show-control input, as a controller sends it.
    void Receive(const Bytes& message) {
        static_cast<plat::midi::LoopbackInput&>(*ports->GetInput(0)).Inject(message);
        harness.Pump();
    }
    // Everything stopped, the devices' tails played out and forgotten.
    void Quiet(std::initializer_list<ShowDoc*> shows) {
        for (ShowDoc* show : shows) {
            show->doc->Panic();
            show->doc->SelectCue(0);
        }
        harness.Pump();
        Run(wavetest::kRefillMs + 50);
        ClearHeard(A());
        ClearHeard(B());
    }
    std::string Level(const std::string& name, int32_t level) {
        return File(name, wavetest::Level(Frames(2000), level));
    }

    std::shared_ptr<plat::midi::MidiPorts> ports;
    kivtest::ScriptedMessageBoxes boxes;  // any question fails the test
};

// Two open cue lists, A on card A and B on card B. A GO of cue 3 goes that
// cue in every list that takes show control, or in the one its Q list names
// by letter or digit; each document GOes it as its own GO button does.
TEST_F(ShowControlDocTest, MscGoReceivedOnAMidiInputGoesThatCueInTheRightDocument) {
    auto a = Open("A");
    a->AddWave("1.00", Level("a1.wav", 1000), 1);
    a->AddWave("2.00", Level("a2.wav", 2000), 1);
    CEffect* a3 = a->AddWave("3.00", Level("a3.wav", 3000), 1);
    a->AddWave("4.00", Level("a4.wav", 4000), 1);
    auto b = Open("B");
    b->AddWave("1.00", Level("b1.wav", 1100), 2);
    CEffect* b3 = b->AddWave("3.00", Level("b3.wav", 3300), 2);

    struct Case {
        const char* name;
        Bytes message;
        bool inA, inB;
    } cases[] = {
        {"every list", MscGo("3"), true, true},
        {"list B by letter", MscGo("3", "B"), false, true},
        {"list A by digit", MscGo("3.00", "1"), true, false},
        {"no such cue", MscGo("7"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quiet({a.get(), b.get()});
        Receive(c.message);
        Run(200);
        EXPECT_EQ(a3->GetState() == STATE_PLAYING, c.inA);
        EXPECT_EQ(b3->GetState() == STATE_PLAYING, c.inB);
        // The selection moved on past the cue GOne, as after a GO.
        EXPECT_EQ(a->Current(), c.inA ? 3 : 0);
        EXPECT_EQ(b->Current(), c.inB ? 2 : 0);
        const std::vector<int32_t> heardA = Channel(A(), 0), heardB = Channel(B(), 0);
        EXPECT_EQ(Contains(heardA, 3000), c.inA);
        EXPECT_EQ(Contains(heardB, 3300), c.inB);
        for (int32_t v : heardA) ASSERT_TRUE(v == 0 || v == 3000) << v;
        for (int32_t v : heardB) ASSERT_TRUE(v == 0 || v == 3300) << v;
    }
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

// Cue 1 on card A and cue 2 on card B play; the restart names cue 1. When
// its wait is up every cue stops and cue 1 GOes again from its start.
TEST_F(ShowControlDocTest, RestartWithStopAllStopsEverythingAfterItsWaitAndGoesItsTarget) {
    auto show = Open("A");
    CEffect* cue1 = show->AddWave("1", File("one.wav", wavetest::Ramp(Frames(3000))), 1);
    CEffect* cue2 = show->AddWave("2", Level("two.wav", 2000), 2);
    auto* restart = show->Add<CRestartEffect>(EFFECT_RESTART, "3");
    ASSERT_NE(restart, nullptr);
    restart->SetTarget(cue1);
    restart->SetDuration(500);
    restart->m_bStopAll = 1;
    show->doc->SelectCue(0);

    PressGo(*show);
    Run(200);
    PressGo(*show);
    Run(200);
    ASSERT_EQ(show->Current(), 2);
    PressGo(*show);
    // The document shows the cue the restart will start while it waits.
    EXPECT_EQ(show->Current(), 0);
    EXPECT_EQ(show->doc->m_nRestartCue, 0);
    Run(300);
    EXPECT_EQ(cue1->GetState(), STATE_PLAYING);
    EXPECT_EQ(cue2->GetState(), STATE_PLAYING);

    ASSERT_TRUE(RunUntil([&] { return cue2->GetState() != STATE_PLAYING; }, 500));
    const size_t stoppedB = CapturedFrames(B());
    Run(400);
    EXPECT_EQ(cue2->GetState(), STATE_IDLE);
    EXPECT_EQ(cue1->GetState(), STATE_PLAYING);
    EXPECT_EQ(restart->GetState(), STATE_IDLE);
    EXPECT_EQ(show->Current(), 1) << "GO of the target moved the selection on";
    EXPECT_NE(std::find(show->view.status.begin(), show->view.status.end(),
                        "RESTART - Triggering first cue."),
              show->view.status.end());

    // Card B fell silent (after what it had buffered); card A played cue 1
    // from its first frame twice, the second time after the wait.
    const std::vector<int32_t> b = Channel(B(), 0, stoppedB);
    ASSERT_GT(b.size(), Frames(wavetest::kRefillMs + 20));
    for (size_t i = Frames(wavetest::kRefillMs + 20); i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
    const std::vector<long long> a = RampFrames(A());
    EXPECT_EQ(std::count(a.begin(), a.end(), 0LL), 2);
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

// A trigger in list A acts on list B found by its name; saved under another
// name, list B is named after its document again and the trigger follows.
TEST_F(ShowControlDocTest, TriggerGoesACueOfAnotherListByNameAndFollowsItsRename) {
    auto b = Open("B");
    CEffect* cue1 = b->AddWave("1", Level("b1.wav", 1100), 2);
    CEffect* cue2 = b->AddWave("2", Level("b2.wav", 2200), 2);
    kivtest::ScriptedFilePrompts prompts;
    prompts.Choose(harness.TempPath("Act One.kiv"));
    b->doc->OnFileSaveAs();
    ASSERT_EQ(b->doc->GetList()->GetName(), "Act One");

    auto a = Open("A");
    auto* trigger = a->Add<CTriggerEffect>(EFFECT_TRIGGER, "1");
    ASSERT_NE(trigger, nullptr);
    trigger->m_strListName = "Act One";

    struct Case {
        int action;
        CEffect* target;  // the row named, for the effect actions
        CEffect* plays;
        int32_t level;
        int selectedAfter;  // in list B
    } cases[] = {
        {ACTION_PLAY_EFFECT, cue2, cue2, 2200, 0},
        {ACTION_GO_LIST, nullptr, cue1, 1100, 1},
    };
    for (const char* name : {"Act One", "Act Two"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "Act Two") {
            prompts.Choose(harness.TempPath("Act Two.kiv"));
            b->doc->OnFileSaveAs();
            ASSERT_EQ(b->doc->GetList()->GetName(), "Act Two");
            // Shown at once in the trigger's row, before it plays again.
            EXPECT_EQ(trigger->m_strListName, "Act Two");
            EXPECT_NE(trigger->GetDescription().find("Act Two"), std::string::npos)
                << trigger->GetDescription();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(CTriggerEffect::GetActionName(c.action));
            trigger->m_nAction = c.action;
            trigger->SetTarget(c.target);
            trigger->RefreshDescription();  // as the property sheet's OK does
            Quiet({a.get(), b.get()});
            PressGo(*a);
            Run(200);
            EXPECT_EQ(c.plays->GetState(), STATE_PLAYING);
            EXPECT_NE((c.plays == cue1 ? cue2 : cue1)->GetState(), STATE_PLAYING);
            EXPECT_EQ(b->Current(), c.selectedAfter);
            EXPECT_FALSE(trigger->m_bError);
            EXPECT_EQ(trigger->m_strListName, name);
            EXPECT_NE(trigger->GetDescription().find(name), std::string::npos)
                << trigger->GetDescription();
            const std::vector<int32_t> heard = Channel(B(), 0);
            EXPECT_TRUE(Contains(heard, c.level));
            for (int32_t v : heard) ASSERT_TRUE(v == 0 || v == c.level) << v;
        }
    }
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

}  // namespace
}  // namespace liststest
