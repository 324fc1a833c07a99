// Command strings and cue scripts of any text. A request that reads has sound
// fields; positions read back from what they write; the interpreter answers
// every string with a code (and no answer when it fails); a script runs line
// by line with its handle placeholder filled in, whatever per-cent signs and
// lengths it holds. No media type is registered: nothing is opened from disk.
#include <cstdint>
#include <string>

#include "engine/devices/MciDevice.h"
#include "platform/mci/Mci.h"
#include "platform/mci/MciDriver.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace plat::mci;

bool IsLower(const std::string& text) {
    for (char c : text)
        if (c >= 'A' && c <= 'Z') return false;
    return true;
}

void CheckRequest(const std::string& text) {
    Request r;
    if (ParseRequest(text, r) != 0) return;
    KIV_FUZZ_CHECK(!r.device.empty());
    KIV_FUZZ_CHECK(IsLower(r.type));
    KIV_FUZZ_CHECK(r.track >= 0 && r.track <= 9999);
    if (r.verb != Verb::Open) KIV_FUZZ_CHECK(r.type.empty() && r.alias.empty() && !r.shareable);
    if (r.verb == Verb::Play || r.verb == Verb::Resume) KIV_FUZZ_CHECK(!r.wait);
    if (r.verb == Verb::Seek) KIV_FUZZ_CHECK(!r.to.empty());
}

void CheckPosition(const std::string& text) {
    for (TimeFormat format : {TimeFormat::Milliseconds, TimeFormat::Msf}) {
        Ticks ticks = -1;
        if (ParsePosition(text, format, ticks) != 0) continue;
        KIV_FUZZ_CHECK(ticks >= 0 && ticks <= (24LL * 3600 + 61) * kTicksPerSecond);
        Ticks again = -1;
        KIV_FUZZ_CHECK(ParsePosition(FormatPosition(ticks, format), format, again) == 0);
        KIV_FUZZ_CHECK(again == ticks);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        for (const char* type : {"waveaudio", "sequencer", "cdaudio"})
            RegisterDeviceType(type, nullptr);
        kivfuzz::AnswerMessageBoxes();
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckRequest(text);
    CheckPosition(text);

    std::string answer = "stale";
    if (SendString(text, &answer, 0) != 0) KIV_FUZZ_CHECK(answer.empty());

    CMCIDevice device;
    const int ok = device.RunScript(text, 0, -123456789);
    KIV_FUZZ_CHECK(ok == (device.m_nLastError == 0 ? 1 : 0));
    KIV_FUZZ_CHECK(!GetMCIErrorText(device).empty());
    CloseAll();
    return 0;
}
