// Caption indicators: which texts reach a frame's caption, and when the
// caption is left alone.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lists/TitleBar.h"
#include "platform/ui/Frame.h"
#include "platform/ui/QtTestMain.h"

namespace {

using plat::UINT;

// IndicatorFrame has handlers for the first three ids and none for kNobody.
constexpr UINT kModified = 32869, kRecovered = 40001, kLocked = 40002, kNobody = 40003;

class TitleBar : public kivtest::QtTest {};

// What one indicator's update handler does in a round.
struct Answer {
    // An unset member means that the handler does not make that call at all, which differs from
    // disabling the indicator or giving it an empty text.
    std::optional<bool> enable;
    std::optional<std::string> text;
};

// A frame whose indicator handlers answer from a table the test can change between updates. Its
// counters tell whether the caption was rebuilt or changed.
class IndicatorFrame : public plat::FrameWnd {
public:
    IndicatorFrame() {
        connect(this, &QWidget::windowTitleChanged, this, [this] { ++titleChanges; });
        for (UINT id : {kModified, kRecovered, kLocked}) {
            // The table is read when the update runs, not when the handler is added. An id without
            // an entry gets an empty Answer, so neither Enable nor SetText is called for it.
            AddUpdate(id, [this, id](plat::CmdUI* ui) {
                const Answer& a = answers[id];
                if (a.enable) ui->Enable(*a.enable);
                if (a.text) ui->SetText(*a.text);
                ui->SetCheck(1);  // means nothing to an indicator
            });
        }
    }
    // Puts back the plain caption that indicator texts are appended to, so texts from an earlier
    // round do not pile up.
    void OnUpdateFrameTitle(bool) override {
        ++frameTitleUpdates;
        SetWindowText("Cues - Show");
    }

    std::map<UINT, Answer> answers;
    int titleChanges = 0;
    int frameTitleUpdates = 0;
};

TEST_F(TitleBar, VisibleTextsAreAppendedInOrderAndAnUnchangedTextLeavesTheCaption) {
    IndicatorFrame frame;
    CTitleBar bar;
    ASSERT_TRUE(bar.SetIndicators({kModified, kRecovered, kLocked}));
    bar.SetSuffix(" [S]");

    struct Round {
        const char* what;
        Answer modified, recovered, locked;
        const char* caption;  // null: the caption is not touched
    };
    // The rounds share one bar, which remembers visibility and text between them. In the fourth
    // round the second indicator is enabled without a text and shows " (Recovered)" from the round
    // before. In the last, only hidden indicators get new texts, so the caption stays untouched.
    const Round rounds[] = {
        {"visible ones in order, a hidden one adds nothing",
         {true, " *"},
         {false, " (Recovered)"},
         {true, " >LOCKED<"},
         "Cues - Show * >LOCKED< [S]"},
        {"same answers again", {true, " *"}, {false, " (Recovered)"}, {true, " >LOCKED<"}, nullptr},
        {"no Enable keeps the visibility of the last round",
         {{}, " *"},
         {{}, " (Recovered)"},
         {false, {}},
         "Cues - Show * [S]"},
        {"shown again, and hidden ones stay hidden without Enable",
         {false, {}},
         {true, {}},
         {{}, " >LOCKED<"},
         "Cues - Show (Recovered) [S]"},
        {"a new text of a hidden indicator changes nothing",
         {{}, " **"},
         {{}, {}},
         {{}, " >L<"},
         nullptr},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.what);
        frame.answers = {{kModified, r.modified}, {kRecovered, r.recovered}, {kLocked, r.locked}};
        // The marker makes an untouched caption recognisable. Setting it sends windowTitleChanged
        // itself, so the counters are cleared afterwards.
        frame.setWindowTitle("marker");
        frame.titleChanges = 0;
        frame.frameTitleUpdates = 0;
        bar.UpdateTitle(&frame, false);
        if (r.caption != nullptr) {
            EXPECT_EQ(frame.GetWindowText(), r.caption);
            EXPECT_EQ(frame.frameTitleUpdates, 1);
        } else {
            EXPECT_EQ(frame.GetWindowText(), "marker");
            // A count of zero shows that the bar did not even ask for the plain caption.
            EXPECT_EQ(frame.frameTitleUpdates, 0);
            EXPECT_EQ(frame.titleChanges, 0);
        }
    }
}

TEST_F(TitleBar, AnIndicatorNobodyAnswersIsHiddenOnlyWhenAsked) {
    for (bool disableIfNoHandler : {false, true}) {
        SCOPED_TRACE(disableIfNoHandler);
        // Frame and bar are new in each pass, so visibility from the first does not carry into the
        // second.
        IndicatorFrame frame;
        frame.answers[kModified] = {true, "*"};
        CTitleBar bar;
        bar.SetIndicators({kModified, kNobody});
        bar.UpdateTitle(&frame, disableIfNoHandler);
        ASSERT_EQ(bar.GetIndicators().size(), 2u);
        EXPECT_TRUE(bar.GetIndicators()[0].visible);
        // Without the flag the unanswered indicator stays visible, but it has no text, so the
        // caption is the same in both passes.
        EXPECT_EQ(bar.GetIndicators()[1].visible, !disableIfNoHandler);
        EXPECT_EQ(frame.GetWindowText(), "Cues - Show*");
    }
}

TEST_F(TitleBar, HoldsTheFrameKindName) {
    CTitleBar bar;
    EXPECT_EQ(bar.GetKindName(), "");
    bar.SetKindName("Effects");
    EXPECT_EQ(bar.GetKindName(), "Effects");
}

}  // namespace
