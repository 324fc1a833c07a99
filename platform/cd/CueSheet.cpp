/*
 * Reads a CUE sheet in one pass, cutting the text into lines and each line into words, and turns
 * the FILE, TRACK and INDEX commands into two lists. The sheet being built is the only state
 * between lines: a TRACK belongs to the last FILE and an INDEX to the last TRACK, so the order of
 * lines carries the meaning. The first error ends the parse through Fail and leaves in the sheet
 * what was read before it.
 */
#include "platform/cd/CueSheet.h"

#include <cctype>

namespace plat::cd {

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    // toupper takes an unsigned char value or EOF; a plain char above 0x7F may be negative, hence
    // the cast.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The next word of a line: a quoted text (without its quotes) or a run of
// non-blanks. False at the end of the line or for an unclosed quote.
bool NextWord(std::string_view& line, std::string& word) {
    // The line is shortened only on success. From "My Disc.bin" BINARY the first call takes My
    // Disc.bin and leaves the blank and BINARY for the next one.
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return false;
    // A quote counts only at the start of a word. An empty pair of quotes gives true with an empty
    // word, so FILE tests its name separately.
    if (line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        word.assign(line.substr(i + 1, close - i - 1));
        line.remove_prefix(close + 1);
        return true;
    }
    size_t end = i;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    word.assign(line.substr(i, end - i));
    line.remove_prefix(end);
    return true;
}

bool RestIsBlank(std::string_view line) {
    for (char c : line)
        if (!IsBlank(c)) return false;
    return true;
}

// A decimal number of at most `digits` digits.
bool Number(std::string_view text, int digits, int& value) {
    // The length cap also keeps the int from overflowing: the callers here allow four digits at
    // most.
    if (text.empty() || text.size() > size_t(digits)) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// "mm:ss:ff", minutes up to four digits.
bool Time(std::string_view text, int32_t& frames) {
    const size_t a = text.find(':');
    if (a == std::string_view::npos) return false;
    const size_t b = text.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    int m, s, f;
    if (!Number(text.substr(0, a), 4, m) || !Number(text.substr(a + 1, b - a - 1), 2, s) ||
        !Number(text.substr(b + 1), 2, f) || s > 59 || f > 74)
        return false;
    // A second has 75 frames: 02:30:10 gives (2 * 60 + 30) * 75 + 10 = 11260. The largest input,
    // 9999:59:74, gives 44999999, which fits an int32_t.
    frames = (m * 60 + s) * 75 + f;
    return true;
}

// Returns false in every case, so a caller can report and leave in one statement. A null error
// drops the text.
bool Fail(std::string* error, int line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

}  // namespace

bool ParseCueSheet(std::string_view text, CueSheet& sheet, std::string* error) {
    sheet = CueSheet{};
    if (text.size() > kMaxCueSheetBytes) return Fail(error, 0, "the sheet is too long");
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string command;
        if (!NextWord(line, command)) continue;
        command = Upper(command);
        if (command == "FILE") {
            std::string name, type;
            if (!NextWord(line, name) || !NextWord(line, type) || !RestIsBlank(line) ||
                name.empty())
                return Fail(error, lineNumber, "a FILE line needs a name and a type");
            if (sheet.files.size() >= 99) return Fail(error, lineNumber, "too many files");
            sheet.files.push_back({name, Upper(type)});
        } else if (command == "TRACK") {
            std::string number, mode;
            int n = 0;
            if (!NextWord(line, number) || !NextWord(line, mode) || !RestIsBlank(line) ||
                !Number(number, 2, n))
                return Fail(error, lineNumber, "a TRACK line needs a number and a mode");
            if (sheet.files.empty()) return Fail(error, lineNumber, "a TRACK before any FILE");
            // Numbers run without gaps from 1: after track 3 only 4 is taken.
            const int expected = sheet.tracks.empty() ? 1 : sheet.tracks.back().number + 1;
            if (n != expected || n > 99)
                return Fail(error, lineNumber,
                            "track " + std::to_string(n) + " where " + std::to_string(expected) +
                                " was due");
            // Ensures that the comparison under INDEX finds a real position in the track before,
            // not the -1 of an unset one.
            if (!sheet.tracks.empty() && sheet.tracks.back().index1 < 0)
                return Fail(error, lineNumber, "the track before has no INDEX 01");
            CueSheet::Track track;
            track.number = n;
            track.audio = Upper(mode) == "AUDIO";
            track.file = int(sheet.files.size()) - 1;
            sheet.tracks.push_back(track);
        } else if (command == "INDEX") {
            std::string number, time;
            int n = 0;
            int32_t frames = 0;
            if (!NextWord(line, number) || !NextWord(line, time) || !RestIsBlank(line) ||
                !Number(number, 2, n) || !Time(time, frames))
                return Fail(error, lineNumber, "an INDEX line needs a number and mm:ss:ff");
            if (sheet.tracks.empty()) return Fail(error, lineNumber, "an INDEX before any TRACK");
            // Other indexes must be well formed and follow a TRACK, but they are not kept.
            if (n != 1) continue;
            CueSheet::Track& track = sheet.tracks.back();
            if (track.index1 >= 0) return Fail(error, lineNumber, "a second INDEX 01");
            if (sheet.tracks.size() > 1) {
                const CueSheet::Track& before = sheet.tracks[sheet.tracks.size() - 2];
                // Positions count from the start of a file, so they compare only within one. An
                // equal position is refused too, as the track before would have no length.
                if (before.file == track.file && frames <= before.index1)
                    return Fail(error, lineNumber, "INDEX 01 does not come after the last one");
            }
            track.index1 = frames;
        }
        // Every other command says nothing about where the sound is.
    }
    if (sheet.tracks.empty()) return Fail(error, lineNumber, "no TRACK");
    // The same check under TRACK runs when the next track begins, so the last track needs its own.
    if (sheet.tracks.back().index1 < 0)
        return Fail(error, lineNumber, "the last track has no INDEX 01");
    return true;
}

}  // namespace plat::cd
