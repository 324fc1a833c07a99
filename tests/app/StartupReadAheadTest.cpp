// The show a start opens from its command line is read ahead from the first
// moment of `main` and its document takes what was read; every other command
// line reads nothing ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/StartupReadAhead.h"
#include "lists/BaseDoc.h"
#include "lists/ShowReadAhead.h"

namespace {

using apptest::AppTest;
using apptest::Bytes;
using apptest::CuesFile;
using apptest::EffectsFile;

// What was read ahead is held by CShowReadAhead itself, not by the fixture, so a test that stops
// early would leave it to the next. This destructor runs before AppTest's.
class StartupReadAhead : public AppTest {
protected:
    ~StartupReadAhead() override { CShowReadAhead::Discard(); }
};

TEST_F(StartupReadAhead, OnlyAFileToOpenIsReadAhead) {
    const std::string show = Put("Show.kiv", CuesFile("Show", {"One", "Two"}));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // Whether a read must be pending after these arguments.
        bool reads;
    } cases[] = {
        {"a cue list", {show}, true},
        {"a cue list and the clock", {show, "/SMPTE", "01:00:00:00"}, true},
        {"printed", {"/p", show}, false},
        {"printed to a printer", {"/pt", show, "Printer", "Driver", "Port"}, false},
        {"a remote command", {"--command", "GO"}, false},
        {"a new cue list", {"/ShellNewCues"}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program is not started here, so no document can take the read before it is checked.
        ReadStartupShowAhead(c.arguments);
        EXPECT_EQ(CShowReadAhead::IsPending(), c.reads);
        // Without this, the read of the first two cases would still be pending when "printed"
        // expects none.
        CShowReadAhead::Discard();
    }
}

TEST_F(StartupReadAhead, TheStartsDocumentTakesTheShowReadAhead) {
    struct Case {
        const char* file;
        Bytes bytes;
    } cases[] = {
        {"Show.kiv", CuesFile("Show", {"One", "Two"})},
        {"Library.sou", EffectsFile("Library", {"Thunder"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Put(c.file, c.bytes);
        // A turn that finds no program makes a new one.
        if (!app) app = std::make_unique<CKIVApp>();
        // Comes before Start, as in a real start, and with the same path that Start then opens.
        ReadStartupShowAhead({path});
        ASSERT_TRUE(Start({path}));
        // No longer pending: the start has used up the read.
        EXPECT_FALSE(CShowReadAhead::IsPending());
        const auto docs = Documents();
        ASSERT_EQ(docs.size(), 1u);
        auto* doc = dynamic_cast<CBaseDoc*>(docs[0]);
        ASSERT_NE(doc, nullptr);
        // This flag tells a document filled from the read ahead from one that opened the file
        // itself; the checks after it would hold for both.
        EXPECT_TRUE(doc->m_bOpenedReadAhead);
        EXPECT_EQ(doc->GetPathName(), path);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(boxes.AskedBoxes().empty());
        // Ends this run, so the next turn again finds exactly one document.
        Shutdown();
    }
}

}  // namespace
