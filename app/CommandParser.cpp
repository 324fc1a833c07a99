/*
 * Reads a command line word by word through a state machine, and reports both what it means and
 * how it could go on. ParseCommand resets everything, then NextToken cuts a word, IsTokenClosed
 * says whether it is finished, and HandleToken tries the readers that the current state allows. A
 * reader that accepts sets complete_; HandleToken stores the value and moves state_ on. Values and
 * shown text sit in slots_, completed text in completion_, and GetStatusText, GetCompletionText
 * and GetParsedArgs build their answers from these, so they describe the latest parse only.
 */
#include "app/CommandParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

#include "lists/SharedFunctions.h"

namespace {

// A keyword and the state it leads to; the state numbers are the cases of HandleToken and must
// agree with MayEnd.
struct Word {
    const char* text;
    int next;  // the parse state after the word; -1 for none
};

// Order decides abbreviations, since FindWord takes the first fit: an open "P" reads as PANIC,
// "PL" as PLAY and "PR" as PREVIOUS. Verbs are tried before the other command words, so "C" is CUE
// and not CLOSE.
constexpr Word kVerbs[] = {{"GO", 1},   {"GOTO", 1},     {"NEXT", 1}, {"PANIC", 1}, {"PAUSE", 1},
                           {"PLAY", 1}, {"PREVIOUS", 1}, {"STOP", 1}, {"CUE", 1}};
// The state belongs to the kind of value the field takes. TIME stands before TIMECODE, so "TIM" is
// read as the shorter word.
constexpr Word kCueFields[] = {{"ASSIGN", 5},   {"DESCRIPTION", 6}, {"CUE#", 7},
                               {"TIME", 8},     {"TIMECODE", 9},    {"TRIGGER", 10},
                               {"UNASSIGN", 5}, {"VOLUME", 11}};
// The state says what may follow: 3 nothing, 2 a cue list, 1 a cue or a list, and the higher ones
// an argument of the word's own.
constexpr Word kCommandWords[] = {
    {"CLOSE", 12},   {"COPY", 13},   {"DELETE", 1},    {"EXIT", 3},     {"HELP", 3},
    {"LEARN", 2},    {"NEW", 16},    {"OPEN", 17},     {"OPTIONS", 3},  {"PRINT", 2},
    {"SAVE", 12},    {"SAVEALL", 3}, {"SAVEAS", 12},   {"SWITCH", 18},  {"TIMECODE", 19},
    {"COLUMN", 20},  {"LIST", 23},   {"PROPERTIES", 26}, {"TRIGGER", 25}, {"QUIT", 3}};
constexpr const char* kFunctionKeys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                         "F7", "F8", "F9", "F10", "F11", "F12"};
constexpr const char* kNamedKeys[] = {"DEL", "END", "ENTER", "ESC", "HOME", "INS", "SPACEBAR", "TAB"};
constexpr const char* kModifiers[] = {"Alt+", "Ctrl+", "Shift+"};
constexpr const char* kTimeCodeFormats[] = {"24", "25", "30", "30D", "CLOCK"};
// Runs parallel to kTimeCodeFormats: an index found there is used here, so both must change
// together.
constexpr int kTimeCodeFormatCodes[] = {TIMECODE_24_FILM, TIMECODE_25_EBU, TIMECODE_30_NONDROP,
                                        TIMECODE_30_DROP, TIMECODE_CLOCK};

// The parse states in which the line may end.
constexpr bool MayEnd(int state) {
    // State 1 is among them because a verb, or a SET with its value, may go without a cue. 14 and
    // 15 are not, because "COPY Q1" still lacks TO and the second cue.
    switch (state) {
        case 1: case 2: case 3: case 12: case 16: case 17: case 18:
        case 19: case 21: case 22: case 24: case 26:
            return true;
        default:
            return false;
    }
}

const char* const kHintCue = "<Invalid: Q#.# | A-Z>";
const char* const kHintList = "<Invalid Cue List: A-Z>";
const char* const kHintCueNumber = "<Invalid: Q#.#>";
const char* const kHintTrigger = "<Invalid: Ctrl+ | Shift+ | Alt+key or #,#,#>";

// Builds "<Invalid: GO GOTO ...>" from the tables themselves, so a new keyword shows up in the
// hint. The second table comes as pointer and count because its length differs from the first's.
template <size_t N>
std::string WordsHint(const Word (&first)[N], const Word* second = nullptr, size_t count = 0) {
    std::string hint = "<Invalid:";
    for (const Word& w : first) hint += std::string(" ") + w.text;
    for (size_t i = 0; i < count; ++i) hint += std::string(" ") + second[i].text;
    return hint + ">";
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool IsLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Starts-with without regard to case.
bool StartsNoCase(const std::string& text, const std::string& prefix) {
    // A prefix longer than the text cannot match, and the check keeps the indexing below in range.
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// A decimal number of the digits in `text`, held at a billion so that no
// typed length overflows it.
int DigitsValue(const std::string& text) {
    // Characters that are no digits are passed over; they do not end the number.
    long long value = 0;
    for (char c : text)
        if (IsDigit(c)) value = std::min(value * 10 + (c - '0'), 1000000000LL);
    return int(value);
}

// A decimal number with an optional fraction, whatever the locale.
double DecimalValue(const std::string& text) {
    // Callers must take a plus sign off first, since from_chars does not accept one; ParseLevels
    // keeps its signs apart. Text without a number gives 0.
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The keyword match of the language: a closed token equals the word, an
// open one is the start of it. -1 when none of the words fits.
template <typename Table, typename Text>
int FindWord(const std::string& token, bool closed, const Table& table, Text text) {
    // An empty token would count as the start of the first word in the table.
    if (token.empty()) return -1;
    for (size_t i = 0; i < std::size(table); ++i) {
        std::string word = text(table[i]);
        // An open "GOT" skips GO, which is shorter than the token, and finds GOTO. Once a blank
        // closes it, "GOT" fits nothing.
        if (closed ? EqualsNoCase(token, word) : StartsNoCase(word, token)) return int(i);
    }
    return -1;
}

std::string WordText(const Word& w) {
    return w.text;
}
std::string ConstText(const char* w) {
    return w;
}

// Two decimals: 12 gives 12.00, 12.5 gives 12.50.
std::string NormaliseCueNumber(const std::string& number) {
    // Happens while only the Q of a cue number has been typed.
    if (number.empty()) return number;
    size_t point = number.find('.');
    if (point == std::string::npos) return number + ".00";
    if (number.size() - point - 1 == 1) return number + "0";
    return number;
}

}  // namespace

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && StartsNoCase(a, b);
}

bool IsCommandVerb(const std::string& word) {
    // Whole words only, without abbreviations; SET and the words of kCommandWords do not count as
    // verbs.
    return std::any_of(std::begin(kVerbs), std::end(kVerbs),
                       [&](const Word& w) { return EqualsNoCase(word, w.text); });
}

bool IsCueField(const std::string& word) {
    return std::any_of(std::begin(kCueFields), std::end(kCueFields),
                       [&](const Word& w) { return EqualsNoCase(word, w.text); });
}

// ------------------------------------------------------------------ parse

bool CCommandParser::ParseCommand(const std::string& line, bool executing) {
    // Executing makes a last unquoted word count as closed, so an abbreviation such as "G" no
    // longer passes for GO.
    executing_ = executing;
    const size_t first = line.find_first_not_of(" \t\r\n");
    const size_t last = line.find_last_not_of(" \t\r\n");
    // With the blanks cut off at both ends, an unquoted last word reaches exactly to the end of
    // the line, and that is how an open word is recognised.
    line_ = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    scan_ = 0;
    complete_ = false;
    slots_.fill(std::string());
    completion_.fill(std::string());
    error_ = false;
    state_ = 0;
    while (scan_ != -1 && !error_) {
        std::string token = NextToken();
        // Reached for an empty line and after a quoted text that ends the line. Leaving before
        // complete_ is cleared keeps the verdict on that text.
        if (token.empty()) break;
        bool closed = IsTokenClosed(token);
        // Cleared for each word, so that only the last one decides.
        complete_ = false;
        HandleToken(token, closed);
    }
    // Two separate verdicts: result_ says that the line may stop in this state, complete_ that its
    // last word is whole. "G" reaches state 1 and gives a true result, but complete_ stays false
    // until "GO" is there.
    result_ = !error_ && MayEnd(state_);
    return result_;
}

std::string CCommandParser::NextToken() {
    size_t pos = size_t(scan_);
    while (pos < line_.size() && IsBlank(line_[pos])) ++pos;
    if (pos >= line_.size()) {
        scan_ = -1;
        return {};
    }
    // Quotes hold blanks together in one token and stay part of it. Without a closing quote the
    // whole rest of the line becomes the token.
    if (line_[pos] == '"') {
        size_t close = line_.find('"', pos + 1);
        if (close == std::string::npos) {
            scan_ = -1;
            return line_.substr(pos);
        }
        // With its closing quote the scan stays on the line, even at its end.
        scan_ = long(close + 1);
        return line_.substr(pos, close + 1 - pos);
    }
    size_t end = pos;
    while (end < line_.size() && !IsBlank(line_[end])) ++end;
    // -1 does two jobs: it ends the loop in ParseCommand and tells IsTokenClosed that the word
    // touches the end of the line.
    scan_ = end < line_.size() ? long(end) : -1;
    return line_.substr(pos, end - pos);
}

bool CCommandParser::IsTokenClosed(const std::string&) const {
    // The operator may still be typing this word, unless the line is being executed.
    if (scan_ == -1) return executing_;
    // A quoted text closed at the line's end, or followed directly by more
    // text, is still open.
    return size_t(scan_) < line_.size() && IsBlank(line_[size_t(scan_)]);
}

// The hint replaces both the shown and the completed text of the slot. The loop stops after this
// word, and what earlier words stored stays in place.
void CCommandParser::Fail(int hintSlot, const std::string& hint) {
    slots_[size_t(hintSlot)] = hint;
    completion_[size_t(hintSlot)] = hint;
    error_ = true;
}

// Only the shown text gets the dots. The completed text goes back into the edit line on Enter,
// where dots would be parsed as input.
void CCommandParser::SetDisplay(int slot, const std::string& shown, bool unfinished,
                                const std::string& completed) {
    slots_[size_t(slot)] = unfinished ? shown + "..." : shown;
    completion_[size_t(slot)] = completed;
}

// The rule the value readers share: a closed token must be acceptable, an open one may be just a
// good beginning. "Q12." passes while open and fails once a blank follows. A refusal returns
// before anything is written, which lets HandleToken try one reader after another on the same
// token.
bool CCommandParser::Finish(bool acceptable, bool closed, int slot, const std::string& shown,
                            const std::string& completed) {
    if (closed && !acceptable) return false;
    complete_ = acceptable;
    // A negative slot leaves the display to the caller. MatchCueNumber needs this, because its
    // numbers go to the cue slot for some commands and to the argument slot for others.
    if (slot >= 0) SetDisplay(slot, shown, !closed && !acceptable, completed);
    return true;
}

void CCommandParser::HandleToken(const std::string& token, bool closed) {
    const std::string upper = Upper(token);
    // COPY and COLUMN build their argument from several words, so the whole argument is displayed
    // again after each piece.
    auto appendArgument = [this](const std::string& piece) {
        slots_[SLOT_ARGUMENT] += piece;
        SetDisplay(SLOT_ARGUMENT_DISPLAY, slots_[SLOT_ARGUMENT]);
    };
    switch (state_) {
        case 0:
            // Stored as typed, with its case and any abbreviation; the full keyword goes to the
            // display slot.
            slots_[SLOT_COMMAND] = token;
            if (MatchCommandVerb(token, closed)) {
                state_ = 1;
            } else if (MatchSet(token, closed)) {
                state_ = 4;
            } else if (int next = MatchCommandWord(token, closed); next >= 0) {
                state_ = next;
            } else {
                Fail(SLOT_COMMAND_DISPLAY,
                     WordsHint(kVerbs, kCommandWords, std::size(kCommandWords)));
            }
            return;
        case 1:
        case 26:
            // The keyword is tried before the list letters: after PROPERTIES an open W reads as
            // the start of WORKSPACE, while {W} names the list.
            if (state_ == 26 && MatchKeyword(token, closed, "WORKSPACE")) {
                slots_[SLOT_ARGUMENT] = "WORKSPACE";
                state_ = 3;
            } else if (MatchCueNumber(token, closed)) {
                // A lone Q lands here while it is open, as the beginning of a cue number. Closed,
                // it is refused as a number and the next branch takes it as list Q; {Q} names that
                // list at once.
                slots_[SLOT_CUE] = upper;
                SetDisplay(SLOT_CUE_DISPLAY, upper);
                state_ = 2;
            } else if (MatchCueList(token, closed)) {
                slots_[SLOT_LIST] = upper;
                state_ = 3;
            } else {
                Fail(SLOT_LIST_DISPLAY, kHintCue);
            }
            return;
        case 2:
            if (MatchCueList(token, closed)) {
                slots_[SLOT_LIST] = upper;
                state_ = 3;
            } else {
                Fail(SLOT_LIST_DISPLAY, kHintList);
            }
            return;
        case 3:
            // The command has all it can take, so one more word is an error whatever it is.
            Fail(SLOT_LIST_DISPLAY, kHintList);
            return;
        case 4:
            slots_[SLOT_FIELD] = token;
            if (int next = MatchCueField(token, closed); next >= 0)
                state_ = next;
            else
                Fail(SLOT_FIELD_DISPLAY, WordsHint(kCueFields));
            return;
        case 5:
        case 6:
        case 8:
        case 9:
        case 11: {
            // Each of these states reads one kind of value for SET. State 1 follows, so the cue or
            // list that the value is for comes after it: SET, field, value, cue, list.
            bool passed = state_ == 5   ? ParseNumberList(token, closed)
                          : state_ == 6 ? MatchQuoted(token, closed)
                          : state_ == 8 ? MatchSeconds(token, closed)
                          : state_ == 9 ? ParseTimeCode(token, closed)
                                        : ParseLevels(token, closed);
            if (passed) {
                // The token itself and not its upper-case form, since a description must keep its
                // case. Its quotes stay on as well.
                slots_[SLOT_ARGUMENT] = token;
                state_ = 1;
                return;
            }
            const char* hint = state_ == 5   ? "<Invalid: #,#,#...>"
                               : state_ == 6 ? "<Invalid: \"Description\">"
                               : state_ == 8 ? "<Invalid: #.#>"
                               : state_ == 9 ? "<Invalid: +-#:#:#.#>"
                                             : "<Invalid: e.g. 2=25:+10>";
            Fail(SLOT_ARGUMENT_DISPLAY, hint);
            return;
        }
        case 7:
            if (MatchCueNumber(token, closed)) {
                // "q12.5" gives the argument "12.50", while the display shows "Q12.5".
                slots_[SLOT_ARGUMENT] = NormaliseCueNumber(token.substr(1));
                SetDisplay(SLOT_ARGUMENT_DISPLAY, upper);
                state_ = 1;
            } else {
                Fail(SLOT_ARGUMENT_DISPLAY, kHintCueNumber);
            }
            return;
        case 10:
        case 25:
            // State 10 comes from SET TRIGGER and 25 from the TRIGGER command; both go on to an
            // optional cue or list.
            if (MatchTrigger(token, closed)) {
                slots_[SLOT_ARGUMENT] = upper;
                state_ = 1;
            } else {
                Fail(SLOT_ARGUMENT_DISPLAY, kHintTrigger);
            }
            return;
        case 12:
            // As after PROPERTIES, WORKSPACE goes before the list letters. A quoted text is kept
            // with its quotes, which tell it from the keyword in the same slot.
            if (MatchKeyword(token, closed, "WORKSPACE")) {
                slots_[SLOT_ARGUMENT] = "WORKSPACE";
                state_ = 3;
            } else if (MatchCueList(token, closed)) {
                slots_[SLOT_LIST] = upper;
                state_ = 3;
            } else if (MatchQuoted(token, closed)) {
                slots_[SLOT_ARGUMENT] = token;
                state_ = 3;
            } else {
                Fail(SLOT_ARGUMENT_DISPLAY, "<Invalid: WORKSPACE | A-Z >");
            }
            return;
        case 13:
            // COPY runs through states 13, 14 and 15 and then 2: "COPY Q1 TO Q2 A" leaves the
            // argument "Q1 TO Q2" and the list A.
            if (MatchCueNumber(token, closed)) {
                slots_[SLOT_ARGUMENT] = upper;
                SetDisplay(SLOT_ARGUMENT_DISPLAY, upper);
                state_ = 14;
            } else {
                Fail(SLOT_ARGUMENT_DISPLAY, kHintCueNumber);
            }
            return;
        case 14:
            if (MatchKeyword(token, closed, "TO")) {
                appendArgument(" TO ");
                state_ = 15;
            } else {
                // Fail replaces the whole slot, so the part already read is put in front of the
                // hint.
                Fail(SLOT_ARGUMENT_DISPLAY, slots_[SLOT_ARGUMENT] + "<Expected: Q#.# TO>");
            }
            return;
        case 15:
            if (MatchCueNumber(token, closed)) {
                appendArgument(upper);
                state_ = 2;
            } else {
                Fail(SLOT_ARGUMENT_DISPLAY, slots_[SLOT_ARGUMENT] + "<Invalid: Q#.# TO Q#.#>");
            }
            return;
        case 16:
        case 18: {
            static const char* const kNew[] = {"CUES", "EFFECTS", "WORKSPACE", nullptr};
            static const char* const kSwitch[] = {"EDIT", "PLAY", nullptr};
            // The lists differ in length and share this loop, which is why each ends in nullptr; a
            // new word must go before it.
            for (const char* const* word = state_ == 16 ? kNew : kSwitch; *word != nullptr; ++word)
                if (MatchKeyword(token, closed, *word)) {
                    slots_[SLOT_ARGUMENT] = *word;
                    state_ = 3;
                    return;
                }
            Fail(SLOT_ARGUMENT_DISPLAY, state_ == 16 ? "<Invalid: CUES | EFFECTS | WORKSPACE>"
                                                     : "<Invalid: EDIT | PLAY>");
            return;
        }
        case 17:
            if (MatchKeyword(token, closed, "WORKSPACE")) {
                slots_[SLOT_ARGUMENT] = "WORKSPACE";
                state_ = 24;
            } else if (MatchQuoted(token, closed)) {
                slots_[SLOT_ARGUMENT] = token;
                state_ = 3;
            } else {
                Fail(SLOT_ARGUMENT_DISPLAY, "<Invalid: WORKSPACE | \"filename\">");
            }
            return;
        case 19: {
            // Formats go before time codes, because an open "24" would also pass as the first
            // digits of a time code. "24:" fits no format and falls through to the time code
            // reader.
            if (ParseTimeCodeFormat(token, closed)) {
                slots_[SLOT_ARGUMENT] = completion_[SLOT_ARGUMENT_DISPLAY];
                state_ = 3;
                return;
            }
            if (ParseTimeCode(token, closed)) {
                slots_[SLOT_ARGUMENT] = token;
                state_ = 3;
                return;
            }
            for (const char* word : {"ON", "OFF", "PLAY", "RESET", "STOP"})
                if (MatchKeyword(token, closed, word)) {
                    slots_[SLOT_ARGUMENT] = word;
                    state_ = 3;
                    return;
                }
            // The clock has no pause: the hint does not offer one.
            Fail(SLOT_ARGUMENT_DISPLAY,
                 "<Invalid: <format> | <timecode>| ON | OFF | PLAY | STOP | RESET>");
            return;
        }
        case 20:
            // STATUS leads to state 21, where one more mode word may follow; the other two go
            // straight to 22.
            for (const Word& w : {Word{"STATUS", 21}, Word{"TIMECODE", 22}, Word{"TYPE", 22}})
                if (MatchKeyword(token, closed, w.text)) {
                    slots_[SLOT_ARGUMENT] = w.text;
                    state_ = w.next;
                    return;
                }
            Fail(SLOT_ARGUMENT_DISPLAY, "<Invalid: TYPE | STATUS | TIMECODE>");
            return;
        case 21:
        case 22: {
            static const Word kStatusWords[] = {
                {"ELAPSE", 22}, {"PERCENT", 22}, {"REMAIN", 22}, {"ON", 2}, {"OFF", 2}};
            for (const Word& w : kStatusWords) {
                // In state 22 no mode word may come any more, so just the words leading to state
                // 2, ON and OFF, are left. "COLUMN STATUS PERCENT ON" goes 20, 21, 22, 2 and
                // collects "STATUS PERCENT ON".
                if (state_ == 22 && w.next != 2) continue;
                if (MatchKeyword(token, closed, w.text)) {
                    appendArgument(std::string(" ") + w.text);
                    state_ = w.next;
                    return;
                }
            }
            if (MatchCueList(token, closed)) {
                slots_[SLOT_LIST] = upper;
                state_ = 3;
                return;
            }
            Fail(SLOT_ARGUMENT_DISPLAY, state_ == 21
                                            ? "<Invalid: PERCENT | REMAIN | ELAPSE | ON | OFF>"
                                            : "<Invalid: ON | OFF>");
            return;
        }
        case 23:
            if (MatchQuoted(token, closed)) {
                slots_[SLOT_ARGUMENT] = token;
                state_ = 3;
            } else if (MatchCueList(token, closed)) {
                slots_[SLOT_LIST] = upper;
                state_ = 3;
            } else {
                Fail(SLOT_ARGUMENT_DISPLAY, "<Invalid: A-Z>");
            }
            return;
        case 24:
            if (MatchQuoted(token, closed)) {
                // MatchQuoted has just set the completion to the file name alone. It is saved
                // before SetDisplay overwrites it and put behind WORKSPACE; otherwise Enter would
                // complete the line to one without that word.
                const std::string completed = completion_[SLOT_ARGUMENT_DISPLAY];
                slots_[SLOT_ARGUMENT] += " " + token;
                SetDisplay(SLOT_ARGUMENT_DISPLAY, slots_[SLOT_ARGUMENT], false,
                           "WORKSPACE " + completed);
                state_ = 3;
            } else {
                Fail(SLOT_ARGUMENT_DISPLAY, "<Invalid: \"filename\">");
            }
            return;
        default:
            // The tables and cases above lead to no state without a case, so this only guards
            // against a new number entered in a table alone.
            error_ = true;
            return;
    }
}

// ------------------------------------------------------------------ keyword readers

void CCommandParser::Matched(const std::string& token, bool closed, const char* word,
                             int displaySlot) {
    // An abbreviation is shown as the full word at once, but is complete only when closed or as
    // long as the word: "PLA" shows PLAY and is still incomplete.
    SetDisplay(displaySlot, word);
    complete_ = closed || token.size() == std::string(word).size();
}

bool CCommandParser::MatchCommandVerb(const std::string& token, bool closed) {
    int i = FindWord(token, closed, kVerbs, WordText);
    if (i < 0) return false;
    Matched(token, closed, kVerbs[i].text, SLOT_COMMAND_DISPLAY);
    return true;
}

bool CCommandParser::MatchSet(const std::string& token, bool closed) {
    if (!MatchKeyword(token, closed, "SET", SLOT_COMMAND_DISPLAY)) return false;
    // Even typed in full, SET is no command without a field.
    complete_ = false;
    return true;
}

int CCommandParser::MatchCueField(const std::string& token, bool closed) {
    int i = FindWord(token, closed, kCueFields, WordText);
    if (i < 0) return -1;
    SetDisplay(SLOT_FIELD_DISPLAY, kCueFields[i].text);
    // A field name still lacks its value, so its length does not matter here as it does in
    // Matched.
    complete_ = false;
    return kCueFields[i].next;
}

int CCommandParser::MatchCommandWord(const std::string& token, bool closed) {
    int i = FindWord(token, closed, kCommandWords, WordText);
    if (i < 0) return -1;
    const Word& w = kCommandWords[i];
    Matched(token, closed, w.text, SLOT_COMMAND_DISPLAY);
    // A word that needs more after it is no command yet.
    if (!MayEnd(w.next)) complete_ = false;
    return w.next;
}

bool CCommandParser::MatchKeyword(const std::string& token, bool closed, const char* word,
                                  int displaySlot) {
    // A table of one word puts a single keyword under the same rule for open and closed tokens as
    // the lists.
    const char* table[] = {word};
    if (FindWord(token, closed, table, ConstText) < 0) return false;
    Matched(token, closed, word, displaySlot);
    return true;
}

// ------------------------------------------------------------------ argument readers

bool CCommandParser::MatchCueNumber(const std::string& token, bool closed) {
    // Q, up to four letters or digits (9999 is the notation's largest
    // whole number), then a point and up to two more.
    if (token.empty() || (token[0] != 'Q' && token[0] != 'q')) return false;
    size_t whole = 0, fraction = 0;
    bool point = false;
    for (size_t i = 1; i < token.size(); ++i) {
        char c = token[i];
        if (IsAlnum(c)) {
            // Just one of the counters moves per character. "Q123.45" ends with 3 and 2 and
            // passes; a fifth character before the point or a third after it refuses the token at
            // once, even while it is open.
            if (point ? ++fraction > 2 : ++whole > 4) return false;
        } else if (c == '.' && !point && whole > 0) {
            point = true;
        } else {
            return false;
        }
    }
    // A bare "Q" and "Q12." are beginnings, not numbers, so they pass only while open.
    const bool acceptable = whole > 0 && (!point || fraction > 0);
    return Finish(acceptable, closed, -1, {}, {});
}

bool CCommandParser::MatchCueList(const std::string& token, bool closed) {
    bool acceptable = false;
    // A list is one letter, or one letter in braces. "{A" passes as unfinished, "{A}" is whole and
    // "AB" is refused.
    if (token.size() == 1) {
        if (!IsLetter(token[0])) return false;
        acceptable = true;
    } else {
        if (token[0] != '{' || token.size() > 3) return false;
        if (token.size() >= 2 && !IsLetter(token[1])) return false;
        if (token.size() == 3 && token[2] != '}') return false;
        acceptable = token.size() == 3;
    }
    const std::string upper = Upper(token);
    return Finish(acceptable, closed, SLOT_LIST_DISPLAY, upper, upper);
}

bool CCommandParser::MatchQuoted(const std::string& token, bool closed) {
    if (token.empty() || token[0] != '"') return false;
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    const bool acceptable = token.size() >= 2 && token.back() == '"';
    // A text with its closing quote is complete whether or not it counts as closed.
    if (closed && !acceptable) return false;
    complete_ = acceptable;
    // An unfinished text completes to itself plus the missing quote, so Enter closes it. Finish is
    // not used because it would not add that quote.
    SetDisplay(SLOT_ARGUMENT_DISPLAY, token, !acceptable, acceptable ? token : token + "\"");
    return true;
}

bool CCommandParser::ParseNumberList(const std::string& token, bool closed, int* firstValue) {
    if (token.empty()) return false;
    // True when a comma may come next and, at the end, when the list is whole. "1,2," is
    // unfinished; ",1" and "1,,2" are refused.
    bool afterDigit = false;
    for (char c : token) {
        if (IsDigit(c))
            afterDigit = true;
        else if (c == ',' && afterDigit)
            afterDigit = false;
        else
            return false;
    }
    if (!Finish(afterDigit, closed, SLOT_ARGUMENT_DISPLAY, token, token)) return false;
    // Only a closed, whole list writes the value: "3,5" gives 3. For an open one the caller's
    // variable keeps what it had.
    if (firstValue != nullptr && closed && afterDigit)
        *firstValue = DigitsValue(token.substr(0, token.find(',')));
    return true;
}

bool CCommandParser::MatchSeconds(const std::string& token, bool closed) {
    size_t i = 0;
    // A sign alone is an acceptable beginning. ".5" is refused, because the point needs a digit
    // before it.
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    size_t whole = 0, fraction = 0;
    bool point = false;
    for (; i < token.size(); ++i) {
        char c = token[i];
        if (IsDigit(c))
            point ? ++fraction : ++whole;
        else if (c == '.' && !point && whole > 0)
            point = true;
        else
            return false;
    }
    if (token.empty()) return false;
    const bool acceptable = whole > 0 && (!point || fraction > 0);
    return Finish(acceptable, closed, SLOT_ARGUMENT_DISPLAY, token, token);
}

bool CCommandParser::ParseTimeCode(const std::string& token, bool closed, CTimeCodeValue* value) {
    if (token.empty()) return false;
    size_t i = 0;
    // 0 means that no sign was written, which differs from a plus. Kept apart from the numbers, a
    // minus also survives in "-0:00:05.10", where the hours are 0.
    int sign = 0;
    if (token[0] == '+' || token[0] == '-') {
        sign = token[0] == '+' ? 1 : -1;
        ++i;
    }
    // Hours, minutes, seconds, frames; each group needs a digit before its
    // separator.
    std::array<std::string, 4> groups{};
    // Index of the group being filled. No separator is accepted at 3, so it stays inside the
    // array. The frames may follow a point or a colon: "1:02:03:04" reads like "1:02:03.04".
    size_t group = 0;
    for (; i < token.size(); ++i) {
        char c = token[i];
        if (IsDigit(c)) {
            groups[group] += c;
        } else if (!groups[group].empty() &&
                   ((c == ':' && group < 3) || (c == '.' && group == 2))) {
            ++group;
        } else {
            return false;
        }
    }
    const bool acceptable = group == 3 && !groups[3].empty();
    if (!Finish(acceptable, closed, SLOT_ARGUMENT_DISPLAY, token, token)) return false;
    if (value != nullptr && closed && acceptable) {
        value->m_nHours = DigitsValue(groups[0]);
        value->m_nMinutes = DigitsValue(groups[1]);
        value->m_nSeconds = DigitsValue(groups[2]);
        value->m_nFrames = DigitsValue(groups[3]);
        value->m_nSign = sign;
    }
    return true;
}

bool CCommandParser::ParseTimeCodeFormat(const std::string& token, bool closed, int* format) {
    int i = FindWord(token, closed, kTimeCodeFormats, ConstText);
    if (i < 0) return false;
    Matched(token, closed, kTimeCodeFormats[i], SLOT_ARGUMENT_DISPLAY);
    // Written for an open token as well, unlike in the other readers: "3" already gives the code
    // of "30".
    if (format != nullptr) *format = kTimeCodeFormatCodes[i];
    return true;
}

bool CCommandParser::ParseLevels(const std::string& token, bool closed, CLevelSpec* levels) {
    if (token.empty()) return false;
    // Per item: [channel=][+|-]level[.fraction][:[+|-]level[.fraction]]
    enum { ItemStart, Channel, AfterEquals, Sign, Level, Point, Fraction } at = ItemStart;
    // Says which side is being read. In "2=25:+10" the "=" turns 2 into the channel, the colon
    // stores 25 as the left level and sets this flag, the plus goes to rightSign, and the 10 left
    // at the end becomes the right level.
    bool right = false;
    CLevelSpec item;
    std::string number;
    // Clears the digits after storing them, or the next number would be appended to this one.
    auto store = [&](bool toRight) {
        double v = DecimalValue(number);
        (toRight ? item.right : item.left) = v;
        number.clear();
    };
    for (char c : token) {
        const bool sign = c == '+' || c == '-';
        switch (at) {
            case ItemStart:
            case AfterEquals:
                // Only a new item starts afresh. After "=" or ":" the same item goes on and must
                // keep its channel and left level.
                if (at == ItemStart) {
                    item = CLevelSpec{};
                    item.channel = 0;
                    right = false;
                }
                if (IsDigit(c)) {
                    number += c;
                    // Digits at the start of an item may be a channel or a level, and only a
                    // following "=" tells. Without one, "25" ends in Channel and counts as a level
                    // with channel 0.
                    at = at == ItemStart ? Channel : Level;
                } else if (sign) {
                    (right ? item.rightSign : item.leftSign) = c == '+' ? 1 : -1;
                    at = Sign;
                } else {
                    return false;
                }
                break;
            case Sign:
                if (!IsDigit(c)) return false;
                number += c;
                at = Level;
                break;
            case Channel:
            case Level:
            case Fraction:
                if (IsDigit(c)) {
                    number += c;
                } else if (c == '=' && at == Channel) {
                    item.channel = DigitsValue(number);
                    number.clear();
                    at = AfterEquals;
                } else if (c == '.' && at != Fraction) {
                    number += c;
                    at = Point;
                } else if (c == ':' && !right) {
                    // The branch needs right to be false, so a second colon in one item falls
                    // through to the refusal.
                    store(false);
                    right = true;
                    at = AfterEquals;
                } else if (c == ',') {
                    // Earlier items are checked like the last, but the next one resets item, so
                    // "1=10,2=20" hands out channel 2 with level 20.
                    store(right);
                    at = ItemStart;
                } else {
                    return false;
                }
                break;
            case Point:
                if (!IsDigit(c)) return false;
                number += c;
                at = Fraction;
                break;
        }
    }
    const bool acceptable = at == Channel || at == Level || at == Fraction;
    if (!Finish(acceptable, closed, SLOT_ARGUMENT_DISPLAY, token, token)) return false;
    if (levels != nullptr && closed && acceptable) {
        // No separator follows the last number, so it is stored here. Without a colon the one
        // level serves both sides: "3=50" gives left 50 and right 50.
        store(right);
        if (!right) {
            item.right = item.left;
            item.rightSign = item.leftSign;
        }
        *levels = item;
    }
    return true;
}

bool CCommandParser::ParseKey(const std::string& token, bool closed, CKeySpec* key) {
    if (token.empty()) return false;
    CKeySpec spec;
    std::string shown, completed;
    bool hasKey = false, partial = false;
    std::string rest = token;
    // Each round takes one modifier off the front until a key is found. "ctrl+shift+f5" leaves
    // "shift+f5", then "f5", and is shown as "Ctrl+Shift+F5". Modifiers may come in any order.
    while (!rest.empty()) {
        // A single character is a key by itself, before any word is tried: "F" is the key F, and
        // "F1" a function key.
        if (rest.size() == 1) {
            spec.keyName = Upper(rest);
            shown += spec.keyName;
            hasKey = true;
            break;
        }
        int i = FindWord(rest, closed, kFunctionKeys, ConstText);
        const char* keyWord = i >= 0 ? kFunctionKeys[i] : nullptr;
        if (keyWord == nullptr) {
            i = FindWord(rest, closed, kNamedKeys, ConstText);
            if (i >= 0) keyWord = kNamedKeys[i];
        }
        if (keyWord != nullptr) {
            spec.keyName = keyWord;
            shown += keyWord;
            hasKey = true;
            // A key name begun but not finished, such as "ent" for ENTER; when closed, FindWord
            // has already asked for the whole name.
            partial = rest.size() < std::string(keyWord).size();
            break;
        }
        const char* modifier = nullptr;
        for (const char* m : kModifiers)
            if (StartsNoCase(rest, m) || (!closed && StartsNoCase(m, rest))) {
                modifier = m;
                break;
            }
        if (modifier == nullptr) return false;
        shown += modifier;
        // A whole modifier is cut off and the loop goes on. One just begun, such as "Ct", is the
        // end of the text, so there is nothing more to read.
        if (StartsNoCase(rest, modifier)) {
            const std::string m = modifier;
            (m == "Alt+" ? spec.alt : m == "Ctrl+" ? spec.ctrl : spec.shift) = 1;
            rest = rest.substr(m.size());
        } else {
            partial = true;
            break;
        }
    }
    completed = shown;
    // "Ctrl+" has no key yet and "ent" is only part of one; both are shown with dots while open
    // and refused when closed.
    const bool acceptable = hasKey && !partial;
    if (closed && !acceptable) return false;
    complete_ = acceptable;
    SetDisplay(SLOT_ARGUMENT_DISPLAY, shown, !acceptable, completed);
    if (key != nullptr && closed && acceptable) *key = spec;
    return true;
}

bool CCommandParser::ParseMidiTriple(const std::string& token, bool closed, CMidiSpec* midi) {
    if (token.empty()) return false;
    std::array<std::string, 3> parts{};
    // The first part is hexadecimal, the other two are decimal: "90,60,100" gives the status 144
    // and the data 60 and 100. A comma needs a digit before it, and a third comma is refused.
    size_t part = 0;
    for (char c : token) {
        if (c == ',' && !parts[part].empty() && part < 2)
            ++part;
        else if (part == 0 ? IsHex(c) : IsDigit(c))
            parts[part] += c;
        else
            return false;
    }
    const bool acceptable = part == 2 && !parts[2].empty();
    const std::string upper = Upper(token);
    if (!Finish(acceptable, closed, SLOT_ARGUMENT_DISPLAY, upper, upper)) return false;
    if (midi != nullptr && closed && acceptable) {
        // More than eight hexadecimal digits would not fit: the last eight count.
        const std::string hex = parts[0].size() > 8 ? parts[0].substr(parts[0].size() - 8) : parts[0];
        // The mask clears the top bit of the 32, so that the status does not turn negative as an
        // int.
        midi->status = int(HexTextToInt(hex) & 0x7FFFFFFF);
        midi->data1 = DigitsValue(parts[1]);
        midi->data2 = DigitsValue(parts[2]);
    }
    return true;
}

bool CCommandParser::MatchTrigger(const std::string& token, bool closed) {
    // Keys go first, so "9" alone is the key 9. "90" is no key and is read as the start of a
    // triple.
    return ParseKey(token, closed) || ParseMidiTriple(token, closed);
}

// ------------------------------------------------------------------ results

std::string CCommandParser::GetStatusText() const {
    // Both verdicts are needed: "COPY Q1" ends in a whole word, but its state may not end the
    // line, so it is shown as invalid.
    std::string text = result_ && complete_ ? "Accepted:\t" : "Invalid :\t\t";
    text += slots_[SLOT_COMMAND_DISPLAY];
    for (int slot = SLOT_FIELD_DISPLAY; slot < SLOT_COUNT; ++slot)
        if (!slots_[size_t(slot)].empty()) text += " " + slots_[size_t(slot)];
    return text;
}

std::string CCommandParser::GetCompletionText() const {
    // The shown text decides whether a slot takes part, the completed text is what gets added. A
    // quoted text shown with dots thus comes back with its closing quote instead.
    std::string text = completion_[SLOT_COMMAND_DISPLAY];
    for (int slot = SLOT_FIELD_DISPLAY; slot < SLOT_COUNT; ++slot)
        if (!slots_[size_t(slot)].empty()) text += " " + completion_[size_t(slot)];
    return text;
}

bool CCommandParser::GetParsedArgs(std::string& command, std::string& field,
                                   std::string& argument, std::string& cueNumber,
                                   std::string& list) const {
    command = slots_[SLOT_COMMAND];
    field = slots_[SLOT_FIELD];
    argument = slots_[SLOT_ARGUMENT];
    const std::string& cue = slots_[SLOT_CUE];
    // The Q is cut off and two decimals are filled in: "Q12" gives "12.00".
    cueNumber = cue.empty() ? std::string() : NormaliseCueNumber(cue.substr(1));
    list.clear();
    // Looking for the first letter skips an opening brace, so "{A}" and "a" both give "A". Without
    // a list the text stays empty.
    for (char c : slots_[SLOT_LIST])
        if (IsLetter(c)) {
            list = std::string(1, char(std::toupper(static_cast<unsigned char>(c))));
            break;
        }
    // Tells whether the last word was whole; whether the line may end there is the answer of
    // ParseCommand.
    return complete_;
}
