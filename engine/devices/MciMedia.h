#pragma once
// The media device types the command strings of MCI cues drive, registered
// with the interpreter (platform/mci) when the engine library loads:
//   waveaudio  a PCM wave file, played on the engine's first open sound
//              output (output 1 is opened when none is); only its header is
//              read on the calling thread, its sound streams through the wave
//              cues' reader threads into a ring, as a wave cue's does;
//   sequencer  a Standard MIDI File, played through the player of the
//              engine's first open MIDI output (likewise); the file is read
//              by the reader threads after the open, and a command that needs
//              it (play, seek, its length) waits for the read and fails with
//              MCIERR_INVALID_FILE when it cannot be read;
//   cdaudio    a drive or disc image of platform/cd by its letter ("d:"; the
//              first one when none is named), played on the same output as
//              waveaudio.
// Files follow the path rules of wave cues (ResolveWavePath: a relative name
// lies in the sounds folder) and must be regular files of the type's kind:
// anything else is refused, nothing is run.
//
// A play that ends before the end of the media (play ... to) is stopped by
// the interpreter's 10 ms end watch, so it runs up to that much longer; a
// play to the end ends exactly there.
//
// Threading: as platform/mci/MciDriver.h: the user-interface thread; the
// waveaudio ring is refilled by the effect timer service's thread.
#include <string>

namespace plat::audio {
class Device;
}

// The file an element names by the wave cues' rules; empty when it is no
// regular file. `error` gets MCIERR_FILE_NOT_FOUND or MCIERR_INVALID_FILE.
std::string ResolveMciMediaFile(const std::string& element, unsigned* error);

// The output waveaudio and cdaudio play on: the engine's first open sound
// output, output 1 opened when none is; null when there is none.
plat::audio::Device* MciSoundOutput();
