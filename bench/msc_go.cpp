// Show-control GO to first sample: a MIDI Show Control GO with a cue number
// (to all devices, sound format) that a JACK client of our own writes into
// the engine's JACK MIDI input, at the start of a period, to the first sound
// of the wave cue of that number. The cue is not cued before the GO, as in
// the program: the figure is the input's system-exclusive buffer, the
// engine's dispatch and show-control receiver through the message loop
// (pumped on the benchmark's thread as the program's loop is), the select
// and GO the receiver posts to the list's document, the cue's first ringful
// read from the file and its start.
//
// On the JACK dummy server at 48 kHz and 256 frames, timed as the MIDI
// trigger benchmark is. Printed: median and p95 over 41 GOs against the goal
// of one period plus 1 ms.
#include "MidiShow.h"
#include "engine/devices/MscReceiver.h"

namespace {

constexpr int kTrials = 41;

void MscGoToFirstSampleJack(benchmark::State& state) {
    // GO, cue "12", to all devices, all sound formats: F0 7F 7F 02 10 01 '1' '2' F7.
    kivbench::MidiToFirstSound(
        state,
        "MIDI Show Control GO 12 into the engine's JACK MIDI input to the first sample of cue 12",
        {0xF0, 0x7F, 0x7F, 0x02, 0x10, 0x01, '1', '2', 0xF7}, [](kivbench::MidiCue& cue) {
            cue.engine->SetShowControlReceiver(std::make_unique<CMSCReceiver>(cue.engine));
            cue.engine->SetMSCInput(cue.input);
            cue.wave->m_strCueNumber = "12.00";
        });
}
BENCHMARK(MscGoToFirstSampleJack)
    ->UseManualTime()
    ->Iterations(kTrials)
    ->Unit(benchmark::kMillisecond);

}  // namespace
