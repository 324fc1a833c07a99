// Show-control messages over any bytes received. A message that parses has
// sound fields, describes itself, and builds into a message that parses to
// the same fields and builds into the same bytes again. The same bytes also
// serve as fields to build from: the builder stays inside its record, sends
// no byte that is not MIDI data, and tells the full length of what it would
// send.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/devices/MscMessage.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Puts each input through two passes that share no state. ParseAndRebuild takes it as a received
// message and goes round twice: parse, copy the fields, build, parse, copy, build, with
// CheckParsed testing each parsed record and SameFields comparing the two. BuildFromFields takes
// the same bytes as raw field values and asks ExpectedLength and AllDataBytes what Build should
// answer before calling it.
bool SameFields(const CMSCMessage& a, const CMSCMessage& b) {
    // Bytes and length are not compared, because equal fields can come from messages of different
    // length. A cue message holding only the number 5 is 8 bytes as sent, but 6 + (1 + 1 + 0 + 1 +
    // 0) + 1 = 10 once both delimiters are written.
    return a.m_command == b.m_command && a.m_commandFormat == b.m_commandFormat &&
           a.m_deviceId == b.m_deviceId && a.m_qNumber == b.m_qNumber && a.m_qList == b.m_qList &&
           a.m_qPath == b.m_qPath &&
           std::memcmp(a.m_timeCode, b.m_timeCode, sizeof a.m_timeCode) == 0 &&
           a.m_controlNumber[0] == b.m_controlNumber[0] &&
           a.m_controlNumber[1] == b.m_controlNumber[1] &&
           a.m_controlValue[0] == b.m_controlValue[0] &&
           a.m_controlValue[1] == b.m_controlValue[1] && a.m_macro == b.m_macro &&
           a.m_data == b.m_data;
}

void CheckParsed(const CMSCMessage& m, size_t size) {
    KIV_FUZZ_CHECK(m.m_valid == 1 && m.m_length == int(size));
    KIV_FUZZ_CHECK(m.m_bytes[0] == 0xF0 && m.m_bytes[1] == 0x7F && m.m_bytes[3] == 0x02);
    KIV_FUZZ_CHECK(m.m_bytes[size - 1] == 0xF7);
    KIV_FUZZ_CHECK(m.m_deviceId < 0x80 && m.m_commandFormat < 0x80 && m.m_command < 0x80);
    for (const std::string* text : {&m.m_qNumber, &m.m_qList, &m.m_qPath}) {
        KIV_FUZZ_CHECK(text->size() <= CMSCMessage::kMaxText);
        // Zero separates the texts, so it can't occur inside one. The cast matters where char is
        // signed: 0x90 would otherwise compare as a negative number.
        for (char c : *text) KIV_FUZZ_CHECK(uint8_t(c) >= 0x01 && uint8_t(c) < 0x80);
    }
    for (char c : m.m_qNumber) KIV_FUZZ_CHECK((c >= '0' && c <= '9') || c == '.');
    for (int v : m.m_timeCode) KIV_FUZZ_CHECK(v >= 0 && v < 0x80);
    if (GetMSCDataKind(m.m_command) == MSC_DATA_HEX) {
        // kMaxHexEnd is the highest index the closing F7 may have, hence the one added for a size.
        KIV_FUZZ_CHECK(size <= size_t(CMSCMessage::kMaxHexEnd) + 1);
        // Seven bytes frame the data: six in front and F7 behind. Each data byte takes three
        // characters of text, so a 10-byte message gives 9.
        KIV_FUZZ_CHECK(m.m_data.size() == 3 * (size - 7));
    } else {
        KIV_FUZZ_CHECK(m.m_data.empty());
    }
}

void ParseAndRebuild(const uint8_t* data, size_t size) {
    CMSCMessage m;
    // A marker that must survive a failed Parse, showing that a refused message leaves the number
    // as it was.
    m.m_qNumber = "stale";
    const bool taken = m.SetBytes(data, size);
    // Size alone decides here, so empty input is taken too. Parse has to refuse it, since
    // CheckParsed reads m_bytes[size - 1].
    KIV_FUZZ_CHECK(taken == (size <= size_t(CMSCMessage::kMaxBytes)));
    std::string description;
    if (m.Parse() == 0) {
        KIV_FUZZ_CHECK(m.m_valid == 0 && m.m_qNumber == "stale");
        KIV_FUZZ_CHECK(m.GetDescription(description) == 0);
        return;
    }
    CheckParsed(m, size);
    KIV_FUZZ_CHECK(m.GetDescription(description) == 1 && description[0] == '<');
    const std::string number = m.GetQNumberText();
    KIV_FUZZ_CHECK(number.empty() == m.m_qNumber.empty());

    CMSCMessage again;
    again.CopyFrom(m);
    // Build returns the length the message needs even when it doesn't fit, so the length is tested
    // before the record is used.
    const int length = again.Build();
    if (length > CMSCMessage::kMaxBytes) {
        // Delimiters a sender left out can make the rebuilt message longer than the record.
        KIV_FUZZ_CHECK(again.m_valid == 0 && again.m_length == 0);
        return;
    }
    KIV_FUZZ_CHECK(again.m_valid == 1 && again.m_length == length);
    CMSCMessage reparsed;
    KIV_FUZZ_CHECK(reparsed.SetBytes(again.m_bytes.data(), size_t(again.m_length)));
    KIV_FUZZ_CHECK(reparsed.Parse() == 1);
    CheckParsed(reparsed, size_t(length));
    KIV_FUZZ_CHECK(SameFields(reparsed, m));
    CMSCMessage rebuilt;
    rebuilt.CopyFrom(reparsed);
    // The first build has written every delimiter, so a second must match it exactly. The
    // comparison is with that build, not with the input, whose delimiters may be missing.
    KIV_FUZZ_CHECK(rebuilt.Build() == length && rebuilt.m_bytes == again.m_bytes);
}

// The length of the message the fields describe, counted apart from the builder.
size_t ExpectedLength(const CMSCMessage& m) {
    size_t data = 0;
    switch (GetMSCDataKind(m.m_command)) {
        case MSC_DATA_NONE:
            break;
        case MSC_DATA_HEX: {
            size_t digits = 0;
            for (char c : m.m_data) digits += c != ' ';
            // An odd last digit counts as a byte of its own: "01 7e 3" has 5 digits and gives 3
            // bytes.
            data = (digits + 1) / 2;
            break;
        }
        case MSC_DATA_MACRO:
            data = 1;
            break;
        case MSC_DATA_SET:
            // Four control bytes and five time code bytes.
            data = 9;
            break;
        case MSC_DATA_PATH:
            data = m.m_qPath.size();
            break;
        case MSC_DATA_CLOCK:
            data = 5 + m.m_qList.size();
            break;
        case MSC_DATA_TIMED_CUE:
            // Both delimiters count even when the texts around them are empty.
            data = 5 + m.m_qNumber.size() + 1 + m.m_qList.size() + 1 + m.m_qPath.size();
            break;
        case MSC_DATA_LIST:
            data = m.m_qList.size();
            break;
        case MSC_DATA_CUE:
            data = m.m_qNumber.size() + 1 + m.m_qList.size() + 1 + m.m_qPath.size();
            break;
    }
    return 6 + data + 1;
}

// Whether every byte the fields put between F0 and F7 is a MIDI data byte,
// judged apart from the builder.
bool AllDataBytes(const CMSCMessage& m) {
    auto data = [](unsigned v) { return v < 0x80; };
    auto text = [&](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [&](char c) { return data(uint8_t(c)); });
    };
    // Time code values are signed, so the lower bound is needed as well.
    auto time = [&] {
        return std::all_of(std::begin(m.m_timeCode), std::end(m.m_timeCode),
                           [](int v) { return v >= 0 && v < 0x80; });
    };
    if (!data(m.m_deviceId) || !data(m.m_commandFormat) || !data(m.m_command)) return false;
    switch (GetMSCDataKind(m.m_command)) {
        case MSC_DATA_NONE:
            return true;
        case MSC_DATA_HEX: {
            std::string hex;
            for (char c : m.m_data)
                if (c != ' ') hex += c;
            for (size_t i = 0; i < hex.size(); i += 2) {
                // A lone last digit is read by itself, so "3" becomes 03.
                const char pair[3] = {hex[i], i + 1 < hex.size() ? hex[i + 1] : '\0', '\0'};
                // strtoul accepts a sign: "-1" wraps round to a value whose low byte is FF, which
                // is not a data byte.
                if (!data(unsigned(std::strtoul(pair, nullptr, 16)) & 0xFFu)) return false;
            }
            return true;
        }
        case MSC_DATA_MACRO:
            return data(m.m_macro);
        case MSC_DATA_SET:
            return data(m.m_controlNumber[0]) && data(m.m_controlNumber[1]) &&
                   data(m.m_controlValue[0]) && data(m.m_controlValue[1]) && time();
        case MSC_DATA_PATH:
            return text(m.m_qPath);
        case MSC_DATA_CLOCK:
            return time() && text(m.m_qList);
        case MSC_DATA_TIMED_CUE:
            return time() && text(m.m_qNumber) && text(m.m_qList) && text(m.m_qPath);
        case MSC_DATA_LIST:
            return text(m.m_qList);
        case MSC_DATA_CUE:
            return text(m.m_qNumber) && text(m.m_qList) && text(m.m_qPath);
    }
    return false;
}

// Bytes 0-12: command, format, device id, macro, control bytes, time code
// (signed); then the texts Q number, Q list, Q path and data, split at '|'.
void BuildFromFields(const uint8_t* data, size_t size) {
    if (size < 13) return;
    CMSCMessage m;
    m.m_command = data[0];
    m.m_commandFormat = data[1];
    m.m_deviceId = data[2];
    m.m_macro = data[3];
    m.m_controlNumber[0] = data[4], m.m_controlNumber[1] = data[5];
    m.m_controlValue[0] = data[6], m.m_controlValue[1] = data[7];
    // Tripling a signed byte gives -384 to 381, reaching both sides of the valid range: 0x2A gives
    // 126, which can be sent, while 0x2B gives 129 and 0xFF gives -3, which can't.
    for (int i = 0; i < 5; ++i) m.m_timeCode[i] = int8_t(data[8 + i]) * 3;
    std::string* texts[] = {&m.m_qNumber, &m.m_qList, &m.m_qPath, &m.m_data};
    size_t field = 0;
    for (size_t i = 13; i < size; ++i) {
        // Only the first three bars separate. "5|A|1" fills number, list and path, and a later bar
        // in the data text is kept as a character.
        if (data[i] == '|' && field < 3)
            ++field;
        else
            texts[field]->push_back(char(data[i]));
    }

    const size_t expected = ExpectedLength(m);
    const bool sendable = AllDataBytes(m);
    const int length = m.Build();
    // Checked before the refusal branch, because the length must be right for messages Build
    // refuses too.
    KIV_FUZZ_CHECK(size_t(length) == expected);
    if (expected > size_t(CMSCMessage::kMaxBytes) || !sendable) {
        KIV_FUZZ_CHECK(m.m_valid == 0 && m.m_length == 0);
        return;
    }
    KIV_FUZZ_CHECK(m.m_valid == 1 && m.m_length == length);
    KIV_FUZZ_CHECK(m.m_bytes[0] == 0xF0 && m.m_bytes[1] == 0x7F && m.m_bytes[2] == data[2]);
    KIV_FUZZ_CHECK(m.m_bytes[3] == 0x02 && m.m_bytes[4] == data[1] && m.m_bytes[5] == data[0]);
    KIV_FUZZ_CHECK(m.m_bytes[size_t(length) - 1] == 0xF7);
    // Nothing may be left behind the message; the whole-record comparison in ParseAndRebuild also
    // covers these bytes.
    for (size_t i = size_t(length); i < m.m_bytes.size(); ++i) KIV_FUZZ_CHECK(m.m_bytes[i] == 0);
    std::string description;
    // The result is not checked. The call runs the description over fields that no parse has
    // limited, such as a Q number with letters.
    m.GetDescription(description);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParseAndRebuild(data, size);
    BuildFromFields(data, size);
    return 0;
}
