/*
 * Builds command strings around the stored alias, hands them to the interpreter, and does the
 * arithmetic on the position texts that come back. A script run sets the alias that the later
 * commands name, so it normally comes first. Transport commands reduce the interpreter's code to 1
 * or 0, while queries, PlayTo and RunScript also keep it for GetMCIErrorText.
 */
#include "engine/devices/MciDevice.h"

#include <cstdio>
#include <cstdlib>

#include "platform/mci/Mci.h"

namespace {

// Well formed as a position, so a failed query can still go through AddMSF, where it counts as
// zero.
constexpr const char* kNoPosition = "00:00:00";

// Changes ASCII letters only and keeps the length, so an offset found in the result is valid in
// the original text.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// The decimal number at the start of up to two characters from `at`; 0 when
// there is none (a short or damaged position text).
int Field(const std::string& text, size_t at) {
    int value = 0;
    for (size_t i = at; i < text.size() && i < at + 2; ++i) {
        if (text[i] < '0' || text[i] > '9') break;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The frames are the last two characters of the text.
int FramesField(const std::string& text) {
    return Field(text, text.size() >= 2 ? text.size() - 2 : 0);
}

// The second remainder brings a negative value into 0 to n - 1: Mod(-1, 75) is 74. n must be
// positive.
int Mod(long long value, int n) {
    return int(((value % n) + n) % n);
}

}  // namespace

int CMCIDevice::Send(const std::string& command, plat::HWND callback) {
    return plat::mci::SendString(command, nullptr, callback) == 0 ? 1 : 0;
}

// Success leaves m_nLastError as it was, so a caller that wants to tell a failure from a real zero
// clears it first.
std::string CMCIDevice::Query(const std::string& command) {
    std::string answer;
    if (plat::mci::MCIERROR rc = plat::mci::SendString(command, &answer, 0)) {
        m_nLastError = rc;
        return kNoPosition;
    }
    return answer;
}

int CMCIDevice::SetTimeFormatMSF() {
    return Send("set " + m_strAlias + " time format msf");
}
int CMCIDevice::SetTimeFormatMS() {
    return Send("set " + m_strAlias + " time format ms");
}
std::string CMCIDevice::GetStartPosition() {
    return Query("status " + m_strAlias + " start position");
}
std::string CMCIDevice::GetLength() {
    return Query("status " + m_strAlias + " length");
}
std::string CMCIDevice::GetTrackPosition(int track) {
    return Query("status " + m_strAlias + " position track " + std::to_string(track));
}
std::string CMCIDevice::GetTrackLength(int track) {
    return Query("status " + m_strAlias + " length track " + std::to_string(track));
}

int CMCIDevice::PlayFromTo(const std::string& from, const std::string& to, plat::HWND callback) {
    std::string command = "play " + m_strAlias + " from " + from + " to " + to;
    if (callback) command += " notify";
    return Send(command, callback);
}

int CMCIDevice::PlayTo(const std::string& to, plat::HWND callback) {
    std::string command = "play " + m_strAlias + " to " + to;
    if (callback) command += " notify";
    // Stored on success too, which clears an earlier error.
    m_nLastError = plat::mci::SendString(command, nullptr, callback);
    return m_nLastError == 0 ? 1 : 0;
}

int CMCIDevice::Stop() {
    return Send("stop " + m_strAlias);
}
int CMCIDevice::Pause() {
    return Send("pause " + m_strAlias);
}
int CMCIDevice::Seek(const std::string& to) {
    return Send("seek " + m_strAlias + " to " + to);
}

int CMCIDevice::RunScript(const std::string& script, plat::HWND callback, long handle) {
    size_t start = 0;
    // With start equal to the size the pass yields an empty line, which is skipped; this is how an
    // empty script returns 1.
    while (start <= script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        std::string line = script.substr(start, end - start);
        start = end + 1;
        if (size_t cr = line.find('\r'); cr != std::string::npos) line.erase(cr);

        const std::string upper = Upper(line);
        // The alias is taken before the line is sent, so it stays set even if that line then
        // fails. It ends at the next blank or the end of the line.
        if (size_t at = upper.find("ALIAS "); at != std::string::npos) {
            const size_t from = at + 6;
            const size_t blank = line.find(' ', from);
            m_strAlias =
                line.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
        }
        // The placeholder is replaced where it stands, as text: the line is
        // never a format, so per-cent signs elsewhere reach the device as written.
        if (size_t at = upper.find("HANDLE %D"); at != std::string::npos)
            line.replace(at + 7, 2, std::to_string(handle));

        if (line.empty()) continue;
        if (plat::mci::MCIERROR rc = plat::mci::SendString(line, nullptr, callback)) {
            m_nLastError = rc;
            return 0;
        }
    }
    return 1;
}

// Carries run upwards from frames to minutes: "01:59:74" plus one frame gives f = 75, s = 60, m =
// 2, hence "02:00:00". Missing or unreadable fields count as 0.
void AddMSF(std::string& position, int minutes, int seconds, int frames) {
    const long long f = FramesField(position) + (long long)frames;
    const long long s = Field(position, 3) + (long long)seconds + f / 75;
    const long long m = Field(position, 0) + (long long)minutes + s / 60;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", Mod(m, 100), Mod(s, 60), Mod(f, 75));
    position = text;
}

// The fields of the other text are read as numbers before the first is rewritten, so both may be
// the same string.
void AddMSFStrings(std::string& position, const std::string& other) {
    AddMSF(position, Field(other, 0), Field(other, 3), FramesField(other));
}

std::string GetMCIErrorText(const CMCIDevice& device) {
    return plat::mci::GetErrorString(device.m_nLastError);
}
