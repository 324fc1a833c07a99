// MIDI command texts of any bytes. A text that decodes gives at least one
// byte and decodes again, written as plain hex pairs, to the same bytes.
// Bytes that decode as messages give events with status bytes and data bytes
// below 80, and those events written out as bytes (every status in full, a
// system-exclusive message byte by byte) decode to the same events.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/devices/MidiCommandEffect.h"
#include "engine/devices/MidiTrack.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

bool SameEvents(const std::vector<MidiEvent>& a, const std::vector<MidiEvent>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].status != b[i].status || a[i].data1 != b[i].data1 || a[i].data2 != b[i].data2 ||
            a[i].delta != 0 || b[i].delta != 0)
            return false;
    return true;
}

void CheckMessages(const std::vector<uint8_t>& bytes) {
    std::vector<MidiEvent> events;
    std::string error;
    if (!DecodeMidiMessages(bytes, events, error)) {
        KIV_FUZZ_CHECK(!error.empty());
        return;
    }
    std::vector<uint8_t> written;
    for (const MidiEvent& e : events) {
        if (e.status == 0xF0) {
            written.push_back(e.data1);
            continue;
        }
        KIV_FUZZ_CHECK(e.status >= 0x80 && e.status != 0xF7);
        KIV_FUZZ_CHECK(e.data1 < 0x80 && e.data2 < 0x80);
        written.push_back(e.status);
        const int count = MidiDataBytes(e.status);
        if (count > 0) written.push_back(e.data1);
        if (count > 1) written.push_back(e.data2);
    }
    std::vector<MidiEvent> again;
    KIV_FUZZ_CHECK(DecodeMidiMessages(written, again, error));
    KIV_FUZZ_CHECK(SameEvents(events, again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> bytes;
    std::string error;
    if (DecodeMidiCommandText(text, bytes, error)) {
        KIV_FUZZ_CHECK(!bytes.empty());
        std::vector<uint8_t> again;
        KIV_FUZZ_CHECK(DecodeMidiCommandText(Hex(bytes), again, error) && again == bytes);
        CheckMessages(bytes);
    } else {
        KIV_FUZZ_CHECK(!error.empty());
    }
    // The raw bytes as messages too: the page's text is only one way to them.
    CheckMessages(std::vector<uint8_t>(data, data + size));
    return 0;
}
