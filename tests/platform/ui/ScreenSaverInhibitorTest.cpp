// Keeping the screen saver off through the desktop's ScreenSaver service,
// against a private message bus (a dbus-daemon of the test's own) with a
// small stand-in for the service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <vector>

#include "platform/ui/QtTestMain.h"
#include "platform/ui/ScreenSaverInhibitor.h"

namespace {

using plat::ScreenSaverInhibitor;

// The service's stand-in: answers Inhibit with a cookie and notes the calls.
class FakeScreenSaver : public QDBusVirtualObject {
public:
    struct Call {
        QString member;
        QList<QVariant> arguments;
    };
    // Notes a call before looking at its member, so a member other than the two answered here is
    // still counted in calls, which the size checks depend on. Returning false tells QtDBus that
    // the message was not handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != ScreenSaverInhibitor::kInterface) return false;
        calls.push_back({message.member(), message.arguments()});
        if (message.member() == "Inhibit") {
            // The cookie must go out as an unsigned 32-bit value, hence uint. The first Inhibit is
            // answered with 42 and a second one would get 43, so a cookie of 42 also shows that it
            // came from the first answer.
            connection.send(message.createReply(QVariant::fromValue(uint(next++))));
            return true;
        }
        if (message.member() == "UnInhibit") {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return {}; }

    std::vector<Call> calls;
    uint next = 42;
};

// Runs the event loop until `done` or a generous limit (the answers come
// from another process).
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class ScreenSaverTest : public kivtest::QtTest {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        ASSERT_FALSE(daemon.isEmpty()) << "dbus-daemon is missing (scripts/install-deps)";
        // With --nofork the daemon stays the direct child of bus_, so terminate() reaches it;
        // --print-address=1 writes the address to standard output, where readLine() picks it up.
        bus_.start(daemon, {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus_.waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return bus_.canReadLine(); }));
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        // QtDBus keeps connections by name, so every test needs fresh names or it could be handed
        // one that belongs to an earlier daemon. The first test uses service1 and client1.
        static int n = 0;
        serviceName_ = QString("service%1").arg(++n);
        clientName_ = QString("client%1").arg(n);
        ASSERT_TRUE(Service().isConnected());
        ASSERT_TRUE(Client().isConnected());
    }
    void TearDown() override {
        // Both connections are closed by name while the daemon is still running; only then is it
        // stopped and waited for.
        QDBusConnection::disconnectFromBus(serviceName_);
        QDBusConnection::disconnectFromBus(clientName_);
        bus_.terminate();
        bus_.waitForFinished();
    }
    // The first call opens the connection and later ones return the same one by its name. Service
    // and client have different names, so their messages really pass through the daemon.
    QDBusConnection Service() { return QDBusConnection::connectToBus(address_, serviceName_); }
    QDBusConnection Client() { return QDBusConnection::connectToBus(address_, clientName_); }
    void OfferService() {
        // The object is registered before the name is claimed, so whoever finds the service on the
        // bus finds its object as well.
        ASSERT_TRUE(Service().registerVirtualObject(ScreenSaverInhibitor::kPath, &fake));
        ASSERT_TRUE(Service().registerService(ScreenSaverInhibitor::kService));
    }

    FakeScreenSaver fake;

private:
    QProcess bus_;
    QString address_, serviceName_, clientName_;
};

TEST_F(ScreenSaverTest, InhibitsAndReleasesWithTheServicesCookie) {
    OfferService();
    ScreenSaverInhibitor saver(Client());
    int answers = 0;
    QObject::connect(&saver, &ScreenSaverInhibitor::Answered, [&](bool granted) {
        EXPECT_TRUE(granted);
        ++answers;
    });
    saver.Inhibit("KIV", "Show running");
    saver.Inhibit("KIV", "Show running");  // asked once
    ASSERT_TRUE(WaitFor([&] { return saver.IsHeld(); }));
    EXPECT_EQ(saver.GetCookie(), 42u);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].member, "Inhibit");
    EXPECT_EQ(fake.calls[0].arguments, (QList<QVariant>{"KIV", "Show running"}));
    EXPECT_EQ(answers, 1);

    saver.Release();
    EXPECT_FALSE(saver.IsHeld());
    ASSERT_TRUE(WaitFor([&] { return fake.calls.size() == 2; }));
    EXPECT_EQ(fake.calls[1].member, "UnInhibit");
    EXPECT_EQ(fake.calls[1].arguments, (QList<QVariant>{42u}));
}

TEST_F(ScreenSaverTest, ReleasedBeforeTheAnswerCameItStillGivesTheCookieBack) {
    OfferService();
    ScreenSaverInhibitor saver(Client());
    saver.Set(true, "KIV", "Show running");
    // No events are processed between the two calls, so the release comes before the cookie is
    // known. The cookie has to be returned once the answer arrives.
    saver.Set(false, "KIV", "Show running");
    ASSERT_TRUE(WaitFor([&] { return fake.calls.size() == 2; }));
    EXPECT_EQ(fake.calls[1].member, "UnInhibit");
    EXPECT_EQ(fake.calls[1].arguments, (QList<QVariant>{42u}));
    EXPECT_FALSE(saver.IsHeld());
    EXPECT_FALSE(saver.IsWanted());
}

TEST_F(ScreenSaverTest, TheInhibitionEndsWithTheProgram) {
    OfferService();
    {
        // The inner scope destroys the inhibitor while its connection stays open, so the second
        // call can only come from the destructor.
        ScreenSaverInhibitor saver(Client());
        saver.Inhibit("KIV", "Show running");
        ASSERT_TRUE(WaitFor([&] { return saver.IsHeld(); }));
    }
    ASSERT_TRUE(WaitFor([&] { return fake.calls.size() == 2; }));
    EXPECT_EQ(fake.calls[1].member, "UnInhibit");
}

TEST_F(ScreenSaverTest, WithoutTheServiceNothingIsHeldAndNothingFails) {
    ScreenSaverInhibitor saver(Client());
    // Both start at the opposite of what is expected, so a passing check proves that the signal
    // was sent with false.
    bool answered = false, granted = true;
    QObject::connect(&saver, &ScreenSaverInhibitor::Answered, [&](bool g) {
        answered = true;
        granted = g;
    });
    saver.Inhibit("KIV", "Show running");
    ASSERT_TRUE(WaitFor([&] { return answered; }));
    EXPECT_FALSE(granted);
    EXPECT_FALSE(saver.IsHeld());
    // A refusal leaves the wish standing: wanted stays true while held is false. Release() is then
    // called with no cookie to return.
    EXPECT_TRUE(saver.IsWanted());
    saver.Release();
}

}  // namespace
