/*
 * Turns the program's arguments into the fields of one object. Parse first looks for a remote
 * command, then walks the arguments in order: IsFlagArgument sorts each into flag or plain text,
 * and ParseParam takes a plain one as the file name or printer and a flag as one of the
 * framework's, before ParseProgramFlag tries the program's own. Order matters: a later document
 * request replaces an earlier one, and plain text is read in the light of the flags before it.
 */
#include "app/CommandLineInfo.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/core/TimeCodeConversion.h"

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The decimal integer at the start of `text`; 0 without digits.
int LeadingNumber(const std::string& text) {
    // The first other character ends the number: "12x" gives 12, and "-5" gives 0 because the
    // minus sign is no digit.
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = std::min<long>(value * 10 + (c - '0'), 1000000000L);
    }
    return int(value);
}

size_t LastComponentStart(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

// Both 30-frame formats and an unknown one use the rate of 30. 27 frames at 25 a second give 2;
// the whole second is dropped, not carried.
int FramesWithinSecond(int frames, int format) {
    int rate = 30;
    switch (format) {
        case TIMECODE_25_EBU:
            rate = 25;
            break;
        case TIMECODE_24_FILM:
            rate = 24;
            break;
        case TIMECODE_CLOCK:
            rate = 1000;
            break;
        default:
            break;
    }
    return frames % rate;
}

std::string CompleteWorkspaceName(const std::string& name) {
    size_t dot = name.rfind('.');
    // A dot in a folder name is not an extension.
    if (dot == std::string::npos || dot < LastComponentStart(name)) return name + ".workkiv";
    // At most seven characters, the length of "workkiv", are compared, so "show.wor" is completed
    // while "show.workkiv" stays as it is.
    if (Lower(name.substr(dot + 1, 7)) == "wor") return name + "kkiv";
    return name;
}

bool IsFlagArgument(const std::string& argument) {
    if (argument.size() < 2) return false;
    if (argument[0] == '-') return true;
    if (argument[0] != '/') return false;
    // "/play" is a flag, "/home/me/show.kiv" a file: a full path has a second
    // slash or names something that is there.
    if (argument.find('/', 1) != std::string::npos) return false;
    // With the error code a failed lookup does not throw; such a text counts as not there, and so
    // as a flag.
    std::error_code ec;
    return !std::filesystem::exists(argument, ec);
}

bool CAppCommandLineInfo::FindRemoteCommand(const std::vector<std::string>& arguments,
                                            std::string& line) {
    // The first match wins. A trailing "--command" still answers true, with an empty line; `line`
    // keeps its old value when there is no match.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--command") {
            line = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
            return true;
        }
        if (a.rfind("--command=", 0) == 0) {
            line = a.substr(10);
            return true;
        }
    }
    return false;
}

void CAppCommandLineInfo::Parse(const std::vector<std::string>& arguments) {
    m_bRemoteCommand = FindRemoteCommand(arguments, m_strRemoteCommand);
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // The remote command's line is no file name.
        if (a == "--command") {
            ++i;
            continue;
        }
        if (a.rfind("--command=", 0) == 0) continue;
        bool flag = IsFlagArgument(a);
        ParseParam(flag ? a.substr(1) : a, flag, i + 1 == arguments.size());
    }
}

void CAppCommandLineInfo::ParseParam(const std::string& param, bool flag, bool) {
    if (!flag) {
        if (m_strFileName.empty()) {
            m_strFileName = CompleteWorkspaceName(param);
            // Only the untouched default turns into opening, so "/p show.workkiv" stays a print
            // request for that file.
            if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
        } else if (m_nShellCommand == FilePrintTo && printArguments_ > 0) {
            // "pt" names the file, then the printer, driver and port; only
            // the printer's name is kept.
            if (printArguments_-- == 3) m_strPrinterName = param;
        }
        return;
    }
    // The framework's own flags.
    std::string lower = Lower(param);
    if (lower == "p") {
        m_nShellCommand = FilePrint;
    } else if (lower == "pt") {
        m_nShellCommand = FilePrintTo;
        // For "/pt a.kiv P D X" the file name takes a.kiv, then the count of 3 picks P as the
        // printer, and 2 and 1 let D and X pass unused.
        printArguments_ = 3;
    } else if (lower == "dde") {
        m_bShowSplash = false;
        m_nShellCommand = FileDDE;
    } else if (lower == "embedding") {
        m_bShowSplash = false;
        m_bRunEmbedded = true;
    } else if (lower == "automation") {
        m_bShowSplash = false;
        m_bRunAutomated = true;
    } else if (lower == "nologo") {
        m_bShowSplash = false;
    }
    ParseProgramFlag(param);
}

void CAppCommandLineInfo::ParseProgramFlag(const std::string& param) {
    // Whole words are tested before the one-letter flags, because "shellnewcues" begins with s and
    // would otherwise set the seconds. The words ignore case; the letters g, t, h, m, s and f must
    // be lower case.
    std::string lower = Lower(param);
    if (lower == "shellneweffects") {
        m_nShellCommand = FileNewEffects;
    } else if (lower == "shellnewcues") {
        m_nShellCommand = FileNewCues;
    } else if (lower == "shellnewworkspace") {
        m_nShellCommand = FileNewWorkspace;
    } else if (!param.empty() && param[0] == 'g') {
        ++m_nGoCount;
        std::string name = param.substr(1);
        // "gA.12" adds the list A. A bare "g" adds an empty name, so m_nGoCount and m_goLists stay
        // in step.
        m_goLists.push_back(name.substr(0, name.find('.')));
    } else if (lower == "play") {
        m_bPlay = true;
    } else if (!param.empty() && param[0] == 't') {
        // A value that is none of these leaves the format as it was.
        std::string value = Lower(param.substr(1));
        if (value == "25")
            m_nTimeCodeFormat = TIMECODE_25_EBU;
        else if (value == "24")
            m_nTimeCodeFormat = TIMECODE_24_FILM;
        else if (value == "30")
            m_nTimeCodeFormat = TIMECODE_30_NONDROP;
        else if (value == "30d")
            m_nTimeCodeFormat = TIMECODE_30_DROP;
        else if (value == "clock")
            m_nTimeCodeFormat = TIMECODE_CLOCK;
    } else if (!param.empty() && param[0] == 'h') {
        // Times beyond the range wrap instead of failing: "h25" gives 1.
        m_nHours = LeadingNumber(param.substr(1)) % 24;
    } else if (!param.empty() && param[0] == 'm') {
        m_nMinutes = LeadingNumber(param.substr(1)) % 60;
    } else if (!param.empty() && param[0] == 's') {
        m_nSeconds = LeadingNumber(param.substr(1)) % 60;
    } else if (!param.empty() && param[0] == 'f') {
        m_nFrames = LeadingNumber(param.substr(1));
    }
}
