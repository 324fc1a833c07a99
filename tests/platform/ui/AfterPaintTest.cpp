// Work put off until a widget has been painted: after its paint, at once when
// it is not shown, after the longest wait when it is shown but never painted,
// never when it is gone first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/AfterPaint.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

// Notes its paints in the log the work writes in too.
class PaintedWidget : public QWidget {
public:
    explicit PaintedWidget(std::vector<std::string>& log) : log_(log) { resize(120, 80); }

protected:
    void paintEvent(QPaintEvent*) override { log_.push_back("paint"); }

private:
    std::vector<std::string>& log_;
};

class AfterPaintTest : public kivtest::QtTest {};

TEST_F(AfterPaintTest, TheWorkRunsOnceAfterThePaintOrWhenThereIsNoneToWaitFor) {
    enum class Setup { Shown, NotShown, ShownNeverPainted, GoneFirst };
    struct Case {
        const char* name;
        Setup setup;
        std::vector<std::string> log;  // once everything has settled
    };
    const Case cases[] = {
        {"shown", Setup::Shown, {"paint", "work"}},
        {"not shown", Setup::NotShown, {"work"}},
        {"shown, never painted", Setup::ShownNeverPainted, {"work"}},
        {"gone first", Setup::GoneFirst, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        int runs = 0;
        QPointer<PaintedWidget> widget = new PaintedWidget(log);
        // Painting off: shown, but no paint ever comes.
        if (c.setup == Setup::ShownNeverPainted) widget->setUpdatesEnabled(false);
        plat::CallAfterPaint(
            widget,
            [&] {
                log.push_back("work");
                ++runs;
            },
            200);
        // Shown after the call, as a start shows its window once the show is open.
        if (c.setup == Setup::Shown || c.setup == Setup::ShownNeverPainted) widget->show();
        if (c.setup == Setup::GoneFirst) delete widget.data();
        EXPECT_TRUE(log.empty());  // nothing before the loop runs
        const bool works = c.setup != Setup::GoneFirst;
        EXPECT_EQ(QTest::qWaitFor([&] { return runs > 0; }, works ? 10000 : 300), works);
        // Past the longest wait, so a second run would show.
        QTest::qWait(300);
        EXPECT_EQ(log, c.log);
        EXPECT_LE(runs, 1);
        delete widget.data();
    }
}

}  // namespace
