// The array window of a 10,000-cue show, offscreen, with every show window
// of the list open beside it (the GO window, four cue status windows, the
// notes window) and the time-code bar running:
// - filling the array: its rows rebuilt from the list and painted;
// - the main thread's CPU over ten seconds of real time while 64 cues play,
//   with the document's once-a-second status pass and the time-code bar's
//   clock shown 30 times a second.
// Goals: filled and painted in under 50 ms; under 5 % of one core.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/TimeCodeBar.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "lists/ArrayListBox.h"
#include "lists/ArrayView.h"
#include "lists/CueStatusView.h"
#include "lists/ArrayFrm.h"
#include "lists/CuesDoc.h"
#include "lists/CuesFrm.h"
#include "lists/CuesView.h"
#include "lists/GoButtonView.h"
#include "lists/NotesView.h"
#include "lists/ViewHints.h"
#include "platform/core/Window.h"
#include "platform/ui/Frame.h"

namespace {

// Builds one in-memory document of 10,000 cues with its windows inside a main frame, then measures
// it in two ways. Show owns the engine, the document and the windows, and g_show lets the
// benchmark functions reach it. main first runs the registered benchmarks and five more fills,
// then marks the first cues as playing. From there two timers drive the document and the clock
// inside a local event loop while the thread's CPU time is compared with real time. Everything
// here runs on the thread that called main.
constexpr int kCues = 10000;
constexpr int kPlaying = 64;
constexpr int kStatusWindows = 4;
constexpr int kRefreshMs = 1000;
constexpr int kClockMs = 33;
constexpr double kFillGoalMs = 50;
constexpr double kCpuGoalPercent = 5;

class PlayingCue : public CEffect {
public:
    PlayingCue() { m_nType = EFFECT_WAVE; }
    int HasDuration() const override { return 1; }
};

// Nothing answers the time-code bar's commands here.
class NoRoute : public plat::CmdTarget {};
// The bar takes a repeat target by address; this one answers 0 to every message.
class NoWinder : public CRepeatTarget {
public:
    plat::LRESULT OnRepeatMessage(plat::UINT) override { return 0; }
};

struct Show {
    std::unique_ptr<CEffectEngine> engine;
    std::unique_ptr<CCuesDoc> doc;
    plat::MDIFrameWnd* main = nullptr;
    std::vector<CBaseFrame*> frames;
    std::vector<plat::View*> views;
    CArrayView* array = nullptr;
    NoRoute route;
    NoWinder winder;
    CTimeCodeDlgBar* bar = nullptr;

    // The view joins the document before OnInitialUpdate, so its first update already has the
    // filled list to read. The raw pointers are kept in frames and views because the destructor
    // has to take both apart.
    template <class Frame, class View>
    View* Open(const char* kind) {
        auto* frame = new Frame;
        frame->CreateFrame(main, kind);
        auto* view = new View;
        frame->SetView(view);
        doc->AddView(view);
        frame->ActivateFrame(plat::SW_SHOWNORMAL);
        view->OnInitialUpdate();
        frames.push_back(frame);
        views.push_back(view);
        return view;
    }

    Show() {
        plat::MessageLoop::SetUiThread();
        engine = std::make_unique<CEffectEngine>();
        doc = std::make_unique<CCuesDoc>();
        // The unique_ptr owns the document, so its own deletion is turned off; otherwise it could
        // be freed twice.
        doc->m_bAutoDelete = false;
        doc->SetTitle("Big.kiv");
        CEffectList* list = doc->GetList();
        for (int i = 0; i < kCues; ++i) {
            auto cue = std::make_unique<PlayingCue>();
            cue->m_strCueNumber = std::to_string(i + 1);
            cue->m_strDescription = "Cue " + std::to_string(i + 1) + " thunder and rain";
            cue->m_nLength = 180000;
            list->InsertEffect(doc->GetEndIndex(), std::move(cue));
        }
        main = new plat::MDIFrameWnd;
        main->resize(1200, 900);
        bar = new CTimeCodeDlgBar(&route, &winder);
        main->addToolBar(bar);
        bar->InitControls();
        main->show();
        Open<CCuesFrm, CCuesView>("Cues");
        array = Open<CArrayFrm, CArrayView>("Array");
        Open<CGoButtonFrm, CGoButtonView>("GO");
        Open<CNotesFrm, CNotesView>("Notes");
        // Open has already added each view to the document as an ordinary view; this also
        // registers it as a cue status view.
        for (int i = 0; i < kStatusWindows; ++i)
            doc->AddCueStatusView(Open<CCueStatusFrm, CCueStatusView>("Cue Status"));
        QApplication::processEvents();
    }
    // Views let go of the document before their frames are destroyed, and pending events run while
    // the main window still exists. The document goes before the engine, the reverse of their
    // creation. route and winder are members, so they outlive this whole body.
    ~Show() {
        for (plat::View* v : views) v->DetachFromDocument();
        for (CBaseFrame* f : frames) f->DestroyWindow();
        QApplication::processEvents();
        delete main;
        doc.reset();
        engine.reset();
    }
    // Takes rows 0 to 63 by index, so the list must hold at least kPlaying cues. The last tick is
    // set to the present so that the cues start from now.
    void Play() {
        for (int i = 0; i < kPlaying; ++i) {
            CEffect* cue = doc->GetList()->GetEffect(i);
            cue->SetState(STATE_PLAYING);
            cue->m_nLastTick = GetEngineTick();
            doc->PutInCueStatus(cue);
        }
        doc->SelectCue(3);
    }
    // Moves the positions by hand, one second a call. About ten calls reach 10,000, far below the
    // length of 180,000 given to each cue.
    void Refresh() {
        for (int i = 0; i < kPlaying; ++i) doc->GetList()->GetEffect(i)->m_nPosition += kRefreshMs;
        doc->UpdatePlayingStatus();
    }
};

Show* g_show = nullptr;

// The second clock reading comes before the extra cue is removed, so the returned time leaves out
// the clean-up. The list goes from 10,000 to 10,001 and back, which lets every call start from the
// same length.
double FillOnceMs() {
    auto t0 = std::chrono::steady_clock::now();
    // A list of another length makes the array rebuild its rows.
    CEffectList* list = g_show->doc->GetList();
    list->InsertEffect(0, std::make_unique<PlayingCue>());
    g_show->array->SyncRowCount();
    g_show->array->RedrawList();
    auto t1 = std::chrono::steady_clock::now();
    list->RemoveEffect(0);
    g_show->array->SyncRowCount();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void BM_FillArray(benchmark::State& state) {
    // The library's own time per iteration covers the whole call, including the removal that the
    // returned value leaves out.
    for (auto _ : state) benchmark::DoNotOptimize(FillOnceMs());
    state.counters["cues"] = kCues;
}
BENCHMARK(BM_FillArray)->Unit(benchmark::kMillisecond);

// Counts only the calling thread's CPU time, so both readings must be taken on the main thread.
// For example, 2 s and 500,000,000 ns give 2500 ms.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when QApplication is constructed, so this has to come first. A
    // value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Show show;
    g_show = &show;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();

    // The smallest of five runs is the one least disturbed by other work on the machine.
    double best = 1e9;
    for (int i = 0; i < 5; ++i) best = std::min(best, FillOnceMs());

    show.Play();
    const int seconds = 10;
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] { show.Refresh(); });
    refresh.start(kRefreshMs);
    int frames = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] {
        ++frames;
        // Splits a count at 30 frames a second: frame 1835 gives minute 1, second 1, frame 5.
        show.bar->SetTime(0, frames / 1800 % 60, frames / 30 % 60, frames % 30);
    });
    clock.start(kClockMs);
    QElapsedTimer wall;
    const double cpu0 = ThreadCpuMs();
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpuMs = ThreadCpuMs() - cpu0;
    // Divides by the time that really passed, not the nominal ten seconds: 400 ms of CPU over
    // 10,000 ms is 4 %.
    const double percent = 100.0 * cpuMs / double(wall.elapsed());

    std::printf("array window, %d cues filled and painted: %.2f ms (goal < %.0f ms: %s)\n", kCues,
                best, kFillGoalMs, best < kFillGoalMs ? "met" : "MISSED");
    std::printf(
        "main thread while %d cues play with the array, GO, %d cue status and notes windows open "
        "and the time-code bar running: %.2f %% of a core over %d s (goal < %.0f %%: %s)\n",
        kPlaying, kStatusWindows, percent, seconds, kCpuGoalPercent,
        percent < kCpuGoalPercent ? "met" : "MISSED");
    benchmark::Shutdown();
    g_show = nullptr;
    return 0;
}
