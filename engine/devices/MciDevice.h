#pragma once
// One media-control alias and the command strings the MCI and CD cues send
// through it, including the scripts operators write for MCI cues. Every
// command names the alias; positions are passed as the interpreter's texts.
//
// Threading: the user-interface thread, as the interpreter (platform/mci).
#include <string>

#include "platform/core/Types.h"

class CMCIDevice {
public:
    CMCIDevice() = default;

    // 1 when the interpreter answered 0, else 0.
    int SetTimeFormatMSF();
    int SetTimeFormatMS();
    // The answer; "00:00:00" when the query fails, its code becoming the last error.
    std::string GetStartPosition();
    std::string GetLength();
    std::string GetTrackPosition(int track);
    std::string GetTrackLength(int track);
    // With a callback window the play asks for a completion notice to it.
    int PlayFromTo(const std::string& from, const std::string& to, plat::HWND callback);
    // The code returned becomes the last error.
    int PlayTo(const std::string& to, plat::HWND callback);
    int Stop();
    int Pause();
    int Seek(const std::string& to);
    // Sends the script's lines in order, each with the callback window; the
    // first that fails ends it, its code becoming the last error. A line that
    // names "ALIAS x" makes x the alias; "HANDLE %d" (any case) has the
    // placeholder replaced by `handle` as text, the rest of the line unchanged.
    // 1 when no line failed (an empty script included), else 0.
    int RunScript(const std::string& script, plat::HWND callback, long handle);

    std::string m_strAlias;
    plat::DWORD m_nLastError = 0;

private:
    std::string Query(const std::string& command);
    int Send(const std::string& command, plat::HWND callback = 0);
};

// Adds minutes, seconds and frames to an MSF position text in place
// ("mm:ss:ff", 75 frames a second, minutes wrapping at 100).
void AddMSF(std::string& position, int minutes, int seconds, int frames);
// Adds the other MSF position to the first in place.
void AddMSFStrings(std::string& position, const std::string& other);
// The text of the device's last error.
std::string GetMCIErrorText(const CMCIDevice& device);
