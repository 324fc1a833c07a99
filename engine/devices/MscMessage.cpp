/*
 * Converts a MIDI Show Control message between its bytes and its fields and describes it in words.
 * The command byte selects a data kind from the command table, and that kind decides the layout in
 * ParseFields, Build and GetDescription alike, so a new kind needs a case in all three. SetBytes
 * loads bytes without touching the fields, and Parse then fills the fields from them; Build makes
 * bytes from the fields. m_valid is 1 after a Parse or Build that succeeded and 0 after one that
 * failed.
 */
#include "engine/devices/MscMessage.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/core/CueNumber.h"

// Each name starts with the command's two hex digits and a space. GetMSCCommandName cuts off
// exactly those three characters, so a new row must keep that form.
const std::array<MSCCommandEntry, 27> g_MSCCommands = {{
    {"00 RESERVED", 0x00, MSC_DATA_HEX},
    {"01 GO", 0x01, MSC_DATA_CUE},
    {"02 STOP", 0x02, MSC_DATA_CUE},
    {"03 RESUME", 0x03, MSC_DATA_CUE},
    {"04 TIMED_GO", 0x04, MSC_DATA_TIMED_CUE},
    {"05 LOAD", 0x05, MSC_DATA_CUE},
    {"06 SET", 0x06, MSC_DATA_SET},
    {"07 FIRE", 0x07, MSC_DATA_MACRO},
    {"08 ALL_OFF", 0x08, MSC_DATA_NONE},
    {"09 RESTORE", 0x09, MSC_DATA_NONE},
    {"0A RESET", 0x0A, MSC_DATA_NONE},
    {"0B GO_OFF", 0x0B, MSC_DATA_CUE},
    {"10 GO/JAM_CLOCK", 0x10, MSC_DATA_CUE},
    {"11 STANDBY_+", 0x11, MSC_DATA_LIST},
    {"12 STANDBY_-", 0x12, MSC_DATA_LIST},
    {"13 SEQUENCE_+", 0x13, MSC_DATA_LIST},
    {"14 SEQUENCE_-", 0x14, MSC_DATA_LIST},
    {"15 START_CLOCK", 0x15, MSC_DATA_LIST},
    {"16 STOP_CLOCK", 0x16, MSC_DATA_LIST},
    {"17 ZERO_CLOCK", 0x17, MSC_DATA_LIST},
    {"18 SET_CLOCK", 0x18, MSC_DATA_CLOCK},
    {"19 MTC_CHASE_ON", 0x19, MSC_DATA_LIST},
    {"1A MTC_CHASE_OFF", 0x1A, MSC_DATA_LIST},
    {"1B OPEN_CUE_LIST", 0x1B, MSC_DATA_LIST},
    {"1C CLOSE_CUE_LIST", 0x1C, MSC_DATA_LIST},
    {"1D OPEN_CUE_PATH", 0x1D, MSC_DATA_PATH},
    {"1E CLOSE_CUE_PATH", 0x1E, MSC_DATA_PATH},
}};

// The names follow the same form as the commands: GetMSCFormatName skips the first three
// characters.
const std::array<MSCFormatEntry, 57> g_MSCFormats = {{
    {"00 reserved", 0x00},
    {"01 Lighting  (General)", 0x01},
    {"02 Moving Lights", 0x02},
    {"03 Color Changers", 0x03},
    {"04 Strobes", 0x04},
    {"05 Lasers", 0x05},
    {"06 Chasers", 0x06},
    {"10 Sound  (General)", 0x10},
    {"11 Music", 0x11},
    {"12 CD Players", 0x12},
    {"13 EPROM Players", 0x13},
    {"14 Audio Tape Machines", 0x14},
    {"15 Intercoms", 0x15},
    {"16 Amplifiers", 0x16},
    {"17 Audio Effects Devices", 0x17},
    {"18 Equalizers", 0x18},
    {"20 Machinery  (General)", 0x20},
    {"21 Rigging", 0x21},
    {"22 Flys", 0x22},
    {"23 Lifts", 0x23},
    {"24 Turntables", 0x24},
    {"25 Trusses", 0x25},
    {"26 Robots", 0x26},
    {"27 Animation", 0x27},
    {"28 Floats", 0x28},
    {"29 Breakaways", 0x29},
    {"2A Barges", 0x2A},
    {"30 Video  (General)", 0x30},
    {"31 Video Tape Machines", 0x31},
    {"32 Video Cassette Machines", 0x32},
    {"33 Video Disc Players", 0x33},
    {"34 Video Switchers", 0x34},
    {"35 Video Effects", 0x35},
    {"36 Video Character Generators", 0x36},
    {"37 Video Still Stores", 0x37},
    {"38 Video Monitors", 0x38},
    {"40 Projection  (General)", 0x40},
    {"41 Film Projectors", 0x41},
    {"42 Slide Projectors", 0x42},
    {"43 Video Projectors", 0x43},
    {"44 Dissolvers", 0x44},
    {"45 Shutter Controls", 0x45},
    {"50 Process Control  (General)", 0x50},
    {"51 Hydraulic Oil", 0x51},
    {"52 H20", 0x52},
    {"53 CO2", 0x53},
    {"54 Compresses Air", 0x54},
    {"55 Natural Gas", 0x55},
    {"56 Fog", 0x56},
    {"57 Smoke", 0x57},
    {"58 Cracked Haze", 0x58},
    {"60 Pyro  (General)", 0x60},
    {"61 Fireworks", 0x61},
    {"62 Explosions", 0x62},
    {"63 Flame", 0x63},
    {"64 Smoke Pots", 0x64},
    {"7F All-types", 0x7F},
}};

namespace {

constexpr uint8_t kSysex = 0xF0;
constexpr uint8_t kUniversalRealTime = 0x7F;
constexpr uint8_t kShowControl = 0x02;
constexpr uint8_t kEndOfSysex = 0xF7;
// Index of the first data byte, after F0, 7F, the device, 02, the format and the command.
constexpr int kDataStart = 6;

const MSCCommandEntry* FindCommand(uint8_t command) {
    for (const MSCCommandEntry& row : g_MSCCommands)
        if (row.command == command) return &row;
    return nullptr;
}

std::string Hex2(unsigned value) {
    // The mask keeps the value to two digits, so 10 gives 0A and nothing longer can come out.
    char text[16];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// Counts every byte put, but stores only those that fit. Between the F0 and
// the F7 it notes a byte that is no MIDI data byte (80 or above): one would
// break the message on the line.
struct Writer {
    std::array<uint8_t, CMSCMessage::kMaxBytes> bytes{kSysex};
    size_t count = 1;
    bool notData = false;

    void Put(uint8_t b) {
        // The byte is still stored and counted; Build looks at the flag at the end and discards
        // the whole message.
        if (b & 0x80) notData = true;
        if (count < bytes.size()) bytes[count] = b;
        ++count;
    }
    void Text(const std::string& s) {
        // Characters outside 7-bit ASCII have the top bit set as bytes, so such text makes the
        // message invalid.
        for (char c : s) Put(uint8_t(c));
    }
    void TimeCode(const int (&timeCode)[5]) {
        for (int v : timeCode) {
            // Tested before the mask, which would otherwise turn 200 into a plausible 72
            // unnoticed.
            if (v < 0 || v > 0x7F) notData = true;
            Put(uint8_t(v & 0x7F));
        }
    }
    void End() {
        // Written directly, not through Put, which would flag the F7 as a byte that is no data.
        if (count < bytes.size()) bytes[count] = kEndOfSysex;
        ++count;
    }
};

bool IsQNumber(const std::string& s) {
    // An empty number passes, and so does one with several points, such as 1.2.3.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    return true;
}

// Reads the fields of the message bytes [0, length) into out, whose fields are clear.
bool ParseFields(const uint8_t* b, int length, CMSCMessage& out) {
    // The shortest message accepted has 7 bytes: the six of the header and the F7, with no data.
    if (length <= kDataStart || length > CMSCMessage::kMaxBytes) return false;
    const int end = length - 1;  // the F7
    if (b[0] != kSysex || b[1] != kUniversalRealTime || b[3] != kShowControl ||
        b[end] != kEndOfSysex)
        return false;
    // Everything between F0 and F7 is MIDI data: a status byte there is no message of ours.
    for (int i = 1; i < end; ++i)
        if (b[i] & 0x80) return false;
    out.m_deviceId = b[2];
    out.m_commandFormat = b[4];
    out.m_command = b[5];

    int p = kDataStart;
    // Counts the bytes before the F7. The time code reader does no check of its own, so this test
    // must come first.
    const auto has = [&](int count) { return end - p >= count; };
    const auto timeCode = [&] {
        for (int& v : out.m_timeCode) v = b[p++];
    };
    // Up to the next 00 or the F7; a 00 after it is skipped.
    const auto text = [&](std::string& field) {
        const int start = p;
        while (p < end && b[p] != 0x00) ++p;
        if (size_t(p - start) > CMSCMessage::kMaxText) return false;
        field.assign(b + start, b + p);
        // At the F7 the position stays put, so a following field reads as empty. The data 35 00 32
        // gives number 5, list 2 and an empty path.
        if (p < end) ++p;
        return true;
    };
    const auto cue = [&] {
        // The order is that of the bytes, and each part starts where the one before it stopped.
        // The chain ends at the first failure; Parse then throws away the fields filled so far.
        return text(out.m_qNumber) && IsQNumber(out.m_qNumber) && text(out.m_qList) &&
               text(out.m_qPath);
    };

    switch (GetMSCDataKind(out.m_command)) {
        case MSC_DATA_NONE:
            return true;
        case MSC_DATA_HEX:
            if (end > CMSCMessage::kMaxHexEnd) return false;
            // The bytes 7F and 01 become the text "7F 01 ", which Build reads back by dropping the
            // spaces.
            for (; p < end; ++p) out.m_data += Hex2(b[p]) + " ";
            return true;
        case MSC_DATA_MACRO:
            if (!has(1)) return false;
            out.m_macro = b[p];
            return true;
        case MSC_DATA_SET:
            if (!has(4)) return false;
            out.m_controlNumber[0] = b[p];
            out.m_controlNumber[1] = b[p + 1];
            out.m_controlValue[0] = b[p + 2];
            out.m_controlValue[1] = b[p + 3];
            p += 4;
            if (p == end) return true;  // the time code may be left out
            if (!has(5)) return false;
            timeCode();
            return true;
        case MSC_DATA_PATH:
            return text(out.m_qPath);
        case MSC_DATA_CLOCK:
            if (!has(5)) return false;
            timeCode();
            return text(out.m_qList);
        case MSC_DATA_TIMED_CUE:
            if (!has(5)) return false;
            timeCode();
            return cue();
        case MSC_DATA_LIST:
            return text(out.m_qList);
        case MSC_DATA_CUE:
            return cue();
    }
    return false;
}

std::string TimeCodeText(const int (&t)[5]) {
    // The values 1, 2, 3, 4 and 5 give "Time Code 01:02:03.04.05". The buffer has room even for
    // five ints of full width.
    char text[128];
    std::snprintf(text, sizeof text, "Time Code %02d:%02d:%02d.%02d.%02d", t[0], t[1], t[2], t[3],
                  t[4]);
    return text;
}

// " Q#5 List 2 Path 1", each part only when present.
std::string CueText(const CMSCMessage& m) {
    std::string text;
    if (!m.m_qNumber.empty()) text += " Q#" + m.m_qNumber;
    if (!m.m_qList.empty()) text += " List " + m.m_qList;
    if (!m.m_qPath.empty()) text += " Path " + m.m_qPath;
    return text;
}

}  // namespace

MSCDataKind GetMSCDataKind(uint8_t command) {
    const MSCCommandEntry* row = FindCommand(command);
    // A command outside the table is handled as hex data, so its bytes can still be shown and
    // built again.
    return row ? row->kind : MSC_DATA_HEX;
}

std::string GetMSCCommandName(uint8_t command) {
    // Command 04 gives "TIMED_GO"; one without a row, such as 20, gives "Command 20".
    if (const MSCCommandEntry* row = FindCommand(command)) return row->name + 3;
    return "Command " + Hex2(command);
}

std::string GetMSCFormatName(uint8_t format) {
    for (const MSCFormatEntry& row : g_MSCFormats)
        if (row.format == format) return row.name + 3;
    return "Command Format " + Hex2(format);
}

void CMSCMessage::Reset() {
    m_valid = 0;
    m_bytes.fill(0);
    m_length = 0;
    m_command = 0;
    m_commandFormat = 0;
    m_deviceId = 0;
    m_qNumber.clear();
    m_qList.clear();
    m_qPath.clear();
    for (int& v : m_timeCode) v = 0;
    m_controlNumber[0] = m_controlNumber[1] = 0;
    m_controlValue[0] = m_controlValue[1] = 0;
    m_macro = 0;
    m_data.clear();
}

// Returns the length the message needs, even when it could not be built, so success has to be read
// from m_valid and not from the result. A failure empties the bytes and leaves the fields alone.
int CMSCMessage::Build() {
    Writer w;
    for (uint8_t b : {kUniversalRealTime, m_deviceId, kShowControl, m_commandFormat, m_command})
        w.Put(b);
    switch (GetMSCDataKind(m_command)) {
        case MSC_DATA_NONE:
            break;
        case MSC_DATA_HEX: {
            std::string hex;
            for (char c : m_data)
                if (c != ' ') hex += c;
            // Spaces are already gone, so digits pair up across them. An odd last digit stands
            // alone: "7F 1" gives 7F and 01. A pair that does not start with a hex digit becomes
            // 00.
            for (size_t i = 0; i < hex.size(); i += 2) {
                const char pair[3] = {hex[i], i + 1 < hex.size() ? hex[i + 1] : '\0', '\0'};
                w.Put(uint8_t(std::strtoul(pair, nullptr, 16)));
            }
            break;
        }
        case MSC_DATA_MACRO:
            w.Put(m_macro);
            break;
        case MSC_DATA_SET:
            w.Put(m_controlNumber[0]);
            w.Put(m_controlNumber[1]);
            w.Put(m_controlValue[0]);
            w.Put(m_controlValue[1]);
            // Written in every case, so a message that was parsed without a time code gains five
            // 00 bytes when it is built again.
            w.TimeCode(m_timeCode);
            break;
        case MSC_DATA_PATH:
            w.Text(m_qPath);
            break;
        case MSC_DATA_CLOCK:
            w.TimeCode(m_timeCode);
            w.Text(m_qList);
            break;
        case MSC_DATA_TIMED_CUE:
        case MSC_DATA_CUE:
            if (GetMSCDataKind(m_command) == MSC_DATA_TIMED_CUE) w.TimeCode(m_timeCode);
            // Both delimiters always, also before empty fields.
            w.Text(m_qNumber);
            w.Put(0x00);
            w.Text(m_qList);
            // Number 5 with no list and path 1 gives 35 00 00 31. Without the second 00 the path
            // would be read back as the list.
            w.Put(0x00);
            w.Text(m_qPath);
            break;
        case MSC_DATA_LIST:
            w.Text(m_qList);
            break;
    }
    w.End();

    const int length = w.count > size_t(INT_MAX) ? INT_MAX : int(w.count);
    // Past the size of the array the writer only counted, so its bytes are incomplete. Clearing
    // everything keeps a cut or broken message from being sent or stored.
    if (w.count > m_bytes.size() || w.notData) {
        m_bytes.fill(0);
        m_length = 0;
        m_valid = 0;
        return length;
    }
    m_bytes = w.bytes;
    m_length = length;
    m_valid = 1;
    return length;
}

int CMSCMessage::Parse() {
    m_valid = 0;
    CMSCMessage parsed;
    if (!ParseFields(m_bytes.data(), m_length, parsed)) return 0;
    // The bytes and length go into the new object first, because the assignment below replaces
    // them along with the fields. Working on a separate object means a failed parse leaves the old
    // fields as they were.
    parsed.m_bytes = m_bytes;
    parsed.m_length = m_length;
    parsed.m_valid = 1;
    *this = std::move(parsed);
    return 1;
}

bool CMSCMessage::SetBytes(const uint8_t* data, size_t size) {
    m_valid = 0;
    // Cleared before the copy, so data must not point into m_bytes. The fields keep their old
    // values until Parse runs.
    m_bytes.fill(0);
    if (size > m_bytes.size()) {
        m_length = 0;
        return false;
    }
    std::copy(data, data + size, m_bytes.begin());
    m_length = int(size);
    return true;
}

std::string CMSCMessage::GetQNumberText() const {
    if (m_qNumber.empty()) return {};
    const double value = ReadLeadingNumber(m_qNumber.data(), m_qNumber.data() + m_qNumber.size());
    char text[400];  // room for the largest finite double with two decimals
    // Number 5 gives 5.00. The point does not depend on the locale, as it could with printf.
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    if (ec != std::errc()) return {};
    return std::string(text, end);
}

int CMSCMessage::GetDescription(std::string& text) {
    // A message not yet valid is parsed first, so this call can change the fields. The text is
    // filled in even if that fails, from whatever the fields hold, and the result reports the
    // validity.
    if (!m_valid) Parse();
    const MSCDataKind kind = GetMSCDataKind(m_command);
    text = "<" + GetMSCFormatName(m_commandFormat) + "> <Device " + Hex2(m_deviceId) + "> <" +
           GetMSCCommandName(m_command) + ">";
    // These commands end after three parts, for example "<Sound  (General)> <Device 01> <RESET>".
    if (kind == MSC_DATA_NONE) return m_valid;

    std::string detail;
    switch (kind) {
        case MSC_DATA_NONE:
            break;
        case MSC_DATA_HEX:
            detail = m_data;
            break;
        case MSC_DATA_MACRO:
            detail = "Macro #" + Hex2(m_macro);
            break;
        case MSC_DATA_SET:
            // Both bytes are joined without a space: control number bytes 01 and 02 read as "GCN:
            // 0102".
            detail = "GCN: " + Hex2(m_controlNumber[0]) + Hex2(m_controlNumber[1]) +
                     " GCV: " + Hex2(m_controlValue[0]) + Hex2(m_controlValue[1]) + " " +
                     TimeCodeText(m_timeCode);
            break;
        case MSC_DATA_PATH:
            if (!m_qPath.empty()) detail = "Path " + m_qPath;
            break;
        case MSC_DATA_CLOCK:
            detail = TimeCodeText(m_timeCode);
            if (!m_qList.empty()) detail += " List " + m_qList;
            break;
        case MSC_DATA_TIMED_CUE:
            // The space that CueText puts before its first part separates it from the time code
            // here, while the plain cue case below removes it in front of a number.
            detail = TimeCodeText(m_timeCode) + CueText(*this);
            break;
        case MSC_DATA_LIST:
            if (!m_qList.empty()) detail = "List " + m_qList;
            break;
        case MSC_DATA_CUE:
            detail = CueText(*this);
            // The cue parts follow the command's field directly: "Q#5 List 2".
            if (!m_qNumber.empty()) detail.erase(0, 1);
            break;
    }
    // The brackets are added even around nothing, so a list command without a list ends in "<>".
    text += " <" + detail + ">";
    return m_valid;
}
