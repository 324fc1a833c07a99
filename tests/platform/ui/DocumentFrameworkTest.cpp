// Documents, templates, frames and the save flows of the framework, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <filesystem>
#include <fstream>

#include "platform/core/Archive.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/App.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/View.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "QtTestMain.h"

namespace {

using namespace plat;

// A document of one text line, stored as an archive string.
class TextDoc : public Document {
public:
    // The whole content of the document; Serialize writes it and reads it back, and the tests
    // change it directly.
    std::string text;
    int stores = 0;
    // One method serves both directions, so what the storing branch writes has to match what the
    // loading branch reads: a single string. On disk the text "new" becomes a byte 3 followed by
    // its three characters, which the save tests compare byte for byte.
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ++stores;
            ar.WriteString(text);
        } else {
            text = ar.ReadString();
        }
    }
    void DeleteContents() override { text.clear(); }
};

// Records the hint of each update in order and ignores the sender and the object, so a test can
// see whether a view was told and with what value.
class HintView : public View {
public:
    std::vector<LPARAM> hints;
    void OnUpdate(View*, LPARAM hint, Object*) override { hints.push_back(hint); }
};

// Builds an application with one main window and one document template for the tests to share.
// Message boxes and file prompts are answered from lists that a test fills beforehand, so an
// answer has to be queued before the call that asks.
class FrameworkTest : public kivtest::HarnessTest {
protected:
    FrameworkTest() {
        // Qt needs its application object before the first widget is made, so this comes ahead of
        // the main window.
        kivtest::TestApplication();
        main = new MDIFrameWnd;
        app.m_pMainWnd = main;
        // Child frames are made in the main window's area.
        auto t = std::make_unique<DocTemplate>(
            1, "\nText\nText\nText Files (*.txt)\n.txt\n",
            [] { return std::make_unique<TextDoc>(); },
            [this] {
                // The lambda captures this and reads main when a frame is made, not when the
                // template is built. A test that replaces main therefore gets its later child
                // frames in the new window.
                auto* f = new MDIChildWnd;
                f->Create(main);
                return f;
            },
            [] { return new HintView; });
        // Taken before the move, which leaves t empty. From then on the application owns the
        // template and this is a plain pointer to it.
        docTemplate = t.get();
        app.AddDocTemplate(std::move(t));
    }
    // Documents go first, while the main window that holds their frames still exists. A main
    // window already given up is null here, which delete accepts. Deferred deletes wait for an
    // event loop, and none runs here, so they are sent by hand.
    ~FrameworkTest() override {
        app.CloseAllDocuments(true);
        delete main;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An empty path makes a new untitled document, any other path is read from disk, and a failed
    // read gives null. The cast holds because the template's factory makes nothing but TextDoc.
    TextDoc* Open(const std::string& path = {}) {
        return static_cast<TextDoc*>(docTemplate->OpenDocumentFile(path));
    }
    // Writes a file in the form TextDoc::Serialize reads. The inner scope ends the archive before
    // its bytes are used, and the unnamed stream is closed at the end of its statement, so the
    // file is complete when the path is returned.
    std::string WriteDoc(const std::string& name, const std::string& text) {
        std::vector<uint8_t> bytes;
        {
            Archive ar(Archive::store, bytes);
            ar.WriteString(text);
        }
        std::string path = harness.TempPath(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
        return path;
    }
    // Binary mode keeps the length byte and the text unchanged for exact comparison. A file that
    // can't be opened reads as an empty string.
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    WinApp app;
    DocTemplate* docTemplate = nullptr;
    // Deleted by the fixture's destructor. A test that deletes the window itself or leaves that to
    // Qt must store a new pointer or null here.
    MDIFrameWnd* main = nullptr;
    // The destructor body runs before any member is destroyed, so these scripted answers are still
    // in place while it closes the remaining documents.
    kivtest::ScriptedMessageBoxes boxes;
    kivtest::ScriptedFilePrompts prompts;
};

TEST_F(FrameworkTest, TemplateMakesDocumentFrameAndViewAndTheLastViewClosesIt) {
    TextDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    // An untitled document is called after its template's name with a number added, here the
    // first.
    EXPECT_EQ(doc->GetTitle(), "Text1");
    ASSERT_EQ(doc->GetViews().size(), 1u);
    FrameWnd* frame = doc->GetViews()[0]->GetParentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetActiveDocument(), doc);
    EXPECT_EQ(docTemplate->GetDocumentCount(), 1u);
    frame->OnClose();  // unmodified: nothing asked
    EXPECT_TRUE(boxes.AskedBoxes().empty());
    // The view's frame was the last one, so closing it closed the document too. From here on the
    // test looks at the count and no longer at doc or frame.
    EXPECT_EQ(docTemplate->GetDocumentCount(), 0u);
}

TEST_F(FrameworkTest, UpdateAllViewsReachesEveryOtherViewAtOnce) {
    TextDoc* doc = Open();
    auto* first = static_cast<HintView*>(doc->GetViews()[0]);
    MDIChildWnd* second = docTemplate->CreateNewFrame(doc, nullptr);
    auto* other = static_cast<HintView*>(second->GetActiveView());
    // Only the first view is cleared. The second must hold exactly {42} below, so a hint recorded
    // while its frame was being made would fail the test.
    first->hints.clear();
    doc->UpdateAllViews(first, 42);
    EXPECT_TRUE(first->hints.empty());
    EXPECT_EQ(other->hints, std::vector<LPARAM>{42});
    // Closing one of two frames asks nothing even when modified.
    doc->SetModifiedFlag();
    // Another frame still shows the document, so no change can be lost and no question is due; the
    // document stays with one view.
    second->OnClose();
    EXPECT_TRUE(boxes.AskedBoxes().empty());
    EXPECT_EQ(docTemplate->GetDocumentCount(), 1u);
    EXPECT_EQ(doc->GetViews().size(), 1u);
}

TEST_F(FrameworkTest, OpeningReadsTheFileAndAForeignFileSaysWhyAndOpensNothing) {
    TextDoc* doc = Open(WriteDoc("show.txt", "hello"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->text, "hello");
    EXPECT_EQ(doc->GetTitle(), "show.txt");
    EXPECT_FALSE(doc->IsModified());

    std::string broken = harness.TempPath("broken.txt");
    // The first byte announces 16 characters and only three follow. The literal is split because
    // a, b and c are hex digits and would otherwise be read as part of the escape.
    std::ofstream(broken, std::ios::binary) << "\x10" "abc";  // a string cut short
    boxes.Answer(IDOK);
    EXPECT_EQ(Open(broken), nullptr);
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find(broken), std::string::npos);
    // The one document left is show.txt; the failed one was not kept by the template.
    EXPECT_EQ(docTemplate->GetDocumentCount(), 1u);
}

TEST_F(FrameworkTest, SaveWritesAnAtomicFileAndAFailedSaveKeepsTheOldFileAndTheModifiedMark) {
    std::string path = WriteDoc("show.txt", "old");
    TextDoc* doc = Open(path);
    doc->text = "new";
    doc->SetModifiedFlag();
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_FALSE(doc->IsModified());
    // Byte 3 is the length of "new". No split is needed in this literal, since n is not a hex
    // digit and ends the escape.
    EXPECT_EQ(ReadAll(path), std::string("\x03new"));

    // A folder that is gone: the save says why and nothing is reported saved.
    doc->text = "newer";
    doc->SetModifiedFlag();
    // Nothing creates the folder "gone", so the file can't be written there.
    std::string gone = harness.TempPath("gone/show.txt");
    boxes.Answer(IDOK);
    EXPECT_FALSE(doc->DoSave(gone, true));
    EXPECT_TRUE(doc->IsModified());
    // A failed save under another name must not make the document adopt that name, or the next
    // plain save would go to the wrong place.
    EXPECT_EQ(doc->GetPathName(), path);
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("Unable to save"), std::string::npos);
    EXPECT_EQ(ReadAll(path), std::string("\x03new"));
    // No temporary file is left behind next to the target.
    int files = 0;
    // The iterator does not descend into subfolders, and each regular file adds one. The expected
    // 1 is show.txt itself, so a leftover temporary file would make it 2.
    for (auto& e : std::filesystem::directory_iterator(harness.TempDir())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(FrameworkTest, SaveChangesAnswersDecideWhatCloses) {
    struct Case {
        const char* name;
        int answer;
        bool folderExists;
        bool closes;
        bool written;
    };
    const Case cases[] = {
        {"No closes without saving", IDNO, true, true, false},
        {"Yes saves and closes", IDYES, true, true, true},
        {"Cancel keeps it open", IDCANCEL, true, false, false},
        {"Yes with a failed save keeps it open and modified", IDYES, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = harness.TempPath(c.folderExists ? "" : "missing");
        std::string path = WriteDoc("doc.txt", "old");
        TextDoc* doc = Open(path);
        // The document was loaded from a file that exists and is then pointed into a folder that
        // doesn't. Loading works and saving fails, while the file at path still holds "old" for
        // the check of what was written.
        if (!c.folderExists) doc->SetPathName(folder + "/doc.txt");
        doc->text = "changed";
        doc->SetModifiedFlag();
        // Made anew for each case, so the first text in it is this case's question about saving
        // and not one from an earlier round.
        kivtest::ScriptedMessageBoxes caseBoxes;
        caseBoxes.Answer(c.answer);
        if (!c.folderExists) caseBoxes.Answer(IDOK);  // the failed save says why
        doc->GetViews()[0]->GetParentFrame()->OnClose();
        // doc may already be gone after the close, so the template's count is what tells whether
        // it is still open.
        bool open = docTemplate->GetDocumentCount() == 1;
        EXPECT_EQ(!open, c.closes);
        // The literal is split because c is a hex digit; byte 7 is the length of "changed".
        EXPECT_EQ(ReadAll(path) == std::string("\x07" "changed"), c.written);
        EXPECT_NE(caseBoxes.Texts().at(0).find("Save changes to"), std::string::npos);
        if (open) {
            EXPECT_TRUE(doc->IsModified());
            // Clearing the mark lets the document close without another question. Left open, it
            // would still be counted in the next case, where a count of 1 has to mean that case's
            // own document.
            doc->SetModifiedFlag(false);
            doc->OnCloseDocument();
        }
    }
}

TEST_F(FrameworkTest, CancelStopsClosingAllAndLeavesEveryDocumentOpen) {
    TextDoc* a = Open(WriteDoc("a.txt", "a"));
    TextDoc* b = Open(WriteDoc("b.txt", "b"));
    a->SetModifiedFlag();
    b->SetModifiedFlag();
    boxes.Answer(IDNO);      // a: discard
    boxes.Answer(IDCANCEL);  // b: stop
    // The questions are asked for all documents before any is closed. The No for a is therefore
    // not acted on when b answers Cancel, and both stay open.
    main->OnClose();
    EXPECT_EQ(docTemplate->GetDocumentCount(), 2u);
    EXPECT_FALSE(main->IsDestroyed());
    // With every answer No the program closes everything.
    boxes.Answer(IDNO);
    // Two answers again, one for each document, because the round that was stopped closed neither.
    boxes.Answer(IDNO);
    main->OnClose();
    EXPECT_EQ(docTemplate->GetDocumentCount(), 0u);
    EXPECT_TRUE(main->IsDestroyed());
    // Without this the fixture's destructor would delete the window a second time.
    main = nullptr;  // deleted by the event loop
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FrameworkTest, SaveAsOfAnUntitledDocumentProposesItsTitleAndTakesTheChosenPath) {
    TextDoc* doc = Open();
    doc->text = "x";
    std::string chosen = harness.TempPath("mine.txt");
    // Queued first, because DoFileSave on a document without a path asks for one.
    prompts.Choose(chosen);
    ASSERT_TRUE(doc->DoFileSave());
    ASSERT_EQ(prompts.AskedPrompts().size(), 1u);
    // The proposal is the title "Text1" with the template's extension ".txt" added.
    EXPECT_EQ(prompts.AskedPrompts()[0].path, "Text1.txt");
    EXPECT_EQ(doc->GetPathName(), chosen);
    EXPECT_EQ(doc->GetTitle(), "mine.txt");
    // A cancelled prompt saves nothing and says so to the caller.
    prompts.Cancel();
    // The document has a path by now, so a plain save would not prompt. Passing an empty path
    // makes DoSave ask again.
    EXPECT_FALSE(doc->DoSave(std::string(), true));
}

TEST_F(FrameworkTest, OpeningAnOpenFileBringsItsWindowForward) {
    std::string path = WriteDoc("a.txt", "a");
    TextDoc* doc = Open(path);
    Open(WriteDoc("b.txt", "b"));
    // b.txt is the active window at this point. Getting the same pointer back and still counting
    // two documents shows that a.txt was not loaded twice.
    EXPECT_EQ(app.OpenDocumentFile(path), doc);
    EXPECT_EQ(docTemplate->GetDocumentCount(), 2u);
    EXPECT_EQ(main->MDIGetActive()->GetActiveDocument(), doc);
}

TEST_F(FrameworkTest, MdiActivateNextAndPlacementRoundTrip) {
    TextDoc* a = Open();
    TextDoc* b = Open();
    auto frameOf = [](Document* d) {
        return static_cast<MDIChildWnd*>(d->GetViews()[0]->GetParentFrame());
    };
    EXPECT_EQ(main->MDIGetActive(), frameOf(b));
    // The window opened last is active; with two windows the next one after b is a.
    main->MDINext();
    EXPECT_EQ(main->MDIGetActive(), frameOf(a));
    EXPECT_NE(main->GetWindowText().find("Text1"), std::string::npos);

    main->resize(800, 600);
    main->show();
    MDIChildWnd* f = frameOf(a);
    WINDOWPLACEMENT p;
    p.showCmd = SW_SHOWNORMAL;
    // Left, top, right and bottom: a window of 300 by 200 at (10, 20).
    p.rcNormalPosition = RECT{10, 20, 310, 220};
    f->SetWindowPlacement(p);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(f->GetWindowRect(), (RECT{10, 20, 310, 220}));
    p.showCmd = SW_SHOWMAXIMIZED;
    f->SetWindowPlacement(p);
    WINDOWPLACEMENT back = f->GetWindowPlacement();
    EXPECT_EQ(back.showCmd, SW_SHOWMAXIMIZED);
    // Maximising must not overwrite the normal rectangle, which is what the window returns to when
    // restored.
    EXPECT_EQ(back.rcNormalPosition, (RECT{10, 20, 310, 220}));

    // The main window keeps its normal rectangle while maximised.
    WINDOWPLACEMENT m;
    m.showCmd = SW_SHOWNORMAL;
    m.rcNormalPosition = RECT{30, 40, 830, 640};
    main->SetWindowPlacement(m);
    m.showCmd = SW_SHOWMAXIMIZED;
    main->SetWindowPlacement(m);
    WINDOWPLACEMENT mainBack = main->GetWindowPlacement();
    EXPECT_EQ(mainBack.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(mainBack.rcNormalPosition, m.rcNormalPosition);
    main->hide();
}

TEST_F(FrameworkTest, HeldTitlesReachTheTitleBarsWhenTheLastHoldGoes) {
    auto frameOf = [](Document* d) {
        return static_cast<MDIChildWnd*>(d->GetViews()[0]->GetParentFrame());
    };
    // Reads the title that Qt shows on the subwindow, whereas GetWindowText answers with the
    // frame's own caption. The two may differ while titles are held.
    auto bar = [](MDIChildWnd* f) { return f->GetSubWindow()->windowTitle().toStdString(); };
    MDIChildWnd* before = frameOf(Open());
    ASSERT_EQ(bar(before), before->GetWindowText());
    const std::string first = before->GetWindowText();
    MDIChildWnd* made = nullptr;
    {
        // Title changes are held while this object lives. Holds nest, so the end of the inner one
        // below must not release the titles.
        const MDIFrameWnd::ArrangingWindows outer(*main);
        made = frameOf(Open());  // its caption is asked for while held
        TextDoc* gone = Open();  // closed while held
        before->SetWindowText("Renamed");
        {
            const MDIFrameWnd::ArrangingWindows inner(*main);
        }
        // Still held: the captions are answered, the title bars wait.
        EXPECT_EQ(before->GetWindowText(), "Renamed");
        EXPECT_EQ(bar(before), first);
        EXPECT_FALSE(made->GetWindowText().empty());
        // Made during the hold, this window has not been given a title yet, although its caption
        // can already be asked for.
        EXPECT_EQ(bar(made), "");
        // Releasing the hold must cope with a window that was opened and closed during it.
        gone->OnCloseDocument();
    }
    EXPECT_EQ(bar(before), "Renamed");
    EXPECT_EQ(before->windowTitle().toStdString(), "Renamed");
    EXPECT_EQ(bar(made), made->GetWindowText());
    EXPECT_FALSE(bar(made).empty());
    // Not held: at once.
    made->SetWindowText("Now");
    EXPECT_EQ(bar(made), "Now");
    // A hold may outlive its frame.
    auto* other = new MDIFrameWnd;
    {
        const MDIFrameWnd::ArrangingWindows held(*other);
        // The hold ends after its frame is deleted, so its destructor must not reach into the
        // frame.
        delete other;
    }
}

// Notes each report of the active document window.
class RecordingFrame : public MDIFrameWnd {
public:
    std::vector<MDIChildWnd*> reports;

protected:
    void OnActiveChildChanged(MDIChildWnd* child) override { reports.push_back(child); }
};

TEST_F(FrameworkTest, WhileArrangingTheActiveWindowIsReportedOnceWhenShownOrAtTheEnd) {
    auto* recording = new RecordingFrame;
    // The fixture's window is replaced before any document is opened. Both main and the
    // application's pointer have to follow, since the frame factory reads main.
    delete main;
    main = recording;
    app.m_pMainWnd = main;
    auto frameOf = [](Document* d) {
        return static_cast<MDIChildWnd*>(d->GetViews()[0]->GetParentFrame());
    };
    TextDoc* a = Open();
    ASSERT_EQ(recording->reports, (std::vector<MDIChildWnd*>{frameOf(a)}));
    recording->reports.clear();
    TextDoc* b = nullptr;
    {
        const MDIFrameWnd::ArrangingWindows arranging(*main);
        b = Open();
        TextDoc* c = Open();
        // The active window does change during the hold; only the report of it waits.
        ASSERT_EQ(main->MDIGetActive(), frameOf(c));
        main->MDIActivate(frameOf(b));
        EXPECT_TRUE(recording->reports.empty());
    }
    // Windows b and c were both active for a time, but the single report names the one active at
    // the end.
    EXPECT_EQ(recording->reports, (std::vector<MDIChildWnd*>{frameOf(b)}));
    recording->reports.clear();
    // Shown while arranging: reported as the frame is shown, not again at the end.
    {
        const MDIFrameWnd::ArrangingWindows arranging(*main);
        main->MDIActivate(frameOf(a));
        EXPECT_TRUE(recording->reports.empty());
        main->resize(800, 600);
        main->show();
        EXPECT_EQ(recording->reports, (std::vector<MDIChildWnd*>{frameOf(a)}));
    }
    // Still one entry: the report made by show must not be repeated when the hold ends.
    EXPECT_EQ(recording->reports, (std::vector<MDIChildWnd*>{frameOf(a)}));
    EXPECT_EQ(main->MDIGetActive(), frameOf(a));
    // Not arranging: at once.
    main->MDIActivate(frameOf(b));
    EXPECT_EQ(recording->reports.back(), frameOf(b));
    main->hide();
}

TEST_F(FrameworkTest, SubWindowCloseBoxGoesThroughTheSystemCommandAndMayBeRefused) {
    struct Refusing : MDIChildWnd {
        bool refuse = true;
        std::vector<UINT> asked;
        // Notes the command before answering. False refuses it and the window stays; true lets the
        // close go on.
        bool OnSysCommand(UINT c) override {
            asked.push_back(c);
            return !refuse;
        }
    };
    Refusing* refusing = nullptr;
    auto t = std::make_unique<DocTemplate>(
        2, "\nOther\nOther\n\n\n", [] { return std::make_unique<TextDoc>(); },
        [this, &refusing] {
            // The fixture's template makes plain child frames, so this test adds its own and keeps
            // a pointer to the frame it makes.
            refusing = new Refusing;
            refusing->Create(main);
            return refusing;
        },
        [] { return new HintView; });
    DocTemplate* other = t.get();
    app.AddDocTemplate(std::move(t));
    other->OpenDocumentFile({});
    ASSERT_NE(refusing, nullptr);
    refusing->GetSubWindow()->close();
    // Runs whatever the close has queued before the result is read.
    QCoreApplication::processEvents();
    // Exactly one entry: the close box must not send the command twice.
    EXPECT_EQ(refusing->asked, std::vector<UINT>{SC_CLOSE});
    EXPECT_EQ(other->GetDocumentCount(), 1u);
    refusing->refuse = false;
    refusing->GetSubWindow()->close();
    QCoreApplication::processEvents();
    // Only the count is read here, since the frame behind refusing may be deleted by now.
    EXPECT_EQ(other->GetDocumentCount(), 0u);
}

}  // namespace
