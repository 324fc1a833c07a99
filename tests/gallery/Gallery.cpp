// Shows the program's windows one at a time and saves a picture of each, so
// they can be looked at as an operator sees them (scripts/screenshots runs
// it under a virtual X display). Usage: kiv_gallery OUTPUT_FOLDER [NAME...]
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "app/ColorButton.h"
#include "app/ColumnColorsDlg.h"
#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/ProgressStatusBar.h"
#include "app/SplashWnd.h"
#include "engine/sheets/EffectProperty.h"
#include "platform/core/Profile.h"
#include "platform/ui/App.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ItemViews.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/View.h"

namespace {

using namespace plat;

// Lets the window settle, then takes what the screen shows of it.
bool Snap(QWidget* w, const QString& path) {
    w->show();
    w->raise();
    w->activateWindow();
    (void)QTest::qWaitForWindowExposed(w, 2000);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    QPixmap picture;
    QScreen* screen = w->screen();
    if (QGuiApplication::platformName() == "xcb" && screen != nullptr)
        picture = screen->grabWindow(0, w->frameGeometry().x(), w->frameGeometry().y(),
                                     w->frameGeometry().width(), w->frameGeometry().height());
    else
        picture = w->grab();
    bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// A list document with a few rows, as the cue list windows will show them.
class SampleView : public View {
public:
    SampleView() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* list = new ItemView(this);
        auto* model = new QStandardItemModel(0, 4, list);
        model->setHorizontalHeaderLabels({"Q Number", "Status", "Type", "Description"});
        const char* rows[][4] = {{"1.00", "", "Wave", "Preshow music (house open)"},
                                 {"2.00", "", "Fade", "Fade Q1 to -20 dB over 5 s"},
                                 {"3.00", "Playing", "Wave", "Thunder, far away"},
                                 {"4.00", "", "Autofollow", "Autofollow"},
                                 {"5.00", "", "Wait", "Wait 00:02.50"}};
        for (auto& row : rows) {
            QList<QStandardItem*> items;
            for (const char* cell : row) items << new QStandardItem(cell);
            model->appendRow(items);
        }
        list->setModel(model);
        list->setRootIsDecorated(false);
        list->header()->resizeSection(0, 80);
        list->header()->resizeSection(1, 70);
        list->header()->resizeSection(2, 90);
        layout->addWidget(list);
    }
};

class SampleDoc : public Document {};

struct MainWindow {
    WinApp app;
    MDIFrameWnd* main = nullptr;
    CProgressStatusBar* status = nullptr;

    MainWindow() {
        main = new MDIFrameWnd;
        app.m_pMainWnd = main;
        BuildMenuBar(main->menuBar(),
                     {{0, "&File", {{ID_FILE_NEW, "&New\tCtrl+N", {}}, {ID_FILE_OPEN, "&Open...\tCtrl+O", {}},
                                    {ID_FILE_SAVE, "&Save\tCtrl+S", {}}, {}, {ID_APP_EXIT, "E&xit", {}}}},
                      {0, "&Edit", {{32905, "&Delete", {}}}},
                      {0, "&View", {{32852, "&Time Code", {}}}},
                      {0, "&Window", {{33133, "&Next View\tF6", {}}}}},
                     main);
        auto* tools = new ToolBar("Main");
        tools->SetButtons({{ID_FILE_NEW, {}, "New"}, {ID_FILE_OPEN, {}, "Open"}, {ID_FILE_SAVE, {}, "Save"},
                           {ID_SEPARATOR, {}, {}}, {32871, {}, "Panic"}},
                          main);
        main->AddToolBar(tools);
        status = new CProgressStatusBar;
        status->SetIndicators({ID_SEPARATOR, 1, 2}, {"", "00:00:00:00", "EDIT"});
        status->SetPaneText(0, "Ready");
        status->SetPaneText(1, "00:01:23:12");
        status->SetPaneText(2, "EDIT");
        main->SetStatusBar(status);
        main->resize(900, 560);
        auto t = std::make_unique<DocTemplate>(
            1, "\nCues\nCues\nCue Lists (*.kiv)\n.kiv\n", [] { return std::make_unique<SampleDoc>(); },
            [this] {
                auto* f = new MDIChildWnd;
                f->Create(main);
                auto* bar = new StatusBar;
                bar->SetIndicators({ID_SEPARATOR, 1, 2}, {"", "Cue Q0.00", "Selected: 999"});
                bar->SetPaneText(1, "Cue 3.00");
                bar->SetPaneText(2, "Selected: 1");
                f->SetStatusBar(bar);
                return f;
            },
            [] { return new SampleView; });
        DocTemplate* cues = t.get();
        app.AddDocTemplate(std::move(t));
        Document* doc = cues->OpenDocumentFile({});
        doc->SetTitle("Show.kiv");
        auto* frame = static_cast<MDIChildWnd*>(doc->GetViews()[0]->GetParentFrame());
        frame->SetWindowText("{A} Cues - Show");
        frame->MoveWindow(RECT{10, 10, 600, 300});
        main->show();
    }
};

// A page with one number field, as the effect pages will have.
class SamplePage : public PropertyPage {
public:
    SamplePage() {
        SetCaption("Attributes");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel("Cue number:"));
        auto* spin = new QSpinBox;
        spin->setRange(0, 10000);
        spin->setValue(12);
        layout->addWidget(spin);
        layout->addStretch();
    }
};

// The program's own main window, started as the program starts it, with the
// demo show open. The settings stay in memory; scripts/screenshots gives the
// configuration file a scratch folder.
bool SnapProgram(const QString& path) {
#ifndef KIV_DEMO_SHOW
    std::fprintf(stderr, "program: built without the demo show\n");
    (void)path;
    return false;
#else
    MemoryProfile profile;
    SetProfile(&profile);
    AttachMessageLoopToQt();
    InstallQtMessageBox();
    InstallEffectPropertySheet();
    bool ok = false;
    {
        CKIVApp app;
        // Given as the operator types it, relative to the current folder.
        std::string show = QDir::current().relativeFilePath(KIV_DEMO_SHOW).toStdString();
        if (app.InitInstance({"/nologo", show}) && app.GetMainFrame() != nullptr) {
            // The program lays its windows out from posted messages and timers.
            QTest::qWait(500);
            ok = app.CountDocuments() > 0 && Snap(app.GetMainFrame(), path);
        }
        app.ExitInstance();
    }
    DetachMessageLoopFromQt();
    SetProfile(nullptr);
    return ok;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [NAME...]\n", argv[0]);
        return 2;
    }
    QDir out(argv[1]);
    out.mkpath(".");
    std::map<std::string, std::function<bool(const QString&)>> windows = {
        {"main-frame", [](const QString& path) {
             MainWindow w;
             return Snap(w.main, path);
         }},
        {"main-frame-progress", [](const QString& path) {
             MainWindow w;
             w.status->ShowProgress(true);
             w.status->SetProgressText("Loading workspace...");
             return Snap(w.main, path);
         }},
        {"program", SnapProgram},
        {"splash", [](const QString& path) {
             CSplashWnd::EnableSplashScreen(true);
             CSplashWnd::ShowSplashScreen(nullptr);
             return g_pSplashWnd != nullptr && Snap(g_pSplashWnd, path);
         }},
        {"property-sheet", [](const QString& path) {
             PropertySheet sheet("Effect Properties");
             SamplePage page;
             sheet.AddPage(&page);
             sheet.Create();
             return Snap(&sheet, path);
         }},
        {"cues-colors", [](const QString& path) {
             CCuesColorsDlg dialog;
             return Snap(&dialog, path);
         }},
        {"effects-colors", [](const QString& path) {
             CEffectsColorsDlg dialog;
             return Snap(&dialog, path);
         }},
        {"color-button", [](const QString& path) {
             CColorButton button;
             button.m_crFace = 0x00C000;
             button.m_crText = 0xFFFFFF;
             button.m_strCaption = "GO";
             button.m_nFontHeight = 40;
             button.resize(200, 90);
             return Snap(&button, path);
         }},
    };
    bool ok = true;
    for (auto& [name, show] : windows) {
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i) wanted |= name == argv[i];
        if (wanted) ok &= show(out.filePath(QString::fromStdString(name) + ".png"));
    }
    return ok ? 0 : 1;
}
