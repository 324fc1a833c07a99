#include "engine/devices/MidiFile.h"

#include <cstring>

#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"

namespace {

constexpr uint32_t kHeaderBytes = 6;
constexpr uint32_t kDefaultTempo = 500000;  // 120 beats per minute

uint32_t ReadBE32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint16_t ReadBE16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

}  // namespace

CMidiFile::CMidiFile() = default;

CMidiFile::~CMidiFile() {
    if (m_merged) m_merged->Abort();
    FreeTracks();
}

int CMidiFile::Refuse(const std::string& why) {
    m_error = why;
    plat::log::Warn("MIDI file " + m_path + ": " + why);
    FreeTracks();
    return 0;
}

int CMidiFile::Load(const std::string& path) {
    FreeTracks();
    m_path = path;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!plat::ReadWholeFile(path, bytes, &error)) return Refuse("cannot be read: " + error);
    return LoadBytes(bytes.data(), bytes.size());
}

int CMidiFile::LoadBytes(const uint8_t* data, size_t size) {
    FreeTracks();
    m_error.clear();
    size_t pos = 0;
    // Every chunk lies inside the file: a size past its end is a damaged file.
    auto chunk = [&](char id[4], uint32_t& length) {
        if (size - pos < 8) return false;
        std::memcpy(id, data + pos, 4);
        length = ReadBE32(data + pos + 4);
        pos += 8;
        return true;
    };

    char id[4];
    uint32_t length = 0;
    if (!chunk(id, length) || std::memcmp(id, "MThd", 4) != 0)
        return Refuse("not a Standard MIDI File");
    if (length < kHeaderBytes) return Refuse("header chunk shorter than 6 bytes");
    if (length > size - pos) return Refuse("header chunk past the end of the file");
    m_format = int16_t(ReadBE16(data + pos));
    m_numTracks = ReadBE16(data + pos + 2);
    m_division = int16_t(ReadBE16(data + pos + 4));
    pos += length;
    if (m_format != 0 && m_format != 1)
        return Refuse("format " + std::to_string(m_format) + " is not played");

    if (m_division < 0) {
        // Timecode: the high byte is minus the frame rate, the low byte ticks per frame.
        const int rate = -int(int8_t(uint16_t(m_division) >> 8));
        const uint32_t ticksPerFrame = uint16_t(m_division) & 0xFF;
        if (rate != 24 && rate != 25 && rate != 29 && rate != 30)
            return Refuse("timecode rate " + std::to_string(rate) + " is not 24, 25, 29 or 30");
        if (ticksPerFrame == 0) return Refuse("timecode division of 0 ticks per frame");
        // 29 is 30 frames in 1.001 s (drop-frame): a tick of frame duration /
        // ticks per frame is exactly 1001000 us over 30 x ticks per frame.
        const uint32_t fps = rate == 29 ? 30 : uint32_t(rate);
        m_timeDivision = fps * ticksPerFrame;
        m_startTempo = rate == 29 ? 1001000 : 1000000;
        m_ticksPerQuarter =
            int(rate == 29 ? ticksPerFrame * 15000 / 1001 : fps * ticksPerFrame / 2);
        m_timecode = true;
    } else {
        if (m_division == 0) return Refuse("division of 0 ticks per quarter note");
        m_ticksPerQuarter = m_division;
        m_timeDivision = uint32_t(m_division);
        m_startTempo = kDefaultTempo;
        m_timecode = false;
    }

    // Track chunks until the announced number is read; chunks of other kinds
    // are skipped by their length.
    while (m_tracks.size() < size_t(m_numTracks) && pos < size) {
        if (!chunk(id, length)) break;  // a few stray bytes at the end
        if (length > size - pos) return Refuse("chunk past the end of the file");
        if (std::memcmp(id, "MTrk", 4) != 0) {
            pos += length;
            continue;
        }
        auto track = std::make_unique<CMidiTrack>(length);
        if (length > 0) std::memcpy(track->RawData(), data + pos, length);
        pos += length;
        track->SetTimecodeTiming(m_timecode);
        track->Parse();
        if (track->Malformed())
            return Refuse("track " + std::to_string(m_tracks.size() + 1) + ": " +
                          track->GetError());
        track->SetStartTempo(m_timeDivision, m_startTempo);
        track->SetNotifyWnd(m_notifyWnd);
        track->SetUserData(m_userData);
        m_tracks.push_back(std::move(track));
    }
    return Merge();
}

int CMidiFile::Merge() {
    size_t total = 0;
    for (auto& t : m_tracks) {
        total += t->GetEventCount();
        t->SetEventIndex(0);
    }
    if (total == 0) return Refuse("no events");
    m_merged = std::make_unique<CMidiTrack>(1);
    m_merged->SetStartTempo(m_timeDivision, m_startTempo);
    m_merged->SetNoteTracking(m_noteTracking.has_value()
                                  ? *m_noteTracking
                                  : plat::GetProfile().GetProfileInt("Settings", "PanicMidiNotes",
                                                                     1) != 0);
    m_merged->SetNotifyWnd(m_notifyWnd);
    m_merged->SetUserData(m_userData);

    // A system-exclusive message is taken whole from its track (its records
    // after the first have delta 0), so no other event falls inside it.
    CMidiTrack* inMessage = nullptr;
    for (size_t n = 0; n < total; ++n) {
        CMidiTrack* next = inMessage;
        if (!next) {
            for (auto& t : m_tracks) {
                if (t->GetEventIndex() >= t->GetEventCount()) continue;
                if (!next || t->GetEvent(t->GetEventIndex()).delta <
                                 next->GetEvent(next->GetEventIndex()).delta)
                    next = t.get();
            }
        }
        const MidiEvent e = next->GetEvent(next->GetEventIndex());
        for (auto& t : m_tracks) {
            if (t.get() != next && t->GetEventIndex() < t->GetEventCount())
                t->EventAt(t->GetEventIndex()).delta -= e.delta;
        }
        m_merged->AppendEvent(e);
        next->SetEventIndex(next->GetEventIndex() + 1);
        if (e.status == 0xF0) inMessage = e.data1 == 0xF7 ? nullptr : next;
    }
    // The merged track keeps the tempo the list starts with: a play track made
    // from it meets the tempo changes as it plays.
    return 1;
}

std::unique_ptr<CMidiTrack> CMidiFile::CreatePlayTrack(const CMidiTrack& templ) const {
    auto track = templ.Clone();
    track->SetStartTempo(uint32_t(templ.GetDivision()), templ.GetStartTempoMicros());
    return track;
}

void CMidiFile::SetNotifyWnd(plat::HWND wnd) {
    m_notifyWnd = wnd;
    for (auto& t : m_tracks) t->SetNotifyWnd(wnd);
    if (m_merged) m_merged->SetNotifyWnd(wnd);
}

void CMidiFile::SetUserData(plat::LPARAM data) {
    m_userData = data;
    for (auto& t : m_tracks) t->SetUserData(data);
    if (m_merged) m_merged->SetUserData(data);
}

void CMidiFile::FreeTracks() {
    m_tracks.clear();
    m_merged.reset();
}
