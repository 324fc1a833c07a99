#pragma once
// MIDI Show Control messages: F0 7F <device id> 02 <command format> <command>
// <command data> F7. CMSCMessage is built from its fields into bytes for
// sending and parsed from bytes received from outside into fields; the two
// name tables give the commands and command formats for pages and descriptions.
//
// Threading: the tables are constant and any thread may read them. A
// CMSCMessage is a plain value with no lock: one thread at a time per record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The layout of a command's data.
enum MSCDataKind : int {
    MSC_DATA_NONE = 0,       // no data
    MSC_DATA_HEX = 1,        // free bytes, held as hexadecimal text
    MSC_DATA_MACRO = 2,      // macro number
    MSC_DATA_SET = 3,        // control number, control value, time code
    MSC_DATA_PATH = 4,       // Q path
    MSC_DATA_CLOCK = 5,      // time code, Q list
    MSC_DATA_TIMED_CUE = 6,  // time code, Q number 00 Q list 00 Q path
    MSC_DATA_LIST = 7,       // Q list
    MSC_DATA_CUE = 8,        // Q number 00 Q list 00 Q path
};

struct MSCCommandEntry {
    const char* name;  // "01 GO": the command in hexadecimal, a space, the name proper
    uint8_t command;
    MSCDataKind kind;
};

struct MSCFormatEntry {
    const char* name;  // "10 Sound  (General)": the format in hexadecimal, a space, the name
    uint8_t format;
};

extern const std::array<MSCCommandEntry, 27> g_MSCCommands;
extern const std::array<MSCFormatEntry, 57> g_MSCFormats;

// The kind of a command byte; MSC_DATA_HEX for every byte not in g_MSCCommands.
MSCDataKind GetMSCDataKind(uint8_t command);
// "GO", "TIMED_GO", ... or "Command %02X" for a byte not in the table.
std::string GetMSCCommandName(uint8_t command);
// "Sound  (General)", ... or "Command Format %02X" for a byte not in the table.
std::string GetMSCFormatName(uint8_t format);

class CMSCMessage {
public:
    static constexpr int kMaxBytes = 256;
    // The most characters of a Q number, list or path a received message may carry
    // (as many as the page lets the operator type).
    static constexpr size_t kMaxText = 128;
    // Kind 1 data ends at this index at the latest: its F7 lies at 128 or below.
    static constexpr int kMaxHexEnd = 128;

    CMSCMessage() { Reset(); }

    // Every field cleared: bytes zero, texts empty, not valid.
    void Reset();
    void CopyFrom(const CMSCMessage& other) { *this = other; }

    // Writes the fields as a message into the bytes and returns the length the
    // message has. A message longer than the record (kMaxBytes) is not written:
    // the bytes are cleared, length 0 and not valid, and the result still tells
    // its length so that callers can refuse it with the size. Nor is one with
    // a field that is no MIDI data byte (device id, format, command, control
    // bytes, macro, free data or a text character of 80 or above, a time-code
    // value outside 0..7F), which would break the message on the line.
    int Build();

    // Reads the fields from bytes [0, length) and returns the valid flag. A
    // refused message changes nothing but the valid flag (now 0). Refused: a
    // length outside 7..kMaxBytes, a header other than F0 7F .. 02, a last byte
    // other than F7, a byte with the high bit set between them, fixed-size data
    // cut short by the F7, kind 1 data whose F7 lies past kMaxHexEnd, a Q number
    // with characters other than digits and '.', a Q text over kMaxText characters.
    int Parse();

    // Copies a received message into the bytes, not valid until parsed. More
    // than kMaxBytes bytes are not taken: length 0 and false.
    bool SetBytes(const uint8_t* data, size_t size);

    // The Q number as a decimal number with two decimals ("5" gives "5.00");
    // empty without a Q number. Independent of the process locale.
    std::string GetQNumberText() const;
    std::string GetCueList() const { return m_qList; }

    // The one-line description of the fields; parses first when not valid.
    // Returns the valid flag.
    int GetDescription(std::string& text);

    int m_valid;
    std::array<uint8_t, kMaxBytes> m_bytes;
    int m_length;
    uint8_t m_command;
    uint8_t m_commandFormat;
    uint8_t m_deviceId;
    std::string m_qNumber;  // ASCII digits and one decimal point, as typed
    std::string m_qList;
    std::string m_qPath;
    int m_timeCode[5];           // hours, minutes, seconds, frames, fractional frames
    uint8_t m_controlNumber[2];  // low, high (SET)
    uint8_t m_controlValue[2];   // low, high (SET)
    uint8_t m_macro;             // FIRE
    std::string m_data;          // kind 1: the free data as hexadecimal text
};
