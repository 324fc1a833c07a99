/*
 * Turns a cue's message into MIDI events and sends them once through the player of each assigned
 * output group. Cue has the derived class build the events, gathers them in a template track and
 * hands each group with a player its own clone; Play starts those clones, and Release drops them.
 * Play works only after a successful Cue, and a finish report ends the cue only when no clone is
 * left in a player. The MIDI command cue supplies its events by decoding hexadecimal text to bytes
 * and then bytes to messages. Its integrity check runs the same decoding without building tracks.
 */
#include "engine/devices/MidiCommandEffect.h"

#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"
#include "engine/devices/MidiPlayer.h"
#include "platform/core/Log.h"
#include "platform/core/Strings.h"

KIV_REGISTER_EFFECT(EFFECT_MIDI_COMMAND, CMidiCommandEffect)

namespace {

constexpr uint8_t kSysex = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;

// Returns -1 for anything but 0-9 and A-F, lower-case letters included, so "9f" is refused.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

bool DecodeMidiCommandText(const std::string& text, std::vector<uint8_t>& bytes,
                           std::string& error) {
    bytes.clear();
    for (size_t i = 0; i < text.size();) {
        if (IsLineBreak(text[i])) {
            ++i;
            continue;
        }
        const int high = HexDigit(text[i]);
        if (high < 0) {
            error = "Only characters A-F and 0-9 are valid.";
            return false;
        }
        // The position reported counts from 1 and includes line breaks: "903" fails at character
        // 3, where the 3 has no partner.
        if (i + 1 >= text.size() || IsLineBreak(text[i + 1])) {
            error = plat::Format(
                "The MIDI command has half a byte at character %zu: "
                "hexadecimal digits go in pairs.",
                i + 1);
            return false;
        }
        const int low = HexDigit(text[i + 1]);
        if (low < 0) {
            error = "Only characters A-F and 0-9 are valid.";
            return false;
        }
        // '9' then '0' gives 9 << 4 | 0, the byte 90.
        bytes.push_back(uint8_t(high << 4 | low));
        i += 2;
    }
    if (bytes.empty()) {
        error = "The MIDI command is empty.";
        return false;
    }
    return true;
}

bool DecodeMidiMessages(const std::vector<uint8_t>& bytes, std::vector<MidiEvent>& events,
                        std::string& error) {
    events.clear();
    // Status that a following data byte may reuse; 0 means there is none.
    uint8_t running = 0;
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t b = bytes[i];
        if (b == kSysex) {
            // The scan stops at the first byte of 80 or above, which has to be the F7. For F0 7E
            // 09 F7 it stops at index 3.
            size_t end = i + 1;
            while (end < bytes.size() && bytes[end] < 0x80) ++end;
            if (end >= bytes.size() || bytes[end] != kSysexEnd) {
                error = end >= bytes.size()
                            ? "The system-exclusive message has no F7 at its end."
                            : plat::Format(
                                  "The system-exclusive message holds the byte %02X: "
                                  "inside it every byte is below 80.",
                                  bytes[end]);
                return false;
            }
            // One event per byte, each with status F0 and the byte itself in data1, so F0 7E F7
            // becomes three events. CMidiFile::Merge relies on the same layout, finding the end of
            // a message by F7 in data1.
            for (size_t k = i; k <= end; ++k)
                events.push_back(MidiEvent{0, kSysex, bytes[k], 0, 0});
            running = 0;
            i = end + 1;
            continue;
        }
        if (b == kSysexEnd) {
            error = "An F7 ends no system-exclusive message.";
            return false;
        }
        uint8_t status = b;
        size_t next = i + 1;
        // Running status: in 90 3C 40 3E 40 the byte 3E finds 90 remembered and starts a second
        // note message. next stays on that byte because it is already the first data byte, not a
        // status.
        if (b < 0x80) {
            if (running == 0) {
                error = plat::Format("The data byte %02X has no status byte before it.", b);
                return false;
            }
            status = running;
            next = i;
        } else if (b < 0xF0) {
            running = b;
        } else if (b < 0xF8) {
            running = 0;  // system common messages end running status; real-time ones do not
        }
        uint8_t data[2] = {0, 0};
        const int count = MidiDataBytes(status);
        // Any byte of 80 or above counts as the message being cut short, even a real-time one: 90
        // 3C F8 40 is refused.
        for (int n = 0; n < count; ++n, ++next) {
            if (next >= bytes.size() || bytes[next] >= 0x80) {
                error = plat::Format("The message %02X is cut short: it needs %d data byte%s.",
                                     status, count, count == 1 ? "" : "s");
                return false;
            }
            data[n] = bytes[next];
        }
        events.push_back(MidiEvent{0, status, data[0], data[1], 0});
        i = next;
    }
    return true;
}

// ---------------------------------------------------------------------------

CMidiMessageEffect::CMidiMessageEffect(plat::HWND notifyWindow) : CEffect(notifyWindow) {}

CMidiMessageEffect::CMidiMessageEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CEffect(notifyWindow, how) {}

// Copies only the base: tracks, template and last error start empty, so a copy must be cued itself
// before it can play.
CMidiMessageEffect::CMidiMessageEffect(const CMidiMessageEffect& source) : CEffect(source) {}

// Done in the body because DestroyAll needs the inherited assignments, which still exist here.
CMidiMessageEffect::~CMidiMessageEffect() {
    m_tracks.DestroyAll(m_assignments);
}

int CMidiMessageEffect::Properties(plat::Window* parent) {
    return EditWithWorkingCopy(parent);
}

int CMidiMessageEffect::Cue() {
    const int state = m_nState;
    // The tracks of a play still being sent stay as they are.
    if (state == STATE_CUED || state == STATE_PLAYING || state == STATE_PAUSED) return 1;
    m_tracks.DestroyAll(m_assignments);
    m_pMessageTrack.reset();
    // A port that cannot play would hold the cue "playing" for ever.
    if (MidiGroupCueFails(*this, m_assignments, &m_strLastError)) {
        m_bError = 1;
        return 0;
    }

    std::vector<MidiEvent> events;
    std::string error;
    int result = 0;
    if (BuildMessage(events, error)) {
        m_strLastError.clear();
        m_pMessageTrack = std::make_unique<CMidiTrack>(0);
        for (const MidiEvent& e : events) m_pMessageTrack->AppendEvent(e);
        // Without a tempo no tick would ever reach its events.
        m_pMessageTrack->SetStartTempo(480, 500000);
        m_pMessageTrack->SetNotifyWnd(m_hListWnd);
        m_pMessageTrack->SetUserData(reinterpret_cast<plat::LPARAM>(this));
        for (int g = 1; g <= kGroups; ++g) {
            // An assigned group without a player simply gets no track; Play skips such gaps.
            if (!m_assignments.GetAssignFlag(g)) continue;
            if (CMidiPlayer* player = MidiGroupPlayer(*this, g))
                m_tracks.Add(g, m_pMessageTrack->Clone(), player, m_assignments);
        }
        result = CEffect::Cue();
    } else {
        m_strLastError = error;
        // Number 5 and description "Thunder" are logged as "Q5 Thunder"; without a number the
        // description stands alone.
        const std::string cue = m_strCueNumber.empty()
                                    ? m_strDescription
                                    : "Q" + m_strCueNumber + " " + m_strDescription;
        plat::log::Warn(plat::Format("%s cannot be sent: %s", cue.c_str(), error.c_str()));
    }
    m_bError = result != 1 ? 1 : 0;
    return result;
}

int CMidiMessageEffect::Play(int mode) {
    if (m_nState != STATE_CUED) return 0;
    AdjustVolume(m_assignments);
    int started = 0;
    // One started copy is enough for success: if two groups have tracks and one fails to start,
    // started is 1 and the cue plays. With none started the base Play is not called and the result
    // is 0.
    for (int g = 1; g <= kGroups; ++g)
        if (CMidiTrack* track = m_tracks.Get(g); track && track->Play()) ++started;
    if (CSubMixer* groups = m_pOwnerList ? &m_pOwnerList->m_waveGroups : nullptr) {
        // All preempting groups are stopped before this cue is entered in any group, hence two
        // loops rather than one.
        for (int g = 1; g <= kGroups; ++g)
            if (m_assignments.GetAssignFlag(g) && groups->GetPreempt(g)) groups->StopGroup(g);
        for (int g = 1; g <= kGroups; ++g)
            if (m_assignments.GetAssignFlag(g)) groups->AddPlaying(g, this);
    }
    const int result = started > 0 ? CEffect::Play(mode) : 0;
    m_bError = result != 1 ? 1 : 0;
    return result;
}

// Pause, Stop and Seek change nothing and return 0. A play is cut off by Release with a reason
// other than RELEASE_FINISHED, which skips the check for copies still in a player.
int CMidiMessageEffect::Pause() {
    return 0;
}

int CMidiMessageEffect::Stop() {
    return 0;
}

int CMidiMessageEffect::Seek(int, int) {
    return 0;
}

int CMidiMessageEffect::Release(int reason) {
    if (reason == RELEASE_FINISHED) {
        // A port's end report: stale once the cue was released, and not the
        // end while another port has not sent yet.
        if (m_nState != STATE_PLAYING || m_tracks.AnyInPlayer()) return 1;
    }
    // Every group is cleared, not just the assigned ones, so no group keeps a pointer to this cue
    // if its assignments changed after Play.
    if (m_pOwnerList)
        for (int g = 1; g <= kGroups; ++g) m_pOwnerList->m_waveGroups.RemovePlaying(g, this);
    m_tracks.DestroyAll(m_assignments);
    m_pMessageTrack.reset();
    return CEffect::Release(reason);
}

// ---------------------------------------------------------------------------

CMidiCommandEffect::CMidiCommandEffect(plat::HWND notifyWindow)
    : CMidiCommandEffect(notifyWindow, EffectForLoading{}) {}

CMidiCommandEffect::CMidiCommandEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CMidiMessageEffect(notifyWindow, how) {
    // The other constructor delegates here, so both set the same type and names.
    m_nType = EFFECT_MIDI_COMMAND;
    m_strTypeName = "CMD";
    m_strDescription = "MIDI Command";
}

CMidiCommandEffect::CMidiCommandEffect(const CMidiCommandEffect& source)
    : CMidiMessageEffect(source), m_strCommand(source.m_strCommand) {}

std::unique_ptr<CEffect> CMidiCommandEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CMidiCommandEffect(*this));
}

void CMidiCommandEffect::Serialize(plat::Archive& ar, CEffectRows* owner) {
    // Base fields come first in both directions; changing the order would make stored shows
    // unreadable.
    CEffect::Serialize(ar, owner);
    // Kept as stored whatever it holds: a text that cannot be sent is refused
    // when it is cued, and is still there to be mended.
    if (ar.IsStoring())
        ar << m_strCommand;
    else
        ar >> m_strCommand;
}

bool CMidiCommandEffect::BuildMessage(std::vector<MidiEvent>& events, std::string& error) const {
    std::vector<uint8_t> bytes;
    // The second decoder runs only if the first succeeds, so error holds the reason of the step
    // that failed.
    return DecodeMidiCommandText(m_strCommand, bytes, error) &&
           DecodeMidiMessages(bytes, events, error);
}

// Sets the error flag but drops the reason: GetLastError still tells about the last Cue.
int CMidiCommandEffect::IntegrityCheck() {
    std::vector<MidiEvent> events;
    std::string error;
    const int result = BuildMessage(events, error) ? 1 : 0;
    m_bError = result != 1 ? 1 : 0;
    return result;
}

void CMidiCommandEffect::GetDetails(std::string& text) const {
    text = m_strCommand;
}
