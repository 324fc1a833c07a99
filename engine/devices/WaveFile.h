#pragma once
// PCM wave files for the wave effect and the wave page: open a file and read
// its format, find its sound data, read the data a block at a time, close it. Failures
// are result numbers; callers only tell success from failure.
#include <string>

#include "platform/audio/WaveFormat.h"
#include "platform/core/RiffFile.h"
#include "platform/core/Types.h"

// Results of OpenWaveFile. Any other non-zero value is a RiffError passed on unchanged.
enum WaveFileError : plat::UINT {
    WAVE_OK = 0,
    WAVE_ERR_NO_MEMORY = 0xE000,
    WAVE_ERR_CANNOT_OPEN = 0xE100,
    WAVE_ERR_NOT_WAVE = 0xE101,      // no RIFF "WAVE" form, or a "fmt " chunk under 16 bytes
    WAVE_ERR_CANNOT_READ = 0xE102,   // the format cannot be read, is not PCM or is inconsistent
    WAVE_ERR_BAD_RATE = 0xE103,      // a sample rate no device plays (outside 1000..384000 Hz)
    WAVE_ERR_BAD_CHANNELS = 0xE104,  // more channels than a device takes (8)
};

// Why a wave file was refused, as a sentence for the log and the operator.
std::string WaveFileErrorText(WaveFileError error);

// Reads DSWave\BufferSize (kilobytes, default 256) into the size of the I/O
// buffer later opens use, kept within 1..1024, and returns it.
int LoadWaveBufferSize();

// The path a wave file is opened at: drive and network paths and absolute ones
// as written, a relative one inside Settings\DirectorySounds; backslashes separate.
std::string ResolveWavePath(const std::string& path);

// On success file and format are set and the file stands inside the RIFF chunk
// described by riffChunk. On failure both are null and nothing stays open.
// The format holds the first 16 bytes of the "fmt " chunk, checked for
// consistency, and an extra size of 0; an extensible file of PCM samples gets
// the PCM tag, and the average byte rate is always rate x block align, whatever
// the file said. A rate or channel count no device plays is refused here,
// before anything is sized from it; the rest of what a device can play is the
// device's to judge.
//
// `bufferBytes` is the file's read buffer; 0 takes the wave buffer setting,
// which suits playing. A look at the header only wants a small one: a show
// opening looks at every wave cue's file.
WaveFileError OpenWaveFile(const std::string& path, plat::RiffFile*& file,
                           plat::audio::WaveFormat*& format, plat::ChunkInfo& riffChunk,
                           size_t bufferBytes = 0);
// The same for a path ResolveWavePath gave and a buffer size given: it reads
// no setting, so it may run where the settings may be gone (a pooled thread
// at the program's end).
WaveFileError OpenResolvedWaveFile(const std::string& resolvedPath, plat::RiffFile*& file,
                                   plat::audio::WaveFormat*& format, plat::ChunkInfo& riffChunk,
                                   size_t bufferBytes);

// Moves to the first sound byte and fills dataChunk, whose size is the count of
// sound bytes really in the file. 0 when found, -1 when not. Calling it again rewinds.
int FindWaveData(plat::RiffFile* file, plat::ChunkInfo& dataChunk,
                 const plat::ChunkInfo& riffChunk);

// Reads at most wanted bytes and at most what dataChunk.size says is left,
// lowering it. bytesRead is what was read: 0, with the destination untouched,
// once the data is exhausted; 0 on a read error too. A short read ends the data.
// `failed`, when given, tells a read error or a file that shrank (fewer bytes
// than the data chunk still promised) from the end of the sound.
void ReadWaveData(plat::RiffFile* file, plat::UINT wanted, void* destination,
                  plat::ChunkInfo& dataChunk, plat::UINT& bytesRead, bool* failed = nullptr);

// Frees the format and closes the file, setting both to null; either may be null already.
void CloseWaveFile(plat::RiffFile*& file, plat::audio::WaveFormat*& format);
