// The whole program as an operator meets it, on an X display and the JACK
// server: it starts with nothing open; File > New makes a cue list; a wave
// cue goes in through Insert > Wave File... (the file prompt answered
// here), then an autofollow, a second wave, a wait, a fade and a stop
// through the Insert Special menu, their sheets answered as an operator
// fills them in; Cues > Show Control & Triggers... puts the list's GO on the
// space bar; File > Save writes the show and File > Exit ends the program.
// The program starts again, File > Open... brings the show back, and the
// space bar GOes it through to its end. What the program plays is recorded
// by a JACK client of this test, placed in the server's frame time: the
// first wave, the second one where the first ends, the fade a wait after
// it, and the silence the stop leaves. The clock is the system's: the test
// waits for what it expects, never for a fixed time.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/HotKey.h"
#include "engine/core/StopEffect.h"
#include "engine/sheets/EffectProperty.h"
#include "engine/sheets/FadePage.h"
#include "engine/sheets/ListTriggerPage.h"
#include "engine/sheets/StopPage.h"
#include "engine/sheets/TriggerPage.h"
#include "engine/sheets/WaitPage.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "platform/audio/JackClient.h"
#include "platform/core/Files.h"
#include "platform/core/Keys.h"
#include "platform/core/Profile.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/SettingsProfile.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/app/AppFixture.h"
#include "tests/app/MenuChoice.h"
#include "tests/devices/WaveCueFixture.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

constexpr int kRate = 48000;
constexpr int kLengthA = kRate / 2;  // frames of the first wave
constexpr int kLengthB = kRate * 12;
constexpr double kWaitSeconds = 1.0;
constexpr double kFadeSeconds = 8.0;
constexpr int kSeconds = 90;  // the longest the recording can run

using apptest::ScopedEnv;

// A JACK client with one input that records what arrives where the server's
// frame time puts it, from its first cycle on. A frame of a cycle the server
// skipped stays unheard (NaN), never silence.
class FrameTimeRecorder {
public:
    explicit FrameTimeRecorder(const std::string& name)
        : frames_(size_t(kRate) * kSeconds, std::nanf("")) {
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!client_) return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &FrameTimeRecorder::Process, this);
        if (!port_ || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~FrameTimeRecorder() {
        if (client_) jack_client_close(client_);
    }
    FrameTimeRecorder(const FrameTimeRecorder&) = delete;
    FrameTimeRecorder& operator=(const FrameTimeRecorder&) = delete;

    bool IsOpen() const { return client_ != nullptr; }
    jack_nframes_t Rate() const { return jack_get_sample_rate(client_); }
    bool Connect(const std::string& from) {
        return jack_connect(client_, from.c_str(), jack_port_name(port_)) == 0;
    }
    // Frames since the first cycle that have been recorded or skipped.
    size_t Extent() const { return extent_.load(); }
    // The last frame recorded, NaN before the first.
    float Latest() const {
        const size_t extent = Extent();
        return extent == 0 ? std::nanf("") : frames_[extent - 1];
    }
    // The recording up to Extent(); NaN where the server ran no cycle.
    std::vector<float> Frames() const {
        return std::vector<float>(frames_.begin(), frames_.begin() + long(Extent()));
    }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* r = static_cast<FrameTimeRecorder*>(self);
        const jack_nframes_t now = jack_last_frame_time(r->client_);
        if (!r->started_) {
            r->origin_ = now;
            r->started_ = true;
        }
        const size_t at = size_t(jack_nframes_t(now - r->origin_));
        if (at >= r->frames_.size()) return 0;
        const size_t take = std::min<size_t>(n, r->frames_.size() - at);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(r->port_, n));
        std::copy(in, in + take, r->frames_.begin() + long(at));
        r->extent_.store(at + take);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::vector<float> frames_;
    bool started_ = false;  // process thread only
    jack_nframes_t origin_ = 0;
    std::atomic<size_t> extent_{0};
};

// Runs the event loop until `until` holds; false when `seconds` went first.
bool Await(const std::function<bool()>& until, int seconds = 30) {
    QElapsedTimer timer;
    timer.start();
    while (!until()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(2);
    }
    return true;
}

// The page of a sheet, brought to the front as the operator does with its
// tab (a page fills its controls when it is first shown).
template <class T>
T* Page(QDialog* dialog) {
    auto* sheet = dynamic_cast<plat::PropertySheet*>(dialog);
    if (sheet == nullptr) return nullptr;
    for (int i = 0; i < sheet->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<T*>(sheet->GetPage(i))) {
            if (!sheet->SetActivePage(i)) return nullptr;
            return page;
        }
    return nullptr;
}

bool Heard(float v) {
    return !std::isnan(v) && v != 0;
}

class ShowOnJack : public kivtest::QtTest {
protected:
    ShowOnJack()
        : config_("XDG_CONFIG_HOME", harness_.TempPath("config")),
          data_("XDG_DATA_HOME", harness_.TempPath("data")),
          state_("XDG_STATE_HOME", harness_.TempPath("state")),
          tmp_("TMPDIR", harness_.TempPath("tmp")) {
        for (const char* folder : {"config", "data", "state", "tmp"})
            plat::MakeFolders(harness_.TempPath(folder));
        // The system's clock, as the program has it: the harness's manual
        // one is put aside.
        plat::SetClock(nullptr);
        InstallEffectPropertySheet();
    }
    ~ShowOnJack() override {
        Quit();
        plat::SetClock(&harness_.Clock());
    }

    // Starts the program as its main does; the splash goes at once.
    void StartProgram() {
        profile_ = std::make_unique<plat::SettingsProfile>();
        plat::SetProfile(profile_.get());
        plat::AttachMessageLoopToQt();
        plat::jack::Client::Prefetch();
        app_ = std::make_unique<CKIVApp>();
        ASSERT_TRUE(app_->InitInstance({}));
        if (g_pSplashWnd != nullptr) g_pSplashWnd->HideSplashScreen();
        Main()->resize(900, 650);
        Main()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main()));
        ProcessEvents();
    }
    // File > Exit, then the rest of what main does at the end.
    void Quit() {
        if (!app_) return;
        if (Main() != nullptr) {
            // The show is saved; the untitled workspace is not kept.
            for (const auto& t : app_->GetDocTemplates())
                for (const auto& d : t->GetDocuments()) d->SetModifiedFlag(false);
            kivtest::ScriptedMessageBoxes closing;
            closing.Answer(plat::IDNO);  // "Save workspace Untitled?"
            Choose({"File", "Exit"});
            EXPECT_TRUE(Await([this] { return app_->GetMainFrame() == nullptr; }));
        }
        app_->DestroyMainWindow();
        app_->ExitInstance();
        app_.reset();
        ProcessEvents();
        plat::jack::Client::ReleasePrefetch();
        profile_->Flush();
        plat::DetachMessageLoopFromQt();
        plat::SetProfile(&harness_.Profile());
        profile_.reset();
    }

    CMainFrame* Main() const { return app_->GetMainFrame(); }

    // Chooses the item at `path` of the main window's menu bar. A modal
    // dialog the item opens is answered by `answer` (by default its OK).
    void Choose(const std::vector<QString>& path,
                const std::function<void(QDialog*)>& answer = nullptr) {
        menutest::Choose(Main()->menuBar(), path, answer);
        ProcessEvents();
    }
    // The space bar, into the main window.
    void PressSpace() {
        Main()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Main()));
        QTest::keyClick(Main()->windowHandle(), Qt::Key_Space);
        ProcessEvents();
    }

    CCuesDoc* Cues() const {
        for (const auto& d : app_->m_pCuesTemplate->GetDocuments())
            if (auto* cues = dynamic_cast<CCuesDoc*>(d.get())) return cues;
        return nullptr;
    }
    std::vector<int> Types() const {
        std::vector<int> types;
        CCuesDoc* doc = Cues();
        for (int i = 0; doc != nullptr && i < doc->GetList()->GetCount(); ++i)
            types.push_back(doc->GetList()->GetEffect(i)->GetType());
        return types;
    }
    int State(int row) const { return Cues()->GetList()->GetEffect(row)->GetState(); }

    kivtest::Harness harness_;
    kivtest::ScriptedFilePrompts prompts_;
    kivtest::ScriptedChoices choices_;
    kivtest::ScriptedMessageBoxes boxes_;
    std::unique_ptr<CKIVApp> app_;

private:
    ScopedEnv config_, data_, state_, tmp_;
    std::unique_ptr<plat::SettingsProfile> profile_;
};

const std::vector<int> kShow = {EFFECT_WAVE, EFFECT_AUTOFOLLOW, EFFECT_WAVE, EFFECT_WAIT,
                                EFFECT_FADE, EFFECT_STOP,       EFFECT_END};
constexpr int kRowB = 2, kRowFade = 4, kRowStop = 5;

TEST_F(ShowOnJack, AShowBuiltFromTheMenusIsSavedReopenedAndHeardOnTheServer) {
    ASSERT_NE(std::getenv("JACK_DEFAULT_SERVER"), nullptr)
        << "runs on the JACK dummy server of scripts/with-jack";
    const std::string waveA = harness_.TempPath("A.wav"), waveB = harness_.TempPath("B.wav");
    wavetest::WriteWave(waveA, wavetest::MakeWave(
                                   kLengthA, [](size_t, int) { return 8000; }, 2, 16, kRate));
    wavetest::WriteWave(waveB, wavetest::MakeWave(
                                   kLengthB, [](size_t, int) { return 16000; }, 2, 16, kRate));
    const std::string show = harness_.TempPath("Built.kiv");

    // The first run: the show is built and saved.
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Cues(), nullptr);
    choices_.Choose(0);  // a cue list
    Choose({"File", "New..."});
    ASSERT_NE(Cues(), nullptr);
    ASSERT_EQ(Types(), std::vector<int>{EFFECT_END});
    auto* view = dynamic_cast<CCuesView*>(Cues()->GetViews().front());
    ASSERT_NE(view, nullptr);
    // Each cue goes in before the end row, which the operator keeps selected.
    auto atEnd = [&] { view->SelectItem(Cues()->GetEndIndex()); };
    prompts_.Choose(waveA);
    atEnd();
    Choose({"Insert", "Wave File..."});
    atEnd();
    Choose({"Insert Special", "Autofollow"});
    prompts_.Choose(waveB);
    atEnd();
    Choose({"Insert", "Wave File..."});
    atEnd();
    Choose({"Insert Special", "Wait..."}, [](QDialog* sheet) {
        auto* page = Page<CWaitPage>(sheet);
        ASSERT_NE(page, nullptr);
        page->DelayEdit()->SetText(QString::number(kWaitSeconds, 'f', 2));
    });
    atEnd();
    // The fade offers the second wave, the last row above it, and fades it out.
    Choose({"Insert Special", "Fade..."}, [](QDialog* sheet) {
        auto* page = Page<CFadePage>(sheet);
        ASSERT_NE(page, nullptr);
        page->LengthEdit()->SetText(QString::number(kFadeSeconds, 'f', 2));
    });
    atEnd();
    Choose({"Insert Special", "Stop..."}, [this](QDialog* sheet) {
        auto* page = Page<CStopPage>(sheet);
        ASSERT_NE(page, nullptr);
        QListWidget* targets = page->TargetList();
        // The second wave, among the rows above the stop.
        const CEffect* waveB = Cues()->GetList()->GetEffect(kRowB);
        QListWidgetItem* pick = nullptr;
        for (int i = 0; i < targets->count(); ++i)
            if (targets->item(i)->data(Qt::UserRole).value<void*>() == waveB)
                pick = targets->item(i);
        ASSERT_NE(pick, nullptr);
        pick->setSelected(true);
    });
    ASSERT_EQ(Types(), kShow);
    {
        CEffectList* list = Cues()->GetList();
        auto* fade = dynamic_cast<CFadeEffect*>(list->GetEffect(kRowFade));
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->GetTarget(), list->GetEffect(kRowB));
        auto* stop = dynamic_cast<CStopEffect*>(list->GetEffect(kRowStop));
        ASSERT_NE(stop, nullptr);
        EXPECT_TRUE(stop->HasTarget(list->GetEffect(kRowB)));
    }
    // The list's GO on the space bar, in the list's own triggers.
    Choose({"Cues", "Show Control & Triggers..."}, [](QDialog* sheet) {
        auto* page = Page<CListTriggerPage>(sheet);
        ASSERT_NE(page, nullptr);
        page->m_pKeyboardCheck->setChecked(true);
        ASSERT_EQ(CListTriggerPage::kCodes[0], ACTION_GO_LIST);
        page->m_pHotKeys[0]->SetHotKey(int(plat::vk::SPACE), false, false, false);
        emit page->m_pHotKeys[0]->HotKeyChanged();
    });
    EXPECT_EQ(Cues()->GetList()->GetHotKey(ACTION_GO_LIST).m_nVirtualKey, int(plat::vk::SPACE));
    prompts_.Choose(show);
    Choose({"File", "Save"});
    ASSERT_TRUE(plat::FileExists(show));
    EXPECT_FALSE(Cues()->IsModified());
    ASSERT_NO_FATAL_FAILURE(Quit());

    // The second run: the show comes back from its file.
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Cues(), nullptr);
    prompts_.Choose(show);
    Choose({"File", "Open..."});
    ASSERT_NE(Cues(), nullptr);
    ASSERT_EQ(Types(), kShow);
    EXPECT_EQ(prompts_.Unanswered(), 0u);

    // The program's first output, recorded from here on.
    FrameTimeRecorder recorder("kiv-show-test");
    ASSERT_TRUE(recorder.IsOpen());
    ASSERT_EQ(recorder.Rate(), jack_nframes_t(kRate));
    std::shared_ptr<plat::jack::Client> client = plat::jack::Client::Acquire();
    ASSERT_TRUE(client);
    const std::string output = client->Name() + ":outport 0";
    ASSERT_TRUE(Await([&] { return recorder.Connect(output); }, 10)) << output;
    ASSERT_TRUE(Await([&] { return recorder.Extent() > 0; }, 10));

    // GO: the first wave, the second where it ends, the wait with it and,
    // once the wait is up, the fade.
    auto quiet = [](const std::vector<float>& heard) {
        for (float v : heard)
            if (Heard(v)) return false;
        return true;
    };
    ASSERT_TRUE(quiet(recorder.Frames())) << "sound before GO";
    view = dynamic_cast<CCuesView*>(Cues()->GetViews().front());
    ASSERT_NE(view, nullptr);
    view->SelectItem(0);
    PressSpace();
    ASSERT_TRUE(Await([&] { return State(kRowFade) == STATE_PLAYING; }))
        << "the fade never started";
    // GO again once the fade is heard: the stop.
    float loudest = 0;
    for (float v : recorder.Frames())
        if (Heard(v)) loudest = std::max(loudest, std::fabs(v));
    ASSERT_TRUE(Await([&] {
        const float v = recorder.Latest();
        return Heard(v) && std::fabs(v) < 0.9f * loudest;
    })) << "the fade was not heard";
    EXPECT_EQ(Cues()->GetCurrentCue(), kRowStop);
    PressSpace();
    ASSERT_TRUE(Await([&] { return State(kRowB) != STATE_PLAYING; })) << "the stop stopped nothing";
    EXPECT_EQ(Cues()->GetCurrentCue(), Cues()->GetEndIndex());
    // A quarter second of the server's time after the stop is recorded.
    const size_t stoppedAt = recorder.Extent();
    ASSERT_TRUE(Await([&] { return recorder.Extent() > stoppedAt + kRate / 4; }, 10));
    const std::vector<float> heard = recorder.Frames();

    // Where each sound begins, in frames of the server's time.
    size_t a = 0;
    while (a < heard.size() && !Heard(heard[a])) ++a;
    ASSERT_LT(a + 256, heard.size()) << "nothing was heard";
    const float levelA = std::fabs(heard[a + 128]);
    ASSERT_GT(levelA, 0.f);
    size_t b = a;
    while (b < heard.size() && !(Heard(heard[b]) && std::fabs(heard[b]) > 1.5f * levelA)) ++b;
    ASSERT_LT(b + 256, heard.size()) << "the second wave was not heard";
    const float levelB = std::fabs(heard[b + 128]);
    EXPECT_NEAR(levelB / levelA, 2.0, 0.1);
    // The first wave sounds whole, and the autofollow starts the second at
    // its end (within a few of the server's periods).
    EXPECT_GE(b - a, size_t(kLengthA));
    EXPECT_LE(b - a, size_t(kLengthA + kRate / 2));
    size_t f = b;
    while (f < heard.size() && !(Heard(heard[f]) && std::fabs(heard[f]) < 0.995f * levelB)) ++f;
    ASSERT_LT(f, heard.size()) << "the fade was not heard";
    // The wait: its time after the second wave started.
    EXPECT_GE(double(f - b), kWaitSeconds * kRate * 0.95);
    EXPECT_LE(double(f - b), (kWaitSeconds + 0.75) * kRate);
    // The stop: the sound ends in the middle of the fade, and silence stays.
    size_t end = heard.size();
    while (end > 0 && !Heard(heard[end - 1])) --end;
    ASSERT_GT(end, f);
    const float last = std::fabs(heard[end - 1]);
    EXPECT_LT(last, 0.995f * levelB);
    EXPECT_GT(last, 0.05f * levelB) << "the fade ended before the stop";
    EXPECT_LT(double(end - f), kFadeSeconds * kRate);
    // The fade only ever lowers the level.
    float previous = levelB;
    for (size_t i = f; i < end; i += kRate / 20)
        if (Heard(heard[i])) {
            EXPECT_LE(std::fabs(heard[i]), previous * 1.001f) << "at frame " << i;
            previous = std::fabs(heard[i]);
        }
    EXPECT_GE(heard.size() - end, size_t(kRate / 4));
    EXPECT_EQ(prompts_.Unanswered(), 0u);
}

}  // namespace
