// The console's command language as a pure function: a typed line (and
// whether it is the parse before an execution) gives the status line, the
// parse result, the complete flag, the arguments the executor reads back
// and the completion Enter writes; the readers decode keys, MIDI triples,
// levels and time codes into their records.
#include "app/CommandParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the status table. The two flags are independent of each other: "COPY Q5" gives a
// false result with complete set, while "SET TIME 2." gives a true result with complete clear, so
// both are listed for each line.
struct Case {
    const char* line;
    bool executing;
    const char* status;
    bool result;
    bool complete;
};

// "A" stands for "Accepted:" and a tab, "I" for "Invalid :" and two tabs.
std::string Status(const char* shown) {
    // rfind with a start position of 0 can only match at the beginning, so each test is a prefix
    // test: "A GO" becomes "Accepted:", a tab and "GO".
    std::string s = shown;
    if (s.rfind("A ", 0) == 0) return "Accepted:\t" + s.substr(2);
    if (s.rfind("I ", 0) == 0) return "Invalid :\t\t" + s.substr(2);
    // A bare "I" has no blank after it and so misses the test above; it is the status of a line
    // with nothing to show, such as the empty one. Text with neither prefix is passed through as
    // it stands.
    if (s == "I") return "Invalid :\t\t";
    return s;
}

// The pieces are joined into one literal, so each must end in a blank or two words would run
// together. The order of the words matches the way short forms resolve in the table below: "p"
// gives PANIC, the first word here with a P, "N" gives NEXT before NEW, and "PR" gives PREVIOUS
// before PRINT.
const char* const kStartHint =
    "<Invalid: GO GOTO NEXT PANIC PAUSE PLAY PREVIOUS STOP CUE CLOSE COPY DELETE EXIT HELP LEARN "
    "NEW OPEN OPTIONS PRINT SAVE SAVEALL SAVEAS SWITCH TIMECODE COLUMN LIST PROPERTIES TRIGGER "
    "QUIT>";

// A word is completed only while it is the last on the line. The result is true for a line that
// could still become valid, but false for a verb that cannot stand alone: "CO" shows COPY and "TR"
// shows TRIGGER, both with false. Executing makes the parse strict: "GO Q12." passes while typing
// and fails on execution. It also settles the double meaning of "SAVE W", which is the start of
// WORKSPACE while typing and cue list W on execution. Three dots mark an unfinished argument, so
// "2." is shown as "2....".
const Case kCases[] = {
    // The empty line, verbs typed in part and in full.
    {"", false, "I", false, false},
    {"   ", false, "I", false, false},
    {"g", false, "I GO", true, false},
    {"GO", false, "A GO", true, true},
    {"go", false, "A GO", true, true},
    {"GO Q5 b", false, "A GO Q5 B", true, true},
    {"GO Q5 {b}", false, "A GO Q5 {B}", true, true},
    {"GO Q5 {b", false, "I GO Q5 {B...", true, false},
    {"GO b Q5", false, "I GO <Invalid Cue List: A-Z>", false, false},
    {"GO Q5 B C", false, "I GO Q5 <Invalid Cue List: A-Z>", false, false},
    {"GO 5", false, "I GO <Invalid: Q#.# | A-Z>", false, false},
    {"GO Q", false, "I GO Q", true, false},
    {"GO Q12.", false, "I GO Q12.", true, false},
    {"GO Q12.", true, "I GO <Invalid: Q#.# | A-Z>", false, false},
    {"GO Q12.25", false, "A GO Q12.25", true, true},
    {"GO Q12.255", false, "I GO <Invalid: Q#.# | A-Z>", false, false},
    {"GO Q9999.99", false, "A GO Q9999.99", true, true},
    {"GO Q10000", false, "I GO <Invalid: Q#.# | A-Z>", false, false},
    {"GOT", false, "I GOTO", true, false},
    {"s", false, "I STOP", true, false},
    {"p", false, "I PANIC", true, false},
    {"PR", false, "I PREVIOUS", true, false},
    {"PRI", false, "I PRINT", true, false},
    {"c", false, "I CUE", true, false},
    {"CO", false, "I COPY", false, false},
    {"N", false, "I NEXT", true, false},
    {"NEW", false, "A NEW", true, true},
    {"T", false, "I TIMECODE", true, false},
    {"TR", false, "I TRIGGER", false, false},
    {"QUIT", true, "A QUIT", true, true},
    {"QUIT Q1", false, "I QUIT <Invalid Cue List: A-Z>", false, false},
    {"PANIC", false, "A PANIC", true, true},
    {"DELETE Q8", false, "A DELETE Q8", true, true},
    {"LEARN B", false, "A LEARN B", true, true},
    {"LEARN Q1", false, "I LEARN <Invalid Cue List: A-Z>", false, false},
    // SET and its fields.
    {"SE", false, "I SET", false, false},
    {"SET", false, "I SET", false, false},
    {"SET V", false, "I SET VOLUME", false, false},
    {"SET X", false,
     "I SET <Invalid: ASSIGN DESCRIPTION CUE# TIME TIMECODE TRIGGER UNASSIGN VOLUME>", false,
     false},
    {"SET TIME", false, "I SET TIME", false, false},
    {"SET TIMEC", false, "I SET TIMECODE", false, false},
    {"SET CUE# Q7.5", false, "A SET CUE# Q7.5", true, true},
    {"SET CUE# Q7.5 Q7", false, "A SET CUE# Q7.5 Q7", true, true},
    {"SET CUE# 7", false, "I SET CUE# <Invalid: Q#.#>", false, false},
    {"SET ASSIGN 1,2,5 Q3", false, "A SET ASSIGN 1,2,5 Q3", true, true},
    {"SET ASSIGN 1,2,", false, "I SET ASSIGN 1,2,...", true, false},
    {"SET ASSIGN 1,,2", false, "I SET ASSIGN <Invalid: #,#,#...>", false, false},
    {"SET UNASSIGN 3", false, "A SET UNASSIGN 3", true, true},
    {"SET DESCRIPTION \"Door slam, loud\" Q4", false, "A SET DESCRIPTION \"Door slam, loud\" Q4",
     true, true},
    {"SET DESCRIPTION \"Door slam", false, "I SET DESCRIPTION \"Door slam...", true, false},
    {"SET DESCRIPTION \"Door slam", true, "I SET DESCRIPTION <Invalid: \"Description\">", false,
     false},
    {"SET DESCRIPTION \"\"", false, "A SET DESCRIPTION \"\"", true, true},
    {"SET DESCRIPTION \"\"", true, "A SET DESCRIPTION \"\"", true, true},
    {"SET DESCRIPTION door", false, "I SET DESCRIPTION <Invalid: \"Description\">", false, false},
    {"SET TIME +2.5", false, "A SET TIME +2.5", true, true},
    {"SET TIME -0.0005 Q2", false, "A SET TIME -0.0005 Q2", true, true},
    {"SET TIME 2.", false, "I SET TIME 2....", true, false},
    {"SET TIME 2. Q1", false, "I SET TIME <Invalid: #.#>", false, false},
    {"SET TIME x", false, "I SET TIME <Invalid: #.#>", false, false},
    {"SET TIMECODE 0:1:30:0 Q9", false, "A SET TIMECODE 0:1:30:0 Q9", true, true},
    {"SET TIMECODE +0:0:2.15", false, "A SET TIMECODE +0:0:2.15", true, true},
    {"SET TIMECODE 1:0:0", false, "I SET TIMECODE 1:0:0...", true, false},
    {"SET TIMECODE 1:0:0 Q1", false, "I SET TIMECODE <Invalid: +-#:#:#.#>", false, false},
    {"SET TIMECODE 1::0:0", false, "I SET TIMECODE <Invalid: +-#:#:#.#>", false, false},
    {"SET TRIGGER Ctrl+F5 Q2", false, "A SET TRIGGER Ctrl+F5 Q2", true, true},
    {"SET TRIGGER f1", false, "A SET TRIGGER F1", true, true},
    {"SET TRIGGER x", false, "A SET TRIGGER X", true, true},
    {"SET VOLUME 1=6,2=6:+3", false, "A SET VOLUME 1=6,2=6:+3", true, true},
    {"SET VOLUME 2=25:+10", false, "A SET VOLUME 2=25:+10", true, true},
    {"SET VOLUME 2=", false, "I SET VOLUME 2=...", true, false},
    {"SET VOLUME 2= Q1", false, "I SET VOLUME <Invalid: e.g. 2=25:+10>", false, false},
    {"SET VOLUME 6.5:+1.25", false, "A SET VOLUME 6.5:+1.25", true, true},
    {"SET VOLUME 1=2=3", false, "I SET VOLUME <Invalid: e.g. 2=25:+10>", false, false},
    {"SET VOLUME 1:2:3", false, "I SET VOLUME <Invalid: e.g. 2=25:+10>", false, false},
    // CLOSE, SAVE, SAVEAS.
    {"CLOSE", false, "A CLOSE", true, true},
    {"SAVE W", false, "I SAVE WORKSPACE", true, false},
    {"SAVE WORKSPACE", false, "A SAVE WORKSPACE", true, true},
    {"SAVE W", true, "A SAVE W", true, true},
    {"SAVEAS \"Act 1\"", false, "A SAVEAS \"Act 1\"", true, true},
    {"SAVE 12", false, "I SAVE <Invalid: WORKSPACE | A-Z >", false, false},
    // COPY.
    {"COPY Q5 TO Q5.5", false, "A COPY Q5 TO Q5.5", true, true},
    {"COPY Q5 TO Q5.5 B", false, "A COPY Q5 TO Q5.5 B", true, true},
    {"COPY Q5", false, "I COPY Q5", false, true},
    {"COPY Q5 TO", false, "I COPY Q5 TO ", false, true},
    {"COPY Q5 X", false, "I COPY Q5<Expected: Q#.# TO>", false, false},
    {"COPY Q5 TO X", false, "I COPY Q5 TO <Invalid: Q#.# TO Q#.#>", false, false},
    {"COPY 5", false, "I COPY <Invalid: Q#.#>", false, false},
    // NEW, OPEN, SWITCH.
    {"NEW C", false, "I NEW CUES", true, false},
    {"NEW EFFECTS", false, "A NEW EFFECTS", true, true},
    {"NEW X", false, "I NEW <Invalid: CUES | EFFECTS | WORKSPACE>", false, false},
    {"OPEN", false, "A OPEN", true, true},
    {"OPEN WORKSPACE", false, "A OPEN WORKSPACE", true, true},
    {"OPEN WORKSPACE \"Show\"", false, "A OPEN WORKSPACE \"Show\"", true, true},
    {"OPEN WORKSPACE \"Sh", false, "I OPEN WORKSPACE \"Sh", true, false},
    {"OPEN \"Act 2.sou\"", false, "A OPEN \"Act 2.sou\"", true, true},
    {"OPEN X", false, "I OPEN <Invalid: WORKSPACE | \"filename\">", false, false},
    {"OPEN WORKSPACE X", false, "I OPEN <Invalid: \"filename\">", false, false},
    {"SWITCH", false, "A SWITCH", true, true},
    {"SWITCH P", false, "I SWITCH PLAY", true, false},
    {"SWITCH EDIT", false, "A SWITCH EDIT", true, true},
    {"SWITCH X", false, "I SWITCH <Invalid: EDIT | PLAY>", false, false},
    // TIMECODE.
    {"TIMECODE", false, "A TIMECODE", true, true},
    {"TIMECODE 30D", false, "A TIMECODE 30D", true, true},
    {"TIMECODE 3", false, "I TIMECODE 30", true, false},
    {"TIMECODE 30", false, "A TIMECODE 30", true, true},
    {"TIMECODE c", false, "I TIMECODE CLOCK", true, false},
    {"TIMECODE 1:2:3:4", false, "A TIMECODE 1:2:3:4", true, true},
    {"TIMECODE -0:0:10:0", false, "A TIMECODE -0:0:10:0", true, true},
    {"TIMECODE PLAY", false, "A TIMECODE PLAY", true, true},
    {"TIMECODE RESET", false, "A TIMECODE RESET", true, true},
    {"TIMECODE PAUSE", false,
     "I TIMECODE <Invalid: <format> | <timecode>| ON | OFF | PLAY | STOP | RESET>", false, false},
    // COLUMN.
    {"COLUMN STATUS", false, "A COLUMN STATUS", true, true},
    {"COLUMN STATUS REMAIN ON", false, "A COLUMN STATUS REMAIN ON", true, true},
    {"COLUMN STATUS R", false, "I COLUMN STATUS REMAIN", true, false},
    {"COLUMN STATUS REMAIN ON B", false, "A COLUMN STATUS REMAIN ON B", true, true},
    {"COLUMN TYPE OFF", false, "A COLUMN TYPE OFF", true, true},
    {"COLUMN TY", false, "I COLUMN TYPE", true, false},
    {"COLUMN T", false, "I COLUMN TIMECODE", true, false},
    {"COLUMN", false, "I COLUMN", false, false},
    {"COLUMN X", false, "I COLUMN <Invalid: TYPE | STATUS | TIMECODE>", false, false},
    {"COLUMN TYPE REMAIN", false, "I COLUMN <Invalid: ON | OFF>", false, false},
    {"COLUMN STATUS X1", false, "I COLUMN <Invalid: PERCENT | REMAIN | ELAPSE | ON | OFF>",
     false, false},
    // LIST, PROPERTIES, TRIGGER.
    {"LIST B", false, "A LIST B", true, true},
    {"LIST \"Act 1\"", false, "A LIST \"Act 1\"", true, true},
    {"LIST", false, "I LIST", false, false},
    {"LIST 1", false, "I LIST <Invalid: A-Z>", false, false},
    {"PROPERTIES", false, "A PROPERTIES", true, true},
    {"PROPERTIES Q3", false, "A PROPERTIES Q3", true, true},
    {"PROPERTIES W", false, "I PROPERTIES WORKSPACE", true, false},
    {"PROPERTIES 3", false, "I PROPERTIES <Invalid: Q#.# | A-Z>", false, false},
    {"TRIGGER F5 B", false, "A TRIGGER F5 B", true, true},
    {"TRIGGER 90,60,127 B", false, "A TRIGGER 90,60,127 B", true, true},
    {"TRIGGER Ct", false, "I TRIGGER Ctrl+...", true, false},
    {"TRIGGER ctrl+", false, "I TRIGGER Ctrl+...", true, false},
    {"TRIGGER Ctrl+Shift+sp", false, "I TRIGGER Ctrl+Shift+SPACEBAR...", true, false},
    {"TRIGGER alt+shift+DEL", false, "A TRIGGER Alt+Shift+DEL", true, true},
    {"TRIGGER 9,6", false, "I TRIGGER 9,6...", true, false},
    {"TRIGGER 9,6,1", false, "A TRIGGER 9,6,1", true, true},
    {"TRIGGER 9,6,1", true, "A TRIGGER 9,6,1", true, true},
    {"TRIGGER 9,6 B", false, "I TRIGGER <Invalid: Ctrl+ | Shift+ | Alt+key or #,#,#>", false,
     false},
    {"TRIGGER F13 B", false, "I TRIGGER <Invalid: Ctrl+ | Shift+ | Alt+key or #,#,#>", false,
     false},
    {"TRIGGER Ctrl B", false, "I TRIGGER <Invalid: Ctrl+ | Shift+ | Alt+key or #,#,#>", false,
     false},
};

TEST(CommandParser, TypedLinesGiveTheirStatusResultAndCompleteFlag) {
    for (const Case& c : kCases) {
        // The trace names the mode as well as the line, because some lines stand in the table
        // twice and differ only in that flag.
        SCOPED_TRACE(std::string("line \"") + c.line + "\"" + (c.executing ? " executing" : ""));
        // Each row gets its own parser, so no token or status of the row before can help it to
        // pass.
        CCommandParser parser;
        // The parse has to come first: the complete flag and the status text below are both read
        // from what it leaves in the parser.
        EXPECT_EQ(parser.ParseCommand(c.line, c.executing), c.result);
        EXPECT_EQ(parser.IsComplete(), c.complete);
        EXPECT_EQ(parser.GetStatusText(), Status(c.status));
    }
}

// The start hint is too long for the table above; it is built from both tables.
TEST(CommandParser, AnUnknownFirstWordNamesEveryCommand) {
    CCommandParser parser;
    // G alone is completed to GO, but with a second word behind it the short form is no longer
    // accepted and the whole line fails at its first word.
    EXPECT_FALSE(parser.ParseCommand("G Q5"));
    // An error is more than a false result. "tr" also gives false, since TRIGGER needs an
    // argument, yet it reports no error and can still be completed.
    EXPECT_TRUE(parser.HasError());
    EXPECT_EQ(parser.GetStatusText(), std::string("Invalid :\t\t") + kStartHint);
}

// One row of what the executor gets back, in the order in which GetParsedArgs fills its
// parameters. An empty string means that the line has no such part.
struct Args {
    const char* line;
    const char* command;
    const char* field;
    const char* argument;
    const char* cue;
    const char* list;
};

// The command and the field keep the case in which they were typed, while arguments outside quotes
// are put in capitals. Cue numbers lose their Q and gain two decimals, so "q12" is read as
// "12.00", and a list loses its braces, so "{c}" is read as "C". For SET CUE# the position
// decides: the first number is the argument and the second the cue, which the two rows with 7 and
// 7.5 swapped pin down. COPY is different and keeps both cues in the argument as typed, Q
// included, without padding.
const Args kArgs[] = {
    {"GO", "GO", "", "", "", ""},
    {"go q12 b", "go", "", "", "12.00", "B"},
    {"GO Q12.5 {c}", "GO", "", "", "12.50", "C"},
    {"STOP Q12.25", "STOP", "", "", "12.25", ""},
    {"PANIC A", "PANIC", "", "", "", "A"},
    {"SET CUE# Q7.5 Q7", "SET", "CUE#", "7.50", "7.00", ""},
    {"SET CUE# Q7 Q7.5", "SET", "CUE#", "7.00", "7.50", ""},
    {"set volume 3=+6:-6 q2", "set", "volume", "3=+6:-6", "2.00", ""},
    {"SET DESCRIPTION \"Door, slam\" Q4 B", "SET", "DESCRIPTION", "\"Door, slam\"", "4.00", "B"},
    {"SET TRIGGER ctrl+f5", "SET", "TRIGGER", "CTRL+F5", "", ""},
    {"TRIGGER 9f,60,127 B", "TRIGGER", "", "9F,60,127", "", "B"},
    {"COPY q5 TO q5.5", "COPY", "", "Q5 TO Q5.5", "", ""},
    {"COPY Q5 TO Q6 B", "COPY", "", "Q5 TO Q6", "", "B"},
    {"OPEN WORKSPACE \"Act 1\"", "OPEN", "", "WORKSPACE \"Act 1\"", "", ""},
    {"OPEN \"show\"", "OPEN", "", "\"show\"", "", ""},
    {"SAVE WORKSPACE", "SAVE", "", "WORKSPACE", "", ""},
    {"SAVE B", "SAVE", "", "", "", "B"},
    {"TIMECODE 30d", "TIMECODE", "", "30D", "", ""},
    {"TIMECODE +1:0:0:0", "TIMECODE", "", "+1:0:0:0", "", ""},
    {"TIMECODE reset", "TIMECODE", "", "RESET", "", ""},
    {"COLUMN STATUS REMAIN ON B", "COLUMN", "", "STATUS REMAIN ON", "", "B"},
    {"COLUMN TYPE", "COLUMN", "", "TYPE", "", ""},
    {"NEW CUES", "NEW", "", "CUES", "", ""},
    {"SWITCH PLAY", "SWITCH", "", "PLAY", "", ""},
    {"PROPERTIES WORKSPACE", "PROPERTIES", "", "WORKSPACE", "", ""},
    {"PROPERTIES Q3 B", "PROPERTIES", "", "", "3.00", "B"},
    {"LIST \"Act 1\"", "LIST", "", "\"Act 1\"", "", ""},
};

TEST(CommandParser, TheExecutorReadsTheArgumentsBack) {
    for (const Args& a : kArgs) {
        SCOPED_TRACE(a.line);
        CCommandParser parser;
        // Parsed as for an execution, the strict mode. ASSERT leaves the whole test at the first
        // line that fails, since its arguments would mean nothing; the rows after it are then not
        // tried.
        ASSERT_TRUE(parser.ParseCommand(a.line, true));
        // All five are strings, so the compiler would accept them in a wrong order. Only the
        // comparisons below tie each position to its meaning.
        std::string command, field, argument, cue, list;
        EXPECT_TRUE(parser.GetParsedArgs(command, field, argument, cue, list));
        EXPECT_EQ(command, a.command);
        EXPECT_EQ(field, a.field);
        EXPECT_EQ(argument, a.argument);
        EXPECT_EQ(cue, a.cue);
        EXPECT_EQ(list, a.list);
    }
}

// Enter on a line that parses but is not complete: the words are spelled
// out; nothing unfinished is written as "...".
TEST(CommandParser, CompletionSpellsTheWordsOut) {
    // Typed line and expected completion. Command words are spelled out in capitals, an open quote
    // is closed, and a modifier typed as "Ct" becomes "Ctrl+". A half-typed number such as "2." or
    // a triple such as "9,6" is left as it is, because what is to follow cannot be known.
    const std::pair<const char*, const char*> cases[] = {
        {"g", "GO"},
        {"go q5 b", "GO Q5 B"},
        {"SET V", "SET VOLUME"},
        {"t", "TIMECODE"},
        {"tr", "TRIGGER"},
        {"SAVE W", "SAVE WORKSPACE"},
        {"COLUMN STATUS R", "COLUMN STATUS REMAIN"},
        {"GO Q", "GO Q"},
        {"SET DESCRIPTION \"Door sl", "SET DESCRIPTION \"Door sl\""},
        {"OPEN WORKSPACE \"Act", "OPEN WORKSPACE \"Act\""},
        {"TRIGGER Ct", "TRIGGER Ctrl+"},
        {"TRIGGER ctrl+sp", "TRIGGER Ctrl+SPACEBAR"},
        {"SET TIME 2.", "SET TIME 2."},
        {"TRIGGER 9,6", "TRIGGER 9,6"},
    };
    for (const auto& [line, completed] : cases) {
        SCOPED_TRACE(line);
        CCommandParser parser;
        // The result is not looked at: "SET V" and "tr" return false because they still need an
        // argument, and completion must work for them too. The test that counts is the absence of
        // an error.
        parser.ParseCommand(line);
        EXPECT_FALSE(parser.HasError());
        EXPECT_EQ(parser.GetCompletionText(), completed);
    }
    // Once completed, the line is accepted.
    CCommandParser parser;
    // This is the completion that the table expects for the open quote, fed back in. It closes the
    // loop: what completion writes must itself be a line the parser accepts.
    parser.ParseCommand("SET DESCRIPTION \"Door sl\"");
    EXPECT_EQ(parser.GetStatusText(), "Accepted:\tSET DESCRIPTION \"Door sl\"");
}

TEST(CommandParser, AQuotedTextStaysOneTokenAndEndsAtItsQuote) {
    CCommandParser parser;
    // Two blanks and a tab inside the quotes must survive unchanged. Q4 follows the closing quote
    // without a blank, so the quote alone has to end the token for the cue to be found.
    ASSERT_TRUE(parser.ParseCommand("SET DESCRIPTION \"a  b\tc\"Q4", true));
    std::string command, field, argument, cue, list;
    parser.GetParsedArgs(command, field, argument, cue, list);
    EXPECT_EQ(argument, "\"a  b\tc\"");
    EXPECT_EQ(cue, "4.00");
}

TEST(CommandParser, KeysAreReadIntoTheirRecord) {
    // The three modifiers are integers, 0 or 1, compared one by one with the same members of
    // CKeySpec. The name is the expected spelling after the reader has put it in capitals.
    struct KeyCase {
        const char* token;
        int ctrl, alt, shift;
        const char* name;
    };
    // Modifiers may come in any order and any case. In "Ctrl++" the first plus ends the modifier
    // and the second is the key itself, so splitting at every plus would lose it. A lone digit
    // such as "7" is a key and not the beginning of a MIDI triple.
    const KeyCase keys[] = {
        {"CTRL+F5", 1, 0, 0, "F5"},     {"f12", 0, 0, 0, "F12"},
        {"Alt+Shift+x", 0, 1, 1, "X"},  {"shift+ctrl+alt+SPACEBAR", 1, 1, 1, "SPACEBAR"},
        {"esc", 0, 0, 0, "ESC"},        {"Ctrl++", 1, 0, 0, "+"},
        {"7", 0, 0, 0, "7"},
    };
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(k.token);
        CCommandParser parser;
        CKeySpec spec;
        // The second argument asks for the strict reading used on execution. ASSERT is used
        // because the record is worth comparing only if the token was accepted.
        ASSERT_TRUE(parser.ParseKey(k.token, true, &spec));
        EXPECT_EQ(spec.ctrl, k.ctrl);
        EXPECT_EQ(spec.alt, k.alt);
        EXPECT_EQ(spec.shift, k.shift);
        EXPECT_EQ(spec.keyName, k.name);
    }
    // Each token breaks a different rule: a modifier with no key after it, a function key above
    // F12, a modifier without its plus, two letters that name no key, a MIDI triple, and an
    // unknown modifier.
    for (const char* bad : {"Ctrl+", "F13", "Ctrl", "Ctrl+AB", "90,60,127", "Meta+A"}) {
        CCommandParser parser;
        CKeySpec spec;
        EXPECT_FALSE(parser.ParseKey(bad, true, &spec)) << bad;
        // The name must still be empty after a refusal, even for "Ctrl+AB", whose first half is
        // valid. The modifier members are not compared here.
        EXPECT_EQ(spec.keyName, "") << bad;
    }
}

TEST(CommandParser, MidiTriplesAreReadStatusInHexadecimal) {
    CCommandParser parser;
    CMidiSpec midi;
    // Only the first number is hexadecimal: 9F is 159, while 60 and 127 are read as decimal.
    ASSERT_TRUE(parser.ParseMidiTriple("9F,60,127", true, &midi));
    EXPECT_EQ(midi.status, 0x9F);
    EXPECT_EQ(midi.data1, 60);
    EXPECT_EQ(midi.data2, 127);
    // Fourteen nines do not fit in a 32-bit int, whose largest value is 2147483647, so the reader
    // has to stop at a ceiling while it adds digits. The row also shows that lower-case
    // hexadecimal is read and that this reader does not hold a data value to 127.
    ASSERT_TRUE(parser.ParseMidiTriple("b0,7,99999999999999", true, &midi));
    EXPECT_EQ(midi.status, 0xB0);
    EXPECT_EQ(midi.data2, 1000000000) << "a long number is held, never overflowed";
    // Too few numbers, a hexadecimal digit in a decimal place, a letter past F in the status, an
    // empty first and an empty middle number, and one number too many.
    for (const char* bad : {"90,60", "90,6A,1", "G0,1,2", ",1,2", "90,,1", "90,1,2,3"}) {
        // A new record for each token makes the check for 0 meaningful. "90,60" starts with a
        // valid status, so a 0 afterwards shows that nothing is written before the whole triple
        // has been accepted.
        CMidiSpec untouched;
        EXPECT_FALSE(parser.ParseMidiTriple(bad, true, &untouched)) << bad;
        EXPECT_EQ(untouched.status, 0) << bad;
    }
}

TEST(CommandParser, LevelItemsCarryChannelLevelsAndSigns) {
    // Levels are held without their sign, which has members of its own: 1 for a typed plus, -1 for
    // a minus and 0 when none was typed. That keeps "+6" apart from "6".
    struct LevelCase {
        const char* item;
        int channel;
        double left, right;
        int leftSign, rightSign;
    };
    // The number before "=" is the channel and a colon parts left from right. Without "=" the
    // channel is 0, so "12" is a level and not a channel. Without a colon the right side takes
    // both level and sign from the left: "-1.5" gives 1.5 and -1 on each side. With a colon each
    // side has its own sign, so "2=25:+10" gives 0 on the left and 1 on the right.
    const LevelCase items[] = {
        {"6", 0, 6, 6, 0, 0},           {"3=+6:-6", 3, 6, 6, 1, -1},
        {"2=25:+10", 2, 25, 10, 0, 1},  {"-1.5", 0, 1.5, 1.5, -1, -1},
        {"8=0.25:3", 8, 0.25, 3, 0, 0}, {"12", 0, 12, 12, 0, 0},
    };
    for (const LevelCase& l : items) {
        SCOPED_TRACE(l.item);
        CCommandParser parser;
        CLevelSpec spec;
        ASSERT_TRUE(parser.ParseLevels(l.item, true, &spec));
        EXPECT_EQ(spec.channel, l.channel);
        EXPECT_DOUBLE_EQ(spec.left, l.left);
        EXPECT_DOUBLE_EQ(spec.right, l.right);
        EXPECT_EQ(spec.leftSign, l.leftSign);
        EXPECT_EQ(spec.rightSign, l.rightSign);
    }
    CCommandParser parser;
    CLevelSpec reset;
    // A record not yet filled has channel -1, which keeps it apart from 0, the value for an item
    // that names no channel.
    EXPECT_EQ(reset.channel, -1);
    // Some of these are only unfinished: "2=" is accepted while it is being typed, as the status
    // table shows. In the strict mode used here they are refused along with the malformed ones.
    for (const char* bad : {"2=", "+", "1.", "1:", "=3", "1,,2", "1:2:3"})
        EXPECT_FALSE(parser.ParseLevels(bad, true, &reset)) << bad;
}

TEST(CommandParser, TimeCodesAndFormatsAreRead) {
    CCommandParser parser;
    CTimeCodeValue value;
    // The last number may follow a point or a colon, and leading zeros do not matter. The last
    // constructor argument is the sign: -1 for a minus, 1 for a plus, 0 for none, so an unsigned
    // time differs from one typed with a plus.
    ASSERT_TRUE(parser.ParseTimeCode("-1:02:03.04", true, &value));
    EXPECT_EQ(value, CTimeCodeValue(1, 2, 3, 4, -1));
    ASSERT_TRUE(parser.ParseTimeCode("+0:0:2:15", true, &value));
    EXPECT_EQ(value, CTimeCodeValue(0, 0, 2, 15, 1));
    ASSERT_TRUE(parser.ParseTimeCode("10:20:30:5", true, &value));
    EXPECT_EQ(value, CTimeCodeValue(10, 20, 30, 5, 0));
    // Exactly four numbers are needed and none may be empty. A point is accepted only before the
    // last one, which is why "1:2.3:4" fails.
    for (const char* bad : {"1:2:3", "1:2.3:4", ":1:2:3", "1:2:3:", "a:b:c:d", "1:2:3:4:5"})
        EXPECT_FALSE(parser.ParseTimeCode(bad, true, &value)) << bad;

    // The words are matched without regard to case, and the D alone separates the two formats that
    // begin with 30.
    const std::pair<const char*, int> formats[] = {{"24", TIMECODE_24_FILM},
                                                   {"25", TIMECODE_25_EBU},
                                                   {"30", TIMECODE_30_NONDROP},
                                                   {"30d", TIMECODE_30_DROP},
                                                   {"Clock", TIMECODE_CLOCK}};
    for (const auto& [word, code] : formats) {
        // Set back for each word, so that a format left over from the word before cannot pass for
        // a new one.
        int format = 0;
        EXPECT_TRUE(parser.ParseTimeCodeFormat(word, true, &format)) << word;
        EXPECT_EQ(format, code) << word;
    }
    // "3" is only the beginning of "30": refused on execution, accepted while typing, where the
    // status line shows it as "30". The output pointer is left out, so the reader can be used for
    // checking alone.
    EXPECT_FALSE(parser.ParseTimeCodeFormat("3", true));
    EXPECT_TRUE(parser.ParseTimeCodeFormat("3", false));
}

TEST(CommandParser, NumberListsGiveTheirFirstValue) {
    CCommandParser parser;
    // Starts at a number the reader cannot deliver, as a minus sign is refused below, so the first
    // comparison proves that the value was written.
    int value = -1;
    ASSERT_TRUE(parser.ParseNumberList("12", true, &value));
    EXPECT_EQ(value, 12);
    ASSERT_TRUE(parser.ParseNumberList("3,4", true, &value));
    EXPECT_EQ(value, 3);
    // A comma at the end promises another number. The same ending is accepted in "SET ASSIGN 1,2,"
    // while the line is being typed.
    EXPECT_FALSE(parser.ParseNumberList("3,", true, &value));
    EXPECT_FALSE(parser.ParseNumberList("-3", true, &value));
}

// Whatever is typed, the parse ends with a verdict; nothing is read past
// the line.
TEST(CommandParser, AnyLineParsesWithoutHarm) {
    // Chosen to come near real commands: the letters of GO, SET and Q, digits, and the marks that
    // steer the readers, with quotes and braces that will often stay open.
    const std::string alphabet = "GOSETQ0123456789.,:=+-\"{}ABCDEFTWRX \t";
    // A fixed seed and unsigned arithmetic, which wraps around by definition, give the same 3000
    // lines in every run, so a failure can be repeated.
    unsigned seed = 7;
    for (int n = 0; n < 3000; ++n) {
        std::string line;
        // Lengths run from 0 to 39, so the empty line is among them. The assignment inside the
        // expression moves the generator on; without it every draw would be the same.
        size_t length = (seed = seed * 1103515245u + 12345u) % 40;
        for (size_t i = 0; i < length; ++i)
            line += alphabet[(seed = seed * 1103515245u + 12345u) % alphabet.size()];
        for (bool executing : {false, true}) {
            CCommandParser parser;
            bool result = parser.ParseCommand(line, executing);
            // The rule goes one way only. A true result rules out an error, but both may be false,
            // as for a verb that still waits for its argument.
            EXPECT_FALSE(result && parser.HasError()) << line;
            // The text itself is not compared; the call is here to run the status code over lines
            // nobody would think of.
            parser.GetStatusText();
            // A completion is written only from a line being typed that has no error. It must
            // parse without error in turn, or Enter would change a good line into a bad one. A
            // second parser is used so that the first still holds the text for the message.
            if (!parser.HasError() && !executing) {
                CCommandParser again;
                again.ParseCommand(parser.GetCompletionText());
                EXPECT_FALSE(again.HasError()) << line << " completed as "
                                               << parser.GetCompletionText();
            }
        }
    }
}

}  // namespace
