// The Standard MIDI File reader over any bytes. A file is either refused with
// a reason and nothing kept, or gives a merged list whose system-exclusive
// messages are whole and unbroken, whose length and seeks stay inside it, and
// whose play tracks share it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "engine/devices/MidiFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void CheckList(const CMidiFile& file, const CMidiTrack& merged) {
    size_t total = 0;
    for (size_t i = 0; i < file.GetTrackCount(); ++i) total += file.GetTrack(i).GetEventCount();
    KIV_FUZZ_CHECK(total == merged.GetEventCount() && total > 0);

    uint64_t ticks = 0;
    bool inMessage = false;
    for (const MidiEvent& e : merged.Events()) {
        ticks += e.delta;
        KIV_FUZZ_CHECK(e.status >= 0x80 || (e.status == 0 && file.GetDivision() > 0));
        if (e.status == 0xF0) {
            if (!inMessage) {
                KIV_FUZZ_CHECK(e.data1 == 0xF0);
                inMessage = true;
            } else {
                KIV_FUZZ_CHECK(e.delta == 0);
                if (e.data1 == 0xF7) inMessage = false;
            }
        } else {
            KIV_FUZZ_CHECK(!inMessage);
        }
    }
    KIV_FUZZ_CHECK(!inMessage);
    KIV_FUZZ_CHECK(ticks == merged.GetTotalTicks());
}

void CheckSeeks(CMidiTrack& track) {
    const uint32_t length = track.GetLengthMs();
    std::array<uint32_t, 5> times = {0, 1, length / 3, length / 2, length};
    std::sort(times.begin(), times.end());
    size_t last = 0;
    for (uint32_t ms : times) {
        track.SeekMs(ms);
        KIV_FUZZ_CHECK(track.GetEventIndex() <= track.GetEventCount());
        KIV_FUZZ_CHECK(track.GetEventIndex() >= last);
        KIV_FUZZ_CHECK(track.GetTickAccumulator() >= 0);
        KIV_FUZZ_CHECK(track.GetTempoMicros() > 0);
        last = track.GetEventIndex();
    }
    // Every event lies before the millisecond after the length.
    if (length < 0xFFFFFFFFu) {
        track.SeekMs(length + 1);
        KIV_FUZZ_CHECK(track.GetEventIndex() == track.GetEventCount());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMidiFile file;
    if (!file.LoadBytes(data, size)) {
        KIV_FUZZ_CHECK(!file.GetError().empty());
        KIV_FUZZ_CHECK(file.GetMergedTrack() == nullptr && file.GetTrackCount() == 0);
        return 0;
    }
    CMidiTrack* merged = file.GetMergedTrack();
    KIV_FUZZ_CHECK(merged != nullptr);
    CheckList(file, *merged);
    auto play = file.CreatePlayTrack(*merged);
    KIV_FUZZ_CHECK(&play->Events() == &merged->Events());
    KIV_FUZZ_CHECK(play->GetLengthMs() == merged->GetLengthMs());
    CheckSeeks(*play);
    return 0;
}
