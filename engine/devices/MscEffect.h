#pragma once
// A MIDI Show Control cue: one show-control message (F0 7F ... F7), stored
// with the cue, sent as one long message on the MIDI port of every output
// group its channels are assigned to, the way a MIDI command cue sends its
// message (MidiCommandEffect.h).
//
// Record tail: a 32-bit little-endian byte count, then that many message
// bytes. A count larger than the message field (CMSCMessage::kMaxBytes) is a
// damaged record: the load throws the archive's exception, nothing is copied.
//
// Threading: as CMidiMessageEffect.
#include "engine/devices/MidiCommandEffect.h"
#include "engine/devices/MscMessage.h"

class CMSCEffect : public CMidiMessageEffect {
public:
    explicit CMSCEffect(plat::HWND notifyWindow = 0);
    CMSCEffect(plat::HWND notifyWindow, EffectForLoading how);
    // Copies the effect and the message.
    CMSCEffect(const CMSCEffect& source);

    // Base fields, then the message bytes: built from the fields when they
    // are valid, otherwise stored as they were loaded.
    void Serialize(plat::Archive& ar, CEffectRows* owner) override;
    // The message: 0 (and the error flag) when it cannot be sent.
    int IntegrityCheck() override;
    std::unique_ptr<CEffect> Clone() const override;

    CMSCMessage m_message;

protected:
    // The stored bytes as one system-exclusive message: F0, bytes below 80, F7.
    bool BuildMessage(std::vector<MidiEvent>& events, std::string& error) const override;
};
