/*
 * Checks how CMSCMessage turns show-control fields into bytes and bytes back into fields. One
 * direction sets fields and calls Build, which fills m_bytes, m_length and m_valid; the other
 * loads bytes with SetBytes and calls Parse, which writes the fields. Small helpers spell out the
 * expected bytes by hand, so Build and Parse are held to an outside layout and not merely to each
 * other. One list of fixtures drives both directions, and the later tests cover refused input,
 * size limits and the text of GetDescription.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/devices/MscMessage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// F0 7F <device id> 02 <command format> <command> <data> F7, written out from
// the show-control layout.
Bytes Msc(uint8_t device, uint8_t format, uint8_t command, const Bytes& data) {
    // The data starts at index 6, after this header. With no data the shortest message is these
    // six bytes and the F7, seven in all.
    Bytes b = {0xF0, 0x7F, device, 0x02, format, command};
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0xF7);
    return b;
}

// No terminator is added: Ascii("12") is 31 32. The 00 that separates cue fields has to be written
// out by the caller.
Bytes Ascii(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A part written as {0x00} is a vector of one zero byte, which is how the tests put a delimiter
// between two texts.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Takes the first m_length bytes and not the whole record, so it is empty after a refused Build.
// m_length must lie inside the record when this is called.
Bytes Held(const CMSCMessage& m) {
    return Bytes(m.m_bytes.begin(), m.m_bytes.begin() + m.m_length);
}

// Loads and parses in one step. An ASSERT cannot be used in a function that returns a value, and
// the result of Parse is dropped, so callers look at m_valid themselves.
CMSCMessage Parsed(const Bytes& bytes) {
    CMSCMessage m;
    EXPECT_TRUE(m.SetBytes(bytes.data(), bytes.size()));
    m.Parse();
    return m;
}

// Compares the fields only and leaves out m_bytes, m_length and m_valid. That lets a parsed
// message be compared with one whose fields were set by hand and never built.
void ExpectSameFields(const CMSCMessage& a, const CMSCMessage& b) {
    EXPECT_EQ(a.m_command, b.m_command);
    EXPECT_EQ(a.m_commandFormat, b.m_commandFormat);
    EXPECT_EQ(a.m_deviceId, b.m_deviceId);
    EXPECT_EQ(a.m_qNumber, b.m_qNumber);
    EXPECT_EQ(a.m_qList, b.m_qList);
    EXPECT_EQ(a.m_qPath, b.m_qPath);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.m_timeCode[i], b.m_timeCode[i]) << "time code " << i;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(a.m_controlNumber[i], b.m_controlNumber[i]);
        EXPECT_EQ(a.m_controlValue[i], b.m_controlValue[i]);
    }
    EXPECT_EQ(a.m_macro, b.m_macro);
    EXPECT_EQ(a.m_data, b.m_data);
}

// Fills the five parts in the order they are sent. They are ints, wider than the byte each
// becomes, which is why other tests can put -1 or 0x101 in one.
void SetTimeCode(CMSCMessage& m, int h, int mi, int s, int f, int ff) {
    const int t[5] = {h, mi, s, f, ff};
    for (int i = 0; i < 5; ++i) m.m_timeCode[i] = t[i];
}

// Each table name begins with its own byte as two capital hex digits and a space. The lookup
// functions return the text after those three characters, so "1E CLOSE_CUE_PATH" gives
// CLOSE_CUE_PATH. A row whose prefix and byte disagree fails here.
TEST(MscTables, NamesStartWithTheirByte) {
    for (const MSCCommandEntry& row : g_MSCCommands) {
        // Two digits and the terminating null.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", row.command);
        EXPECT_EQ(std::string(row.name, 3), std::string(hex) + " ") << row.name;
        EXPECT_EQ(GetMSCDataKind(row.command), row.kind) << row.name;
        EXPECT_EQ(GetMSCCommandName(row.command), row.name + 3);
    }
    for (const MSCFormatEntry& row : g_MSCFormats) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", row.format);
        EXPECT_EQ(std::string(row.name, 3), std::string(hex) + " ") << row.name;
        EXPECT_EQ(GetMSCFormatName(row.format), row.name + 3);
    }
}

// The kind decides which fields a command sends and in what layout. A byte without a row of its
// own, such as 2C, counts as free hex data, and so does the reserved 00.
TEST(MscTables, DataKindOfEveryCommandByte) {
    const struct {
        uint8_t command;
        MSCDataKind kind;
    } cases[] = {
        {0x00, MSC_DATA_HEX},   {0x01, MSC_DATA_CUE},       {0x02, MSC_DATA_CUE},
        {0x03, MSC_DATA_CUE},   {0x04, MSC_DATA_TIMED_CUE}, {0x05, MSC_DATA_CUE},
        {0x06, MSC_DATA_SET},   {0x07, MSC_DATA_MACRO},     {0x08, MSC_DATA_NONE},
        {0x09, MSC_DATA_NONE},  {0x0A, MSC_DATA_NONE},      {0x0B, MSC_DATA_CUE},
        {0x0C, MSC_DATA_HEX},   {0x0F, MSC_DATA_HEX},       {0x10, MSC_DATA_CUE},
        {0x11, MSC_DATA_LIST},  {0x14, MSC_DATA_LIST},      {0x17, MSC_DATA_LIST},
        {0x18, MSC_DATA_CLOCK}, {0x19, MSC_DATA_LIST},      {0x1C, MSC_DATA_LIST},
        {0x1D, MSC_DATA_PATH},  {0x1E, MSC_DATA_PATH},      {0x1F, MSC_DATA_HEX},
        {0x2C, MSC_DATA_HEX},   {0x7F, MSC_DATA_HEX},       {0xFF, MSC_DATA_HEX},
    };
    for (const auto& c : cases) EXPECT_EQ(GetMSCDataKind(c.command), c.kind) << int(c.command);
}

// Pins the first and last row of both tables. A byte with no row gets a made-up name holding its
// hex value, as 2C gives "Command 2C".
TEST(MscTables, Names) {
    EXPECT_EQ(g_MSCCommands.front().name, std::string("00 RESERVED"));
    EXPECT_EQ(g_MSCCommands.back().name, std::string("1E CLOSE_CUE_PATH"));
    EXPECT_EQ(g_MSCFormats.front().name, std::string("00 reserved"));
    EXPECT_EQ(g_MSCFormats.back().name, std::string("7F All-types"));
    EXPECT_EQ(GetMSCCommandName(0x04), "TIMED_GO");
    EXPECT_EQ(GetMSCCommandName(0x10), "GO/JAM_CLOCK");
    EXPECT_EQ(GetMSCCommandName(0x2C), "Command 2C");
    // The two spaces are part of the name, and the expected descriptions further down repeat them.
    EXPECT_EQ(GetMSCFormatName(0x10), "Sound  (General)");
    EXPECT_EQ(GetMSCFormatName(0x17), "Audio Effects Devices");
    EXPECT_EQ(GetMSCFormatName(0x19), "Command Format 19");
}

// A message for every data kind: the fields, and the bytes they make.
struct Fixture {
    const char* name;
    // Runs on a fresh message. Fields it does not touch keep their defaults, and the parsing test
    // compares those as well.
    std::function<void(CMSCMessage&)> fields;
    // The complete message, F0 and F7 included, so its size is also what Build must return.
    Bytes bytes;
};

std::vector<Fixture> Fixtures() {
    return {
        {"GO 5",
         [](CMSCMessage& m) {
             // A cue always gets both delimiters, even with an empty list and path: 35, 00, 00
             // between the header and the F7, ten bytes in all.
             m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x01;
             m.m_qNumber = "5";
         },
         {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, 0x35, 0x00, 0x00, 0xF7}},
        {"GO without data",
         [](CMSCMessage& m) { m.m_deviceId = 0x7F, m.m_commandFormat = 0x7F, m.m_command = 0x01; },
         {0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0x01, 0x00, 0x00, 0xF7}},
        {"STOP 1.5 list 2 path 3",
         [](CMSCMessage& m) {
             // The delimiters stand between the fields, so nothing but the F7 follows the path: 31
             // 2E 35, 00, 32, 00, 33.
             m.m_deviceId = 0x05, m.m_commandFormat = 0x17, m.m_command = 0x02;
             m.m_qNumber = "1.5", m.m_qList = "2", m.m_qPath = "3";
         },
         {0xF0, 0x7F, 0x05, 0x02, 0x17, 0x02, 0x31, 0x2E, 0x35, 0x00, 0x32, 0x00, 0x33, 0xF7}},
        {"LOAD path only",
         [](CMSCMessage& m) {
             // The empty number and list still send their 00 each. Without them the path would be
             // read as a Q number.
             m.m_deviceId = 0x05, m.m_commandFormat = 0x10, m.m_command = 0x05;
             m.m_qPath = "12";
         },
         {0xF0, 0x7F, 0x05, 0x02, 0x10, 0x05, 0x00, 0x00, 0x31, 0x32, 0xF7}},
        {"TIMED_GO",
         [](CMSCMessage& m) {
             // The time code is five raw bytes of fixed length, so the Q number follows it
             // directly, with no delimiter between them.
             m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x04;
             SetTimeCode(m, 1, 2, 3, 4, 5);
             m.m_qNumber = "7", m.m_qList = "1";
         },
         {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x04, 0x01, 0x02, 0x03, 0x04, 0x05, 0x37, 0x00, 0x31, 0x00,
          0xF7}},
        {"SET",
         [](CMSCMessage& m) {
             // Order on the line: both number bytes, both value bytes, then the time code. Within
             // each pair index 0 goes first, giving 02 01 04 03.
             m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x06;
             m.m_controlNumber[0] = 0x02, m.m_controlNumber[1] = 0x01;
             m.m_controlValue[0] = 0x04, m.m_controlValue[1] = 0x03;
             SetTimeCode(m, 1, 2, 3, 4, 5);
         },
         {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x06, 0x02, 0x01, 0x04, 0x03, 0x01, 0x02, 0x03, 0x04, 0x05,
          0xF7}},
        {"FIRE",
         [](CMSCMessage& m) {
             // The macro is one raw byte, not text.
             m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x07;
             m.m_macro = 0x22;
         },
         {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x07, 0x22, 0xF7}},
        {"ALL_OFF",
         [](CMSCMessage& m) { m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x08; },
         {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x08, 0xF7}},
        {"OPEN_CUE_PATH",
         [](CMSCMessage& m) {
             // The path is the only field of this kind, so it needs no delimiter and ends at the
             // F7.
             m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x1D;
             m.m_qPath = "9";
         },
         {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x1D, 0x39, 0xF7}},
        {"SET_CLOCK",
         [](CMSCMessage& m) {
             // Time parts go out as plain binary, so 10, 20, 30 become 0A 14 1E. The list comes
             // straight after the fifth byte.
             m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x18;
             SetTimeCode(m, 10, 20, 30, 5, 0);
             m.m_qList = "2";
         },
         {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x18, 0x0A, 0x14, 0x1E, 0x05, 0x00, 0x32, 0xF7}},
        {"STANDBY_+",
         [](CMSCMessage& m) {
             m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x11;
             m.m_qList = "B";
         },
         {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x11, 0x42, 0xF7}},
        {"ZERO_CLOCK without list",
         [](CMSCMessage& m) { m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x17; },
         {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x17, 0xF7}},
        {"command not in the table",
         [](CMSCMessage& m) {
             // The text has the form Parse writes, a space after every byte including the last.
             // Dropping the final space would break the field comparison in the parsing test,
             // though Build would give the same bytes.
             m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x2C;
             m.m_data = "01 7E 03 ";
         },
         {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x2C, 0x01, 0x7E, 0x03, 0xF7}},
        {"RESERVED without data",
         [](CMSCMessage& m) { m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x00; },
         {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x00, 0xF7}},
    };
}

// Build returns the length of the whole message and marks it valid.
TEST(MscMessage, BuildsEveryKind) {
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        CMSCMessage m;
        f.fields(m);
        EXPECT_EQ(m.Build(), int(f.bytes.size()));
        EXPECT_EQ(m.m_valid, 1);
        EXPECT_EQ(Held(m), f.bytes);
    }
}

TEST(MscMessage, ParsesEveryKindAndRoundTrips) {
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        CMSCMessage expected;
        f.fields(expected);
        const CMSCMessage parsed = Parsed(f.bytes);
        EXPECT_EQ(parsed.m_valid, 1);
        ExpectSameFields(parsed, expected);

        // Builds once more from the parsed fields, with the copy marked not valid, to show that
        // Build does not depend on the flag and that parsing lost nothing the bytes need.
        CMSCMessage again;
        again.CopyFrom(parsed);
        again.m_valid = 0;
        EXPECT_EQ(again.Build(), int(f.bytes.size()));
        EXPECT_EQ(Held(again), f.bytes);
    }
}

// Covers 00 to 7F, all the values a command byte may take, with or without a table row.
TEST(MscMessage, EveryCommandRoundTrips) {
    // Every field filled: each command keeps those of its kind, which its
    // description shows, and drops the rest.
    for (int command = 0; command < 0x80; ++command) {
        SCOPED_TRACE(command);
        CMSCMessage m;
        m.m_deviceId = 0x12, m.m_commandFormat = 0x10, m.m_command = uint8_t(command);
        m.m_qNumber = "12.5", m.m_qList = "3", m.m_qPath = "1";
        SetTimeCode(m, 1, 2, 3, 4, 5);
        m.m_controlNumber[0] = 0x11, m.m_controlNumber[1] = 0x22;
        m.m_controlValue[0] = 0x33, m.m_controlValue[1] = 0x44;
        m.m_macro = 0x55;
        m.m_data = "01 02 ";
        // The length depends on the kind. For GO it is 15: six header bytes, four for "12.5", 00,
        // "3", 00, "1" and the F7.
        const int length = m.Build();
        std::string built;
        ASSERT_EQ(m.GetDescription(built), 1);

        // Reads back the built bytes into a second message, which must give the same text, the
        // same length and the same bytes when built again.
        CMSCMessage parsed = Parsed(Held(m));
        ASSERT_EQ(parsed.m_valid, 1);
        std::string description;
        parsed.GetDescription(description);
        EXPECT_EQ(description, built);
        EXPECT_EQ(parsed.Build(), length);
        EXPECT_EQ(Held(parsed), Held(m));
    }
}

TEST(MscMessage, BuildHexText) {
    const struct {
        const char* text;
        Bytes data;
    } cases[] = {
        {"", {}},
        {"01 7e 3", {0x01, 0x7E, 0x03}},  // spaces go, a last single digit is a byte
        {"0 1 7 E", {0x01, 0x7E}},        // pairs are counted after the spaces are gone
        {"7F00", {0x7F, 0x00}},
        {"ZZ1G", {0x00, 0x01}},  // a pair is read as far as it is hexadecimal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CMSCMessage m;
        // 2C has no table row, so Build takes its data from the hex text in m_data.
        m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x2C;
        m.m_data = c.text;
        m.Build();
        EXPECT_EQ(Held(m), Msc(0x01, 0x10, 0x2C, c.data));
    }
}

// Time parts are not held to clock ranges: 7F is sent as it stands in the second place. The device
// and format are left at their default of 0 and the list is empty, so only the five bytes follow
// the header.
TEST(MscMessage, TimeCodeGoesOutAsItsOwnByte) {
    CMSCMessage m;
    m.m_command = 0x18;
    SetTimeCode(m, 0x17, 0x7F, 0, 0x1D, 0);
    m.Build();
    EXPECT_EQ(Held(m), Msc(0x00, 0x00, 0x18, {0x17, 0x7F, 0x00, 0x1D, 0x00}));
}

// Any byte of 80 or above between F0 and F7 would end the message early or
// start another on the line: such fields are refused, never sent.
TEST(MscMessage, BuildRefusesFieldsThatAreNoDataBytes) {
    // Rows that need another kind set the command too, because a bad field counts only if its
    // command sends it. The check has to be made on the int: 0x101 cut to a byte would be 01,
    // which looks like good data.
    const struct {
        const char* name;
        std::function<void(CMSCMessage&)> set;
    } cases[] = {
        {"device id", [](CMSCMessage& m) { m.m_deviceId = 0x80; }},
        {"format", [](CMSCMessage& m) { m.m_commandFormat = 0xFF; }},
        {"command", [](CMSCMessage& m) { m.m_command = 0x81; }},
        {"control number", [](CMSCMessage& m) { m.m_command = 0x06, m.m_controlNumber[1] = 0x80; }},
        {"control value", [](CMSCMessage& m) { m.m_command = 0x06, m.m_controlValue[0] = 0xC0; }},
        {"macro", [](CMSCMessage& m) { m.m_command = 0x07, m.m_macro = 0x90; }},
        {"free data", [](CMSCMessage& m) { m.m_command = 0x2C, m.m_data = "01 F7 02"; }},
        {"Q number", [](CMSCMessage& m) { m.m_qNumber = "1\xB5"; }},
        {"Q list", [](CMSCMessage& m) { m.m_qList = "Act \xC3\xA9"; }},
        {"Q path", [](CMSCMessage& m) { m.m_command = 0x1D, m.m_qPath = "\x80"; }},
        {"negative time", [](CMSCMessage& m) { m.m_command = 0x18, m.m_timeCode[2] = -1; }},
        {"time over 7F", [](CMSCMessage& m) { m.m_command = 0x04, m.m_timeCode[0] = 0x80; }},
        {"time over a byte", [](CMSCMessage& m) { m.m_command = 0x06, m.m_timeCode[4] = 0x101; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMSCMessage m;
        m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x01;
        m.m_qNumber = "5";
        // Ten bytes are 6 for the header, 1 for "5", 2 delimiters and the F7. Having them in the
        // record first shows that the refusal really clears it.
        ASSERT_EQ(m.Build(), 10);  // a sound message to build over
        c.set(m);
        // A refused Build still returns a positive length, so callers must look at m_valid or
        // m_length and not at the result to know whether there is something to send.
        const int length = m.Build();
        EXPECT_GT(length, 0);  // what the message would have been
        EXPECT_EQ(m.m_valid, 0);
        EXPECT_EQ(m.m_length, 0);
        // Looks at the whole record, since m_length of 0 alone would not show that the earlier GO
        // is gone.
        for (uint8_t b : m.m_bytes) ASSERT_EQ(b, 0);
    }
}

// The time code of SET is optional as a whole: four data bytes or nine are accepted. One that is
// cut short is refused, as the malformed cases show.
TEST(MscMessage, SetWithoutTimeCodeParses) {
    const CMSCMessage m = Parsed(Msc(0x01, 0x10, 0x06, {0x02, 0x01, 0x04, 0x03}));
    EXPECT_EQ(m.m_valid, 1);
    EXPECT_EQ(m.m_controlNumber[0], 0x02);
    EXPECT_EQ(m.m_controlValue[1], 0x03);
    for (int v : m.m_timeCode) EXPECT_EQ(v, 0);
}

TEST(MscMessage, CueFieldsEndAtTheF7) {
    // A console may leave out the delimiters after the last field it sends.
    const CMSCMessage m = Parsed(Msc(0x01, 0x10, 0x01, Ascii("12.5")));
    EXPECT_EQ(m.m_valid, 1);
    EXPECT_EQ(m.m_qNumber, "12.5");
    EXPECT_EQ(m.m_qList, "");
    EXPECT_EQ(m.m_qPath, "");
    // One delimiter only: the number ends at the 00, the list at the F7, and the path stays empty.
    const CMSCMessage list = Parsed(Msc(0x01, 0x10, 0x01, Cat({Ascii("3"), {0x00}, Ascii("A")})));
    EXPECT_EQ(list.m_qNumber, "3");
    EXPECT_EQ(list.m_qList, "A");
}

// The fields are filled with leftovers first, some of which GO does not even carry, such as the
// macro. Parsing an empty GO must clear them all, or data of an earlier message would show up in
// this one.
TEST(MscMessage, SuccessfulParseReplacesEveryField) {
    CMSCMessage m;
    m.m_qNumber = "9", m.m_qList = "X", m.m_qPath = "Y", m.m_macro = 4, m.m_data = "01 ";
    SetTimeCode(m, 1, 1, 1, 1, 1);
    const Bytes go = Msc(0x01, 0x10, 0x01, {});
    ASSERT_TRUE(m.SetBytes(go.data(), go.size()));
    ASSERT_EQ(m.Parse(), 1);
    CMSCMessage expected;
    expected.m_deviceId = 0x01, expected.m_commandFormat = 0x10, expected.m_command = 0x01;
    ExpectSameFields(m, expected);
    EXPECT_EQ(Held(m), go);
}

// The text always has two decimals and at least one digit before the point, without leading zeros:
// "007.1" becomes 7.10 and ".25" becomes 0.25. An empty number stays empty instead of turning into
// 0.00.
TEST(MscMessage, QNumberText) {
    const struct {
        const char* number;
        const char* text;
    } cases[] = {{"", ""},          {"5", "5.00"},    {"1.5", "1.50"},
                 {"007.1", "7.10"}, {"12.", "12.00"}, {".25", "0.25"}};
    for (const auto& c : cases) {
        CMSCMessage m;
        m.m_qNumber = c.number;
        EXPECT_EQ(m.GetQNumberText(), c.text) << c.number;
    }
}

TEST(MscMessage, Descriptions) {
    // Device, macro and control bytes are shown in hex but time parts in decimal, so 0A 14 1E
    // reads 10:20:30. A cue with a list and no number keeps the space before "List". ALL_OFF
    // carries no data and has no last bracket, while a GO with nothing in it shows an empty one.
    const struct {
        Bytes bytes;
        const char* text;
    } cases[] = {
        {Msc(0x01, 0x10, 0x01, Cat({Ascii("1.5"), {0x00}, Ascii("2"), {0x00}})),
         "<Sound  (General)> <Device 01> <GO> <Q#1.5 List 2>"},
        {Msc(0x01, 0x10, 0x01, Cat({{0x00}, Ascii("2"), {0x00}, Ascii("4")})),
         "<Sound  (General)> <Device 01> <GO> < List 2 Path 4>"},
        {Msc(0x01, 0x10, 0x01, {}), "<Sound  (General)> <Device 01> <GO> <>"},
        {Msc(0x7F, 0x7F, 0x08, {}), "<All-types> <Device 7F> <ALL_OFF>"},
        {Msc(0x01, 0x10, 0x07, {0x22}), "<Sound  (General)> <Device 01> <FIRE> <Macro #22>"},
        {Msc(0x01, 0x10, 0x06, {0x02, 0x01, 0x04, 0x03, 0x01, 0x02, 0x03, 0x04, 0x05}),
         "<Sound  (General)> <Device 01> <SET> <GCN: 0201 GCV: 0403 Time Code "
         "01:02:03.04.05>"},
        {Msc(0x01, 0x10, 0x1D, Ascii("9")),
         "<Sound  (General)> <Device 01> <OPEN_CUE_PATH> <Path 9>"},
        {Msc(0x01, 0x10, 0x1E, {}), "<Sound  (General)> <Device 01> <CLOSE_CUE_PATH> <>"},
        {Msc(0x01, 0x10, 0x18, Cat({{0x0A, 0x14, 0x1E, 0x05, 0x00}, Ascii("2")})),
         "<Sound  (General)> <Device 01> <SET_CLOCK> <Time Code 10:20:30.05.00 List 2>"},
        {Msc(0x01, 0x10, 0x18, {0x0A, 0x14, 0x1E, 0x05, 0x00}),
         "<Sound  (General)> <Device 01> <SET_CLOCK> <Time Code 10:20:30.05.00>"},
        {Msc(0x01, 0x10, 0x04,
             Cat({{0x01, 0x02, 0x03, 0x04, 0x05},
                  Ascii("7"),
                  {0x00},
                  Ascii("1"),
                  {0x00},
                  Ascii("2")})),
         "<Sound  (General)> <Device 01> <TIMED_GO> <Time Code 01:02:03.04.05 Q#7 List 1 Path "
         "2>"},
        {Msc(0x01, 0x10, 0x04, {0x01, 0x02, 0x03, 0x04, 0x05}),
         "<Sound  (General)> <Device 01> <TIMED_GO> <Time Code 01:02:03.04.05>"},
        {Msc(0x01, 0x10, 0x11, Ascii("B")), "<Sound  (General)> <Device 01> <STANDBY_+> <List B>"},
        {Msc(0x01, 0x10, 0x16, {}), "<Sound  (General)> <Device 01> <STOP_CLOCK> <>"},
        {Msc(0x7F, 0x7F, 0x2C, {0x01, 0x7E, 0x03}),
         "<All-types> <Device 7F> <Command 2C> <01 7E 03 >"},
        {Msc(0x00, 0x19, 0x00, {}), "<Command Format 19> <Device 00> <RESERVED> <>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CMSCMessage m;
        ASSERT_TRUE(m.SetBytes(c.bytes.data(), c.bytes.size()));
        std::string text;
        EXPECT_EQ(m.GetDescription(text), 1);  // parses first
        EXPECT_EQ(text, c.text);
    }
}

// With no bytes loaded the parse fails and the result is 0, yet the text is still made from the
// fields, and the failed parse must not wipe them.
TEST(MscMessage, DescriptionOfFieldsNotYetBuilt) {
    CMSCMessage m;
    m.m_deviceId = 0x01, m.m_commandFormat = 0x10, m.m_command = 0x01;
    m.m_qNumber = "3";
    std::string text;
    EXPECT_EQ(m.GetDescription(text), 0);
    EXPECT_EQ(text, "<Sound  (General)> <Device 01> <GO> <Q#3>");
    EXPECT_EQ(m.m_qNumber, "3");
}

TEST(MscMessage, RefusesMalformedMessages) {
    // One character over the 128 a text field may hold.
    const std::string longText(129, 'A');
    // Each row breaks one rule of the layout. Q numbers take digits and a point only, while lists
    // may hold letters. In the last row the data fills indexes 6 to 128, which pushes the F7 to
    // 129.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01}},
        {"no F7", {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, 0x35, 0x00, 0x00}},
        {"not system exclusive", {0xF1, 0x7F, 0x01, 0x02, 0x10, 0x01, 0xF7}},
        {"not real time", {0xF0, 0x7E, 0x01, 0x02, 0x10, 0x01, 0xF7}},
        {"not show control", {0xF0, 0x7F, 0x01, 0x01, 0x10, 0x01, 0xF7}},
        {"bytes after the F7", {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, 0xF7, 0x00}},
        {"F7 inside", {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, 0xF7, 0x35, 0xF7}},
        {"status byte in the data", {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, 0x35, 0x80, 0xF7}},
        {"device id over 7F", {0xF0, 0x7F, 0x81, 0x02, 0x10, 0x01, 0xF7}},
        {"command over 7F", {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x81, 0xF7}},
        {"FIRE without macro", Msc(0x01, 0x10, 0x07, {})},
        {"SET cut short", Msc(0x01, 0x10, 0x06, {0x02, 0x01, 0x04})},
        {"SET with part of a time code", Msc(0x01, 0x10, 0x06, {0x02, 0x01, 0x04, 0x03, 0x01})},
        {"SET_CLOCK cut short", Msc(0x01, 0x10, 0x18, {0x01, 0x02, 0x03, 0x04})},
        {"TIMED_GO cut short", Msc(0x01, 0x10, 0x04, {0x01, 0x02})},
        {"Q number with a letter", Msc(0x01, 0x10, 0x01, Ascii("1A"))},
        {"Q number with a comma", Msc(0x01, 0x10, 0x01, Ascii("1,5"))},
        {"Q number with a sign", Msc(0x01, 0x10, 0x03, Ascii("-1"))},
        {"TIMED_GO Q number with a space",
         Msc(0x01, 0x10, 0x04, Cat({{0x01, 0x02, 0x03, 0x04, 0x05}, Ascii("1 ")}))},
        {"Q number too long", Msc(0x01, 0x10, 0x01, Ascii(std::string(129, '1')))},
        {"Q list too long", Msc(0x01, 0x10, 0x11, Ascii(longText))},
        {"Q list of a cue too long", Msc(0x01, 0x10, 0x01, Cat({{0x00}, Ascii(longText)}))},
        {"Q path too long", Msc(0x01, 0x10, 0x1D, Ascii(longText))},
        {"clock list too long",
         Msc(0x01, 0x10, 0x18, Cat({{0x01, 0x02, 0x03, 0x04, 0x05}, Ascii(longText)}))},
        {"free data past index 128", Msc(0x01, 0x10, 0x2C, Bytes(123, 0x11))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMSCMessage m;
        // Leftover values from an earlier message, marked valid, so that both a stale flag and an
        // overwritten field would be noticed.
        m.m_command = 0x07, m.m_macro = 0x33, m.m_qNumber = "4", m.m_valid = 1;
        // SetBytes judges the length only: it takes all these rows, even the empty one, and clears
        // m_valid. The content is judged by Parse.
        ASSERT_TRUE(m.SetBytes(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(m.m_valid, 0);
        EXPECT_EQ(m.Parse(), 0);
        EXPECT_EQ(m.m_valid, 0);
        // A refused message leaves the fields as they were.
        EXPECT_EQ(m.m_command, 0x07);
        EXPECT_EQ(m.m_macro, 0x33);
        EXPECT_EQ(m.m_qNumber, "4");
    }
}

// The counterpart of the refusals above: the largest sizes that must still be accepted, one step
// below the refused ones.
TEST(MscMessage, AcceptsFieldsAtTheirLimits) {
    const std::string text128(128, 'A');
    const CMSCMessage list = Parsed(Msc(0x01, 0x10, 0x11, Ascii(text128)));
    EXPECT_EQ(list.m_valid, 1);
    EXPECT_EQ(list.m_qList, text128);
    const CMSCMessage number = Parsed(Msc(0x01, 0x10, 0x01, Ascii(std::string(128, '9'))));
    EXPECT_EQ(number.m_valid, 1);
    // Free data with its F7 at index 128.
    const CMSCMessage hex = Parsed(Msc(0x01, 0x10, 0x2C, Bytes(122, 0x11)));
    EXPECT_EQ(hex.m_valid, 1);
    EXPECT_EQ(hex.m_length, 129);
    // Each byte becomes two digits and a space, so 122 bytes make 366 characters.
    EXPECT_EQ(hex.m_data.size(), 122u * 3);
}

// SetBytes refuses more than kMaxBytes and leaves the message empty. As m_length can also be set
// from outside, Parse has to check it before it reads.
TEST(MscMessage, LengthOutsideTheRecordIsRefused) {
    CMSCMessage m;
    const Bytes tooLong(CMSCMessage::kMaxBytes + 1, 0x00);
    EXPECT_FALSE(m.SetBytes(tooLong.data(), tooLong.size()));
    EXPECT_EQ(m.m_length, 0);
    EXPECT_EQ(m.Parse(), 0);
    for (int length : {-1, CMSCMessage::kMaxBytes + 1}) {
        const Bytes go = Msc(0x01, 0x10, 0x01, {});
        // Good bytes are loaded again on each turn, so the wrong length is the only reason left
        // for Parse to refuse.
        m.SetBytes(go.data(), go.size());
        m.m_length = length;
        EXPECT_EQ(m.Parse(), 0) << length;
    }
}

TEST(MscMessage, BuildStaysInsideTheRecord) {
    // GO with a Q number of n digits: six header bytes, n, 00, 00, F7.
    for (int digits : {247, 248, 3 * 128}) {
        SCOPED_TRACE(digits);
        CMSCMessage m;
        m.m_command = 0x01;
        m.m_qNumber = std::string(digits, '1');
        const int length = m.Build();
        EXPECT_EQ(length, digits + 9);
        if (length <= CMSCMessage::kMaxBytes) {
            EXPECT_EQ(m.m_valid, 1);
            EXPECT_EQ(m.m_length, length);
            EXPECT_EQ(m.m_bytes[length - 1], 0xF7);
        } else {
            EXPECT_EQ(m.m_valid, 0);
            EXPECT_EQ(m.m_length, 0);
        }
    }
    // The three texts the page allows, 128 characters each.
    CMSCMessage m;
    m.m_command = 0x04;
    m.m_qNumber = m.m_qList = m.m_qPath = std::string(128, '2');
    // Header 6, time code 5, three texts, two delimiters and the F7 come to 398. The length is
    // still returned, but nothing is kept.
    EXPECT_EQ(m.Build(), 6 + 5 + 3 * 128 + 2 + 1);
    EXPECT_EQ(m.m_length, 0);
    // Free data of 400 bytes.
    m.m_command = 0x2C;
    // The 800 digits pair up into 400 bytes. The long cue texts are still set in this message but
    // do not count, as 2C sends only m_data.
    m.m_data = std::string(800, 'A');
    EXPECT_EQ(m.Build(), 6 + 400 + 1);
    EXPECT_EQ(m.m_length, 0);
}

}  // namespace
