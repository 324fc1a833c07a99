// The cue list view of a 10,000-cue show, offscreen:
// - filling the view: the rows rebuilt from the list and the first page painted;
// - one status refresh while 64 cues play: the document's playing-status pass
//   (the main frame runs it once a second), the Status cells of the playing
//   rows updated and the visible ones painted.
// Afterwards the main thread's CPU is measured over a few seconds of real
// time with the refresh running at its own rate. Goals: filled in under
// 50 ms; under 5 % of one core while updating.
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

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/ViewHints.h"
#include "platform/core/Window.h"
#include "platform/ui/Frame.h"

namespace {

constexpr int kCues = 10000;
constexpr int kPlaying = 64;
constexpr int kRefreshMs = 1000;
constexpr double kFillGoalMs = 50;
constexpr double kCpuGoalPercent = 5;

// A cue with a running length that plays without a device.
class PlayingCue : public CEffect {
public:
    PlayingCue() { m_nType = EFFECT_WAVE; }
    int HasDuration() const override { return 1; }
};

struct Show {
    std::unique_ptr<CEffectEngine> engine;
    std::unique_ptr<CCuesDoc> doc;
    std::unique_ptr<plat::FrameWnd> frame;
    CCuesView* view = nullptr;

    Show() {
        plat::MessageLoop::SetUiThread();
        engine = std::make_unique<CEffectEngine>();
        doc = std::make_unique<CCuesDoc>();
        doc->m_bAutoDelete = false;
        CEffectList* list = doc->GetList();
        for (int i = 0; i < kCues; ++i) {
            auto cue = std::make_unique<PlayingCue>();
            cue->m_strCueNumber = std::to_string(i + 1);
            cue->m_strDescription = "Cue " + std::to_string(i + 1) + " thunder and rain";
            cue->m_nLength = 180000;
            list->InsertEffect(doc->GetEndIndex(), std::move(cue));
        }
        frame = std::make_unique<plat::FrameWnd>();
        view = new CCuesView;
        frame->SetView(view);
        frame->resize(900, 700);
        doc->AddView(view);
        view->SetStatusColumn(1);
        view->OnInitialUpdate();
        frame->show();
        QApplication::processEvents();
    }
    ~Show() {
        view->DetachFromDocument();
        frame.reset();
        doc.reset();
        engine.reset();
    }
    void Play() {
        for (int i = 0; i < kPlaying; ++i) {
            CEffect* cue = doc->GetList()->GetEffect(i);
            cue->SetState(STATE_PLAYING);
            cue->m_nLastTick = GetEngineTick();
        }
    }
    void Refresh() {
        for (int i = 0; i < kPlaying; ++i) doc->GetList()->GetEffect(i)->m_nPosition += kRefreshMs;
        doc->UpdatePlayingStatus();
        QApplication::processEvents();
    }
};

Show* g_show = nullptr;

double FillOnceMs() {
    auto t0 = std::chrono::steady_clock::now();
    g_show->doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    g_show->view->GetListCtrl()->viewport()->repaint();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void BM_FillView(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FillOnceMs());
    state.counters["cues"] = kCues;
}
BENCHMARK(BM_FillView)->Unit(benchmark::kMillisecond);

void BM_StatusRefresh64Playing(benchmark::State& state) {
    g_show->Play();
    for (auto _ : state) g_show->Refresh();
}
BENCHMARK(BM_StatusRefresh64Playing)->Unit(benchmark::kMicrosecond);

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Show show;
    g_show = &show;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();

    // The first fill of a fresh view, as when a show opens.
    double best = 1e9;
    for (int i = 0; i < 5; ++i) best = std::min(best, FillOnceMs());

    // Real time: the refresh at its own rate for a few seconds.
    show.Play();
    const int seconds = 5;
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] { show.Refresh(); });
    refresh.start(kRefreshMs);
    QElapsedTimer wall;
    const double cpu0 = ThreadCpuMs();
    wall.start();
    // A loop of its own: quitting the application would first try to close the frame.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpuMs = ThreadCpuMs() - cpu0;
    const double percent = 100.0 * cpuMs / double(wall.elapsed());

    std::printf("fill %d cues: %.2f ms (goal < %.0f ms: %s)\n", kCues, best, kFillGoalMs,
                best < kFillGoalMs ? "met" : "MISSED");
    std::printf(
        "main thread while %d cues play, refresh every %d ms: %.2f %% of a core "
        "(goal < %.0f %%: %s)\n",
        kPlaying, kRefreshMs, percent, kCpuGoalPercent,
        percent < kCpuGoalPercent ? "met" : "MISSED");
    benchmark::Shutdown();
    g_show = nullptr;
    return 0;
}
