// Command lines of any bytes, as a later start hands them to the console:
// the parse gives a verdict and a status line, typed and before execution;
// a line that parses completes to one that parses too; and the readers the
// executor calls take whatever argument the parse let through.
#include <cstdint>
#include <string>

#include "app/CommandParser.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), std::min(size, CCommandParser::kMaxLine));
    for (bool executing : {false, true}) {
        CCommandParser parser;
        const bool accepted = parser.ParseCommand(line, executing);
        KIV_FUZZ_CHECK(!(accepted && parser.HasError()));
        const std::string status = parser.GetStatusText();
        KIV_FUZZ_CHECK(status.rfind("Accepted:\t", 0) == 0 || status.rfind("Invalid :\t\t", 0) == 0);
        if (!parser.HasError() && !executing) {
            CCommandParser again;
            again.ParseCommand(parser.GetCompletionText());
            KIV_FUZZ_CHECK(!again.HasError());
        }
        if (!accepted) continue;
        std::string command, field, argument, cue, list;
        parser.GetParsedArgs(command, field, argument, cue, list);
        KIV_FUZZ_CHECK(list.size() <= 1);
        CCommandParser reader;
        CLevelSpec level;
        CKeySpec key;
        CMidiSpec midi;
        CTimeCodeValue value;
        int number = 0, format = 0;
        reader.ParseLevels(argument, true, &level);
        reader.ParseKey(argument, true, &key);
        reader.ParseMidiTriple(argument, true, &midi);
        reader.ParseTimeCode(argument, true, &value);
        reader.ParseTimeCodeFormat(argument, true, &format);
        reader.ParseNumberList(argument, true, &number);
        KIV_FUZZ_CHECK(number >= 0 && midi.data1 >= 0 && value.m_nHours >= 0);
    }
    return 0;
}
