#pragma once
// The command language of the command interface console: a tokenizer, the
// keyword tables, the parse states of the grammar, the status line and
// completion of a typed line, and the argument readers that the executor
// calls again, with an out record, to decode what the parse accepted.
//
// A plain value without windows; any one thread at a time.
#include <array>
#include <string>

#include "app/TimeCodeValue.h"

// A key for a hot key: modifiers and the canonical key name (or the one
// character typed).
struct CKeySpec {
    int ctrl = 0;
    int alt = 0;
    int shift = 0;
    std::string keyName;
};

// A MIDI trigger: status (read in hexadecimal), data 1 and data 2.
struct CMidiSpec {
    int status = 0;
    int data1 = 0;
    int data2 = 0;
};

// One level item: its channel (-1 after Reset, 0 when the item names none),
// the left and right levels in decibels below full level, and their signs
// (0 absolute, +1 raise, -1 lower).
struct CLevelSpec {
    void Reset() { *this = CLevelSpec{}; }
    int channel = -1;
    double left = 0;
    double right = 0;
    int leftSign = 0;
    int rightSign = 0;
};

class CCommandParser {
public:
    // Slots 0 to 4 carry values to the executor; 5 to 9 are the display.
    enum Slot {
        SLOT_COMMAND,
        SLOT_FIELD,
        SLOT_ARGUMENT,
        SLOT_CUE,
        SLOT_LIST,
        SLOT_COMMAND_DISPLAY,
        SLOT_FIELD_DISPLAY,
        SLOT_ARGUMENT_DISPLAY,
        SLOT_CUE_DISPLAY,
        SLOT_LIST_DISPLAY,
        SLOT_COUNT
    };
    static constexpr size_t kMaxLine = 128;

    // Parses `line`; true when no token failed and the line may end where
    // it does. `executing` is set for the parse that precedes an execution:
    // the last token then counts as closed.
    bool ParseCommand(const std::string& line, bool executing = false);

    // "Accepted:" and a tab, or "Invalid :" and two tabs, then the display.
    std::string GetStatusText() const;
    // What Enter writes into the line when it completes it: the display
    // with every word spelled out, an unfinished quoted text closed, and
    // none of the "..." marks of pieces still being typed.
    std::string GetCompletionText() const;

    // The parsed command for the executor. The cue number is normalised to
    // two decimals (Q12 gives 12.00), the list is one upper-case letter.
    // Returns the complete flag.
    bool GetParsedArgs(std::string& command, std::string& field, std::string& argument,
                       std::string& cueNumber, std::string& list) const;

    // The argument readers. Each returns whether the token passes; as a side
    // effect it writes the complete flag and its display slot. The out
    // records are filled only for a closed token that is acceptable.
    bool ParseNumberList(const std::string& token, bool closed, int* firstValue = nullptr);
    bool ParseLevels(const std::string& token, bool closed, CLevelSpec* levels = nullptr);
    bool ParseTimeCode(const std::string& token, bool closed, CTimeCodeValue* value = nullptr);
    // `format`: the TimeCodeFormat of the word read.
    bool ParseTimeCodeFormat(const std::string& token, bool closed, int* format = nullptr);
    bool ParseKey(const std::string& token, bool closed, CKeySpec* key = nullptr);
    bool ParseMidiTriple(const std::string& token, bool closed, CMidiSpec* midi = nullptr);

    const std::string& GetSlot(int slot) const { return slots_[size_t(slot)]; }
    bool IsComplete() const { return complete_; }
    bool HasError() const { return error_; }

private:
    // The tokenizer over the working line.
    std::string NextToken();
    bool IsTokenClosed(const std::string& token) const;
    void HandleToken(const std::string& token, bool closed);

    // Keyword readers. A word matched is shown spelled out; it is complete
    // when the token is closed or has the word's whole length.
    void Matched(const std::string& token, bool closed, const char* word, int displaySlot);
    bool MatchCommandVerb(const std::string& token, bool closed);
    bool MatchSet(const std::string& token, bool closed);
    int MatchCueField(const std::string& token, bool closed);
    int MatchCommandWord(const std::string& token, bool closed);
    bool MatchKeyword(const std::string& token, bool closed, const char* word,
                      int displaySlot = SLOT_ARGUMENT_DISPLAY);
    // Argument readers without an out record.
    bool MatchCueNumber(const std::string& token, bool closed);
    bool MatchCueList(const std::string& token, bool closed);
    bool MatchQuoted(const std::string& token, bool closed);
    bool MatchSeconds(const std::string& token, bool closed);
    bool MatchTrigger(const std::string& token, bool closed);

    // Writes a display slot: `shown` in the status line, `completed` for
    // completion; "..." follows the shown text while the piece is unfinished.
    void SetDisplay(int slot, const std::string& shown, bool unfinished,
                    const std::string& completed);
    void SetDisplay(int slot, const std::string& text) { SetDisplay(slot, text, false, text); }
    // An argument reader's verdict: fails a closed token that is not
    // acceptable, else sets the complete flag and writes the display.
    bool Finish(bool acceptable, bool closed, int slot, const std::string& shown,
                const std::string& completed);
    void Fail(int hintSlot, const std::string& hint);

    std::array<std::string, SLOT_COUNT> slots_{};
    std::array<std::string, SLOT_COUNT> completion_{};
    std::string line_;
    long scan_ = 0;
    int state_ = 0;
    bool executing_ = false;
    bool complete_ = false;
    bool error_ = false;
    bool result_ = false;
};

// The words of the language, for the executor's dispatch.
bool IsCommandVerb(const std::string& word);
bool IsCueField(const std::string& word);
bool EqualsNoCase(const std::string& a, const std::string& b);
