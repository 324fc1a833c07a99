#pragma once
// The program's command line: a document or workspace to open, print
// requests, the new-document flags of the desktop's New menu, cue lists to
// GO, the play desktop and the time-code clock's format and start time.
#include <string>
#include <vector>

class CAppCommandLineInfo {
public:
    enum ShellCommand {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppUnregister,
        FileNothing,
        FileNewEffects = 100,
        FileNewCues = 101,
        FileNewWorkspace = 102,
    };

    // Every argument after the program's name, in order.
    void Parse(const std::vector<std::string>& arguments);
    // The command line "--command LINE" (or "--command=LINE") hands to the
    // running program's command interface; set when one was given.
    static bool FindRemoteCommand(const std::vector<std::string>& arguments, std::string& line);
    // One argument: `param` without its "/" or "-" when `flag` is set.
    void ParseParam(const std::string& param, bool flag, bool last);

    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;

    int m_nGoCount = 0;
    std::vector<std::string> m_goLists;
    bool m_bPlay = false;
    int m_nTimeCodeFormat = 0;
    int m_nHours = 0;
    int m_nMinutes = 0;
    int m_nSeconds = 0;
    // As given: the frame rate is known only once the format is (the
    // configuration file's, unless a "t" flag names one).
    int m_nFrames = 0;
    bool m_bRemoteCommand = false;
    std::string m_strRemoteCommand;

private:
    void ParseProgramFlag(const std::string& param);
    int printArguments_ = 0;  // "pt" takes the printer, driver and port
};

// A flag is written after "-", or after "/" when the text is no full path
// ("/play", not "/home/me/show.kiv" nor a file that is there).
bool IsFlagArgument(const std::string& argument);

// Frames kept within one second of `format` (24, 25, 30 frames, or the
// clock's milliseconds).
int FramesWithinSecond(int frames, int format);

// A plain argument is a workspace unless it names another kind: a name
// without an extension in its last component gets ".workkiv", one ending in
// ".wor" is completed to ".workkiv".
std::string CompleteWorkspaceName(const std::string& name);
