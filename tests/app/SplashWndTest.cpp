// The splash window: shown only when enabled, sized to its picture and
// centred, gone after its timer or at the first key or click, which it eats.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <functional>

#include "app/SplashWnd.h"
#include "platform/ui/QtTestMain.h"

namespace {

// Counts the key and button presses that reach it.
class Target : public QWidget {
public:
    // The shortcut's context is the whole application, so F5 fires wherever the focus is. Qt
    // handles a shortcut before it delivers the key press, so F5 raises `shortcuts` and leaves
    // `keys` alone.
    Target() {
        auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
        f5->setContext(Qt::ApplicationShortcut);
        connect(f5, &QShortcut::activated, this, [this] { ++shortcuts; });
    }
    // Releases have a count of their own because the splash lets them through while it eats
    // presses.
    int keys = 0, shortcuts = 0, presses = 0, releases = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// g_pSplashWnd and the enabled switch are global and outlive a test. The fixture switches the
// splash on before each test, then hides what is left, switches it off again and runs the pending
// deletions, so the next test starts without a splash.
class SplashWnd : public kivtest::QtTest {
protected:
    SplashWnd() { CSplashWnd::EnableSplashScreen(true); }
    ~SplashWnd() override {
        if (g_pSplashWnd != nullptr) g_pSplashWnd->HideSplashScreen();
        CSplashWnd::EnableSplashScreen(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // True when the splash is hidden and, once deferred deletes ran, gone.
    static bool Gone(QPointer<CSplashWnd>& splash) {
        // Checked before deletions run: a splash still registered or visible fails here, so that
        // its deletion cannot pass for hiding. The QPointer turns null by itself when the window
        // is destroyed.
        if (g_pSplashWnd != nullptr || (splash && !splash->isHidden())) return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return splash.isNull();
    }
};

// The same picture whether the start read it ahead on its thread or the
// splash reads it as it shows.
TEST_F(SplashWnd, ShowsThePictureCentredOverAVisibleParent) {
    // The plain read comes first, before anything was read ahead in this test; the second turn
    // expects the same size, place and pixels.
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read when shown");
        if (ahead) CSplashWnd::ReadPictureAhead();
        QWidget parent;
        parent.setGeometry(60, 40, 700, 500);
        parent.show();
        CSplashWnd::ShowSplashScreen(&parent);
        ASSERT_NE(g_pSplashWnd, nullptr);
        CSplashWnd* splash = g_pSplashWnd;
        const CDib& picture = splash->GetBitmap();
        ASSERT_FALSE(picture.IsEmpty());
        EXPECT_EQ(picture.GetSize(), QSize(420, 260));
        EXPECT_EQ(splash->size(), picture.GetSize());
        EXPECT_TRUE(splash->isVisible());
        EXPECT_EQ(splash->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        // Whole-pixel rounding may move the centre by one. Without a window frame the parent spans
        // x 60 to 759, centre 409; a splash 420 wide placed at x 200 spans 200 to 619, centre 409
        // as well.
        EXPECT_LE(
            (splash->frameGeometry().center() - parent.frameGeometry().center()).manhattanLength(),
            1);
        // Painted as a plain copy of the picture.
        QImage shown = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // QImage compares formats as well as pixels, so both sides are converted to RGB32 first.
        QImage expected = picture.GetImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, expected);

        CSplashWnd::ShowSplashScreen(&parent);  // one at a time
        EXPECT_EQ(g_pSplashWnd, splash);
        // The splash must go before the next turn: while one is up, ShowSplashScreen keeps it, and
        // the second turn would look at the first turn's window.
        splash->HideSplashScreen();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The parent is never shown. Centring on it anyway would put the splash's centre near (99, 49),
// the middle of its 200 by 100 rectangle.
TEST_F(SplashWnd, CentresOnTheScreenWhenTheParentIsHidden) {
    QWidget parent;
    parent.setGeometry(0, 0, 200, 100);
    CSplashWnd::ShowSplashScreen(&parent);
    ASSERT_NE(g_pSplashWnd, nullptr);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QRect area = screen->availableGeometry();
    QRect r = g_pSplashWnd->frameGeometry();
    // On a screen smaller than the splash the centre cannot be relied on; then its top left corner
    // must still lie on the screen.
    if (r.width() <= area.width() && r.height() <= area.height()) {
        EXPECT_LE((r.center() - area.center()).manhattanLength(), 1);
    } else {
        EXPECT_TRUE(area.contains(r.topLeft()));
    }
}

TEST_F(SplashWnd, DisabledShowsNothing) {
    // Undoes what the fixture's constructor switched on.
    CSplashWnd::EnableSplashScreen(false);
    QWidget parent;
    CSplashWnd::ShowSplashScreen(&parent);
    CSplashWnd::ShowSplashScreen(nullptr);
    EXPECT_EQ(g_pSplashWnd, nullptr);
    // A null global alone would not show that no window was made, so the top-level widgets are
    // searched too.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CSplashWnd*>(w), nullptr);
}

TEST_F(SplashWnd, ItsTimerHidesIt) {
    CSplashWnd::ShowSplashScreen(nullptr);
    ASSERT_NE(g_pSplashWnd, nullptr);
    QPointer<CSplashWnd> splash = g_pSplashWnd;
    EXPECT_TRUE(splash->GetTimer().isActive());
    EXPECT_EQ(splash->GetTimer().interval(), 2750);
    // Called directly, so the test need not wait out the 2750 ms.
    splash->OnTimer();
    EXPECT_TRUE(Gone(splash));
}

// Each case makes the same press twice: with the splash up the count stays 0, and once it is gone
// the count becomes 1. The second press shows that the first was eaten and not merely misdirected.
TEST_F(SplashWnd, TheFirstKeyOrClickOnlyHidesIt) {
    struct Case {
        const char* what;
        std::function<void(Target&)> press;
        // The counter of Target that this press raises when it gets through.
        int Target::*count;
    };
    // Keys enter at the window handle, so they take Qt's shortcut handling on their way to the
    // focus widget; clicks go to the widget itself.
    const Case cases[] = {
        {"key", [](Target& t) { QTest::keyClick(t.windowHandle(), Qt::Key_Space); }, &Target::keys},
        {"a shortcut's key", [](Target& t) { QTest::keyClick(t.windowHandle(), Qt::Key_F5); },
         &Target::shortcuts},
        {"left button", [](Target& t) { QTest::mouseClick(&t, Qt::LeftButton); }, &Target::presses},
        {"right button", [](Target& t) { QTest::mouseClick(&t, Qt::RightButton); },
         &Target::presses},
        {"middle button", [](Target& t) { QTest::mouseClick(&t, Qt::MiddleButton); },
         &Target::presses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new target for each case, so its counts start at 0.
        Target target;
        target.setGeometry(10, 10, 200, 100);
        target.setFocusPolicy(Qt::StrongFocus);
        target.show();
        target.activateWindow();
        target.setFocus();
        // Keys reach the target only while its window is active, so this must hold before the
        // splash comes up.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&target));

        CSplashWnd::ShowSplashScreen(&target);
        ASSERT_NE(g_pSplashWnd, nullptr);
        QPointer<CSplashWnd> splash = g_pSplashWnd;
        c.press(target);
        EXPECT_EQ(target.*c.count, 0);
        EXPECT_TRUE(Gone(splash));
        // Wherever the platform put the keyboard meanwhile, it is back.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&target));
        c.press(target);
        EXPECT_EQ(target.*c.count, 1);
    }
}

TEST_F(SplashWnd, OtherEventsPass) {
    Target target;
    CSplashWnd::ShowSplashScreen(nullptr);
    ASSERT_NE(g_pSplashWnd, nullptr);
    QPointer<CSplashWnd> splash = g_pSplashWnd;

    // The events are built by hand because a simulated click or key would bring its press along,
    // and that press would hide the splash.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QMouseEvent back(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::BackButton,
                     Qt::BackButton, Qt::NoModifier);
    // False lets the event go on to its receiver.
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(&release));
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(&back));
    // Sent through the application, so the release passes whatever watches events there before the
    // target counts it.
    QApplication::sendEvent(&target, &up);
    EXPECT_EQ(target.releases, 1);
    EXPECT_EQ(g_pSplashWnd, splash.data());

    // A click on the splash itself hides it too.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(splash.data(), &down);
    EXPECT_TRUE(Gone(splash));
}

}  // namespace
