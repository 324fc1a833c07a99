// A whole show on the harness: a cue list built through the document, saved,
// closed, opened again and run with GO from its first cue to its end, heard
// on the test devices; saved again, the file is the same to the byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "CuesDocFixture.h"
#include "devices/WaveCueFixture.h"
#include "engine/core/EffectSheet.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/StopEffect.h"
#include "support/ScriptedAnswers.h"

namespace liststest {
namespace {

using wavetest::kRate;

constexpr size_t Frames(int ms) {
    return size_t(ms) * kRate / 1000;
}

std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Index of the first value equal to v at or after `from`; the size when none.
size_t FirstOf(const std::vector<int32_t>& values, int32_t v, size_t from = 0) {
    for (size_t i = from; i < values.size(); ++i)
        if (values[i] == v) return i;
    return values.size();
}

size_t CountOf(const std::vector<int32_t>& values, int32_t v) {
    return size_t(std::count(values.begin(), values.end(), v));
}

// The operator's edits in the property sheet, made on the effect itself.
std::function<void(CEffect*)> g_sheetEdit;
int EditInSheet(plat::Window*, CEffect* effect, CEffect*) {
    if (!g_sheetEdit) return 2;
    g_sheetEdit(effect);
    return 1;
}

class CuesShowTest : public wavetest::WaveCueTest {
protected:
    CuesShowTest() {
        kivtest::TestApplication();
        harness.Profile().WriteProfileInt("Settings", "PromptWaitRestart", 1);
        previousOpener = SetEffectSheetOpener(&EditInSheet);
    }
    ~CuesShowTest() override {
        view.DetachFromDocument();
        doc.reset();
        SetEffectSheetOpener(previousOpener);
        g_sheetEdit = nullptr;
    }

    void Open(const std::string& path) {
        doc = std::make_unique<CCuesDoc>();
        doc->m_bAutoDelete = false;
        doc->AddView(&view);
        if (!path.empty()) {
            ASSERT_TRUE(doc->OnOpenDocument(path));
        }
    }
    void Close() {
        view.DetachFromDocument();
        doc.reset();
        harness.Pump();
    }
    // A row added before the end-of-show row as the views add it.
    int Add(int type, const std::string& number, const std::string& path = "",
            std::function<void(CEffect*)> edit = nullptr) {
        g_sheetEdit = std::move(edit);
        int index = doc->AddEffect(doc->GetEndIndex(), type, number, path, true);
        g_sheetEdit = nullptr;
        EXPECT_NE(index, -1) << "type " << type;
        return index;
    }
    // Only the given group, at full level.
    static void Patch(CEffect* effect, int group) {
        for (int g = 1; g <= 8; ++g) {
            effect->m_assignments.SetAssignFlag(g, g == group ? 1 : 0);
            effect->m_assignments.SetVolumeLeft(g, CChannelMixer::kFullLevel);
            effect->m_assignments.SetVolumeRight(g, CChannelMixer::kFullLevel);
        }
    }
    // GO as the operator presses it: the cue was cued beforehand (its
    // reader had its time), then GO and the selection moves on.
    void PressGo() {
        doc->CueOnly(doc->GetCurrentCue());
        Readers();
        doc->OnListGo();
        harness.Pump();
    }
    CEffect* Row(int index) { return doc->GetList()->GetEffect(index); }

    TestCuesView view;
    std::unique_ptr<CCuesDoc> doc;
    EffectSheetOpener previousOpener = nullptr;
};

TEST_F(CuesShowTest, AShowSavedAndOpenedAgainRunsThroughWithGoAndSavesTheSameFile) {
    kivtest::ScriptedMessageBoxes boxes;  // any question fails the test
    const std::string one = File("one.wav", wavetest::Level(Frames(300), 3000));
    const std::string two = File("two.wav", wavetest::Level(Frames(400), 2000));
    const std::string three = File("three.wav", wavetest::Level(Frames(3000), 10000));

    // The show: 1 (card A) autofollow 2 (card B) wait 0.5 s, 3 (card A), a
    // fade of 3 to -20 dB, a stop of 3.
    Open("");
    doc->GetList()->m_waveGroups.SetDevice(2, 2);
    doc->GetList()->m_waveGroups.OpenDevices(&engine);
    Patch(Row(Add(EFFECT_WAVE, "1", one)), 1);
    Add(EFFECT_AUTOFOLLOW, "");
    Patch(Row(Add(EFFECT_WAVE, "2", two)), 2);
    Add(EFFECT_WAIT, "", "", [](CEffect* wait) { wait->SetDuration(500); });
    const int third = Add(EFFECT_WAVE, "3", three);
    Patch(Row(third), 1);
    Add(EFFECT_FADE, "4", "", [&](CEffect* e) {
        auto* fade = dynamic_cast<CFadeEffect*>(e);
        ASSERT_NE(fade, nullptr);
        fade->SetTarget(Row(third));
        fade->SetFadeType(CFadeEffect::FADE_LINEAR);
        fade->SetDuration(200);
        fade->SetGroupVolume(1, 8000, 8000);
    });
    Add(EFFECT_STOP, "5", "", [&](CEffect* e) {
        auto* stop = dynamic_cast<CStopEffect*>(e);
        ASSERT_NE(stop, nullptr);
        stop->AddTarget(Row(third));
    });
    ASSERT_EQ(doc->GetList()->GetCount(), 8);
    // Every cue cued once before the save, as the operator tries them: a wave
    // cue's stored length is the one its cue works out (a pass plus 1 ms),
    // which a show that has run stores too.
    for (int i = 0; i < doc->GetEndIndex(); ++i) ASSERT_EQ(doc->CueOnly(i), 1) << i;
    Prepared();
    doc->Panic();
    harness.Pump();
    const std::string first = harness.TempPath("show.kiv");
    ASSERT_TRUE(doc->OnSaveDocument(first));
    Close();

    Open(first);
    ASSERT_EQ(doc->GetList()->GetCount(), 8);
    const std::vector<int> types = {EFFECT_WAVE, EFFECT_AUTOFOLLOW, EFFECT_WAVE, EFFECT_WAIT,
                                    EFFECT_WAVE, EFFECT_FADE,       EFFECT_STOP, EFFECT_END};
    for (int i = 0; i < 8; ++i) ASSERT_EQ(Row(i)->GetType(), types[size_t(i)]) << i;
    CEffect* cue1 = Row(0);
    CEffect* cue2 = Row(2);
    CEffect* cue3 = Row(4);
    doc->SelectCue(0);

    // GO: cue 1 plays and arms the autofollow; the selection steps over it.
    PressGo();
    EXPECT_EQ(cue1->GetState(), STATE_PLAYING);
    EXPECT_EQ(doc->GetCurrentCue(), 2);
    // Cue 1 ends: the autofollow starts cue 2, which starts the wait; the
    // selection steps over the wait to cue 3.
    ASSERT_TRUE(RunUntil([&] { return cue2->GetState() == STATE_PLAYING; }, 1000));
    EXPECT_EQ(doc->GetCurrentCue(), 4);
    // The wait is up: cue 3 starts, the fade is next.
    ASSERT_TRUE(RunUntil([&] { return cue3->GetState() == STATE_PLAYING; }, 1000));
    EXPECT_EQ(doc->GetCurrentCue(), 5);
    Run(300);
    PressGo();  // the fade
    EXPECT_EQ(doc->GetCurrentCue(), 6);
    Run(400);
    PressGo();  // the stop
    EXPECT_EQ(doc->GetCurrentCue(), 7);
    const size_t stoppedAt = CapturedFrames(A());
    Run(300);
    EXPECT_EQ(cue3->GetState(), STATE_IDLE);
    PressGo();  // the end of the show: nothing
    EXPECT_EQ(doc->GetCurrentCue(), 7);
    Run(100);

    const std::vector<int32_t> a = Channel(A(), 0);
    const std::vector<int32_t> b = Channel(B(), 0);
    // Every cue whole, on its card, in order.
    const size_t start1 = FirstOf(a, 3000), start2 = FirstOf(b, 2000), start3 = FirstOf(a, 10000);
    ASSERT_LT(start1, a.size());
    ASSERT_LT(start2, b.size());
    ASSERT_LT(start3, a.size());
    EXPECT_LT(start1 + Frames(300) - 1, start2);
    EXPECT_LT(start2, start3);
    // The wait counted from the start of cue 2: cue 3 came half a second later.
    EXPECT_NEAR(double(start3 - start2), double(Frames(500)),
                double(Frames(wavetest::kRefillMs + 20)));
    EXPECT_EQ(CountOf(a, 3000), Frames(300));
    EXPECT_EQ(CountOf(b, 2000), Frames(400));
    for (size_t i = 0; i < start3; ++i) ASSERT_TRUE(a[i] == 0 || a[i] == 3000) << i;
    for (int32_t v : b) ASSERT_TRUE(v == 0 || v == 2000);
    // The fade took cue 3 down to -20 dB before the stop, and the stop silenced it.
    ASSERT_GT(stoppedAt, Frames(20));
    EXPECT_EQ(a[stoppedAt - Frames(20)], 1000);
    for (size_t i = stoppedAt; i < a.size(); ++i) ASSERT_EQ(a[i], 0) << i;

    const std::string second = harness.TempPath("again.kiv");
    ASSERT_TRUE(doc->OnSaveDocument(second));
    const std::vector<char> before = Bytes(first), after = Bytes(second);
    EXPECT_EQ(after.size(), before.size());
    auto differ = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
    EXPECT_TRUE(differ.first == before.end() && differ.second == after.end())
        << "first difference at byte " << (differ.first - before.begin());
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

}  // namespace
}  // namespace liststest
