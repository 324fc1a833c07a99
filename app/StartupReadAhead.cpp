#include "app/StartupReadAhead.h"

#include "app/CommandLineInfo.h"
#include "lists/ShowReadAhead.h"

void ReadStartupShowAhead(const std::vector<std::string>& arguments) {
    // A remote command is for the program that runs; nothing is opened.
    if (std::string line; CAppCommandLineInfo::FindRemoteCommand(arguments, line)) return;
    CAppCommandLineInfo info;
    info.Parse(arguments);
    if (info.m_nShellCommand == CAppCommandLineInfo::FileOpen)
        CShowReadAhead::Start(info.m_strFileName);
}
