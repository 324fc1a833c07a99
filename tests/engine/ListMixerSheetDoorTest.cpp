// The door from a list to its mixer sheet, which lives with the program's
// windows: without an installed opener it can only cancel.
#include <gtest/gtest.h>

#include "engine/core/EffectList.h"
#include "engine/core/EffectSheet.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"

namespace {

CEffectList* g_asked = nullptr;
int g_answer = 1;

int Opener(CEffectEngine*, CEffectList* list) {
    g_asked = list;
    return g_answer;
}

TEST(ListMixerSheetDoor, CancelsWithoutAnOpenerAndHandsTheListToOne) {
    kivtest::Harness harness;
    kivtest::RecordingWindow owner;
    auto* list = new CEffectList(&owner, CEffectList::LIST_CUES);
    EXPECT_EQ(list->Attributes(static_cast<CEffectEngine*>(nullptr)), 2);

    ListMixerSheetOpener previous = SetListMixerSheetOpener(&Opener);
    struct Answer {
        int opener;
        int result;
    };
    // Anything but OK from the sheet counts as cancel.
    for (Answer a : {Answer{1, 1}, Answer{2, 2}, Answer{0, 2}}) {
        g_asked = nullptr;
        g_answer = a.opener;
        EXPECT_EQ(list->Attributes(static_cast<CEffectEngine*>(nullptr)), a.result);
        EXPECT_EQ(g_asked, list);
    }
    SetListMixerSheetOpener(previous);
    owner.DestroyWindow();  // takes the list with it
}

}  // namespace
