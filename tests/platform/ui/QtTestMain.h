#pragma once
// The one QApplication of a widget test program, made before the first test
// and deleted after the last. Include this in every widget test file and
// derive fixtures from QtTest, or call kivtest::TestApplication().
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

namespace kivtest {

inline QApplication*& TestApplicationSlot() {
    static QApplication* app = nullptr;
    return app;
}

inline QApplication& TestApplication() {
    QApplication*& app = TestApplicationSlot();
    if (!app) {
        // No screen in tests: offscreen unless the caller chose a platform.
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    return *app;
}

// Made before the first test, deleted after the last (before static
// destruction, which the toolkit's own globals do not survive; its font
// database is only released with it).
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TestApplication(); }
    void TearDown() override {
        QApplication*& app = TestApplicationSlot();
        if (!app) return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app;
        app = nullptr;
    }
};

// Registered once per program, whichever file includes this first.
inline const bool kQtEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new QtEnvironment), true);

class QtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }
    // Runs what the widgets queued (deferred deletes included).
    static void ProcessEvents() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

}  // namespace kivtest
