#pragma once
// The engine's MIDI Show Control receiver: reads each system-exclusive buffer
// of the show-control input as a show-control message and, when it is
// addressed to one of the engine's device ids in a sound command format,
// acts on the cue lists that take show control (registered cue lists with
// their use-MSC flag set) or on the time-code clock. Cue selection and GO are
// posted to the lists' documents as list messages, so they run as the
// operator's own commands; stop, resume and load act on the effects at once.
// Effects lists are never touched.
//
// Threading: user-interface thread only, as the engine's messages are handled.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"

class CEffectList;
class CMSCMessage;

class CMSCReceiver : public CShowControlReceiver {
public:
    explicit CMSCReceiver(CEffectEngine* engine);

    // Reads the buffer when one of the engine's inputs holds it, then acts on
    // the message; giving it back is the engine's part.
    void OnSysex(plat::midi::MidiHeader* buffer) override;

    // Parses bytes received and acts on them; true when the message was
    // valid and accepted (addressed to an accepted id, in a sound format).
    bool Receive(const std::uint8_t* data, std::size_t size);

private:
    enum class Action { Stop, Resume, Load };

    bool Accepts(const CMSCMessage& message) const;
    void Dispatch(const CMSCMessage& message);

    bool TakesShowControl(const CEffectList* list) const;
    std::vector<CEffectList*> TakingShowControl() const;
    // The lists a command addresses: the one its Q list names when that takes
    // show control, or, without a Q list, every list that takes it.
    std::vector<CEffectList*> Addressed(const CMSCMessage& message) const;

    void Go(const CMSCMessage& message);
    // Stop pauses playing effects, Resume plays paused ones, Load cues; all
    // effects of the lists, or with a cue number those that carry it.
    static void OnEffects(const std::vector<CEffectList*>& lists, const std::string& cueNumber,
                          Action action);
    void Standby(const CMSCMessage& message, bool forward);
    void Reset();
    // A time outside 23:59:59.29 is ignored.
    void SetClock(const CMSCMessage& message);

    CEffectEngine* m_pEngine;
};
