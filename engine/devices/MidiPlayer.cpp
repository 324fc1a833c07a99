#include "engine/devices/MidiPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectTypes.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Log.h"
#include "platform/core/Clock.h"
#include "platform/core/Window.h"

namespace {

constexpr std::int64_t kDayMs = 86400000;
constexpr std::int64_t kTickUs = std::int64_t{CMidiPlayer::kTickMs} * 1000;
// How long after a track's last event handed over its held notes are silenced
// at a stop: more than the clocks' disagreement at handing over.
constexpr std::uint64_t kAfterLastUs = 1000;
// A thread held up this long is caught up: what fell due meanwhile goes at
// once and the rest of the track keeps its times. A longer stop (a machine
// that was suspended) resumes the track where it stood rather than pour out
// that much of it at once.
constexpr std::uint64_t kCatchUpUs = 1000000;

// A note's velocity at a track volume of -10000 (silent) to 0 (full), kept
// to 0..0x7F whatever the volume. A note-on keeps at least velocity 1:
// scaled to 0 it would turn into a note-off.
std::uint8_t ScaleVelocity(std::uint8_t kind, std::uint8_t velocity, int volume) {
    const int level = std::clamp(volume, -10000, 0) + 10000;
    const int scaled = std::min(level * (velocity & 0x7F) / 100 / 100, 0x7F);
    if (kind == 0x90 && velocity != 0 && scaled == 0) return 1;
    return std::uint8_t(scaled);
}

}  // namespace

// ---------------------------------------------------------------------------
// Time-code frames and labels.

namespace miditc {

bool Rate(int format, int& num, int& den) {
    den = 1;
    switch (format) {
        case TIMECODE_24_FILM:
            num = 24;
            return true;
        case TIMECODE_25_EBU:
            num = 25;
            return true;
        case TIMECODE_30_DROP:
            num = 30000;
            den = 1001;
            return true;
        case TIMECODE_30_NONDROP:
            num = 30;
            return true;
        default:
            num = 0;
            return false;
    }
}

int RateCode(int format) {
    switch (format) {
        case TIMECODE_24_FILM:
            return 0;
        case TIMECODE_25_EBU:
            return 1;
        case TIMECODE_30_DROP:
            return 2;
        default:
            return 3;
    }
}

namespace {
int LabelFps(int format) {
    return format == TIMECODE_24_FILM ? 24 : format == TIMECODE_25_EBU ? 25 : 30;
}
std::int64_t FramesPerDay(int format) {
    // Drop frame: 17982 frames in ten minutes.
    return format == TIMECODE_30_DROP ? 17982 * 6 * 24 : std::int64_t{LabelFps(format)} * 86400;
}
}  // namespace

std::int64_t FrameOfClock(int format, plat::DWORD ms) {
    int h = 0, m = 0, s = 0, f = 0;
    MilliToSmpte(format, ms, h, m, s, f);
    const int fps = LabelFps(format);
    const std::int64_t seconds = (std::int64_t{h} * 60 + m) * 60 + s;
    if (format != TIMECODE_30_DROP) return seconds * fps + f;
    if (s == 0 && f < 2 && m % 10 != 0) f = 2;  // labels that do not exist
    const std::int64_t minutes = std::int64_t{h} * 60 + m;
    return seconds * 30 + f - 2 * (minutes - minutes / 10);
}

void Label(int format, std::int64_t frame, int label[4]) {
    const std::int64_t perDay = FramesPerDay(format);
    frame %= perDay;
    if (frame < 0) frame += perDay;
    if (format == TIMECODE_30_DROP) {
        const std::int64_t tens = frame / 17982;
        const std::int64_t rest = frame % 17982;
        // Two labels are skipped in every minute but the tenth.
        frame += 18 * tens + (rest < 2 ? 0 : 2 * ((rest - 2) / 1798));
    }
    const int fps = LabelFps(format);
    const std::int64_t seconds = frame / fps;
    label[0] = int(seconds / 3600);
    label[1] = int(seconds / 60 % 60);
    label[2] = int(seconds % 60);
    label[3] = int(frame % fps);
}

std::uint8_t QuarterFrame(int format, int piece, const int label[4]) {
    const int h = label[0], m = label[1], s = label[2], f = label[3];
    switch (piece & 7) {
        case 0:
            return std::uint8_t(0x00 | (f & 0x0F));
        case 1:
            return std::uint8_t(0x10 | ((f >> 4) & 1));
        case 2:
            return std::uint8_t(0x20 | (s & 0x0F));
        case 3:
            return std::uint8_t(0x30 | ((s >> 4) & 3));
        case 4:
            return std::uint8_t(0x40 | (m & 0x0F));
        case 5:
            return std::uint8_t(0x50 | ((m >> 4) & 3));
        case 6:
            return std::uint8_t(0x60 | (h & 0x0F));
        default:
            return std::uint8_t(0x70 | (RateCode(format) << 1) | ((h >> 4) & 1));
    }
}

}  // namespace miditc

// ---------------------------------------------------------------------------

CMidiPlayer::CMidiPlayer(plat::midi::Output* output) : m_output(output) {}

CMidiPlayer::~CMidiPlayer() {
    Close();
}

bool CMidiPlayer::Open(std::string* reason) {
    auto fail = [reason](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    if (m_open) return true;
    if (!m_output) return fail("there is no such port");
    switch (m_output->Open([this](plat::midi::MidiHeader* header) { OnDone(header); })) {
        case plat::midi::MMSYSERR_NOERROR:
            break;
        case plat::midi::MMSYSERR_ALLOCATED:
            return fail("the port is in use");
        case plat::midi::MMSYSERR_NODRIVER:
            return fail("its MIDI system does not answer");
        default:
            return fail("the port refused");
    }
    plat::TimeBeginPeriod(kTickMs);
    m_tcRunning = false;
    m_open = true;
    m_timer.SetName("kiv-midi-player");
    auto tick = [this] {
        Tick();
        m_timer.SuspendIf([this] { return Idle(); });
    };
    if (!m_timer.Start(kTickMs, true, tick)) {
        m_open = false;
        plat::TimeEndPeriod(kTickMs);
        m_output->Close();
        return fail("its timer could not be started");
    }
    m_runWaker = AddTimeCodeRunWaker([this] { m_timer.Resume(); });
    return true;
}

bool CMidiPlayer::Close() {
    if (!m_open) return false;
    RemoveTimeCodeRunWaker(m_runWaker);
    m_timer.Kill();
    plat::TimeEndPeriod(kTickMs);
    m_open = false;
    Reset();
    // Close hands back what the port still holds through the done callback.
    const bool closed = m_output->Close() == plat::midi::MMSYSERR_NOERROR;
    std::lock_guard lock(m_longLock);
    m_pending.clear();
    return closed;
}

void CMidiPlayer::Reset() {
    if (!m_open || !m_longSent) return;
    m_output->Reset();
    m_longSent = false;
}

bool CMidiPlayer::AddTrack(CMidiTrack* track) {
    if (!track) return false;
    {
        std::lock_guard lock(m_trackLock);
        m_tracks.push_back(Entry{track});
    }
    m_timer.Resume();
    return true;
}

void CMidiPlayer::SetTimeCode(bool on) {
    m_timeCode = on;
    if (on) m_timer.Resume();
}

// Nothing for the next tick: no track to play or retire, no time code to send.
bool CMidiPlayer::Idle() const {
    std::lock_guard lock(m_trackLock);
    return m_tracks.empty() && (!m_timeCode || GetTimeCodeMode() == TIMECODE_STOPPED);
}

void CMidiPlayer::RemoveTrack(CMidiTrack* track) {
    std::lock_guard lock(m_trackLock);
    auto it = std::find_if(m_tracks.begin(), m_tracks.end(),
                           [track](const Entry& e) { return e.track == track; });
    if (it == m_tracks.end()) return;
    const Entry entry = *it;
    m_tracks.erase(it);
    NoteOffAll(entry);
}

bool CMidiPlayer::HasTrack(const CMidiTrack* track) const {
    std::lock_guard lock(m_trackLock);
    return std::any_of(m_tracks.begin(), m_tracks.end(),
                       [track](const Entry& e) { return e.track == track; });
}

int CMidiPlayer::PendingLongMessages(const CMidiTrack* track) const {
    std::lock_guard lock(m_longLock);
    return int(std::count_if(m_pending.begin(), m_pending.end(),
                             [track](const auto& m) { return m->track == track; }));
}

void CMidiPlayer::SendShortMsg(plat::DWORD message) {
    if (m_open) m_output->ShortMsg(message);
}

void CMidiPlayer::NoteOffAll(const Entry& entry) {
    CMidiTrack& track = *entry.track;
    if (!track.GetNoteTracking()) return;
    // A note-on handed over early must not follow its own note-off: that
    // goes a moment after the port places the last event, or at once when
    // that passed.
    const std::int64_t placedUs =
        entry.lastDueUs == 0 ? 0 : DelayTo(entry.lastDueUs + kAfterLastUs) + entry.leadUs;
    const std::int64_t delayUs = std::max<std::int64_t>(0, placedUs);
    track.NoteOffAll([this, delayUs](plat::DWORD message) { m_output->ShortMsgAt(message, delayUs); });
}

std::uint64_t CMidiPlayer::NowUs() {
    if (plat::GetClock().IsManual()) return plat::GetClock().Now64() * 1000;
    return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

std::int64_t CMidiPlayer::DelayTo(std::uint64_t dueUs) const {
    return std::int64_t(dueUs) - std::int64_t(NowUs());
}

// ---------------------------------------------------------------------------
// The tick.

// The plug-ins' MIDI tap hears what the player sends.
void CMidiPlayer::TapSent(plat::DWORD message) {
    if (CEffectEngine* engine = GetEffectEngine()) engine->SendMidiToPlugIns(message);
}

void CMidiPlayer::Tick() {
    if (!m_open) return;
    // The port places each message relative to the moment it is handed over:
    // track events work out their delay from the clock read again then.
    m_nowUs = NowUs();
    m_leadUs = std::max<std::int64_t>(0, m_output->PlacementLeadUs());
    m_aheadUs = std::max<std::int64_t>(0, m_output->ScheduleAheadUs());
    TimeCodeTick();

    // A port whose server went away sends nothing: its tracks end now as
    // failed rather than play on unheard for ever.
    const bool lost = m_output->IsLost();
    if (lost != m_lostReported) {
        m_lostReported = lost;
        if (lost)
            plat::log::Warn("MIDI output \"" + m_output->Info().name +
                            "\" was lost: its server went away");
        else
            plat::log::Info("MIDI output \"" + m_output->Info().name + "\" is back");
    }

    std::lock_guard lock(m_trackLock);
    for (std::size_t i = 0; i < m_tracks.size();) {
        Entry& entry = m_tracks[i];
        CMidiTrack& track = *entry.track;
        if (!entry.retiring && lost) {
            const int state = track.GetPlayState();
            Retire(entry, MIDI_TRACK_IDLE,
                   state == MIDI_TRACK_PLAYING || state == MIDI_TRACK_PAUSED ||
                       state == MIDI_TRACK_ENDED);
            entry.failed = true;
        }
        if (!entry.retiring) {
            switch (track.GetPlayState()) {
                case MIDI_TRACK_STOPPING:
                    NoteOffAll(entry);
                    Retire(entry, MIDI_TRACK_IDLE, false);
                    break;
                case MIDI_TRACK_ENDED:
                    // Handed over early, its last event has yet to sound.
                    if (m_nowUs < entry.lastDueUs) break;
                    NoteOffAll(entry);
                    Retire(entry, MIDI_TRACK_IDLE, true);
                    break;
                case MIDI_TRACK_ABORTED:
                    NoteOffAll(entry);
                    Retire(entry, MIDI_TRACK_ABORTED, false);
                    break;
                case MIDI_TRACK_PAUSED:
                    NoteOffAll(entry);
                    break;
                case MIDI_TRACK_PLAYING: {
                    // The window moves by the time that really passed since the
                    // track's last tick: a late timer tick then shifts no event.
                    // A first tick opens it to the port's reach ahead and takes
                    // the port's lead for the whole track.
                    // Ticks that fire together (a timer catching up) move it once.
                    const std::uint64_t elapsed =
                        entry.lastTickUs == 0 ? std::uint64_t(kTickUs + m_aheadUs)
                        : m_nowUs > entry.lastTickUs
                            ? std::min<std::uint64_t>(m_nowUs - entry.lastTickUs, kCatchUpUs)
                            : 0;
                    if (entry.lastTickUs == 0) {
                        entry.starting = true;
                        entry.leadUs = m_leadUs;
                    }
                    entry.lastTickUs = m_nowUs;
                    PlayTrack(entry, elapsed);
                    break;
                }
                default:
                    break;
            }
            if (track.GetPlayState() != MIDI_TRACK_PLAYING) entry.lastTickUs = 0;
        }
        if (entry.retiring && Finish(entry)) {
            m_tracks.erase(m_tracks.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
}

void CMidiPlayer::Retire(Entry& entry, int finalState, bool notify) {
    entry.retiring = true;
    entry.finalState = finalState;
    entry.notify = notify;
}

// A retiring track leaves once the port holds none of its long messages: then
// its owner may delete it as soon as it sees the final state or the message.
bool CMidiPlayer::Finish(const Entry& entry) {
    // A lost port hands nothing back; what it holds is the player's, not the track's.
    if (!entry.failed && PendingLongMessages(entry.track) > 0) return false;
    CMidiTrack& track = *entry.track;
    track.SetPlayState(entry.finalState);
    if (entry.notify && track.GetNotifyWnd())
        plat::PostMessage(track.GetNotifyWnd(), WM_MIDITRACK_DONE, entry.failed ? 1 : 0,
                          track.GetUserData());
    return true;
}

// Plays what falls due before the next tick, and as far beyond it as the port
// takes messages early. The accumulator holds the ticks from the last event
// played to the end of this tick's window, so an event due in it lies
// (accumulator - delta) ticks before that end. The window's end moves on by
// the time that passed since the track's last tick.
void CMidiPlayer::PlayTrack(Entry& entry, std::uint64_t elapsedUs) {
    CMidiTrack& track = *entry.track;
    const std::int64_t windowUs = kTickUs + m_aheadUs;
    // Events due together are handed over with one delay, so that the port
    // keeps their order; the clock is read again for each later time.
    std::uint64_t lastDueUs = 0;
    std::int64_t delayUs = 0;
    double acc = track.GetTickAccumulator() +
                 (elapsedUs == std::uint64_t(kTickUs) ? track.GetTicksPer10Ms()
                                                      : track.GetTicksPerMs() * double(elapsedUs) / 1000.0);
    const std::size_t count = track.GetEventCount();
    for (;;) {
        const std::size_t index = track.GetEventIndex();
        if (index >= count) {
            track.End();
            break;
        }
        const MidiEvent& e = track.GetEvent(index);
        if (double(e.delta) >= acc) break;
        acc -= e.delta;
        track.SetEventIndex(index + 1);
        const double perMs = track.GetTicksPerMs();
        // Its time: never before this tick, which may have come late.
        std::int64_t offsetUs = perMs > 0 ? std::llround(double(windowUs) - acc / perMs * 1000) : 0;
        offsetUs = std::clamp<std::int64_t>(offsetUs, 0, windowUs - 1);
        std::uint64_t dueUs = m_nowUs + std::uint64_t(offsetUs) + entry.shiftUs;
        if (entry.starting) {
            // The rest of the track keeps its distance from its first event.
            const std::int64_t late = -DelayTo(dueUs);
            if (late > 0) {
                entry.shiftUs += std::uint64_t(late);
                dueUs += std::uint64_t(late);
            }
            entry.starting = false;
        }
        entry.lastDueUs = std::max(entry.lastDueUs, dueUs);
        if (dueUs != lastDueUs) delayUs = DelayTo(dueUs) + entry.leadUs;
        lastDueUs = dueUs;

        if (e.status == 0xF0) {
            CMidiTrack::SysexPlayState& sysex = track.SysexState();
            if (!sysex.collecting) {
                sysex.collecting = true;
                sysex.firstIndex = uint32_t(index);
                sysex.byteCount = 2;
            } else if (e.data1 != 0xF7) {
                ++sysex.byteCount;
            } else {
                SendTrackLong(track, delayUs);
                sysex = CMidiTrack::SysexPlayState{};
            }
            continue;
        }
        if (e.status == 0) {
            const uint32_t tempo = uint32_t{e.data1} << 16 | uint32_t{e.data2} << 8 | e.data3;
            if (tempo != 0) {
                // The rest of the window runs at the new tempo.
                track.SetTempoMicros(tempo);
                if (perMs > 0) acc *= track.GetTicksPerMs() / perMs;
            }
            continue;
        }
        std::uint8_t data2 = e.data2;
        const std::uint8_t kind = e.status & 0xF0;
        // Only note messages carry a level (their velocity) in data 2.
        if (kind == 0x80 || kind == 0x90) data2 = ScaleVelocity(kind, data2, track.GetVolume());
        const plat::DWORD message = plat::DWORD(e.status) | plat::DWORD(e.data1) << 8 |
                                    plat::DWORD(data2) << 16 | plat::DWORD(e.data3) << 24;
        track.NoteTrack(message);
        m_output->ShortMsgAt(message, delayUs);
        TapSent(message);
    }
    track.SetTickAccumulator(acc);
}

// The message's bytes are the system-exclusive records from the first one
// collected to the F7 just played.
void CMidiPlayer::SendTrackLong(CMidiTrack& track, std::int64_t delayUs) {
    const CMidiTrack::SysexPlayState& sysex = track.SysexState();
    std::vector<std::uint8_t> data;
    data.reserve(sysex.byteCount);
    const std::size_t end = track.GetEventIndex();
    for (std::size_t i = sysex.firstIndex; i < end; ++i) {
        const MidiEvent& e = track.GetEvent(i);
        if (e.status == 0xF0) data.push_back(e.data1);
    }
    SendLong(std::move(data), &track, delayUs);
}

bool CMidiPlayer::SendLong(std::vector<std::uint8_t> data, const CMidiTrack* track,
                           std::int64_t delayUs) {
    if (data.empty()) return false;
    auto message = std::make_unique<LongMessage>();
    message->data = std::move(data);
    message->track = track;
    plat::midi::MidiHeader& header = message->header;
    header.data = message->data.data();
    header.bufferLength = plat::DWORD(message->data.size());
    if (m_output->PrepareHeader(&header) != plat::midi::MMSYSERR_NOERROR) return false;
    {
        std::lock_guard lock(m_longLock);
        m_pending.push_back(std::move(message));
    }
    m_longSent = true;
    // The done callback may run inside LongMsgAt: the lock is not held here.
    if (m_output->LongMsgAt(&header, delayUs) != plat::midi::MMSYSERR_NOERROR) OnDone(&header);
    return true;
}

void CMidiPlayer::OnDone(plat::midi::MidiHeader* header) {
    std::lock_guard lock(m_longLock);
    m_pending.remove_if([header](const auto& m) { return &m->header == header; });
}

// ---------------------------------------------------------------------------
// MIDI time code.

void CMidiPlayer::TimeCodeTick() {
    const int format = GetTimeCodeFormat();
    int num = 0, den = 1;
    if (!m_timeCode || GetTimeCodeMode() == TIMECODE_STOPPED || !miditc::Rate(format, num, den)) {
        m_tcRunning = false;
        return;
    }
    const plat::DWORD clock = GetTimeCodeTime();
    if (!m_tcRunning || format != m_tcFormat) {
        Locate(clock, format);
    } else {
        const std::int64_t expected =
            std::int64_t(m_tcAnchorClock) + std::int64_t((m_nowUs - m_tcAnchorUs) / 1000);
        std::int64_t distance = (std::int64_t(clock) - expected) % kDayMs;
        if (distance > kDayMs / 2) distance -= kDayMs;
        if (distance < -kDayMs / 2) distance += kDayMs;
        if (distance > kLocateMs || distance < -kLocateMs) Locate(clock, format);
    }
    // Every quarter frame due before the next tick, at its own time.
    const std::uint64_t windowEnd = m_nowUs + std::uint64_t(kTickUs);
    for (;;) {
        const std::uint64_t quarters = 4 * std::uint64_t(num);
        const std::uint64_t due =
            m_tcAnchorUs + (m_tcPiece * 1000000 * std::uint64_t(den) + quarters / 2) / quarters;
        if (due >= windowEnd) break;
        const int piece = int(m_tcPiece % 8);
        // One time for the whole cycle: the frame at which piece 0 goes out.
        if (piece == 0)
            miditc::Label(format, m_tcStartFrame + std::int64_t(m_tcPiece / 8) * 2, m_tcLabel);
        const std::uint8_t data = miditc::QuarterFrame(format, piece, m_tcLabel);
        const plat::DWORD quarterFrame = plat::midi::PackShortMessage(0xF1, data);
        m_output->ShortMsgAt(quarterFrame, std::int64_t(due > m_nowUs ? due - m_nowUs : 0) + m_leadUs);
        TapSent(quarterFrame);
        ++m_tcPiece;
    }
}

// Starts the code afresh from the clock: a full-frame message now, then the
// quarter frames from the same moment on.
void CMidiPlayer::Locate(plat::DWORD clockMs, int format) {
    m_tcRunning = true;
    m_tcFormat = format;
    m_tcAnchorClock = clockMs;
    m_tcAnchorUs = m_nowUs;
    m_tcStartFrame = miditc::FrameOfClock(format, clockMs);
    m_tcPiece = 0;
    int label[4];
    miditc::Label(format, m_tcStartFrame, label);
    SendLong({0xF0, 0x7F, 0x7F, 0x01, 0x01, std::uint8_t(miditc::RateCode(format) << 5 | label[0]),
              std::uint8_t(label[1]), std::uint8_t(label[2]), std::uint8_t(label[3]), 0xF7},
             nullptr, m_leadUs);
}
