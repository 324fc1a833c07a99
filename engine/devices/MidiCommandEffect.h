#pragma once
// Cues that send one MIDI message, or a few, on the MIDI port of every output
// group their channels are assigned to: the MIDI command cue (the message as
// hexadecimal text) and, deriving from the same base, the MIDI Show Control
// cue (MscEffect.h).
//
// Cue decodes the message into a track of events without delta times, and
// each group's port gets a copy of it. The track has a tempo like any other,
// so every event falls due on the player's next tick; the player then ends
// the track and reports it (once any long message made from it is handed
// back by the port). The cue is released as finished when every port has
// reported: with two ports, once, after both have sent.
//
// Threading: every operation runs on the user-interface thread; the
// players' ticks play the copies on their timer threads (CMidiGroupTracks).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/devices/MidiGroupTracks.h"
#include "engine/devices/MidiTrack.h"

// The bytes of a command text: pairs of the digits 0-9 and A-F, each pair
// one byte (high half first), with line breaks (CR, LF) allowed between
// pairs. False with the reason in `error` for any other character, a pair
// broken by a line break or cut short at the end, or no byte at all.
bool DecodeMidiCommandText(const std::string& text, std::vector<uint8_t>& bytes,
                           std::string& error);
// The messages of the bytes as events with delta 0: channel messages (with
// running status), system common and real-time messages, and a
// system-exclusive message from F0 to its F7 as one message with every byte.
// False with the reason in `error` for a message cut short, a data byte
// without a status, a system-exclusive message without its F7, a byte of 80
// or above inside one (it would end the message on the line), or an F7
// without an F0.
bool DecodeMidiMessages(const std::vector<uint8_t>& bytes, std::vector<MidiEvent>& events,
                        std::string& error);

// What the MIDI command and MIDI Show Control cues share.
class CMidiMessageEffect : public CEffect {
public:
    static constexpr int kGroups = CMidiGroupTracks::kGroups;

    ~CMidiMessageEffect() override;

    // Builds the message and gives every assigned group with a MIDI port a
    // copy. Cued, paused or playing: 1 and nothing changes (the tracks it
    // plays are kept). 0 (and the error flag) when the message cannot be sent.
    int Cue() override;
    // Only when cued: every copy is started; preempting groups stop first.
    int Play(int mode) override;
    int Pause() override;
    int Stop() override;
    int Seek(int mode, int value) override;
    // A finished release (a port reporting its end) releases only once no
    // port still holds a copy, and only a playing cue.
    int Release(int reason) override;
    int Properties(plat::Window* parent) override;

    // Why the last cue failed; empty when it did not.
    const std::string& GetLastError() const { return m_strLastError; }
    CMidiTrack* GetTrack(int group) const { return m_tracks.Get(group); }

protected:
    explicit CMidiMessageEffect(plat::HWND notifyWindow);
    CMidiMessageEffect(plat::HWND notifyWindow, EffectForLoading how);
    CMidiMessageEffect(const CMidiMessageEffect& source);

    // The events of the message; false with the reason in `error`.
    virtual bool BuildMessage(std::vector<MidiEvent>& events, std::string& error) const = 0;

private:
    std::unique_ptr<CMidiTrack> m_pMessageTrack;
    CMidiGroupTracks m_tracks;
    std::string m_strLastError;
};

class CMidiCommandEffect : public CMidiMessageEffect {
public:
    explicit CMidiCommandEffect(plat::HWND notifyWindow = 0);
    CMidiCommandEffect(plat::HWND notifyWindow, EffectForLoading how);
    // Copies the effect and the command.
    CMidiCommandEffect(const CMidiCommandEffect& source);

    // Base fields, then the command text.
    void Serialize(plat::Archive& ar, CEffectRows* owner) override;
    // The command text: 0 (and the error flag) when it cannot be sent.
    int IntegrityCheck() override;
    void GetDetails(std::string& text) const override;
    std::unique_ptr<CEffect> Clone() const override;

    // The message as hexadecimal text (CR LF between pairs allowed).
    std::string m_strCommand;

protected:
    bool BuildMessage(std::vector<MidiEvent>& events, std::string& error) const override;
};
