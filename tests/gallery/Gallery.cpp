// Shows the program's windows one at a time and saves a picture of each, so
// they can be looked at as an operator sees them (scripts/screenshots runs
// it under a virtual X display). Usage: kiv_gallery OUTPUT_FOLDER [NAME...]
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "app/ColumnColorsDlg.h"
#include "app/CommandInterfaceDlg.h"
#include "app/AboutDlg.h"
#include "app/ArgumentsDlg.h"
#include "app/DesktopPassword.h"
#include "app/EffectsToolBar.h"
#include "app/SetTimeCodeDlg.h"
#include "app/WorkspacePropertiesDlg.h"
#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/MenuTables.h"
#include "app/ProgressStatusBar.h"
#include "app/SplashWnd.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/RestartEffect.h"
#include "engine/core/StopEffect.h"
#include "engine/core/TriggerEffect.h"
#include "engine/devices/SoundDeviceList.h"
#include "engine/sheets/EffectProperty.h"
#include "engine/sheets/MixerProperty.h"
#include "app/SheetOptions.h"
#include "lists/PatchSheets.h"
#include "engine/sheets/SegmentDlg.h"
#include "engine/sheets/TriggerPage.h"
#include "lists/ArrayView.h"
#include "lists/BaseFrame.h"
#include "lists/ColorButton.h"
#include "lists/CueStatusView.h"
#include "lists/GoButtonView.h"
#include "lists/NotesView.h"
#include "lists/CuesDoc.h"
#include "lists/CuesFrm.h"
#include "lists/CuesView.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsFrm.h"
#include "lists/EffectsView.h"
#include "lists/DeleteDlg.h"
#include "lists/PrintDialogEx.h"
#include "lists/RenumberCuesDlg.h"
#include "lists/SeekToTimeDlg.h"
#include "lists/ViewHints.h"
#include "lists/PrintOptionsDlg.h"
#include "lists/FileNotFoundDlg.h"
#include "lists/IntegrityNoticeDlg.h"
#include "lists/LocateFileDlg.h"
#include "lists/LocateFilesDlg.h"
#include "lists/MissingFilesDlg.h"
#include "platform/audio/NullDevice.h"
#include "platform/core/Profile.h"
#include "platform/ui/App.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ItemViews.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Printing.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/View.h"

namespace {

using namespace plat;

// Lets the window settle, then takes what the screen shows of it.
// `above`: a window of its own kept in front of `w` in the picture.
bool Snap(QWidget* w, const QString& path, QWidget* above = nullptr) {
    // The window has to be in front before anything is taken: under X the picture is cut out of
    // the screen, so a window covering this one would end up in the picture instead.
    w->show();
    w->raise();
    w->activateWindow();
    // Raised after `w`, so that it ends up on top and holds the focus. It can only show in a
    // picture cut from the screen; the grab() branch below draws `w` and its child widgets, and a
    // separate window is not one of those.
    if (above != nullptr) {
        above->raise();
        above->activateWindow();
    }
    (void)QTest::qWaitForWindowExposed(w, 2000);
    // Being exposed is not the same as being finished: layouts, posted messages and repaints may
    // still be queued. Ten rounds of about 20 ms give them some 200 ms to run, and later work
    // queued by earlier work gets its turn too.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    QPixmap picture;
    QScreen* screen = w->screen();
    // Grabbing window 0, the whole screen, at the frame's rectangle brings the title bar and
    // border into the picture, as an operator sees them. On other platforms, or without a screen,
    // the widget draws itself and the picture has no frame.
    if (QGuiApplication::platformName() == "xcb" && screen != nullptr)
        picture = screen->grabWindow(0, w->frameGeometry().x(), w->frameGeometry().y(),
                                     w->frameGeometry().width(), w->frameGeometry().height());
    else
        picture = w->grab();
    // The suffix of `path` chooses the image format, and main passes names ending in .png. A
    // failed save, for example into a folder that cannot be written, gives false here and in the
    // end exit code 1.
    bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// A list document with a few rows, as the cue list windows will show them.
class SampleView : public View {
public:
    SampleView() {
        // Parents settle ownership in this view: the layout belongs to the view, the item view is
        // its child and the model is a child of the item view. Deleting the view therefore frees
        // all of them, and no destructor is needed.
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
        // Each array of four strings becomes one row of four items, matching the four header
        // labels. appendRow takes the items over, so nothing here has to free them.
        for (auto& row : rows) {
            QList<QStandardItem*> items;
            for (const char* cell : row) items << new QStandardItem(cell);
            model->appendRow(items);
        }
        // The model goes in before the sections are resized, because the header has no columns to
        // size until a model supplies them.
        list->setModel(model);
        list->setRootIsDecorated(false);
        list->header()->resizeSection(0, 80);
        list->header()->resizeSection(1, 70);
        list->header()->resizeSection(2, 90);
        layout->addWidget(list);
    }
};

// Adds nothing to Document; it only gives the template below a concrete type to create.
class SampleDoc : public Document {};

// A main window put together by hand from the platform classes, without CKIVApp, so no settings or
// show file are involved. Constructing it already builds the bars, opens one document frame and
// shows the window; the two main-frame pictures then differ only in what they do with `status`,
// which is kept as a member for that purpose.
struct MainWindow {
    WinApp app;
    MDIFrameWnd* main = nullptr;
    CProgressStatusBar* status = nullptr;

    MainWindow() {
        main = new MDIFrameWnd;
        app.m_pMainWnd = main;
        BuildMenuBar(main->menuBar(),
                     {{0,
                       "&File",
                       {{ID_FILE_NEW, "&New\tCtrl+N", {}},
                        {ID_FILE_OPEN, "&Open...\tCtrl+O", {}},
                        {ID_FILE_SAVE, "&Save\tCtrl+S", {}},
                        {},
                        {ID_APP_EXIT, "E&xit", {}}}},
                      {0, "&Edit", {{32905, "&Delete", {}}}},
                      {0, "&View", {{32852, "&Time Code", {}}}},
                      {0, "&Window", {{33133, "&Next View\tF6", {}}}}},
                     main);
        auto* tools = new ToolBar("Main");
        tools->SetButtons({{ID_FILE_NEW, {}, "New"},
                           {ID_FILE_OPEN, {}, "Open"},
                           {ID_FILE_SAVE, {}, "Save"},
                           {ID_SEPARATOR, {}, {}},
                           {32871, {}, "Panic"}},
                          main);
        main->AddToolBar(tools);
        status = new CProgressStatusBar;
        // The texts given with the indicators are replaced at once by the SetPaneText calls, so
        // the picture shows Ready, 00:01:23:12 and EDIT from left to right.
        status->SetIndicators({ID_SEPARATOR, 1, 2}, {"", "00:00:00:00", "EDIT"});
        status->SetPaneText(0, "Ready");
        status->SetPaneText(1, "00:01:23:12");
        status->SetPaneText(2, "EDIT");
        main->SetStatusBar(status);
        main->resize(900, 560);
        auto t = std::make_unique<DocTemplate>(
            1, "\nCues\nCues\nCue Lists (*.kiv)\n.kiv\n",
            [] { return std::make_unique<SampleDoc>(); },
            [this] {
                // The template calls this factory when a document is opened, not when the template
                // is made. It reads `main` through the captured `this`, so `main` must be set
                // before OpenDocumentFile runs, as it is at the top of the constructor.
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
        // The plain pointer is taken first because the move on the next line leaves `t` empty,
        // while the template itself lives on in the app.
        DocTemplate* cues = t.get();
        app.AddDocTemplate(std::move(t));
        Document* doc = cues->OpenDocumentFile({});
        doc->SetTitle("Show.kiv");
        // The frame is reached through the document's first view. The static_cast holds because
        // the frame factory above makes nothing but MDIChildWnd objects; a factory returning
        // another class would need a checked cast here.
        auto* frame = static_cast<MDIChildWnd*>(doc->GetViews()[0]->GetParentFrame());
        frame->SetWindowText("{A} Cues - Show");
        frame->MoveWindow(RECT{10, 10, 600, 300});
        main->show();
    }
};

// A page with one number field, as the effect pages will have.
class SamplePage : public PropertyPage {
public:
    // Adding the label and the spin box to the layout makes them children of the page, so they are
    // deleted with it.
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
    // KIV_DEMO_SHOW is the path of the demo show, set when the gallery is built. Without it the
    // picture counts as failed rather than skipped, so a run that includes it ends with exit code
    // 1.
    std::fprintf(stderr, "program: built without the demo show\n");
    (void)path;
    return false;
#else
    // The profile lives outside the block below and the app inside it, so that the settings are
    // still there for everything the app does up to and including its destructor. The same nesting
    // is used in the other functions that set a profile.
    MemoryProfile profile;
    SetProfile(&profile);
    AttachMessageLoopToQt();
    InstallQtMessageBox();
    InstallEffectPropertySheet();
    bool ok = false;
    {
        // The block ends the app's life before the message loop is detached and the profile taken
        // away; both are used by the running program.
        CKIVApp app;
        // Given as the operator types it, relative to the current folder.
        std::string show = QDir::current().relativeFilePath(KIV_DEMO_SHOW).toStdString();
        if (app.InitInstance({"/nologo", show}) && app.GetMainFrame() != nullptr) {
            // The program lays its windows out from posted messages and timers.
            QTest::qWait(500);
            // The document count is tested first: a program that started but did not open the show
            // would still give a picture, only of an empty main window. In that case nothing is
            // written and the result stays false.
            ok = app.CountDocuments() > 0 && Snap(app.GetMainFrame(), path);
        }
        // Runs after a start that failed as well as after a good one, so every way through the
        // block passes here before the app is destroyed.
        app.ExitInstance();
    }
    // Undone in the reverse order of the setup. The profile pointer has to be cleared before this
    // function returns, since `profile` is a local and the next window in the same process would
    // otherwise read settings through a dangling pointer.
    DetachMessageLoopFromQt();
    SetProfile(nullptr);
    return ok;
#endif
}

// The program with the demo show in its cue list and array windows side by
// side (View Both) and a row in every state: cues playing, one paused, one
// seeking, one marked in error, and the next cue cued and selected in the
// array window, whose seek buttons are on.
bool SnapArrayWindow(const QString& path) {
#ifndef KIV_DEMO_SHOW
    std::fprintf(stderr, "array-window: built without the demo show\n");
    (void)path;
    return false;
#else
    MemoryProfile profile;
    SetProfile(&profile);
    // Written before the app object exists, so that the value is already there whenever the
    // program first reads its settings.
    profile.WriteProfileInt("Settings", "ShowIntegrity", 0);
    // A 12-point row font, so that all nine rows fit on the screen.
    profile.WriteProfileString("Options", "FontArray", "-12,0,0,0,700,0,0,0,0,1,2,1,34,MS Sans Serif");
    AttachMessageLoopToQt();
    InstallQtMessageBox();
    InstallEffectPropertySheet();
    bool ok = false;
    {
        CKIVApp app;
        std::string show = QDir::current().relativeFilePath(KIV_DEMO_SHOW).toStdString();
        // The tests run from left to right and each one protects the next; the last makes sure
        // that GetDocuments()[0] below exists.
        if (app.InitInstance({"/nologo", show}) && app.GetMainFrame() != nullptr &&
            app.m_pCuesTemplate != nullptr && !app.m_pCuesTemplate->GetDocuments().empty()) {
            CMainFrame* main = app.GetMainFrame();
            main->resize(1100, 790);
            QTest::qWait(300);
            // A document of another class gives null here, then `array` is null too and the whole
            // scene is left out, with `ok` still false.
            auto* doc = dynamic_cast<CCuesDoc*>(app.m_pCuesTemplate->GetDocuments()[0].get());
            CArrayView* array = doc != nullptr ? doc->GetFirstArrayView() : nullptr;
            if (array != nullptr) {
                // Sent through the document's command handler, the way a menu choice arrives,
                // rather than by calling a view function. Both windows have to be up before they
                // are given their places.
                doc->OnCmdMsg(ID_VIEW_BOTH, plat::CN_COMMAND, nullptr);
                auto* listFrame = dynamic_cast<CBaseFrame*>(doc->GetFirstCuesView()->GetParentFrame());
                auto* arrayFrame = dynamic_cast<CBaseFrame*>(array->GetParentFrame());
                // The rectangles are left, top, right and bottom. The cue list covers x 0 to 640
                // and the array window x 650 to 1000, so ten pixels stay free between them and
                // both fit into the main window's width of 1100.
                listFrame->MoveWindow(RECT{0, 0, 640, 600});
                arrayFrame->MoveWindow(RECT{650, 0, 1000, 680});
                array->OnCmdMsg(ID_ARRAY_SEEK_BUTTONS, plat::CN_COMMAND, nullptr);
                CEffectList* list = doc->GetList();
                // Two more cues, copies of the two tones, as rows 6 and 7.
                doc->CopyCueToNumber("1", "5");
                // Cue numbers and rows are different things: the copies get the numbers 5 and 6
                // but land in rows 6 and 7. The calls below, such as Go, Pause, GetEffect and
                // ClickRow, take rows counted from 0.
                doc->CopyCueToNumber("2", "6");
                // The copies were added to the list behind the views, so all views are refreshed
                // before a row is selected or clicked by its index.
                doc->UpdateAllViews(nullptr, HINT_REFRESH_ALL);
                // The first block runs: its first tone, the autofollow and
                // the second tone, which the operator scrubs.
                doc->SelectCue(0);
                doc->OnListGo();
                // This seek stays open on purpose: the row shows as seeking until SEEK_END_SCRUB
                // is sent after the picture. GetEffect may give null for a row that is not there,
                // hence the test.
                if (CEffect* scrubbed = list->GetEffect(2)) scrubbed->Seek(SEEK_BEGIN, 0);
                // The drone paused, the fade marked in error, the first copy cued.
                doc->Go(4);
                // The drone gets 300 ms to start before it is paused, so that the pause meets a
                // cue that is playing.
                QTest::qWait(300);
                list->Pause(4);
                // Only the flag is set; nothing about the fade is really wrong. That is enough for
                // the row to be drawn as one in error.
                if (CEffect* fade = list->GetEffect(5)) fade->m_bError = 1;
                doc->CueOnly(6);
                // The operator's next cue, chosen in the array window.
                array->ClickRow(7);
                // Over a second of playing lets the running rows move visibly away from their
                // start. UpdatePlayingStatus then brings the rows up to date just before the
                // picture, instead of relying on when a timer last did so.
                QTest::qWait(1200);
                doc->UpdatePlayingStatus();
                // The array window is made active first and the command states are updated after
                // it, so that buttons and menus are drawn for the window that is in front.
                main->MDIActivate(dynamic_cast<plat::MDIChildWnd*>(arrayFrame));
                main->OnIdleUpdateCmdUI();
                ok = Snap(main, path);
                // Ends the scrub begun above before everything is stopped, so the cue is not left
                // in the middle of a seek when the program closes.
                if (CEffect* scrubbed = list->GetEffect(2)) scrubbed->Seek(SEEK_END_SCRUB, 0);
                doc->Panic();
                // Copying the two cues changed the show. Clearing the flag keeps the way out from
                // treating it as unsaved work, which nobody is there to answer for.
                doc->SetModifiedFlag(false);
            }
        }
        app.ExitInstance();
    }
    DetachMessageLoopFromQt();
    SetProfile(nullptr);
    return ok;
#endif
}

// The program running the demo show with a cue list's show windows laid
// out beside its cue list: the notes window with its script-info bar, the GO
// window, two cue status windows of playing cues, and the time-code bar
// with the clock running.
bool SnapShowWindows(const QString& path) {
#ifndef KIV_DEMO_SHOW
    std::fprintf(stderr, "show-windows: built without the demo show\n");
    (void)path;
    return false;
#else
    MemoryProfile profile;
    SetProfile(&profile);
    profile.WriteProfileInt("Settings", "ShowIntegrity", 0);
    AttachMessageLoopToQt();
    InstallQtMessageBox();
    InstallEffectPropertySheet();
    bool ok = false;
    {
        CKIVApp app;
        std::string show = QDir::current().relativeFilePath(KIV_DEMO_SHOW).toStdString();
        if (app.InitInstance({"/nologo", show}) && app.GetMainFrame() != nullptr &&
            app.m_pCuesTemplate != nullptr && !app.m_pCuesTemplate->GetDocuments().empty()) {
            CMainFrame* main = app.GetMainFrame();
            // Large enough for the layout below, which reaches 1000 to the right and 640 down,
            // with room left for the bars around it.
            main->resize(1180, 790);
            QTest::qWait(300);
            auto* doc = dynamic_cast<CCuesDoc*>(app.m_pCuesTemplate->GetDocuments()[0].get());
            if (doc != nullptr) {
                int statusRow = 0;
                // Each window is placed by the class of its view, so the order in which the
                // document lists its views does not matter. A view of another kind, or one whose
                // frame is not a CBaseFrame, stays where it is.
                for (plat::View* view : doc->GetViews()) {
                    auto* frame = dynamic_cast<CBaseFrame*>(view->GetParentFrame());
                    if (frame == nullptr) continue;
                    RECT place{};
                    // For the cue status windows the braces are evaluated from left to right, so
                    // the top uses `statusRow` before it is raised and the bottom after: the first
                    // window gets y 250 to 390, the second 390 to 530. Turning this into a
                    // function call would lose that guaranteed order.
                    if (dynamic_cast<CCuesView*>(view) != nullptr)
                        place = RECT{0, 0, 600, 330};
                    else if (dynamic_cast<CNotesView*>(view) != nullptr)
                        place = RECT{0, 340, 600, 640};
                    else if (dynamic_cast<CGoButtonView*>(view) != nullptr)
                        place = RECT{610, 0, 1000, 240};
                    else if (dynamic_cast<CCueStatusView*>(view) != nullptr)
                        place = RECT{610, 250 + 140 * statusRow, 1000, 250 + 140 * ++statusRow};
                    else
                        continue;
                    // The frame is brought to its normal state before it is moved, so that the
                    // rectangle applies to an ordinary window and not to a minimized or maximized
                    // one.
                    frame->ShowWindow(plat::SW_SHOWNORMAL);
                    frame->MoveWindow(place);
                }
                // Starts the time-code clock, so that the bar shows a running time in the picture.
                // It is stopped again after the picture, before the program exits.
                main->OnCmdMsg(ID_TIMECODE_PLAY, plat::CN_COMMAND, nullptr);
                // GO on the first tone (its autofollow starts the second) and on the drone.
                doc->SelectCue(0);
                doc->OnListGo();
                doc->Go(4);
                // The operator looks back at the first cue: its notes and script place.
                doc->SelectCue(0);
                doc->ShowNotes();
                doc->ShowScriptInfo();
                QTest::qWait(700);
                doc->UpdatePlayingStatus();
                // The command states are refreshed after the playing status, and a further 100 ms
                // lets the resulting repaints reach the screen.
                main->OnIdleUpdateCmdUI();
                QTest::qWait(100);
                ok = Snap(main, path);
                // The cues and the clock are stopped before ExitInstance, so that the program is
                // not taken down while they still run.
                doc->Panic();
                main->OnCmdMsg(ID_TIMECODE_STOP, plat::CN_COMMAND, nullptr);
            }
        }
        app.ExitInstance();
    }
    DetachMessageLoopFromQt();
    SetProfile(nullptr);
    return ok;
#endif
}

// A picture of the screen around the main window and whatever it has open.
bool SnapScreen(QWidget* main, QRect area, const QString& path) {
    // Unlike Snap, this neither shows, raises nor activates anything: giving another window the
    // focus could close the very menu the picture is about. It only lets pending events and
    // repaints run.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    QScreen* screen = main->screen();
    if (screen == nullptr) return false;
    // The area grows to hold both the popup and the whole main window, then is cut to the screen.
    // With a window from x 40 to 940 and a menu from 800 to 1000, the picture runs from 40 to
    // 1000, or to the screen's edge if that comes first.
    area = area.united(main->frameGeometry()).intersected(screen->geometry());
    QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Turns a menu title into part of a file name by dropping the & marks, writing a hyphen for each
// space and lowering the case: "Insert &Special" becomes "insert-special". The cast to unsigned
// char is needed because std::tolower is undefined for negative values, which a plain char may
// hold outside ASCII.
std::string FileNamePart(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '&') continue;
        out += c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Every menu of every window kind open, in the program with the demo show
// and an effects list: menu-<kind>-<menu>.png beside `path`, and the Cues
// tool bar's drop-down menus.
bool SnapMenus(const QString& path) {
#ifndef KIV_DEMO_SHOW
    std::fprintf(stderr, "menus: built without the demo show\n");
    (void)path;
    return false;
#else
    // Only the folder of `path` is used. The pictures get names of their own beside it, so no file
    // with the name passed in is written.
    const QDir folder = QFileInfo(path).dir();
    MemoryProfile profile;
    SetProfile(&profile);
    profile.WriteProfileInt("Settings", "ShowIntegrity", 0);
    profile.WriteProfileInt("Settings", "CueStatusColumn", 1);
    AttachMessageLoopToQt();
    InstallQtMessageBox();
    bool ok = true;
    {
        CKIVApp app;
        if (!app.InitInstance({"/nologo"}) || app.GetMainFrame() == nullptr) return false;
        CMainFrame* main = app.GetMainFrame();
        // A fixed place and size away from the screen's corner keeps the frame visible, and the
        // popups open at about the same place on each run.
        main->showNormal();
        main->setGeometry(40, 40, 900, 560);
        QTest::qWait(300);
        // Takes each menu of one window kind. The caller must have made a window of that kind
        // active beforehand, because the lambda only refreshes the command states and does not
        // switch windows. Results are gathered in `ok` with &=, so one failed picture does not
        // stop the others.
        auto snapKind = [&](FrameKind kind) {
            main->OnIdleUpdateCmdUI();
            for (QMenu* menu : main->GetMenus(kind)) {
                // Making the action active opens its menu without blocking. The wait comes before
                // the picture because the popup's geometry is only right once it is on the screen.
                main->menuBar()->setActiveAction(menu->menuAction());
                QTest::qWait(150);
                const QString name = QString::fromStdString(
                    "menu-" + FileNamePart(FrameKindName(kind)) + "-" +
                    FileNamePart(menu->title().toStdString()) + ".png");
                ok &= SnapScreen(main, menu->geometry(), folder.filePath(name));
                // The popup is hidden and the bar left without an active action, so that the next
                // menu opens from a closed bar and not beside this one.
                menu->hide();
                main->menuBar()->setActiveAction(nullptr);
            }
        };
        // Taken before this function opens the show or the effects list, so that the main window's
        // own menus are seen first.
        snapKind(FrameKind::Main);
        // Given as the operator types it, relative to the current folder.
        std::string show = QDir::current().relativeFilePath(KIV_DEMO_SHOW).toStdString();
        auto* cues = dynamic_cast<CCuesDoc*>(app.OpenDocumentFile(show));
        plat::Document* effects =
            app.m_pEffectsTemplate != nullptr ? app.m_pEffectsTemplate->OpenDocumentFile({}) : nullptr;
        if (cues == nullptr || effects == nullptr) return false;
        QTest::qWait(300);
        // Takes the frame of the first view, so it needs a document with at least one view. The
        // result is null when that frame is not an MDIChildWnd.
        auto frameOf = [](plat::Document* doc) {
            return dynamic_cast<MDIChildWnd*>(doc->GetViews().front()->GetParentFrame());
        };
        // A few effects, one selected, for the Insert and Replace menus.
        if (auto* library = dynamic_cast<CEffectsDoc*>(effects)) {
            const char* names[] = {"Thunder roll", "Rain on the roof", "Door slam"};
            for (int i = 0; i < 3; ++i) {
                std::unique_ptr<CEffect> ownedEffect =
                    library->GetList()->CreateEffect(EFFECT_MEMO);
                // The plain pointer is kept to fill in the description; the insert below hands the
                // effect itself over to the library. The loop's `i` is also the row, so the three
                // effects stand in rows 0, 1 and 2.
                CEffect* effect = ownedEffect.get();
                effect->m_strDescription = names[i];
                library->InsertEffect(i, std::move(ownedEffect), false);
            }
            // The views learn about the new rows before one is selected. Rows count from 0, so row
            // 1 is "Rain on the roof".
            library->UpdateAllViews(nullptr, 0);
            if (auto* view = dynamic_cast<CEffectsView*>(effects->GetViews().front())) {
                int row = 1;
                view->SelectItems(&row, 1);
            }
        }
        frameOf(effects)->MoveWindow(RECT{300, 120, 760, 380});
        main->MDIActivate(frameOf(effects));
        snapKind(FrameKind::Effects);
        auto* cuesFrame = dynamic_cast<CCuesFrm*>(frameOf(cues));
        cuesFrame->MoveWindow(RECT{10, 10, 700, 330});
        main->MDIActivate(cuesFrame);
        cues->SelectCue(1);
        snapKind(FrameKind::Cues);
        // The Cues tool bar's buttons drop their menus down.
        for (auto [button, name] : {std::pair{ID_TOOLBAR_INSERT_EFFECT, "menu-cues-toolbar-insert.png"},
                                    std::pair{ID_TOOLBAR_INSERT_SPECIAL,
                                              "menu-cues-toolbar-insert-special.png"},
                                    std::pair{ID_TOOLBAR_REPLACE_CUE,
                                              "menu-cues-toolbar-replace.png"}}) {
            // The timer is set before the command is sent, because the command keeps running for
            // as long as its menu is open. The timer fires inside the menu's own event loop, takes
            // the picture and closes the popup, which lets the command return. `name` is captured
            // as a copy because it is a structured binding.
            QTimer::singleShot(300, [&, name = name] {
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    ok &= SnapScreen(main, popup->geometry(), folder.filePath(name));
                    popup->close();
                }
            });
            main->OnCmdMsg(button, CN_COMMAND, nullptr);
        }
        // The Insert From Effects List menu, open.
        if (const plat::MenuItem* table = FindMenu(FrameKind::Cues, "Insert From Effects &List")) {
            QMenu menu(main);
            plat::BuildMenu(&menu, table->items, main);
            // Same arrangement as above: exec blocks until the menu closes, so the picture and the
            // close must already be waiting on a timer. References to locals are fine here, since
            // the timer fires while exec still holds this scope.
            QTimer::singleShot(300, [&] {
                ok &= SnapScreen(main, menu.geometry(), folder.filePath("menu-cues-insert-from-list.png"));
                menu.close();
            });
            menu.exec(main->mapToGlobal(QPoint(120, 120)));
        }
        // View > Cue Status open on the cue list's cue status windows, one of
        // them following the cue that plays.
        main->MDIActivate(cuesFrame);
        main->OnCmdMsg(ID_NEW_CUE_STATUS, CN_COMMAND, nullptr);
        // A newly made window may have come to the front, so the cue list is activated again
        // before its cue is selected and started and before its View menu is opened.
        main->MDIActivate(cuesFrame);
        cues->SelectCue(0);
        cues->OnListGo();
        QTest::qWait(300);
        main->OnIdleUpdateCmdUI();
        for (QMenu* view : main->GetMenus(FrameKind::Cues)) {
            // Titles are compared with their & marks included, so this string and "C&ue Status"
            // below must match the menu texts exactly, mnemonic and all.
            if (view->title() != "&View") continue;
            main->menuBar()->setActiveAction(view->menuAction());
            QTest::qWait(150);
            for (QAction* item : view->actions()) {
                if (item->menu() == nullptr || item->text() != "C&ue Status") continue;
                // Making the item active only highlights it; the Right key then opens its submenu,
                // as it does for an operator. After the wait, the picture's area joins the
                // rectangles of both menus, so that neither is cut off.
                view->setActiveAction(item);
                QTest::keyClick(view, Qt::Key_Right);
                QTest::qWait(300);
                ok &= SnapScreen(main, view->geometry().united(item->menu()->geometry()),
                                 folder.filePath("menu-view-cue-status.png"));
                // Closed from the inside out: the submenu, then the View menu, then the menu bar's
                // active action.
                item->menu()->hide();
            }
            view->hide();
            main->menuBar()->setActiveAction(nullptr);
        }
        cues->Panic();
        // The Tool Box floating beside the cue list.
        main->FloatToolBox();
        if (CEffectsToolBar* box = main->GetToolBox()) {
            // Places the box 30 pixels inside the main window's right edge: with that edge at x
            // 940 and a box 100 wide it starts at 810 and ends near 910. Its top lies 90 pixels
            // below the top of the main window's inner area.
            box->move(main->frameGeometry().right() - box->width() - 30, main->geometry().top() + 90);
            box->show();
            box->raise();
            ok &= SnapScreen(main, box->frameGeometry(), folder.filePath("toolbox.png"));
        }
        // The effects added above changed their document. Clearing the flag on every open document
        // lets the program close them without treating any as unsaved.
        for (const auto& t : app.GetDocTemplates())
            for (const auto& d : t->GetDocuments()) d->SetModifiedFlag(false);
        app.ExitInstance();
    }
    DetachMessageLoopFromQt();
    SetProfile(nullptr);
    return ok;
#endif
}

// An effects list in its window, as the operator builds a show from it: one
// sound selected, one whose file is missing.
bool SnapEffectsList(const QString& path) {
    MemoryProfile profile;
    SetProfile(&profile);
    profile.WriteProfileInt("Settings", "ShowIntegrity", 0);
    // A plain WinApp and frame window are enough here: the effects window is built by hand,
    // without the program's start-up or a show file.
    WinApp app;
    auto* main = new MDIFrameWnd;
    app.m_pMainWnd = main;
    main->resize(760, 420);
    auto* frame = new CEffectsFrm;
    frame->CreateFrame(main, "Effects");
    CEffectsDoc doc;
    // The document is a local variable, so it must not delete itself when its last view goes.
    doc.m_bAutoDelete = false;
    doc.SetTitle("Library.sounds");
    const std::pair<int, const char*> rows[] = {{EFFECT_WAVE, "Thunder, far away"},
                                                {EFFECT_WAVE, "Rain on the roof"},
                                                {EFFECT_MIDI_SEQUENCE, "Overture (orchestra)"},
                                                {EFFECT_WAVE, "Door slam"},
                                                {EFFECT_MIDI_COMMAND, "Lights: scene 4"},
                                                {EFFECT_WAVE, "Crowd murmur (loop)"}};
    for (auto [type, description] : rows) {
        std::unique_ptr<CEffect> ownedEffect = doc.GetList()->CreateEffect(type);
        CEffect* effect = ownedEffect.get();
        // A type the list cannot create is passed over. The others are inserted at GetCount(),
        // that is, behind all rows so far, which keeps them in the order of the table.
        if (effect == nullptr) continue;
        effect->m_strDescription = description;
        doc.InsertEffect(doc.GetList()->GetCount(), std::move(ownedEffect), false);
    }
    // Row 3, counted from 0, is "Door slam" once all six effects are in. Only the error flag is
    // set; no file is looked for.
    if (CEffect* missing = doc.GetList()->GetEffect(3)) missing->m_bError = 1;
    auto* view = new CEffectsView;
    // The view is put into the frame and joined to its document before OnInitialUpdate, which
    // fills it from that document. Selecting a row comes last, since there must be rows to select.
    frame->SetView(view);
    doc.AddView(view);
    frame->MoveWindow(RECT{10, 10, 560, 300});
    main->show();
    frame->ActivateFrame(1);
    view->OnInitialUpdate();
    view->SelectAndFocus(1);
    frame->OnIdleUpdateCmdUI();
    bool ok = Snap(main, path);
    // The view leaves the document before the frame is destroyed, because the document outlives
    // both and would otherwise keep a pointer to a deleted view.
    view->DetachFromDocument();
    frame->DestroyWindow();
    // No event loop is running at this point, so objects waiting for a deferred delete would stay
    // around. Sending those events now removes them before the main window they may belong to is
    // deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete main;
    SetProfile(nullptr);
    return ok;
}

// The demo show in its cue list window while two of its cues play, on a
// silent output (nothing needs a sound card). The Status, Type and Time
// Code columns are shown, as an operator running the show would have them.
bool SnapCueList(const QString& path) {
#ifndef KIV_DEMO_SHOW
    std::fprintf(stderr, "cue-list-view: built without the demo show\n");
    (void)path;
    return false;
#else
    MemoryProfile profile;
    SetProfile(&profile);
    profile.WriteProfileInt("Settings", "ShowIntegrity", 0);
    profile.WriteProfileInt("Settings", "CueStatusColumn", 1);
    profile.WriteProfileInt("Settings", "TypeColumn", 1);
    profile.WriteProfileInt("Settings", "TimeCodeColumn", 1);
    AttachMessageLoopToQt();
    bool ok = false;
    {
        CEffectEngine engine;
        // The engine gets one output made of a NullDevice, so GO has a device to play into on a
        // machine without sound. The engine is the first object in the block and so the last to be
        // destroyed, after the document and windows that use it.
        engine.SetOutputDeviceList(
            CSubMixer::MODE_WAVE,
            std::make_unique<CSoundDeviceList>(
                &engine, 0, std::vector<plat::audio::DeviceEntry>{{"Silent output", "silent"}},
                [](const plat::audio::DeviceEntry& entry) -> std::unique_ptr<plat::audio::Device> {
                    return std::make_unique<plat::audio::NullDevice>(entry.description);
                }));
        WinApp app;
        auto* main = new MDIFrameWnd;
        app.m_pMainWnd = main;
        main->resize(760, 420);
        auto* frame = new CCuesFrm;
        frame->CreateFrame(main, "Cues");
        auto doc = std::make_unique<CCuesDoc>();
        // The unique_ptr owns the document, so it must not also delete itself when its last view
        // goes.
        doc->m_bAutoDelete = false;
        if (doc->OnOpenDocument(KIV_DEMO_SHOW)) {
            doc->SetTitle("Demo.kiv");
            // The drone also waits for the time-code clock, as a stamped cue shows.
            if (CEffect* drone = doc->GetList()->GetEffect(4)) {
                // The flag and the time are stamped straight onto the cue, at 1 minute 30 seconds.
                // This happens before the view is filled, so the Time Code column has it from the
                // start.
                drone->m_bTimeCode = 1;
                drone->m_nStampMinutes = 1;
                drone->m_nStampSeconds = 30;
            }
            auto* view = new CCuesView;
            frame->SetView(view);
            doc->AddView(view);
            frame->MoveWindow(RECT{10, 10, 620, 300});
            main->show();
            frame->ActivateFrame(1);
            view->OnInitialUpdate();
            // GO on the first tone (its autofollow arms the second) and on the drone.
            doc->SelectCue(0);
            doc->OnListGo();
            doc->Go(4);
            // Long enough for the first tone, its autofollow and the drone to be well under way.
            // The status is then refreshed by hand so that the rows show the state at the moment
            // of the picture.
            QTest::qWait(1600);
            doc->UpdatePlayingStatus();
            frame->OnIdleUpdateCmdUI();
            ok = Snap(main, path);
            // Playing stops while the view is still attached; after that the view is detached and
            // the frame destroyed.
            doc->Panic();
            view->DetachFromDocument();
        }
        // The order matters from here on: the frame goes first, then the deferred deletes are
        // carried out, then the document and at last the main window. The engine follows at the
        // end of the block.
        frame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        doc.reset();
        delete main;
    }
    DetachMessageLoopFromQt();
    SetProfile(nullptr);
    return ok;
#endif
}

// The effect property sheet of one of the control cues of a small show:
// two sounds, then a fade, a stop, a restart and a trigger on them.
bool SnapControlSheet(int type, const QString& path) {
    MemoryProfile profile;
    SetProfile(&profile);
    bool ok = false;
    {
        CEffectEngine engine;
        plat::Window owner;
        owner.Create("CuesDoc", nullptr, 0);
        auto* list = new CEffectList(&owner, 0);  // deleted with its owner
        list->SetName("Act One");
        list->SetListLetter("A");
        // Makes a cue, fills it in and puts it in front of the end-of-show row if the list has
        // one. With only that row, `last` is 0 and the cue goes to 0; the next finds `last` at 1
        // and goes to 1. An empty list gives -1 and an insert at 0. The returned pointer is only
        // borrowed, since the list owns the cue.
        auto add = [&](int t, const char* cue, const char* description) -> CEffect* {
            std::unique_ptr<CEffect> ownedE = list->CreateEffect(t);
            CEffect* e = ownedE.get();
            if (!e) return nullptr;
            e->m_strCueNumber = cue;
            e->m_strDescription = description;
            int last = list->GetCount() - 1;
            list->InsertEffect(last >= 0 && list->GetType(last) == EFFECT_END ? last : last + 1,
                               std::move(ownedE));
            return e;
        };
        CEffect* music = add(EFFECT_WAVE, "1", "Preshow music (house open)");
        CEffect* rain = add(EFFECT_WAVE, "2", "Rain, steady");
        // The casts rely on CreateEffect giving the class that belongs to each type. A cue that
        // could not be made stays null through the cast and is caught by the test below.
        auto* fade = static_cast<CFadeEffect*>(add(EFFECT_FADE, "3", ""));
        auto* stop = static_cast<CStopEffect*>(add(EFFECT_STOP, "4", ""));
        auto* restart = static_cast<CRestartEffect*>(add(EFFECT_RESTART, "5", ""));
        auto* trigger = static_cast<CTriggerEffect*>(add(EFFECT_TRIGGER, "6", ""));
        if (music && rain && fade && stop && restart && trigger) {
            fade->SetTarget(music);
            fade->SetDuration(5000);
            fade->SetFadeType(CFadeEffect::FADE_LOG);
            stop->AddTarget(music);
            stop->AddTarget(rain);
            restart->SetTarget(music);
            restart->m_bSetTimeCode = 1;
            restart->m_nMinutes = 10;
            trigger->m_strListName = "Act One";
            trigger->m_nAction = ACTION_PLAY_EFFECT;
            trigger->SetTarget(rain);
            // These four were added with empty descriptions. They are written now, after targets
            // and settings are in place, because the text is made from them.
            for (CEffect* e : {static_cast<CEffect*>(fade), static_cast<CEffect*>(stop),
                               static_cast<CEffect*>(restart), static_cast<CEffect*>(trigger)})
                e->RefreshDescription();
            CEffect* effect = type == EFFECT_FADE      ? static_cast<CEffect*>(fade)
                              : type == EFFECT_STOP    ? static_cast<CEffect*>(stop)
                              : type == EFFECT_RESTART ? static_cast<CEffect*>(restart)
                                                       : static_cast<CEffect*>(trigger);
            // The sheet works with two objects, the cue in the list and a separate copy. The copy
            // is made only after the cue is complete, so that both start out the same.
            std::unique_ptr<CEffect> copy(list->CreateEffect(effect));
            {
                // The inner block destroys the sheet while the cue and its copy still exist; the
                // cue itself goes with the list when the owner window is destroyed below.
                CEffectProperty sheet(effect, copy.get());
                sheet.Create();
                ok = Snap(&sheet, path);
                // The sheet is left through Cancel, as an operator would leave it, so that it
                // closes without applying anything.
                sheet.PressButton(plat::IDCANCEL);
            }
        }
        owner.DestroyWindow();
    }
    SetProfile(nullptr);
    return ok;
}

// The sheet of a device cue (MIDI command, show control, MIDI sequence,
// MCI, CD) as it opens on a new cue of that type; or, for type 0, the list's
// mixer sheet with its group pages and list triggers.
bool SnapDeviceSheet(int type, const QString& path) {
    MemoryProfile profile;
    SetProfile(&profile);
    bool ok = false;
    {
        CEffectEngine engine;
        plat::Window owner;
        owner.Create("CuesDoc", nullptr, 0);
        auto* list = new CEffectList(&owner, 0);  // deleted with its owner
        list->SetName("Act One");
        // Type 0 stands for no cue at all: the mixer sheet works on the whole list and its wave
        // and MIDI groups. Other types go on to the cue sheet, and one that cannot be created
        // leaves `ok` false.
        if (type == 0) {
            CMixerProperty sheet(&engine, list, nullptr, &list->m_waveGroups, &list->m_midiGroups);
            sheet.Create();
            ok = Snap(&sheet, path);
            sheet.PressButton(plat::IDCANCEL);
        } else if (std::unique_ptr<CEffect> made = list->CreateEffect(type)) {
            CEffect* effect = made.get();
            effect->m_strCueNumber = "7";
            // Goes in front of the list's last row; in a list holding a single row, GetCount() - 1
            // is 0. Ownership moves to the list, and `effect` stays usable as a plain pointer into
            // it.
            list->InsertEffect(list->GetCount() - 1, std::move(made));
            effect->RefreshDescription();
            std::unique_ptr<CEffect> copy(list->CreateEffect(effect));
            CEffectProperty sheet(effect, copy.get());
            sheet.Create();
            ok = Snap(&sheet, path);
            sheet.PressButton(plat::IDCANCEL);
        }
        owner.DestroyWindow();
    }
    SetProfile(nullptr);
    return ok;
}

// The patch sheet of a cue list (wave groups 1 and 2 on the first device,
// group 1 preempting), or its Show Control & Triggers sheet.
bool SnapListSheet(bool patch, const QString& path) {
    MemoryProfile profile;
    SetProfile(&profile);
    bool ok = false;
    {
        CEffectEngine engine;
        engine.SetOutputDeviceList(
            CSubMixer::MODE_WAVE,
            std::make_unique<CSoundDeviceList>(
                &engine, 0,
                std::vector<plat::audio::DeviceEntry>{{"Main speakers", "main"},
                                                      {"Foldback", "foldback"}},
                [](const plat::audio::DeviceEntry& entry) -> std::unique_ptr<plat::audio::Device> {
                    return std::make_unique<plat::audio::NullDevice>(entry.description);
                }));
        plat::Window owner;
        owner.Create("CuesDoc", nullptr, 0);
        auto* list = new CEffectList(&owner, 0);  // deleted with its owner
        list->SetName("Act One");
        // Group 1 is put on device 1 and group 2 on device 2. Device numbers start from 1, in the
        // order of the list given to the engine above.
        list->m_waveGroups.SetDevice(1, 1);
        list->m_waveGroups.SetDevice(2, 2);
        list->m_waveGroups.SetPreempt(1, 1);
        // The patch sheet edits the groups and is given the engine whose devices they point at,
        // while the control sheet needs nothing but the list.
        if (patch) {
            CSheetPatch sheet(&list->m_waveGroups, &list->m_midiGroups, "Patch", nullptr, 0,
                              &engine);
            sheet.Create();
            ok = Snap(&sheet, path);
            sheet.PressButton(plat::IDCANCEL);
        } else {
            CSheetControl sheet(list, "Show Control & Triggers");
            sheet.Create();
            ok = Snap(&sheet, path);
            sheet.PressButton(plat::IDCANCEL);
        }
        owner.DestroyWindow();
    }
    SetProfile(nullptr);
    return ok;
}

// One page of the Options sheet, or the Customize sheet (page -1), with two
// external tools and an engine with two wave outputs and a MIDI input.
bool SnapOptionsPage(int page, const QString& path) {
    MemoryProfile profile;
    SetProfile(&profile);
    // The count has to agree with the numbered entries that follow, which start at #0. All of them
    // are written before a sheet is made, so that the sheet finds them when it loads.
    profile.WriteProfileInt("Tools", "NumTools", 2);
    profile.WriteProfileString("Tools", "MenuName#0", "&Wave Editor");
    profile.WriteProfileString("Tools", "PathName#0", "/usr/bin/audio-editor");
    profile.WriteProfileString("Tools", "DefaultArguments#0", "--new-window");
    profile.WriteProfileString("Tools", "MenuName#1", "&Levels Meter");
    profile.WriteProfileString("Tools", "PathName#1", "/usr/local/bin/meter");
    profile.WriteProfileInt("Tools", "AskArguments#1", 1);
    profile.WriteProfileString("Settings", "DirectoryDocs", "/home/op/Shows");
    profile.WriteProfileString("Settings", "DirectoryAutosave", "/home/op/.local/state/KIV");
    bool ok = false;
    {
        CEffectEngine engine;
        engine.SetOutputDeviceList(
            CSubMixer::MODE_WAVE,
            std::make_unique<CSoundDeviceList>(
                &engine, 0,
                std::vector<plat::audio::DeviceEntry>{{"Main speakers", "main"},
                                                      {"Foldback", "foldback"}},
                [](const plat::audio::DeviceEntry& entry) -> std::unique_ptr<plat::audio::Device> {
                    return std::make_unique<plat::audio::NullDevice>(entry.description);
                }));
        // The default patch lives in the engine, not in a list, so it is set here for the default
        // wave patch page to show.
        engine.m_defaultWavePatch.SetDevice(1, 1);
        engine.m_defaultWavePatch.SetDevice(2, 2);
        if (page < 0) {
            CCustomizeSheet sheet("Customize");
            sheet.Create();
            ok = Snap(&sheet, path);
            sheet.PressButton(plat::IDCANCEL);
        } else {
            // The Options sheet takes its opening page from this setting, so it is written before
            // the sheet is constructed. That is how the numbers 0 to 9 in main's table each reach
            // a different page.
            profile.WriteProfileInt("Environment", "MRUPage", page);
            CSheetOptions sheet("Options", nullptr, &engine);
            sheet.EnableStackedTabs(true);  // the program's default
            sheet.Create();
            ok = Snap(&sheet, path);
            sheet.PressButton(plat::IDCANCEL);
        }
    }
    SetProfile(nullptr);
    return ok;
}

// The sheet of a wave cue with the mixer page in front: channels 1, 2 and 4
// assigned at different levels, channel 1 ganged.
bool SnapWaveMixerSheet(const QString& path) {
    MemoryProfile profile;
    SetProfile(&profile);
    bool ok = false;
    {
        // This list has no owner window, so it is a local and goes at the end of the block, after
        // the sheet and the copy declared later inside it.
        CEffectList list(nullptr, CEffectList::LIST_CUES);
        std::unique_ptr<CEffect> ownedWave = list.CreateEffect(EFFECT_WAVE);
        CEffect* wave = ownedWave.get();
        if (wave) {
            wave->m_strCueNumber = "2";
            wave->m_strDescription = "Rain, steady";
            // A reference into the cue, so the changes apply to it directly. Only channels 2 and 4
            // are set here; channel 1 stays as CreateEffect left it. All this comes before the
            // copy is made, so the copy has the same levels.
            CChannelMixer& mixer = wave->m_assignments;
            mixer.SetAssignFlag(2, 1);
            mixer.SetVolumeLeft(2, 8000);
            mixer.SetVolumeRight(2, 7000);
            mixer.SetAssignFlag(4, 1);
            mixer.SetVolumeLeft(4, 10000);
            mixer.SetVolumeRight(4, 9000);
            list.InsertEffect(0, std::move(ownedWave));
            std::unique_ptr<CEffect> copy(list.CreateEffect(wave));
            CEffectProperty sheet(wave, copy.get());
            // The start page must be chosen between constructing the sheet, when its pages exist
            // and can be looked up, and Create, which opens it.
            sheet.SetStartPage(sheet.GetPageIndex(sheet.GetPageOf(PAGE_MIXER)));
            sheet.Create();
            // Checks that the sheet really opened on the mixer page before taking the picture. Any
            // other page counts as a failure and writes no file.
            ok = sheet.GetActivePage() == sheet.GetPageOf(PAGE_MIXER) && Snap(&sheet, path);
            sheet.PressButton(IDCANCEL);
        }
    }
    SetProfile(nullptr);
    return ok;
}

// The sheet of a wave cue on a file of 5.05 s of stereo silence, with two
// loop segments, the wave page in front.
bool SnapWaveSheet(const QString& path) {
    // The folder and the wave file in it are removed by this object's destructor. It is declared
    // first, so the file stays until the sheet showing it is gone.
    QTemporaryDir folder;
    if (!folder.isValid()) return false;
    const std::string file = folder.filePath("Rain.wav").toStdString();
    {
        // RIFF header of 16-bit stereo at 8000 samples per second, then silence.
        const uint32_t bytes = 40400 * 4;
        // The sound is 40400 sample frames of 4 bytes, 161600 bytes in all, and 40400 / 8000 gives
        // the 5.05 s. The stream is closed at the end of this block, so the file is complete
        // before a cue points at it.
        std::ofstream out(file, std::ios::binary);
        // Writes the lowest `n` bytes of `v`, the lowest byte first, as RIFF files store numbers
        // whatever the machine's own order: put(8000, 4) writes 40 1F 00 00 in hexadecimal.
        auto put = [&out](uint32_t v, int n) {
            for (int i = 0; i < n; ++i) out.put(char(v >> (8 * i)));
        };
        out.write("RIFF", 4);
        // The RIFF size counts everything behind itself: 4 bytes for "WAVE", 24 for the format
        // chunk with its header, 8 for the data chunk's header, together 36, and then the sound.
        // Here that is 161636, in a file of 161644 bytes.
        put(36 + bytes, 4);
        out.write("WAVEfmt ", 8);
        put(16, 4);
        // The format fields in their fixed order: PCM, 2 channels, 8000 samples per second, 32000
        // bytes per second, 4 bytes per frame and 16 bits per sample. They depend on each other: 2
        // channels of 2 bytes make 4, and 8000 times 4 makes 32000.
        put(1, 2);
        put(2, 2);
        put(8000, 4);
        put(32000, 4);
        put(4, 2);
        put(16, 2);
        out.write("data", 4);
        put(bytes, 4);
        out.write(std::string(bytes, '\0').data(), bytes);
    }
    MemoryProfile profile;
    SetProfile(&profile);
    bool ok = false;
    {
        CEffectList list(nullptr, CEffectList::LIST_CUES);
        std::unique_ptr<CEffect> ownedWave = list.CreateEffect(EFFECT_WAVE);
        CEffect* wave = ownedWave.get();
        if (wave) {
            wave->m_strCueNumber = "2";
            wave->m_strFilePath = file;
            wave->m_strDescription = "Rain, steady";
            // The last field of these time codes is in milliseconds. The first segment runs from 0
            // to 1.5 s once, the second from 1.5 s to 5.05 s three times, so the two meet without
            // a gap and end exactly where the file does.
            wave->m_segments.AddTail(
                new CLoopEffect(CTimeCode(0, 0, 0, 0), CTimeCode(0, 0, 1, 500), 1));
            wave->m_segments.AddTail(
                new CLoopEffect(CTimeCode(0, 0, 1, 500), CTimeCode(0, 0, 5, 50), 3));
            wave->m_nPlayCount = 2;
            list.InsertEffect(0, std::move(ownedWave));
            std::unique_ptr<CEffect> copy(list.CreateEffect(wave));
            CEffectProperty sheet(wave, copy.get());
            sheet.Create();
            ok = Snap(&sheet, path);
            sheet.PressButton(IDCANCEL);
        }
    }
    SetProfile(nullptr);
    return ok;
}

// The demo show on a desktop of the program: the edit desktop with a tiled
// background image, the play desktop on its own colour, or the edit desktop
// with its views locked; or the play desktop with the command interface
// console holding an accepted line, a hint, or the answer to a GO.
enum class DesktopShot { edit, play, locked, consoleAccepted, consoleHint, consoleRun };

// Runs the whole program once for one desktop picture. The settings for both desktops are written
// whatever the shot, and `shot` only decides what is done to the running main window before Snap.
bool SnapDesktop(DesktopShot shot, const QString& path) {
#ifndef KIV_DEMO_SHOW
    std::fprintf(stderr, "desktop: built without the demo show\n");
    (void)shot;
    (void)path;
    return false;
#else
    MemoryProfile profile;
    SetProfile(&profile);
    QTemporaryDir folder;
    // A small tile drawn here: a stage-plan grid in two greys.
    QImage tile(48, 48, QImage::Format_RGB32);
    tile.fill(QColor(0xE8, 0xEC, 0xF0));
    // Lines along the top row and left column turn into a grid of 48-pixel squares once the tile
    // is repeated, and the lighter diagonal crosses each square. The corner pixel is set three
    // times and ends in the diagonal's grey.
    for (int i = 0; i < 48; ++i) {
        tile.setPixelColor(i, 0, QColor(0xC0, 0xC8, 0xD0));
        tile.setPixelColor(0, i, QColor(0xC0, 0xC8, 0xD0));
        tile.setPixelColor(i, i, QColor(0xD4, 0xDA, 0xE0));
    }
    // The image has to be on disk before the program starts and reads its path from the settings.
    // Its folder is a local outside the app's block, so the file is still there while the desktop
    // is drawn.
    std::string tilePath = folder.filePath("tile.png").toStdString();
    tile.save(QString::fromStdString(tilePath));
    profile.WriteProfileInt("Options", "ShowImageEdit", 1);
    profile.WriteProfileInt("Options", "TileEdit", 1);
    profile.WriteProfileString("Options", "ImageEdit", tilePath);
    profile.WriteProfileInt("Options", "ColorPlayDesktop", 0x402010);
    profile.WriteProfileInt("Settings", "ShowIntegrity", 0);
    AttachMessageLoopToQt();
    InstallQtMessageBox();
    bool ok = false;
    {
        CKIVApp app;
        std::string show = QDir::current().relativeFilePath(KIV_DEMO_SHOW).toStdString();
        if (app.InitInstance({"/nologo", show}) && app.GetMainFrame() != nullptr) {
            CMainFrame* main = app.GetMainFrame();
            QTest::qWait(300);
            main->showNormal();
            main->resize(900, 600);
            if (shot == DesktopShot::play) main->OnSwitchDesktop();
            if (shot == DesktopShot::locked) main->OnLockViews();
            // This comparison relies on the order of the enum: the console shots must stay last
            // and consoleAccepted first among them. A new shot without a console belongs in front
            // of it.
            if (shot >= DesktopShot::consoleAccepted) {
                // The console shots are on the play desktop too. DesktopShot::play is below
                // consoleAccepted, so for any shot the switch is made once at most; a second call
                // would lead back to the edit desktop.
                main->OnSwitchDesktop();
                main->OnCommandInterface();
                CCommandInterfaceDlg* console = main->m_pCommandInterface;
                console->move(main->geometry().left() + 420, main->geometry().top() + 420);
                console->resize(420, console->height());
                // The line is typed key by key, so that the console reacts as it does to an
                // operator. The accepted and the run shots type the same line; only the run shot
                // goes on to press Return, and the hint shot types a different one.
                QTest::keyClicks(console->GetEdit(), shot == DesktopShot::consoleHint
                                                         ? "SET VOLUME 2=25:+10 Q1 B Q2"
                                                         : "GO Q1 A");
                if (shot == DesktopShot::consoleRun)
                    QTest::keyClick(console->GetEdit(), Qt::Key_Return);
            }
            QTest::qWait(300);
            // The console is a window of its own, so it is passed as the one to keep in front; for
            // other shots the pointer is null and Snap raises the main window alone.
            ok = app.CountDocuments() > 0 &&
                 Snap(main, path,
                      shot >= DesktopShot::consoleAccepted ? main->m_pCommandInterface : nullptr);
            // Cleared before the exit, so that ExitInstance has no workspace path to work with.
            main->m_strWorkspacePath.clear();
            // The second call takes back the lock set before the picture, so the program exits
            // with its views unlocked.
            if (shot == DesktopShot::locked) main->OnLockViews();
        }
        app.ExitInstance();
    }
    DetachMessageLoopFromQt();
    SetProfile(nullptr);
    return ok;
#endif
}

// The print preview of the demo show's cue sheet, with its notes, script
// positions and triggers.
bool SnapPrintPreview(const QString& path) {
#ifndef KIV_DEMO_SHOW
    std::fprintf(stderr, "print-preview: built without the demo show\n");
    (void)path;
    return false;
#else
    MemoryProfile profile;
    SetProfile(&profile);
    profile.WriteProfileInt("Settings", "ShowIntegrity", 0);
    // Turns on the optional parts of the printed cue sheet. The settings are there before the view
    // is made and the preview asked for.
    for (const char* entry : {"Type", "Patch", "Notes", "ScriptInfo", "Trigger"})
        profile.WriteProfileInt("CuesPrinting", entry, 1);
    AttachMessageLoopToQt();
    bool ok = false;
    {
        CEffectEngine engine;
        WinApp app;
        auto* main = new MDIFrameWnd;
        app.m_pMainWnd = main;
        auto* frame = new CCuesFrm;
        frame->CreateFrame(main, "Cues");
        auto doc = std::make_unique<CCuesDoc>();
        doc->m_bAutoDelete = false;
        if (doc->OnOpenDocument(KIV_DEMO_SHOW)) {
            doc->SetTitle("Demo.kiv");
            auto* view = new CCuesView;
            frame->SetView(view);
            doc->AddView(view);
            // The main window is not shown in this function: the picture is of the preview dialog,
            // and the view only has to exist and be filled so that it can print.
            view->OnInitialUpdate();
            // A PDF setup: the picture must not depend on the machine's printers.
            QTemporaryDir folder;
            // Printing to a PDF file on A4 portrait with 6 mm margins fixes the page size and
            // layout, which a real printer would otherwise decide.
            PrinterSetup setup;
            setup.outputFile = folder.filePath("Demo.pdf").toStdString();
            setup.pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                           QMarginsF(6, 6, 6, 6), QPageLayout::Millimeter);
            SetPrinterSetup(setup);
            // Replaces the way modal dialogs are run, so that the preview reaches this handler
            // instead of waiting for an operator. It has to be in place before the command is
            // sent. `ok` is set only in here, so a preview that does not open leaves it false.
            ModalHandler previous = SetModalHandler([&](QDialog& dialog) {
                dialog.resize(900, 760);
                ok = Snap(&dialog, path);
                return int(QDialog::Rejected);
            });
            view->OnCmdMsg(ID_FILE_PRINT_PREVIEW, CN_COMMAND, nullptr);
            // The earlier handler and an empty printer setup are put back before the block ends,
            // because the handler refers to locals of this function and the setup names a file in
            // a folder that is about to be removed.
            SetModalHandler(std::move(previous));
            SetPrinterSetup(PrinterSetup{});
            view->DetachFromDocument();
        }
        frame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        doc.reset();
        delete main;
    }
    DetachMessageLoopFromQt();
    SetProfile(nullptr);
    return ok;
#endif
}

// A small tree of sound files, for the locate dialogs to search.
QString SoundTree(QTemporaryDir& dir) {
    for (const char* f : {"Act 1/thunder.wav", "Act 1/rain.wav", "Act 2/thunder.wav",
                          "Act 2/Storm/THUNDER.WAV", "Interval/music.mid"}) {
        QString path = dir.filePath(f);
        // The folders are made first, since opening an output stream does not create missing ones.
        QDir().mkpath(QFileInfo(path).path());
        // The content is filler, not sound; what counts is the name, the place and the size. The
        // size is 48000 plus the length of the relative path, so "Act 1/rain.wav" with 14
        // characters has 48014 bytes and "Act 1/thunder.wav" has 48017.
        std::ofstream(path.toStdString()) << std::string(size_t(48000) + std::strlen(f), 'x');
    }
    return dir.path();
}

// Shows the dialog for one missing file after a finished search. The tree has that name three
// times, once in capitals and one folder deeper. The temporary folder is declared first, so it
// outlives the dialog that searches it.
bool SnapLocateFile(const QString& path) {
    QTemporaryDir dir;
    plat::MemoryProfile profile;
    plat::SetProfile(&profile);
    // The start folder goes in through the settings, before the dialog is constructed, so that the
    // search runs over the sample tree and not over the machine's own files.
    profile.WriteProfileString("LocateFile", "Directory", SoundTree(dir).toStdString());
    bool ok;
    {
        CLocateFileDlg dialog("thunder.wav");
        // The search is started and then waited for, so the picture shows its final results
        // whatever the speed of the disk, and no search is still running when the folder is
        // removed.
        dialog.FindNow();
        dialog.WaitForSearch();
        ok = Snap(&dialog, path);
    }
    plat::SetProfile(nullptr);
    return ok;
}

// The same for several missing files at once. Three of the four names have a match in the tree
// when case is ignored, and CROWD.WAV has none, so the picture can show a file that was not found
// beside ones that were.
bool SnapLocateFiles(const QString& path) {
    QTemporaryDir dir;
    plat::MemoryProfile profile;
    plat::SetProfile(&profile);
    profile.WriteProfileString("LocateFile", "Directory", SoundTree(dir).toStdString());
    bool ok;
    {
        std::vector<std::string> missing = {"C:\\SHOW\\THUNDER.WAV", "C:\\SHOW\\RAIN.WAV",
                                            "C:\\SHOW\\MUSIC.MID", "C:\\SHOW\\CROWD.WAV"};
        // Passed to the dialog along with the missing names and declared before it, so that it is
        // still there for as long as the dialog lives. This picture makes no use of what ends up
        // in it.
        std::vector<std::string> results;
        CLocateFilesDlg dialog(missing, results);
        dialog.FindNow();
        dialog.WaitForSearch();
        ok = Snap(&dialog, path);
    }
    plat::SetProfile(nullptr);
    return ok;
}

}  // namespace

// Takes the named pictures, or all of them when only the folder is given, in one process. The exit
// code is 0 when every picture asked for was written, 1 when one failed and 2 for a call without a
// folder.
int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [NAME...]\n", argv[0]);
        return 2;
    }
    QDir out(argv[1]);
    // Creates the output folder itself, with its parents, if it is not there yet.
    out.mkpath(".");
    // Each key is both the name accepted on the command line and the name of the picture file. A
    // std::map runs in alphabetical order, not in the order written here. Since all entries share
    // one process, each must put back the global things it sets, such as the profile.
    std::map<std::string, std::function<bool(const QString&)>> windows = {
        {"main-frame",
         [](const QString& path) {
             MainWindow w;
             return Snap(w.main, path);
         }},
        {"main-frame-progress",
         [](const QString& path) {
             MainWindow w;
             w.status->ShowProgress(true);
             w.status->SetProgressText("Loading workspace...");
             return Snap(w.main, path);
         }},
        {"program", SnapProgram},
        {"array-window", SnapArrayWindow},
        {"show-windows", SnapShowWindows},
        {"desktop-edit", [](const QString& path) { return SnapDesktop(DesktopShot::edit, path); }},
        {"desktop-play", [](const QString& path) { return SnapDesktop(DesktopShot::play, path); }},
        {"console-accepted",
         [](const QString& path) { return SnapDesktop(DesktopShot::consoleAccepted, path); }},
        {"console-hint",
         [](const QString& path) { return SnapDesktop(DesktopShot::consoleHint, path); }},
        {"console-run",
         [](const QString& path) { return SnapDesktop(DesktopShot::consoleRun, path); }},
        {"cue-list-locked",
         [](const QString& path) { return SnapDesktop(DesktopShot::locked, path); }},
        {"change-password",
         [](const QString& path) {
             MemoryProfile profile;
             SetProfile(&profile);
             bool ok = false;
             {
                 CChangePasswordDlg dialog("Edit Desktop Password");
                 ok = Snap(&dialog, path);
             }
             SetProfile(nullptr);
             return ok;
         }},
        {"enter-password",
         [](const QString& path) {
             CDesktopPasswordDlg dialog;
             return Snap(&dialog, path);
         }},
        {"menus", SnapMenus},
        {"splash",
         [](const QString& path) {
             // Enabled before it is asked for. The window is then found through the global
             // pointer, which is tested because showing may leave it empty.
             CSplashWnd::EnableSplashScreen(true);
             CSplashWnd::ShowSplashScreen(nullptr);
             return g_pSplashWnd != nullptr && Snap(g_pSplashWnd, path);
         }},
        {"sheet-fade", [](const QString& path) { return SnapControlSheet(EFFECT_FADE, path); }},
        {"sheet-stop", [](const QString& path) { return SnapControlSheet(EFFECT_STOP, path); }},
        {"sheet-restart",
         [](const QString& path) { return SnapControlSheet(EFFECT_RESTART, path); }},
        {"sheet-trigger",
         [](const QString& path) { return SnapControlSheet(EFFECT_TRIGGER, path); }},
        {"sheet-wave", SnapWaveSheet},
        {"sheet-midi-command",
         [](const QString& path) { return SnapDeviceSheet(EFFECT_MIDI_COMMAND, path); }},
        {"sheet-show-control", [](const QString& path) { return SnapDeviceSheet(EFFECT_MSC, path); }},
        {"sheet-midi-sequence",
         [](const QString& path) { return SnapDeviceSheet(EFFECT_MIDI_SEQUENCE, path); }},
        {"sheet-mci", [](const QString& path) { return SnapDeviceSheet(EFFECT_MCI, path); }},
        {"sheet-cd", [](const QString& path) { return SnapDeviceSheet(EFFECT_CD, path); }},
        {"list-mixer-sheet", [](const QString& path) { return SnapDeviceSheet(0, path); }},
        {"sheet-wave-mixer", SnapWaveMixerSheet},
        {"patch-sheet", [](const QString& path) { return SnapListSheet(true, path); }},
        {"customize-sheet", [](const QString& path) { return SnapOptionsPage(-1, path); }},
        {"options-0-preferences", [](const QString& path) { return SnapOptionsPage(0, path); }},
        {"options-1-desktop", [](const QString& path) { return SnapOptionsPage(1, path); }},
        {"options-2-default-wave-patch",
         [](const QString& path) { return SnapOptionsPage(2, path); }},
        {"options-3-default-midi-patch",
         [](const QString& path) { return SnapOptionsPage(3, path); }},
        {"options-4-default-volume", [](const QString& path) { return SnapOptionsPage(4, path); }},
        {"options-5-tools", [](const QString& path) { return SnapOptionsPage(5, path); }},
        {"options-6-midi-command", [](const QString& path) { return SnapOptionsPage(6, path); }},
        {"options-7-midi-show-control",
         [](const QString& path) { return SnapOptionsPage(7, path); }},
        {"options-8-folders", [](const QString& path) { return SnapOptionsPage(8, path); }},
        {"options-9-optimization", [](const QString& path) { return SnapOptionsPage(9, path); }},
        {"show-control-triggers-sheet",
         [](const QString& path) { return SnapListSheet(false, path); }},
        {"segment-dialog",
         [](const QString& path) {
             // The length is given in milliseconds, 5.05 s. Index 2 of the arrays holds seconds
             // and index 3 milliseconds, so the segment runs from 1.500 to 5.050 and ends with the
             // sound, like the second segment in SnapWaveSheet. The fields are set directly, so
             // ShowValues has to bring them into the controls.
             CSegmentLoopDlg dialog(5050);
             dialog.m_nStart[2] = 1;
             dialog.m_nStart[3] = 500;
             dialog.m_nEnd[2] = 5;
             dialog.m_nEnd[3] = 50;
             dialog.m_nRepeatCount = 3;
             dialog.ShowValues();
             return Snap(&dialog, path);
         }},
        {"sheet-wait",
         [](const QString& path) {
             MemoryProfile profile;
             SetProfile(&profile);
             bool ok = false;
             {
                 CEffectList list(nullptr, CEffectList::LIST_CUES);
                 std::unique_ptr<CEffect> ownedWait = list.CreateEffect(EFFECT_WAIT);
                 CEffect* wait = ownedWait.get();
                 wait->m_strCueNumber = "5";
                 // The duration is set before the description is refreshed and before the copy is
                 // made, so that both the text and the copy carry it.
                 wait->SetDuration(2500);
                 wait->RefreshDescription();
                 list.InsertEffect(0, std::move(ownedWait));
                 std::unique_ptr<CEffect> copy(list.CreateEffect(wait));
                 CEffectProperty sheet(wait, copy.get());
                 sheet.Create();
                 ok = Snap(&sheet, path);
                 sheet.PressButton(IDCANCEL);
             }
             SetProfile(nullptr);
             return ok;
         }},
        {"trigger-page",
         [](const QString& path) {
             // A bare effect in no list is enough for this page. All three kinds of trigger are
             // switched on at once, time code, hot key and MIDI, so that each group of fields is
             // shown filled in.
             CEffect effect;
             effect.m_bTimeCode = 1;
             effect.m_nStampMinutes = 12;
             effect.m_nStampSeconds = 30;
             effect.m_bHotKey = 1;
             effect.m_hotKey.m_bCtrl = 1;
             effect.m_hotKey.m_nVirtualKey = 0x74;  // F5
             effect.m_bHotMidi = 1;
             // In MIDI terms this is a note-on on the first channel, for note 60, middle C, with a
             // velocity of 100.
             effect.m_hotMidi.m_nStatus = 0x90;
             effect.m_hotMidi.m_nData1 = 60;
             effect.m_hotMidi.m_nData2 = 100;
             std::unique_ptr<CEffect> copy(effect.Clone());
             PropertySheet sheet("Effect Properties");
             CTriggerPage page(&effect, copy.get());
             sheet.AddPage(&page);
             sheet.Create();
             return Snap(&sheet, path);
         }},
        {"property-sheet",
         [](const QString& path) {
             PropertySheet sheet("Effect Properties");
             SamplePage page;
             sheet.AddPage(&page);
             sheet.Create();
             return Snap(&sheet, path);
         }},
        {"cues-colors",
         [](const QString& path) {
             CCuesColorsDlg dialog;
             return Snap(&dialog, path);
         }},
        {"effects-colors",
         [](const QString& path) {
             CEffectsColorsDlg dialog;
             return Snap(&dialog, path);
         }},
        {"effects-list-view", SnapEffectsList},
        {"print-options-cues",
         [](const QString& path) {
             MemoryProfile profile;
             SetProfile(&profile);
             bool ok = false;
             {
                 CPrintOptionsCuesDlg dialog;
                 ok = Snap(&dialog, path);
             }
             SetProfile(nullptr);
             return ok;
         }},
        {"print-options-effects",
         [](const QString& path) {
             MemoryProfile profile;
             SetProfile(&profile);
             bool ok = false;
             {
                 CPrintOptionsEffectsDlg dialog;
                 ok = Snap(&dialog, path);
             }
             SetProfile(nullptr);
             return ok;
         }},
        {"print-dialog",
         [](const QString& path) {
             QPrinter printer(QPrinter::HighResolution);
             CPrintDialogEx dialog(&printer, nullptr, "CuesPrinting");
             return Snap(&dialog, path);
         }},
        {"print-preview", SnapPrintPreview},
        {"cue-list-view", SnapCueList},
        {"integrity-notice",
         [](const QString& path) {
             auto* notice = new CIntegrityNoticeDlg(
                 "Integrity Check Failure",
                 "Act One.kiv has FAILED show integrity. Some cues are no longer valid and are "
                 "marked with black Xs. Please verify them. You may also attempt to locate "
                 "missing files by selecting from the Main menu, either Cues | Locate Files or "
                 "Effects | Locate Files.",
                 nullptr);
             bool ok = Snap(notice, path);
             notice->close();
             return ok;
         }},
        {"missing-files",
         [](const QString& path) {
             CMissingFilesDlg dialog({"C:\\SHOW\\THUNDER.WAV", "C:\\SHOW\\RAIN.WAV",
                                      "/media/show/Interval/music.mid"});
             return Snap(&dialog, path);
         }},
        {"locate-file", SnapLocateFile},
        {"locate-files", SnapLocateFiles},
        {"find-file",
         [](const QString& path) {
             CFileNotFoundDlg dialog(
                 "File /home/op/shows/Act One.kiv was not found. You may attempt to find it "
                 "yourself.");
             return Snap(&dialog, path);
         }},
        {"delete-dialog",
         [](const QString& path) {
             CDeleteDlg dialog("Thunder roll (long)", 3);
             return Snap(&dialog, path);
         }},
        {"renumber-cues",
         [](const QString& path) {
             MemoryProfile profile;
             SetProfile(&profile);
             bool ok = false;
             {
                 CRenumberCuesDlg dialog;
                 ok = Snap(&dialog, path);
             }
             SetProfile(nullptr);
             return ok;
         }},
        {"seek-to-time",
         [](const QString& path) {
             MemoryProfile profile;
             SetProfile(&profile);
             // Written before the dialog is made, so that it opens in this format. The entry after
             // this one leaves the setting out and so shows the dialog in its default format.
             profile.WriteProfileInt("Settings", "SeekToTimeFormat", 4);
             bool ok = false;
             {
                 CSeekToTimeDlg dialog;
                 dialog.SetFields({0, 1, 10, 15, 0});
                 ok = Snap(&dialog, path);
             }
             SetProfile(nullptr);
             return ok;
         }},
        {"seek-to-time-minutes",
         [](const QString& path) {
             MemoryProfile profile;
             SetProfile(&profile);
             bool ok = false;
             {
                 CSeekToTimeDlg dialog;
                 dialog.SetFields({0, 2, 30, 0, 0});
                 ok = Snap(&dialog, path);
             }
             SetProfile(nullptr);
             return ok;
         }},
        {"set-time-code",
         [](const QString& path) {
             CSetTimeCodeDlg dialog(1, 2, 3, 4, 24);
             return Snap(&dialog, path);
         }},
        {"workspace-properties",
         [](const QString& path) {
             CWorkspacePropertiesDlg dialog(
                 "/home/op/shows/Hamlet.workkiv",
                 {"{A} /home/op/shows/Act One.kiv*", "{B} /home/op/shows/Act Two.kiv ",
                  "/home/op/shows/Library.sou "});
             return Snap(&dialog, path);
         }},
        {"arguments",
         [](const QString& path) {
             CArgumentsDlg dialog(nullptr, "--fullscreen \"Act One.pdf\"");
             return Snap(&dialog, path);
         }},
        {"about",
         [](const QString& path) {
             CAboutDlg dialog;
             return Snap(&dialog, path);
         }},
        {"color-button",
         [](const QString& path) {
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
        // With only the folder given, argc is 2 and every window is wanted. Otherwise a window is
        // wanted when one of the arguments equals its name exactly; the order of the arguments has
        // no influence on the order of the pictures.
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i) wanted |= name == argv[i];
        // &= does not skip its right side, so after a failure the remaining windows are still
        // taken, and the failure is kept for the exit code.
        if (wanted) ok &= show(out.filePath(QString::fromStdString(name) + ".png"));
    }
    return ok ? 0 : 1;
}
