// MIDI trigger to first sample: a note-on that a JACK client of our own
// writes into the engine's JACK MIDI input, at the start of a period, to the
// first sound of the wave cue whose MIDI trigger that note fires. The cue is
// not cued before the note, as in the program: the figure is the trigger's
// path (the input's callback, the engine's dispatch through the message loop,
// pumped on the benchmark's thread as the program's loop is), the cue's
// first ringful read from the file and its start.
//
// On the JACK dummy server at 48 kHz and 256 frames (JACK_DEFAULT_SERVER
// when it runs at that period, otherwise a private one started here). The
// note's time is the server's clock when the sending client's period began;
// the sound's is that of the period in which a listening client saw it plus
// the frame's place in it. Printed: median and p95 over 41 notes against the
// goal of one period plus 1 ms. The output itself adds its playback latency
// on top.
#include "MidiShow.h"

namespace {

constexpr int kTrials = 41;
constexpr std::uint8_t kNote = 60;

void MidiNoteToFirstSampleJack(benchmark::State& state) {
    kivbench::MidiToFirstSound(
        state,
        "MIDI note into the engine's JACK MIDI input to the first sample of the cue it triggers",
        {0x90, kNote, 100}, [](kivbench::MidiCue& cue) {
            cue.engine->SetMidiInput(cue.input);
            cue.wave->m_bHotMidi = 1;
            cue.wave->m_hotMidi.m_nStatus = 0x90;
            cue.wave->m_hotMidi.m_nData1 = kNote;
            cue.wave->m_hotMidi.m_nAction = ACTION_PLAY_EFFECT;
            cue.wave->ReloadTriggers();
        });
}
BENCHMARK(MidiNoteToFirstSampleJack)
    ->UseManualTime()
    ->Iterations(kTrials)
    ->Unit(benchmark::kMillisecond);

}  // namespace
