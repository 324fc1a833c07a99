// Command routing, update handlers, bars and menus, and the message loop
// and keyboard hooks inside Qt's event loop.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <algorithm>
#include <string>
#include <thread>

#include "QtTestMain.h"
#include "platform/core/Keys.h"
#include "platform/core/Window.h"
#include "platform/ui/App.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"

namespace {

using namespace plat;

constexpr UINT ID_ALL = 5000;        // every target has a handler
constexpr UINT ID_FROM_DOC = 5001;   // document, frames and application
constexpr UINT ID_FROM_MAIN = 5002;  // main frame and application
constexpr UINT ID_APP_ONLY = 5003;
constexpr UINT ID_NOBODY = 5004;
constexpr UINT ID_MARK = 5005;  // the document fills it, then lets it go on

std::vector<std::string>* g_journal = nullptr;

// Each target records who handled a command.
template <class Base>
struct Recording : Base {
    void Handle(const std::string& who, std::initializer_list<UINT> ids) {
        for (UINT id : ids) {
            this->AddCommand(id,
                             [who, id] { g_journal->push_back(who + ":" + std::to_string(id)); });
            this->AddUpdate(id, [who](CmdUI* ui) {
                ui->SetText(who);
                ui->Enable(who != "app");
            });
        }
    }
};

struct RouteDoc : Recording<Document> {
    RouteDoc() {
        Handle("doc", {ID_ALL, ID_FROM_DOC});
        AddUpdate(ID_MARK, [](CmdUI* ui) {
            ui->SetText("*");
            ui->ContinueRouting();
        });
    }
};
struct RouteView : Recording<View> {
    RouteView() { Handle("view", {ID_ALL}); }
};
struct RouteChild : Recording<MDIChildWnd> {
    RouteChild() { Handle("child", {ID_ALL, ID_FROM_DOC}); }
};
struct RouteMain : Recording<MDIFrameWnd> {
    RouteMain() {
        Handle("main", {ID_ALL, ID_FROM_DOC, ID_FROM_MAIN});
        AddUpdate(ID_MARK, [](CmdUI* ui) { ui->Enable(false); });
    }
};
struct RouteApp : Recording<WinApp> {
    RouteApp() { Handle("app", {ID_ALL, ID_FROM_DOC, ID_FROM_MAIN, ID_APP_ONLY}); }
};

class CommandRoutingTest : public ::testing::Test {
protected:
    CommandRoutingTest() {
        kivtest::TestApplication();
        g_journal = &journal;
        main = new RouteMain;
        app.m_pMainWnd = main;
        auto t = std::make_unique<DocTemplate>(
            1, "\nRoute\nRoute\n\n\n", [] { return std::make_unique<RouteDoc>(); },
            [this] {
                auto* f = new RouteChild;
                f->Create(main);
                return f;
            },
            [] { return new RouteView; });
        docTemplate = t.get();
        app.AddDocTemplate(std::move(t));
    }
    ~CommandRoutingTest() override {
        app.CloseAllDocuments(true);
        delete main;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_journal = nullptr;
    }

    std::string Update(CmdTarget* target, UINT id, bool* enabled = nullptr) {
        CmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(target, true);
        if (enabled != nullptr) *enabled = ui.m_bEnabled;
        return ui.m_strText;
    }

    std::vector<std::string> journal;
    RouteApp app;
    RouteMain* main = nullptr;
    DocTemplate* docTemplate = nullptr;
};

TEST_F(CommandRoutingTest, CommandsGoViewDocumentChildMainApplication) {
    Document* doc = docTemplate->OpenDocumentFile({});
    auto* child = static_cast<MDIChildWnd*>(doc->GetViews()[0]->GetParentFrame());
    struct Case {
        UINT id;
        const char* handler;
    };
    const Case cases[] = {
        {ID_ALL, "view"}, {ID_FROM_DOC, "doc"}, {ID_FROM_MAIN, "main"}, {ID_APP_ONLY, "app"}};
    for (CmdTarget* start : {static_cast<CmdTarget*>(main), static_cast<CmdTarget*>(child)}) {
        for (const Case& c : cases) {
            journal.clear();
            EXPECT_TRUE(start->OnCmdMsg(c.id, CN_COMMAND, nullptr));
            EXPECT_EQ(journal, std::vector<std::string>{std::string(c.handler) + ":" +
                                                        std::to_string(c.id)});
            EXPECT_EQ(Update(start, c.id), c.handler);
        }
        journal.clear();
        EXPECT_FALSE(start->OnCmdMsg(ID_NOBODY, CN_COMMAND, nullptr));
        EXPECT_TRUE(journal.empty());
    }
}

TEST_F(CommandRoutingTest, WithoutADocumentWindowTheMainFrameAndApplicationAnswer) {
    journal.clear();
    EXPECT_TRUE(main->OnCmdMsg(ID_ALL, CN_COMMAND, nullptr));
    EXPECT_EQ(journal, std::vector<std::string>{"main:" + std::to_string(ID_ALL)});
}

TEST_F(CommandRoutingTest, UpdateHandlersEnableDisableAndContinue) {
    docTemplate->OpenDocumentFile({});
    bool enabled = true;
    // Nobody handles it: disabled.
    Update(main, ID_NOBODY, &enabled);
    EXPECT_FALSE(enabled);
    // A command handler without an update handler keeps the item enabled.
    struct Plain : CmdTarget {
        Plain() {
            AddCommand(7, [] {});
        }
    } plain;
    Update(&plain, 7, &enabled);
    EXPECT_TRUE(enabled);
    // The document sets the text and lets the main frame decide the rest.
    EXPECT_EQ(Update(main, ID_MARK, &enabled), "*");
    EXPECT_FALSE(enabled);
}

TEST_F(CommandRoutingTest, MenusAskTheRouteWhenTheyOpenAndSendTheirCommands) {
    docTemplate->OpenDocumentFile({});
    QMenuBar bar;
    BuildMenuBar(
        &bar,
        {MenuItem{0, "&File", {{ID_FROM_DOC, "&Doc\tCtrl+D", {}}, {}, {ID_NOBODY, "&None", {}}}}},
        main);
    QMenu* file = bar.actions()[0]->menu();
    ASSERT_EQ(file->actions().size(), 3);
    QAction* doc = file->actions()[0];
    EXPECT_EQ(doc->shortcut(), QKeySequence("Ctrl+D"));
    EXPECT_TRUE(file->actions()[1]->isSeparator());
    emit file->aboutToShow();
    EXPECT_EQ(doc->text(), "doc");
    EXPECT_TRUE(doc->isEnabled());
    EXPECT_FALSE(file->actions()[2]->isEnabled());
    journal.clear();
    doc->trigger();
    EXPECT_EQ(journal, std::vector<std::string>{"doc:" + std::to_string(ID_FROM_DOC)});
}

TEST_F(CommandRoutingTest, IdleUpdatesToolBarsAndStatusPanesOfTheActiveChild) {
    Document* doc = docTemplate->OpenDocumentFile({});
    auto* child = static_cast<MDIChildWnd*>(doc->GetViews()[0]->GetParentFrame());
    auto* bar = new ToolBar("Tools");
    bar->SetButtons({{ID_FROM_DOC, {}, "Doc"}, {ID_SEPARATOR, {}, {}}, {ID_NOBODY, {}, "None"}},
                    child);
    child->AddToolBar(bar);
    auto* status = new StatusBar;
    status->SetIndicators({ID_SEPARATOR, ID_MARK}, {"", "Sample"});
    child->SetStatusBar(status);
    main->show();
    child->ActivateFrame();
    app.OnIdle(0);
    EXPECT_TRUE(bar->GetAction(0)->isEnabled());
    EXPECT_FALSE(bar->GetAction(2)->isEnabled());
    EXPECT_EQ(status->GetPaneText(1), "*");
    journal.clear();
    bar->GetAction(0)->trigger();
    EXPECT_EQ(journal, std::vector<std::string>{"doc:" + std::to_string(ID_FROM_DOC)});
    main->hide();
}

// -------------------------------------------------------- the message loop

struct Counting : Window {
    int seen = 0;
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_USER + 1) ++seen;
        return Window::OnMessage(msg, w, l);
    }
};

class QtLoopTest : public ::testing::Test {
protected:
    QtLoopTest() {
        kivtest::TestApplication();
        MessageLoop::Reset();
        AttachMessageLoopToQt();
    }
    ~QtLoopTest() override {
        DetachMessageLoopFromQt();
        MessageLoop::Reset();
    }
};

TEST_F(QtLoopTest, APostFromAnotherThreadReachesItsWindowInOneLoopTurn) {
    Counting window;
    ASSERT_TRUE(window.Create("Counting", nullptr, 0));
    HWND handle = window.GetSafeHwnd();
    std::thread([handle] { PostMessage(handle, WM_USER + 1, 0, 0); }).join();
    // One turn of Qt's loop, without waiting for any timer.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(window.seen, 1);
    window.DestroyWindow();
}

// A hot key posts its list's GO from its own handler: that second message
// goes in the same turn, ahead of toolkit work queued meanwhile, and a window
// that posts to itself for ever still leaves the toolkit its turn.
TEST_F(QtLoopTest, AMessagePostedByAHandlerGoesBeforeTheToolkitsNextTurn) {
    struct Chain : Window {
        std::vector<std::string>* journal = nullptr;
        int left = 0;  // further posts each message makes
        LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override {
            if (msg != WM_USER + 2) return Window::OnMessage(msg, w, l);
            journal->push_back("message " + std::to_string(w));
            if (left-- > 0) PostMessage(GetSafeHwnd(), WM_USER + 2, w + 1, 0);
            return 0;
        }
    };
    const struct {
        const char* name;
        int posts;
        size_t beforeToolkit;  // messages delivered before the toolkit's queued call
    } cases[] = {{"a hot key and its GO", 1, 2}, {"a window posting to itself", 1000, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> journal;
        Chain window;
        window.journal = &journal;
        window.left = c.posts;
        ASSERT_TRUE(window.Create("Chain", nullptr, 0));
        PostMessage(window.GetSafeHwnd(), WM_USER + 2, 0, 0);
        QMetaObject::invokeMethod(
            qApp, [&journal] { journal.push_back("toolkit"); }, Qt::QueuedConnection);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const auto toolkit = std::find(journal.begin(), journal.end(), "toolkit");
        ASSERT_NE(toolkit, journal.end());
        EXPECT_EQ(size_t(toolkit - journal.begin()), c.beforeToolkit);
        for (int turn = 0; turn < 2000 && window.left >= 0; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        EXPECT_LT(window.left, 0) << "the chain ran to its end";
        window.DestroyWindow();
    }
}

namespace hooks {
std::vector<std::pair<WPARAM, bool>> seen;  // key, key up
bool swallow = false;
LRESULT Hook(int, WPARAM vk, LPARAM flags) {
    seen.emplace_back(vk, (flags & (LPARAM(1) << 31)) != 0);
    return swallow ? 1 : 0;
}
}  // namespace hooks

TEST_F(QtLoopTest, KeysInAFocusedWidgetReachTheKeyboardHookOnceAndBeforeShortcuts) {
    QWidget top;
    auto* edit = new QLineEdit(&top);
    auto* button = new QPushButton("B", &top);
    int shortcutFired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F6), &top);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutFired; });
    top.show();
    top.activateWindow();
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    int id = InstallKeyboardHook(&hooks::Hook);
    hooks::seen.clear();
    hooks::swallow = false;

    QTest::keyClick(top.windowHandle(), Qt::Key_A);
    EXPECT_EQ(hooks::seen, (std::vector<std::pair<WPARAM, bool>>{{'A', false}, {'A', true}}));

    // Text typed into a text field is the field's: no hook sees it, down or
    // up; a key with Ctrl or a key that types nothing still reaches them.
    edit->setFocus();
    hooks::seen.clear();
    QTest::keyClick(top.windowHandle(), Qt::Key_A);
    QTest::keyClick(top.windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(hooks::seen.empty());
    EXPECT_EQ(edit->text(), "a ");
    QTest::keyClick(top.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(top.windowHandle(), Qt::Key_F5);
    EXPECT_EQ(hooks::seen, (std::vector<std::pair<WPARAM, bool>>{{vk::CONTROL, false},
                                                                 {'A', false},
                                                                 {'A', true},
                                                                 {vk::CONTROL, true},
                                                                 {vk::F1 + 4, false},
                                                                 {vk::F1 + 4, true}}));
    edit->clear();
    hooks::seen.clear();
    QTest::keyClick(top.windowHandle(), Qt::Key_A);
    EXPECT_EQ(edit->text(), "a");

    // A hook that swallows a key keeps it from the widget and from a shortcut.
    hooks::seen.clear();
    hooks::swallow = true;
    QTest::keyClick(top.windowHandle(), Qt::Key_F6);
    EXPECT_EQ(shortcutFired, 0);
    ASSERT_FALSE(hooks::seen.empty());
    EXPECT_EQ(hooks::seen[0], (std::pair<WPARAM, bool>{vk::F1 + 5, false}));
    hooks::swallow = false;
    QTest::keyClick(top.windowHandle(), Qt::Key_F6);
    EXPECT_EQ(shortcutFired, 1);
    QTest::keyClick(top.windowHandle(), Qt::Key_B);
    EXPECT_EQ(edit->text(), "ab");
    // A read-only field takes no text: the hooks see the key.
    edit->setReadOnly(true);
    hooks::seen.clear();
    QTest::keyClick(top.windowHandle(), Qt::Key_C);
    EXPECT_EQ(hooks::seen, (std::vector<std::pair<WPARAM, bool>>{{'C', false}, {'C', true}}));
    RemoveKeyboardHook(id);
}

namespace hotkey {
// A hot key's hook posts its action; the action's handler posts the list's
// GO, as the engine's do.
constexpr UINT kHotKey = WM_USER + 3, kGo = WM_USER + 4, kEarlier = WM_USER + 5;
struct Actions : Window {
    std::vector<std::string> journal;
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override {
        switch (msg) {
            case kHotKey:
                journal.push_back("hot key");
                PostMessage(GetSafeHwnd(), kGo, 0, 0);
                return 0;
            case kGo:
                journal.push_back("go");
                return 0;
            case kEarlier:
                journal.push_back("earlier");
                return 0;
            default:
                return Window::OnMessage(msg, w, l);
        }
    }
};
HWND target = 0;
bool onRelease = false;
bool take = true;
LRESULT Hook(int, WPARAM vk, LPARAM flags) {
    if (vk != 'G' || !take) return 0;
    const bool up = (flags & (LPARAM(1) << 31)) != 0;
    if (up == onRelease) PostMessage(target, kHotKey, 0, 0);
    return 1;
}
}  // namespace hotkey

// A hot key's action and what it posts go while the key is delivered, ahead
// of toolkit work queued before the key, and after whatever was posted
// before it; a key no hook takes leaves the queue to the loop's turn.
TEST_F(QtLoopTest, AHotKeysActionGoesWhileItsKeyIsDelivered) {
    QWidget top;
    auto* button = new QPushButton("B", &top);
    top.show();
    top.activateWindow();
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    hotkey::Actions actions;
    ASSERT_TRUE(actions.Create("Actions", nullptr, 0));
    hotkey::target = actions.GetSafeHwnd();
    const int id = InstallKeyboardHook(&hotkey::Hook);
    const struct {
        const char* name;
        bool onRelease;
        bool take;
        bool earlier;  // a message posted before the key
        std::vector<std::string> journal;
    } cases[] = {
        {"on key down", false, true, false, {"hot key", "go", "toolkit"}},
        {"on key up", true, true, false, {"hot key", "go", "toolkit"}},
        {"after an earlier message", false, true, true, {"earlier", "hot key", "go", "toolkit"}},
        {"a key no hook takes", false, false, true, {"toolkit", "earlier"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        actions.journal.clear();
        hotkey::onRelease = c.onRelease;
        hotkey::take = c.take;
        // QTest turns the loop after each key event: the toolkit's call is
        // queued just before the key that fires.
        if (c.onRelease) QTest::keyPress(top.windowHandle(), Qt::Key_G);
        QMetaObject::invokeMethod(
            qApp, [&actions] { actions.journal.push_back("toolkit"); }, Qt::QueuedConnection);
        if (c.earlier) PostMessage(actions.GetSafeHwnd(), hotkey::kEarlier, 0, 0);
        if (c.onRelease)
            QTest::keyRelease(top.windowHandle(), Qt::Key_G);
        else
            QTest::keyPress(top.windowHandle(), Qt::Key_G);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        EXPECT_EQ(actions.journal, c.journal);
        if (!c.onRelease) QTest::keyRelease(top.windowHandle(), Qt::Key_G);
    }
    RemoveKeyboardHook(id);
    actions.DestroyWindow();
}

namespace nested {
// A handler that turns the toolkit's loop itself (as a dialog does) while
// another thread posts: that message reaches its window inside the loop.
constexpr UINT kOpen = WM_USER + 6, kFromThread = WM_USER + 7;
struct Dialogs : Window {
    std::vector<std::string> journal;
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override {
        switch (msg) {
            case kOpen: {
                journal.push_back("open");
                const HWND self = GetSafeHwnd();
                std::thread([self] { PostMessage(self, kFromThread, 0, 0); }).join();
                for (int turn = 0; turn < 20 && journal.back() != "from thread"; ++turn)
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                journal.push_back("closed");
                return 0;
            }
            case kFromThread:
                journal.push_back("from thread");
                return 0;
            default:
                return Window::OnMessage(msg, w, l);
        }
    }
};
HWND target = 0;
LRESULT Hook(int, WPARAM vk, LPARAM flags) {
    if (vk != 'H') return 0;
    if ((flags & (LPARAM(1) << 31)) == 0) PostMessage(target, kOpen, 0, 0);
    return 1;
}
}  // namespace nested

// Posts while a wake-up of the loop is already queued need none of their
// own; one made while a handler turns the loop itself still arrives there,
// whether the handler went while its key was delivered or in a loop's turn.
TEST_F(QtLoopTest, APostReachesAHandlerThatTurnsTheLoopItself) {
    QWidget top;
    auto* button = new QPushButton("B", &top);
    top.show();
    top.activateWindow();
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    nested::Dialogs dialogs;
    ASSERT_TRUE(dialogs.Create("Dialogs", nullptr, 0));
    nested::target = dialogs.GetSafeHwnd();
    const int id = InstallKeyboardHook(&nested::Hook);
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "a hot key's handler" : "a posted message's handler");
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        dialogs.journal.clear();
        if (byKey) {
            QTest::keyClick(top.windowHandle(), Qt::Key_H);
        } else {
            PostMessage(dialogs.GetSafeHwnd(), nested::kOpen, 0, 0);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        EXPECT_EQ(dialogs.journal, (std::vector<std::string>{"open", "from thread", "closed"}));
    }
    RemoveKeyboardHook(id);
    dialogs.DestroyWindow();
}

TEST_F(QtLoopTest, AMouseHookSeesButtonsFirstAndMaySwallowThem) {
    QWidget top;
    top.resize(100, 100);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    struct Clicks : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) ++presses;
            return false;
        }
    } clicks;
    top.installEventFilter(&clicks);
    int hooked = 0;
    int id = InstallMouseHook([&](QObject*, QMouseEvent* e) {
        ++hooked;
        return e->button() == Qt::RightButton;
    });
    QTest::mouseClick(&top, Qt::RightButton);
    EXPECT_EQ(clicks.presses, 0);
    QTest::mouseClick(&top, Qt::LeftButton);
    EXPECT_EQ(clicks.presses, 1);
    EXPECT_EQ(hooked, 4);
    RemoveMouseHook(id);
}

}  // namespace
