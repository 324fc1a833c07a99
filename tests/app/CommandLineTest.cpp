// The program's command line: its flags, the completion of a plain argument
// to a workspace name, and frames kept within a second of the chosen format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLineInfo.h"
#include "engine/core/TimeCodeConversion.h"

namespace {

using Info = CAppCommandLineInfo;

CAppCommandLineInfo Parsed(const std::vector<std::string>& arguments) {
    CAppCommandLineInfo info;
    info.Parse(arguments);
    return info;
}

TEST(CommandLine, FlagsAndTheirEdges) {
    struct Case {
        std::vector<std::string> arguments;
        Info::ShellCommand command;
        std::vector<std::string> goLists;
        bool play;
        int format;
        std::vector<int> time;  // hours, minutes, seconds, frames as given
    } cases[] = {
        {{}, Info::FileNew, {}, false, 0, {0, 0, 0, 0}},
        {{"/ShellNewEffects"}, Info::FileNewEffects, {}, false, 0, {0, 0, 0, 0}},
        {{"-shellnewcues"}, Info::FileNewCues, {}, false, 0, {0, 0, 0, 0}},
        {{"/SHELLNEWWORKSPACE"}, Info::FileNewWorkspace, {}, false, 0, {0, 0, 0, 0}},
        // A name is cut before its first dot; a g flag alone does not set play.
        {{"/gShow.kiv", "-gAct.Two.kiv", "/g"},
         Info::FileNew,
         {"Show", "Act", ""},
         false,
         0,
         {0, 0, 0, 0}},
        {{"/play"}, Info::FileNew, {}, true, 0, {0, 0, 0, 0}},
        {{"/PLAY"}, Info::FileNew, {}, true, 0, {0, 0, 0, 0}},
        // The one-letter flags are lower-case letters only.
        {{"/G1", "/H5", "/T25"}, Info::FileNew, {}, false, 0, {0, 0, 0, 0}},
        {{"/t25"}, Info::FileNew, {}, false, TIMECODE_25_EBU, {0, 0, 0, 0}},
        {{"/t24"}, Info::FileNew, {}, false, TIMECODE_24_FILM, {0, 0, 0, 0}},
        {{"/t30"}, Info::FileNew, {}, false, TIMECODE_30_NONDROP, {0, 0, 0, 0}},
        {{"/t30D"}, Info::FileNew, {}, false, TIMECODE_30_DROP, {0, 0, 0, 0}},
        {{"/tClock"}, Info::FileNew, {}, false, TIMECODE_CLOCK, {0, 0, 0, 0}},
        // An unknown value leaves the format of the configuration file.
        {{"/t29"}, Info::FileNew, {}, false, 0, {0, 0, 0, 0}},
        {{"/t25", "/t29"}, Info::FileNew, {}, false, TIMECODE_25_EBU, {0, 0, 0, 0}},
        {{"/h25", "/m61", "/s60", "/f31"}, Info::FileNew, {}, false, 0, {1, 1, 0, 31}},
        {{"/h", "/m7x", "/s-5", "/f12"}, Info::FileNew, {}, false, 0, {0, 7, 0, 12}},
        // Flags nobody knows are ignored.
        {{"/x", "/whatever"}, Info::FileNew, {}, false, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.arguments) trace += a + " ";
        SCOPED_TRACE(trace);
        Info info = Parsed(c.arguments);
        EXPECT_EQ(info.m_nShellCommand, c.command);
        EXPECT_EQ(info.m_goLists, c.goLists);
        EXPECT_EQ(info.m_nGoCount, int(c.goLists.size()));
        EXPECT_EQ(info.m_bPlay, c.play);
        EXPECT_EQ(info.m_nTimeCodeFormat, c.format);
        EXPECT_EQ(
            (std::vector<int>{info.m_nHours, info.m_nMinutes, info.m_nSeconds, info.m_nFrames}),
            c.time);
        EXPECT_TRUE(info.m_strFileName.empty());
    }
    // A number too long for an int still gives an hour of the day.
    int hours = Parsed({"/h99999999999999999999"}).m_nHours;
    EXPECT_TRUE(hours >= 0 && hours < 24) << hours;
}

TEST(CommandLine, APlainArgumentIsCompletedAsAWorkspaceName) {
    struct Case {
        std::vector<std::string> arguments;
        std::string fileName;
        Info::ShellCommand command;
    } cases[] = {
        {{"show"}, "show.workkiv", Info::FileOpen},
        {{"SHOW.WOR"}, "SHOW.WORkkiv", Info::FileOpen},
        {{"show.wor"}, "show.workkiv", Info::FileOpen},
        {{"show.workkiv"}, "show.workkiv", Info::FileOpen},
        {{"show.kiv"}, "show.kiv", Info::FileOpen},
        {{"Show.sounds"}, "Show.sounds", Info::FileOpen},
        {{"show.w"}, "show.w", Info::FileOpen},
        // The only dot lies in a folder name: the name has no extension yet.
        {{"/shows/My.Shows/Show"}, "/shows/My.Shows/Show.workkiv", Info::FileOpen},
        {{"./show"}, "./show.workkiv", Info::FileOpen},
        // A full path is a file, not a flag.
        {{"/shows/show.kiv", "/play"}, "/shows/show.kiv", Info::FileOpen},
        {{"../show"}, "../show.workkiv", Info::FileOpen},
        {{"My.Shows/Show.wor"}, "My.Shows/Show.workkiv", Info::FileOpen},
        // The first plain argument is the name; later ones do not replace it.
        {{"a.kiv", "b.kiv"}, "a.kiv", Info::FileOpen},
        {{"/play", "show.kiv", "/t25"}, "show.kiv", Info::FileOpen},
        // Print requests keep their command; "pt" takes printer, driver and port.
        {{"/p", "show.kiv"}, "show.kiv", Info::FilePrint},
        {{"/pt", "show.kiv", "Printer", "Driver", "Port"}, "show.kiv", Info::FilePrintTo},
        // A new-document flag wins over the name given with it.
        {{"/ShellNewCues", "show.kiv"}, "show.kiv", Info::FileNewCues},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.arguments) trace += a + " ";
        SCOPED_TRACE(trace);
        Info info = Parsed(c.arguments);
        EXPECT_EQ(info.m_strFileName, c.fileName);
        EXPECT_EQ(info.m_nShellCommand, c.command);
    }
    EXPECT_EQ(Parsed({"/pt", "show.kiv", "Printer", "Driver", "Port"}).m_strPrinterName, "Printer");
}

TEST(CommandLine, FramesAreKeptWithinASecondOfTheChosenFormat) {
    struct Case {
        int frames;
        int format;
        int expected;
    } cases[] = {
        {31, TIMECODE_30_NONDROP, 1}, {31, TIMECODE_30_DROP, 1},   {31, TIMECODE_25_EBU, 6},
        {31, TIMECODE_24_FILM, 7},    {24, TIMECODE_24_FILM, 0},   {29, TIMECODE_30_NONDROP, 29},
        {31, TIMECODE_CLOCK, 31},     {1500, TIMECODE_CLOCK, 500}, {0, TIMECODE_25_EBU, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " in format " + std::to_string(c.format));
        EXPECT_EQ(FramesWithinSecond(c.frames, c.format), c.expected);
    }
}

}  // namespace
