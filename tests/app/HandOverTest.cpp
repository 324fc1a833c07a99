// Files handed over by later starts of the program, through the real
// single-instance socket: each is opened from the event loop after the
// socket's handler has returned, one at a time, so that a message box still
// open for one file holds the next instead of stacking a second box (or
// running the socket's handler inside the first box's loop, where the socket
// goes away under it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "AppFixture.h"
#include "lists/CuesDoc.h"
#include "platform/ui/SingleInstance.h"

namespace {

using apptest::AppTest;
using apptest::CuesFile;

// A later start on a thread of its own: it hands `arguments` over and ends,
// while this thread's event loop answers it.
class LaterStart {
public:
    explicit LaterStart(std::vector<std::string> arguments)
        : thread_([this, arguments = std::move(arguments)] {
              plat::SingleInstance later("LBKIVClass");
              handedOver_ = !later.Claim(arguments);
              done_ = true;
          }) {}
    ~LaterStart() { thread_.join(); }
    bool Done() const { return done_; }
    bool HandedOver() const { return handedOver_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> handedOver_{false};
    std::thread thread_;
};

// Runs the event loop until `until` holds or ten seconds have gone.
bool Spin(const std::function<bool()>& until) {
    QElapsedTimer timer;
    timer.start();
    while (!until()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class HandOver : public AppTest {
protected:
    // Message boxes that behave as the real ones: each runs a loop of its own
    // until it is answered; `whileOpen` runs inside the first one.
    void AnswerBoxesInTheirOwnLoop(std::function<void()> whileOpen) {
        previous_ = plat::SetMessageBoxHandler(
            [this, whileOpen](const std::string& text, const std::string&, plat::UINT) {
                texts_.push_back(text);
                ++depth_;
                deepest_ = std::max(deepest_, depth_);
                if (texts_.size() == 1 && whileOpen) whileOpen();
                // A few turns of the box's own loop.
                for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
                --depth_;
                return plat::IDOK;
            });
    }
    ~HandOver() override { plat::SetMessageBoxHandler(std::move(previous_)); }

    std::vector<std::string> texts_;
    int depth_ = 0;
    int deepest_ = 0;

private:
    plat::MessageBoxHandler previous_;
};

TEST_F(HandOver, ThreeBadFilesInARowWhileTheFirstBoxIsOpenGiveThreeBoxesOneAfterAnother) {
    ASSERT_TRUE(Start());
    const std::string bad[] = {harness.TempPath("gone1.kiv"), harness.TempPath("gone2.kiv"),
                               Put("broken.kiv", listtest::Bytes{'n', 'o', 't'})};
    std::unique_ptr<LaterStart> second, third;
    AnswerBoxesInTheirOwnLoop([&] {
        // The first box is open: two more later starts hand their files over.
        second = std::make_unique<LaterStart>(std::vector<std::string>{bad[1]});
        EXPECT_TRUE(Spin([&] { return second->Done(); }));
        third = std::make_unique<LaterStart>(std::vector<std::string>{bad[2]});
        EXPECT_TRUE(Spin([&] { return third->Done(); }));
        // Still one box: the others wait for it.
        EXPECT_EQ(texts_.size(), 1u);
    });
    {
        LaterStart first({bad[0]});
        ASSERT_TRUE(Spin([&] { return first.Done(); }));
        EXPECT_TRUE(first.HandedOver());
    }
    ASSERT_TRUE(Spin([&] { return texts_.size() >= 3 && depth_ == 0; }));
    for (int i = 0; i < 20; ++i) ProcessEvents();
    ASSERT_TRUE(second && third);
    EXPECT_TRUE(second->HandedOver());
    EXPECT_TRUE(third->HandedOver());
    // One box per file, in the order handed over, never one over another.
    ASSERT_EQ(texts_.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(texts_[i].find(bad[i]), std::string::npos) << texts_[i];
    EXPECT_EQ(deepest_, 1);
    second.reset();
    third.reset();

    // The program runs on and still takes a good file.
    ASSERT_NE(Main(), nullptr);
    EXPECT_TRUE(Documents().empty());
    const std::string good = Put("Show.kiv", CuesFile("Show", {"One", "Two"}));
    LaterStart fourth({good});
    ASSERT_TRUE(Spin([&] { return fourth.Done() && Documents().size() == 1; }));
    EXPECT_EQ(texts_.size(), 3u);
    EXPECT_NE(dynamic_cast<CCuesDoc*>(Documents()[0]), nullptr);
}

// Files handed over while the start-up still runs wait for its end, then
// open in the order they came, after the start has returned.
TEST_F(HandOver, FilesHandedOverDuringTheStartOpenAfterIt) {
    const std::string one = Put("One.kiv", CuesFile("One", {"A"}));
    const std::string two = Put("Two.kiv", CuesFile("Two", {"B"}));
    app->OnSecondInstance({one});
    app->OnSecondInstance({two});
    EXPECT_TRUE(app->InitInstance({}));
    if (g_pSplashWnd != nullptr) g_pSplashWnd->HideSplashScreen();
    // Not inside the start.
    EXPECT_TRUE(Documents().empty());
    ASSERT_TRUE(Spin([&] { return Documents().size() == 2; }));
    EXPECT_EQ(plat::FileNameOf(Documents()[0]->GetPathName()), "One.kiv");
    EXPECT_EQ(plat::FileNameOf(Documents()[1]->GetPathName()), "Two.kiv");
}

// A socket name of this process's own: ctest runs each of these tests in a
// process of its own, at the same time, and under one name one test's later
// start would find the other test's listener.
std::string OwnSocketName(const char* base) {
    return std::string(base) + "-" + std::to_string(::getpid());
}

// The message between two starts over the user's socket: every argument
// arrives as written (spaces, other scripts, an empty one, none at all); a
// peer that sends something else and hangs up is dropped, and the next
// start is still answered.
TEST(SingleInstanceSocket, ArgumentsArriveAsWrittenAndABrokenMessageIsDropped) {
    plat::SingleInstance first(OwnSocketName("KIVSocketTest"));
    ASSERT_TRUE(first.Claim({}));
    std::vector<std::vector<std::string>> received;
    first.SetHandler([&](const std::vector<std::string>& a) { received.push_back(a); });
    {
        const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(peer, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (QDir::tempPath() + "/").toStdString() + first.ServerName();
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const char junk[] = "\xff\xff\xff\xfe not a list";
        EXPECT_GT(::send(peer, junk, sizeof junk, MSG_NOSIGNAL), 0);
        ::close(peer);
    }
    const std::vector<std::vector<std::string>> cases = {
        {"show.kiv"}, {"/a folder/with space.kiv", "--go", "Ünïcode ♪.kiv"}, {""}, {}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.empty() ? std::string("none") : arguments.front());
        std::atomic<bool> done{false}, handedOver{false};
        std::thread later([&] {
            plat::SingleInstance start(OwnSocketName("KIVSocketTest"));
            handedOver = !start.Claim(arguments);
            done = true;
        });
        const size_t before = received.size();
        EXPECT_TRUE(Spin([&] { return done && received.size() > before; }));
        later.join();
        EXPECT_TRUE(handedOver);
        ASSERT_EQ(received.size(), before + 1);
        EXPECT_EQ(received.back(), arguments);
    }
}

// A socket on the user's path that another user's process listens on (a
// path taken in a shared temporary folder) gets nothing: the later start
// neither hands its arguments to it nor takes its path, and runs on its own.
// This process's own listener stands for the other user's here.
TEST(SingleInstanceSocket, NothingIsHandedToAnotherUsersProgram) {
    plat::SingleInstance other(OwnSocketName("KIVSocketTest"));
    ASSERT_TRUE(other.Claim({}));
    std::vector<std::vector<std::string>> received;
    other.SetHandler([&](const std::vector<std::string>& a) { received.push_back(a); });
    std::atomic<bool> done{false}, ranAlone{false}, handedOver{true};
    std::thread later([&] {
        plat::SingleInstance start(OwnSocketName("KIVSocketTest"));
        start.SetTrustedUser(::getuid() + 1);
        ranAlone = start.Claim({"private.kiv"});
        handedOver = start.HandOver({"private.kiv"});
        done = true;
    });
    EXPECT_TRUE(Spin([&] { return done.load(); }));
    later.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ranAlone);
    EXPECT_FALSE(handedOver);
    EXPECT_TRUE(received.empty());

    // The other program's socket is still its own and answers its own user.
    std::atomic<bool> taken{false};
    done = false;
    std::thread own([&] {
        plat::SingleInstance start(OwnSocketName("KIVSocketTest"));
        taken = start.HandOver({"show.kiv"});
        done = true;
    });
    EXPECT_TRUE(Spin([&] { return done && !received.empty(); }));
    own.join();
    EXPECT_TRUE(taken);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), std::vector<std::string>{"show.kiv"});
}

// Two starts at once: a start waits while another holds the start lock
// (between its look for a running program and its listening), and then
// finds the program that listens by then and hands its arguments over.
// Here the test holds the lock for a start that is still claiming.
TEST(SingleInstanceSocket, AStartWaitsWhileAnotherIsClaimingAndThenHandsOver) {
    plat::SingleInstance first(OwnSocketName("KIVLockTest"));
    ASSERT_TRUE(first.Claim({}));
    std::vector<std::vector<std::string>> received;
    first.SetHandler([&](const std::vector<std::string>& a) { received.push_back(a); });
    const std::string lockPath =
        (QDir::tempPath() + "/").toStdString() + first.ServerName() + ".lock";
    const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    std::atomic<bool> done{false}, handedOver{false};
    std::thread later([&] {
        plat::SingleInstance start(OwnSocketName("KIVLockTest"));
        handedOver = !start.Claim({"waited.kiv"});
        done = true;
    });
    // Well within the time a start waits for the lock.
    QElapsedTimer waiting;
    waiting.start();
    while (waiting.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(done);
    EXPECT_TRUE(received.empty());

    ::close(held);  // the other start has done
    EXPECT_TRUE(Spin([&] { return done && !received.empty(); }));
    later.join();
    EXPECT_TRUE(handedOver);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), std::vector<std::string>{"waited.kiv"});
}

}  // namespace
