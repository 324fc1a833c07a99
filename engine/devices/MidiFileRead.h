#pragma once
// The reading of one MIDI sequence cue's file, done by the reader service
// (CWaveReader) when the cue is cued, so that neither a GO nor an autofollow
// reads a file on the user-interface thread.
//
// The cue makes a read with the file's path (already resolved) and a window
// of its own, and submits it. On a reader thread the read loads and checks
// the whole file into a CMidiFile of its own, then posts the window the
// notice message (no parameters: the cue asks its current read how it went,
// so a notice about a read it let go of finds nothing to do).
//
// Threads: Serve runs on a reader thread, once, and reads no settings.
// Everything else runs on the user-interface thread. The file and the error are the reader's until the
// status leaves READING (a release store); the cue reads them only after
// seeing that (an acquire load).
#include <atomic>
#include <memory>
#include <string>

#include "engine/devices/MidiFile.h"
#include "engine/devices/WaveReader.h"
#include "platform/core/Types.h"

// Loads the file at path (used as it is) and refuses what cannot be played
// safely: false with the reason in `error`. A system-exclusive message
// holding a byte of 80 or above between its F0 and its F7 is refused: on the
// line that byte would end the message and start another.
bool LoadMidiSequence(CMidiFile& file, const std::string& path, std::string& error);

class CMidiFileRead : public CReaderJob {
public:
    enum Status { READING, READ, FAILED };

    CMidiFileRead(std::string path, plat::HWND window, plat::UINT message);

    void Serve() override;

    Status GetStatus() const { return m_status.load(std::memory_order_acquire); }
    // Until the status leaves READING. For a caller that cannot go on without
    // the file; the read itself still happens on the reader thread.
    void Wait() const { m_status.wait(READING, std::memory_order_acquire); }
    // Once READ: the file, handed over once.
    std::unique_ptr<CMidiFile> TakeFile();
    // Once FAILED: why.
    const std::string& GetError() const { return m_strError; }
    const std::string& GetPath() const { return m_strPath; }
    // The cue let go: no notice is posted.
    void Cancel() { m_bCancelled.store(true); }

private:
    const std::string m_strPath;
    const plat::HWND m_hWindow;
    const plat::UINT m_nMessage;
    // Read from the settings when the read is made, not on the reader thread.
    const bool m_bNoteTracking;
    std::atomic<Status> m_status{READING};
    std::atomic<bool> m_bCancelled{false};
    std::unique_ptr<CMidiFile> m_file;
    std::string m_strError;
};
