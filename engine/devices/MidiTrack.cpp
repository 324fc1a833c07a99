/*
 * Decodes the raw bytes of one MIDI track into a flat list of timed records and does the tempo
 * arithmetic for playing that list. Parse walks the bytes from front to back, and AppendEvent
 * stores its records and keeps the tick total. Time from skipped events and split system-exclusive
 * messages is held in two counters and handed to a later record, so later records keep their place
 * in time. GetLengthMs and SeekMs walk the finished list with one exact integer clock. Both begin
 * from the division and start tempo that SetStartTempo stores, so it has to run before them.
 */
#include "engine/devices/MidiTrack.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint8_t kMeta = 0xFF;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint8_t kSysex = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;

// Exact time over a tempo map: the elapsed microseconds times the division,
// kept as whole milliseconds and a remainder below division x 1000, so no
// rounding builds up however many events and tempo changes pass.
struct TempoWalk {
    uint64_t division;
    uint64_t tempo;
    uint64_t ms = 0;
    uint64_t rest = 0;

    uint64_t Unit() const { return division * 1000; }
    // Ticks of at most 32 bits times a tempo below 2^24 (or the fixed 1001000
    // of timecode files) stay far inside 64 bits, and so does the remainder.
    void Advance(uint32_t ticks) {
        // At division 480 and tempo 500000 a millisecond is 480000 units. One tick gives 500000
        // units: 1 ms and a remainder of 20000. After 24 single ticks the remainders have made one
        // more whole millisecond, so the total is exactly 25 ms, the same as one step of 24 ticks.
        const uint64_t units = uint64_t{ticks} * tempo + rest;
        ms += units / Unit();
        rest = units % Unit();
    }
};

uint32_t TempoOf(const MidiEvent& e) {
    // The bytes 07 A1 20 give 500000 microseconds per quarter note, which is 120 beats per minute.
    return uint32_t{e.data1} << 16 | uint32_t{e.data2} << 8 | e.data3;
}

}  // namespace

int MidiDataBytes(uint8_t status) {
    switch (status & 0xF0) {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xB0:
        case 0xE0:
            return 2;
        case 0xC0:
        case 0xD0:
            return 1;
        default:
            break;
    }
    // System statuses differ one by one, so they are matched whole. What is left, data bytes below
    // 0x80 included, counts as 0.
    if (status == 0xF1 || status == 0xF3) return 1;
    if (status == 0xF2) return 2;
    return 0;
}

CMidiTrack::CMidiTrack(uint32_t rawSize)
    : m_raw(rawSize), m_events(std::make_shared<std::vector<MidiEvent>>()) {}

CMidiTrack::~CMidiTrack() = default;

bool CMidiTrack::Fail(const std::string& why) {
    // The first reason is kept, so a caller may report a broader failure after ReadVarLen without
    // hiding the precise one.
    if (m_error.empty()) m_error = why;
    m_endReached = true;
    return false;
}

// 7 bits a byte, most significant first. Running into the end of the data
// ends the track (the number reads as 0); more than four bytes is malformed.
bool CMidiTrack::ReadVarLen(uint32_t& value) {
    value = 0;
    for (int n = 0; n < 4; ++n) {
        if (m_readPos >= m_raw.size()) {
            value = 0;
            m_endReached = true;
            return false;
        }
        const uint8_t b = m_raw[m_readPos++];
        // The bytes 81 48 read as 1 x 128 + 72 = 200; the clear top bit of 48 ends the number.
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return Fail("variable-length number longer than 4 bytes");
}

void CMidiTrack::AppendEvent(const MidiEvent& e) {
    m_events->push_back(e);
    m_totalTicks += e.delta;
}

int CMidiTrack::Parse() {
    auto emit = [this](uint64_t delta, uint8_t status, uint8_t d1, uint8_t d2, uint8_t d3) {
        AppendEvent(MidiEvent{uint32_t(delta), status, d1, d2, d3});
    };
    // An open message ends before anything else is played: the player sends a
    // message when it meets its F7 record.
    auto closeSysex = [&] {
        if (!m_inSysex) return;
        emit(0, kSysex, kSysexEnd, 0, 0);
        m_inSysex = false;
        m_sysexLeft = 0;
    };
    const uint32_t size = RawSize();
    while (m_error.empty()) {
        if (m_sysexLeft > 0) {
            // No bounds check is needed: m_sysexLeft is set from a length already checked against
            // the bytes that remain.
            const uint8_t b = m_raw[m_readPos++];
            --m_sysexLeft;
            // The first byte of an escaped message takes the packet's time here; the bytes after
            // it get 0.
            emit(m_pendingDelta, kSysex, b, 0, 0);
            m_pendingDelta = 0;
            if (b == kSysexEnd) {
                // Bytes after the F7 belong to no message.
                m_readPos += m_sysexLeft;
                m_sysexLeft = 0;
                m_inSysex = false;
                // With a first packet at delta 10, a closing packet 20 ticks later and a note 5
                // ticks after that, the message plays whole at 10 and the note gets 20 + 5 = 25.
                m_pendingDelta = m_sysexCarry;
                m_sysexCarry = 0;
            }
            continue;
        }
        if (m_endReached || m_readPos >= size) break;

        uint32_t d = 0;
        // Running out of bytes here is a quiet end of the track, while a number longer than four
        // bytes has already set the error.
        if (!ReadVarLen(d)) break;
        // Summed in 64 bits so that a total too large for a record's 32-bit delta is seen instead
        // of wrapping.
        const uint64_t delta = uint64_t{d} + m_pendingDelta;
        if (delta > std::numeric_limits<uint32_t>::max()) {
            Fail("delta time too large");
            break;
        }
        m_pendingDelta = 0;
        if (m_readPos >= size) break;
        const uint8_t b = m_raw[m_readPos++];

        if (b == kMeta || b == kSysex || b == kSysexEnd) {
            uint8_t type = 0;
            if (b == kMeta) {
                if (m_readPos >= size) {
                    Fail("meta event past the end of the track");
                    break;
                }
                type = m_raw[m_readPos++];
            }
            uint32_t length = 0;
            if (!ReadVarLen(length) || length > size - m_readPos) {
                Fail(b == kMeta ? "meta event past the end of the track"
                                : "system-exclusive message past the end of the track");
                break;
            }
            if (b == kMeta) {
                if (type == kMetaEndOfTrack) {
                    // The marker gets no record, and the time before it is not added to the tick
                    // total.
                    m_endReached = true;
                    break;
                }
                if (type == kMetaTempo && !m_timecode) {
                    if (length < 3) {
                        Fail("tempo change shorter than 3 bytes");
                        break;
                    }
                    closeSysex();
                    const uint8_t* p = &m_raw[m_readPos];
                    // A tempo change cannot wait behind an open message, so it also takes over the
                    // time of the continuation packets. The carry is nonzero only while a message
                    // is open.
                    emit(delta + m_sysexCarry, 0, p[0], p[1], p[2]);
                    m_sysexCarry = 0;
                    m_readPos += length;
                    continue;
                }
                // Skipped: its time goes to the next event.
                m_readPos += length;
                m_pendingDelta = delta;
                continue;
            }
            if (b == kSysex) {
                closeSysex();
                emit(delta + m_sysexCarry, kSysex, kSysex, 0, 0);
                m_sysexCarry = 0;
                m_inSysex = true;
                m_sysexLeft = length;
                continue;
            }
            // F7: the next packet of an open message, whose records follow the
            // first without a gap (the gap is kept for the event after it)...
            if (m_inSysex) {
                m_sysexCarry += delta;
                m_sysexLeft = length;
                continue;
            }
            // ...or an escape: a whole message written as F7 <length> F0 ... F7 plays
            // as one; other escaped bytes are the messages they spell (real-time
            // bytes mostly), at the packet's time. Stray data bytes are dropped.
            if (length > 0 && m_raw[m_readPos] == kSysex) {
                // The F0 is left unread, so the byte loop above emits it as the opening record,
                // just as an ordinary F0 event does.
                m_inSysex = true;
                m_sysexLeft = length;
                m_pendingDelta = delta;
                continue;
            }
            const uint32_t end = m_readPos + length;
            uint64_t when = delta;
            while (m_readPos < end) {
                const uint8_t status = m_raw[m_readPos++];
                if (!(status & 0x80) || status == kSysex || status == kSysexEnd) continue;
                uint8_t data[2] = {0, 0};
                for (int n = 0; n < MidiDataBytes(status) && m_readPos < end; ++n)
                    data[n] = m_raw[m_readPos++];
                emit(when, status, data[0], data[1], 0);
                when = 0;
            }
            // Still the full delta when the packet held no message, so its time moves on to the
            // next event; otherwise 0.
            m_pendingDelta = when;
            continue;
        }

        closeSysex();
        const uint64_t when = delta + m_sysexCarry;
        m_sysexCarry = 0;
        uint8_t status = b;
        uint8_t data[2] = {0, 0};
        int have = 0;
        if (b & 0x80) {
            // System statuses from F0 up leave the running status as it was. After 90 3C 40, a
            // next event that starts with 3E is read as 90 3E and one more byte.
            if (b < 0xF0) m_runningStatus = b;
        } else {
            if (m_runningStatus < 0x80) {
                Fail("data byte without a status byte");
                break;
            }
            status = m_runningStatus;
            data[have++] = b;
        }
        // Data bytes cut off by the end of the track read as 0, so the last event is still
        // recorded.
        for (int n = MidiDataBytes(status); have < n; ++have)
            data[have] = m_readPos < size ? m_raw[m_readPos++] : 0;
        emit(when, status, data[0], data[1], 0);
    }
    // A message left open at the end of a well-formed track gets its F7 here.
    if (m_error.empty()) closeSysex();
    return int(GetEventCount());
}

void CMidiTrack::SetTempo(double division, double beatsPerMinute) {
    m_division = int(division);
    m_bpm = int(beatsPerMinute);
    m_ticksPerMs = division * beatsPerMinute / 60000.0;
    m_ticksPer10Ms = m_ticksPerMs * 10;
    // Division 480 at 120 beats per minute gives 0.96 ticks per ms and a tempo of 500000. A rate
    // of zero or below leaves the stored tempo alone.
    if (beatsPerMinute > 0) m_tempo = uint32_t(std::lround(60e6 / beatsPerMinute));
}

void CMidiTrack::SetTempoMicros(uint32_t microsPerQuarter) {
    if (microsPerQuarter == 0) return;
    SetTempo(m_division, 60e6 / microsPerQuarter);
    // SetTempo worked from a quotient and rounded it back, so the rates and tempo are written
    // again from the integer itself.
    m_ticksPerMs = double(m_division) * 1000.0 / microsPerQuarter;
    m_ticksPer10Ms = m_ticksPerMs * 10;
    m_tempo = microsPerQuarter;
}

void CMidiTrack::SetStartTempo(uint32_t division, uint32_t microsPerQuarter) {
    // Stored first because SetTempoMicros computes its rates from m_division.
    m_division = int(division);
    m_startTempo = microsPerQuarter;
    SetTempoMicros(microsPerQuarter);
}

bool CMidiTrack::Play() {
    int state = m_state;
    while (state == MIDI_TRACK_IDLE || state == MIDI_TRACK_PAUSED) {
        // The exchange succeeds only if the state is still the one tested, so an abort set
        // meanwhile by another thread is not overwritten. A failed exchange reloads state for the
        // next test.
        if (m_state.compare_exchange_weak(state, MIDI_TRACK_PLAYING)) return true;
    }
    return false;
}

uint32_t CMidiTrack::GetLengthMs() const {
    if (m_division <= 0) return 0;
    TempoWalk walk{uint64_t(m_division), m_startTempo};
    for (const MidiEvent& e : *m_events) {
        walk.Advance(e.delta);
        // Applied after the advance, since a record's own delta passes at the old tempo: 480 ticks
        // at 500000, a change to 1000000 and 480 more ticks last 500 + 1000 ms at division 480.
        if (e.status == 0 && TempoOf(e) != 0) walk.tempo = TempoOf(e);
        if (walk.ms >= std::numeric_limits<uint32_t>::max())
            return std::numeric_limits<uint32_t>::max();
    }
    return uint32_t(walk.ms);
}

void CMidiTrack::SeekMs(uint32_t ms) {
    m_sysexPlay = SysexPlayState{};
    m_tickAccumulator = 0;
    m_eventIndex = 0;
    if (m_division <= 0) return;
    TempoWalk walk{uint64_t(m_division), m_startTempo};
    const std::vector<MidiEvent>& events = *m_events;
    size_t i = 0;
    for (; i < events.size() && ms > 0; ++i) {
        // Here before.ms is below ms, so the subtraction below cannot wrap.
        const TempoWalk before = walk;
        walk.Advance(events[i].delta);
        if (walk.ms >= ms) {
            // Ticks from the previous event to the seek point, at the tempo in force.
            const uint64_t units = (ms - before.ms) * before.Unit() - before.rest;
            // Seeking to 250 ms in a first delta of 960 ticks, at division 480 and tempo 500000,
            // gives 120000000 / 500000 = 240 ticks elapsed.
            m_tickAccumulator = double(units) / double(before.tempo);
            walk = before;
            break;
        }
        if (events[i].status == 0 && TempoOf(events[i]) != 0) walk.tempo = TempoOf(events[i]);
    }
    m_eventIndex = i;
    SetTempoMicros(uint32_t(walk.tempo));
}

std::unique_ptr<CMidiTrack> CMidiTrack::Clone() const {
    auto track = std::make_unique<CMidiTrack>(0);
    // The pointer is shared, not the records copied, so an append through either track would show
    // in both. Position, play state, volume and held notes start fresh.
    track->m_events = m_events;
    track->m_totalTicks = m_totalTicks;
    track->m_division = m_division;
    track->m_startTempo = m_startTempo;
    track->SetTempoMicros(m_tempo);
    track->m_notifyWnd = m_notifyWnd;
    track->m_userData = m_userData;
    track->m_noteTracking = m_noteTracking;
    return track;
}

void CMidiTrack::NoteTrack(plat::DWORD shortMessage) {
    if (!m_noteTracking) return;
    const uint8_t status = uint8_t(shortMessage);
    const uint8_t note = uint8_t(shortMessage >> 8) & 0x7F;
    const uint8_t velocity = uint8_t(shortMessage >> 16);
    // The message 0x00403C91 is status 91, note 60, velocity 64: it sets bit 1 of m_heldNotes[60].
    const uint16_t bit = uint16_t(1u << (status & 0x0F));
    if ((status & 0xF0) == 0x90 && velocity != 0)
        m_heldNotes[note] = uint16_t(m_heldNotes[note] | bit);
    else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90)
        m_heldNotes[note] = uint16_t(m_heldNotes[note] & ~bit);
}
