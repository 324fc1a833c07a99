// The demo show the build writes (examples/MakeDemoShow.cpp) opens as a cue
// list document with the rows a newcomer is meant to run: two tones joined by
// an autofollow, a wait that starts the long tone, and a fade of it; the
// space bar GOes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/HotKey.h"
#include "lists/CuesDoc.h"
#include "platform/core/Keys.h"
#include "platform/ui/QtTestMain.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"

namespace {

class DemoShow : public kivtest::QtTest {
protected:
    kivtest::Harness harness;
    kivtest::ScriptedMessageBoxes boxes;  // any message fails the test
};

TEST_F(DemoShow, OpensWithItsCuesAutofollowWaitAndFade) {
#ifndef KIV_DEMO_SHOW
    GTEST_SKIP() << "built without the demo show";
#else
    auto doc = std::make_unique<CCuesDoc>();
    doc->m_bAutoDelete = false;
    ASSERT_TRUE(doc->OnOpenDocument(KIV_DEMO_SHOW));
    CEffectList* list = doc->GetList();
    ASSERT_FALSE(list->IsLoadIncomplete());

    struct Row {
        int type;
        const char* number;
        const char* file;  // the wave file's name, or ""
    };
    const Row rows[] = {{EFFECT_WAVE, "1", "Tone 440 Hz.wav"},
                        {EFFECT_AUTOFOLLOW, "", ""},
                        {EFFECT_WAVE, "2", "Tone 660 Hz.wav"},
                        {EFFECT_WAIT, "", ""},
                        {EFFECT_WAVE, "3", "Drone 220 Hz.wav"},
                        {EFFECT_FADE, "4", ""},
                        {EFFECT_END, "", ""}};
    ASSERT_EQ(list->GetCount(), int(std::size(rows)));
    for (int i = 0; i < list->GetCount(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        CEffect* effect = list->GetEffect(i);
        EXPECT_EQ(effect->GetType(), rows[i].type);
        EXPECT_EQ(effect->GetCueNumber(), rows[i].number);
        if (rows[i].type != EFFECT_WAVE) continue;
        // Absolute, so the show plays whatever the sounds folder setting says.
        const std::filesystem::path path = effect->m_strFilePath;
        EXPECT_TRUE(path.is_absolute());
        EXPECT_EQ(path.filename(), rows[i].file);
        EXPECT_EQ(path.parent_path(), std::filesystem::path(KIV_DEMO_SHOW).parent_path());
        EXPECT_EQ(effect->m_assignments.GetAssignFlag(1), 1);
        EXPECT_GT(effect->GetLength(), 0);
    }
    // The long tone outlasts the wait and the fade has time to be heard.
    EXPECT_EQ(list->GetEffect(3)->GetLength(), 1500);
    EXPECT_GE(list->GetEffect(4)->GetLength(), 15000);

    auto* fade = dynamic_cast<CFadeEffect*>(list->GetEffect(5));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->GetTarget(), list->GetEffect(4));
    EXPECT_EQ(fade->GetLength(), 8000);
    EXPECT_EQ(fade->m_assignments.GetAssignFlag(1), 1);
    EXPECT_EQ(fade->m_assignments.GetVolumeLeft(1), 0);
    EXPECT_EQ(fade->m_assignments.GetVolumeRight(1), 0);

    // The space bar GOes the list, with no modifier, as it goes down.
    EXPECT_EQ(list->m_bKeyboardTriggers, 1);
    const CHotKey& go = list->GetHotKey(ACTION_GO_LIST);
    EXPECT_EQ(go.m_nVirtualKey, int(plat::vk::SPACE));
    EXPECT_EQ(go.m_nAction, ACTION_GO_LIST);
    EXPECT_EQ(go.m_bOnKeyDown, 1);
    EXPECT_EQ(go.m_bAlt + go.m_bCtrl + go.m_bShift, 0);

    // Every wave file is there and plays.
    EXPECT_EQ(list->IntegrityCheck(), 1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(boxes.AskedBoxes().empty());
#endif
}

}  // namespace
