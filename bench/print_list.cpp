// Printing a 10,000-cue list to PDF, the way Print does it: the print
// options read, every cue's print text built, laid onto pages, every page
// drawn and the file written. Wall time of the whole job and the process's
// peak memory are measured in a fresh process. Goals: under 5 s and under
// 200 MB.
//
// Usage: print_list_bench [CUES]
#include <sys/resource.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Printing.h"

namespace {

constexpr double kTimeGoalS = 5;
constexpr double kMemoryGoalMb = 200;

double PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A wave cue as a show has them: number, description, file, notes, a MIDI trigger.
std::unique_ptr<CEffect> MakeCue(CEffectList& list, int n) {
    std::unique_ptr<CEffect> cue = list.CreateEffect(EFFECT_WAVE);
    cue->m_strCueNumber = std::to_string(n);
    cue->m_strDescription = "Cue " + std::to_string(n) + " thunder rolls in from stage left";
    cue->m_strFilePath = "/home/show/sounds/thunder-" + std::to_string(n % 40) + ".wav";
    cue->m_strNotes = "Wait for the lightning flash";
    cue->m_bHotMidi = 1;
    cue->m_hotMidi.m_nStatus = 0x90;
    cue->m_hotMidi.m_nData1 = n % 128;
    cue->m_hotMidi.m_nData2 = 0x40;
    return cue;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int cues = argc > 1 ? std::atoi(argv[1]) : 10000;
    QApplication app(argc, argv);
    plat::MessageLoop::SetUiThread();
    auto engine = std::make_unique<CEffectEngine>();
    auto doc = std::make_unique<CCuesDoc>();
    doc->m_bAutoDelete = false;
    doc->SetTitle("Benchmark.kiv");
    for (int i = 1; i <= cues; ++i)
        doc->GetList()->InsertEffect(doc->GetEndIndex(), MakeCue(*doc->GetList(), i));
    auto frame = std::make_unique<plat::FrameWnd>();
    auto* view = new CCuesView;
    frame->SetView(view);
    doc->AddView(view);
    view->OnInitialUpdate();
    // Notes and triggers printed too: the longest blocks a cue list makes.
    plat::GetProfile().WriteProfileInt("CuesPrinting", "Notes", 1);
    plat::GetProfile().WriteProfileInt("CuesPrinting", "Trigger", 1);

    QTemporaryDir folder;
    const std::string pdf = folder.filePath(QStringLiteral("list.pdf")).toStdString();
    plat::PrinterSetup setup;
    setup.outputFile = pdf;
    plat::SetPrinterSetup(setup);
    const double before = PeakMb();
    const auto t0 = std::chrono::steady_clock::now();
    view->OnCmdMsg(plat::ID_FILE_PRINT_DIRECT, plat::CN_COMMAND, nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    const double peak = PeakMb();
    const auto bytes = QFileInfo(QString::fromStdString(pdf)).size();

    std::printf("print_list: %d cues, %d pages, %.1f MB of PDF\n", cues,
                view->GetPrinting().m_nLastPage, double(bytes) / 1e6);
    std::printf("print_list: printed in %.2f s (goal < %.0f s)%s\n", seconds, kTimeGoalS,
                seconds < kTimeGoalS ? "" : "  ** over the goal **");
    std::printf("print_list: peak memory %.0f MB, %.0f MB before printing (goal < %.0f MB)%s\n",
                peak, before, kMemoryGoalMb, peak < kMemoryGoalMb ? "" : "  ** over the goal **");
    view->DetachFromDocument();
    frame.reset();
    doc.reset();
    engine.reset();
    return bytes > 0 ? 0 : 1;
}
