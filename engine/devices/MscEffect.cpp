/*
 * Stores, loads and checks a cue that holds one show-control message. Loading puts the raw bytes
 * into the message and then parses them into fields; storing goes the other way and rebuilds the
 * bytes from the fields when that works. BuildMessage reads the bytes, not the fields, so a
 * changed field reaches it only after the message has been built again. IntegrityCheck is a trial
 * run of BuildMessage.
 */
#include "engine/devices/MscEffect.h"

#include <algorithm>

#include "engine/core/EffectFactory.h"
#include "platform/core/Strings.h"

KIV_REGISTER_EFFECT(EFFECT_MSC, CMSCEffect)

CMSCEffect::CMSCEffect(plat::HWND notifyWindow) : CMSCEffect(notifyWindow, EffectForLoading{}) {}

CMSCEffect::CMSCEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CMidiMessageEffect(notifyWindow, how) {
    m_nType = EFFECT_MSC;
    m_strTypeName = "MSC";
    m_strDescription = "MIDI Show Control";
}

CMSCEffect::CMSCEffect(const CMSCEffect& source) : CMidiMessageEffect(source) {
    m_message.CopyFrom(source.m_message);
}

std::unique_ptr<CEffect> CMSCEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CMSCEffect(*this));
}

void CMSCEffect::Serialize(plat::Archive& ar, CEffectRows* owner) {
    CEffect::Serialize(ar, owner);
    if (ar.IsStoring()) {
        // Built from a copy: a message the fields cannot build is stored as it stands.
        CMSCMessage built;
        built.CopyFrom(m_message);
        // Building happens on the copy because a failed Build clears the bytes, and this way
        // m_message still has them to store.
        const CMSCMessage& stored =
            m_message.m_valid && built.Build() > 0 && built.m_valid ? built : m_message;
        const int length = std::clamp(stored.m_length, 0, CMSCMessage::kMaxBytes);
        ar << plat::DWORD(length);
        ar.Write(stored.m_bytes.data(), size_t(length));
        return;
    }
    plat::DWORD count = 0;
    ar >> count;
    // Checked before the read, since the count comes from the archive and the buffer below holds
    // kMaxBytes.
    if (count > plat::DWORD(CMSCMessage::kMaxBytes))
        throw plat::ArchiveException(plat::ArchiveException::badCount, "show-control message");
    uint8_t bytes[CMSCMessage::kMaxBytes];
    ar.Read(bytes, count);
    m_message.SetBytes(bytes, count);
    // When parsing fails the bytes stay in place with m_valid at 0, which makes the next store
    // write them unchanged.
    m_message.Parse();
}

bool CMSCEffect::BuildMessage(std::vector<MidiEvent>& events, std::string& error) const {
    const int length = m_message.m_length;
    if (length <= 0 || length > CMSCMessage::kMaxBytes) {
        error = "The show-control message is empty.";
        return false;
    }
    const uint8_t* b = m_message.m_bytes.data();
    if (b[0] != 0xF0) {
        error = plat::Format("The show-control message starts with %02X, not F0.", b[0]);
        return false;
    }
    // One message, ending at its last byte: nothing may follow its F7.
    for (int i = 1; i < length; ++i) {
        // In F0 7F 01 02 90 F7 the scan stops at the 90 and reports it.
        if (b[i] < 0x80) continue;
        if (b[i] == 0xF7 && i == length - 1) break;
        error = b[i] == 0xF7 ? "The show-control message has bytes after its F7."
                             : plat::Format(
                                   "The show-control message holds the byte %02X: "
                                   "inside it every byte is below 80.",
                                   b[i]);
        return false;
    }
    return DecodeMidiMessages(std::vector<uint8_t>(b, b + length), events, error);
}

int CMSCEffect::IntegrityCheck() {
    std::vector<MidiEvent> events;
    std::string error;
    // The decoded events are dropped; the result alone sets the error flag, which is its opposite.
    const int result = BuildMessage(events, error) ? 1 : 0;
    m_bError = result != 1 ? 1 : 0;
    return result;
}
