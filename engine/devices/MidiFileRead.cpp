/*
 * Loads one cue's MIDI file on a reader thread and hands it over through an atomic status. Serve
 * checks the file, stores the result or the error, then leaves READING and posts the window;
 * TakeFile yields the file only once READ is seen.
 */
#include "engine/devices/MidiFileRead.h"

#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/core/Strings.h"
#include "platform/core/Window.h"

bool LoadMidiSequence(CMidiFile& file, const std::string& path, std::string& error) {
    if (file.Load(path) != 1) {
        error = file.GetError();
        return false;
    }
    bool inside = false;
    for (const MidiEvent& e : file.GetMergedTrack()->Events()) {
        // Each F0 event carries one byte of the message in data1. The first opens it unchecked and
        // F7 closes it: F0, 7E, F7 passes, while F0, 90 is refused.
        if (e.status != 0xF0) continue;
        if (!inside) {
            inside = true;
        } else if (e.data1 == 0xF7) {
            inside = false;
        } else if (e.data1 >= 0x80) {
            error = plat::Format("a system-exclusive message holds the byte %02X", e.data1);
            plat::log::Warn("MIDI file " + file.GetPath() + ": " + error);
            file.FreeTracks();
            return false;
        }
    }
    return true;
}

CMidiFileRead::CMidiFileRead(std::string path, plat::HWND window, plat::UINT message)
    : m_strPath(std::move(path)),
      m_hWindow(window),
      m_nMessage(message),
      m_bNoteTracking(plat::GetProfile().GetProfileInt("Settings", "PanicMidiNotes", 1) != 0) {}

void CMidiFileRead::Serve() {
    if (m_status.load() != READING) return;
    CWaveReader::RunReadHook(m_strPath);
    auto file = std::make_unique<CMidiFile>();
    file->SetNoteTracking(m_bNoteTracking);
    std::string error;
    // When cancelled beforehand, nothing is loaded and error stays empty, which the next statement
    // relies on.
    const bool read = !m_bCancelled.load() && LoadMidiSequence(*file, m_strPath, error);
    if (read) m_file = std::move(file);
    m_strError = read            ? std::string()
                 : error.empty() ? std::string("the read was cancelled")
                                 : error;
    // Must follow both writes above: from here the other thread may take m_file.
    m_status.store(read ? READ : FAILED, std::memory_order_release);
    m_status.notify_all();
    // A window destroyed meanwhile takes nothing; a notice about a read the
    // cue let go of after this finds nothing to do.
    if (!m_bCancelled.load()) plat::PostMessage(m_hWindow, m_nMessage, 0, 0);
}

std::unique_ptr<CMidiFile> CMidiFileRead::TakeFile() {
    if (GetStatus() != READ) return nullptr;
    return std::move(m_file);
}
