/*
 * Runs a cue whose work is done by a plug-in. AttachPlugIn binds the plug-in and has it create an
 * instance; after that the operations build a call with NewCall, send it, and let CEffect follow
 * when the plug-in reports success. Until a plug-in is attached, Cue and Play fail and the
 * record's plug-in data is kept as raw bytes. m_assignments holds the cue's own levels, and
 * m_liveLevels is the working copy that Cue refreshes and Play sends.
 */
#include "engine/core/PlugInEffect.h"

#include <algorithm>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"
#include "platform/core/Log.h"
#include "platform/core/Strings.h"

KIV_REGISTER_EFFECT(EFFECT_PLUGIN, CPlugInEffect)

namespace {

constexpr int kMonoChannels = 16;

// Pair mode with every mono channel off and silent.
void ClearPairMixer(CChannelMixer& mixer) {
    mixer.SetPairMode(1);
    for (int m = 1; m <= kMonoChannels; ++m) {
        mixer.SetAssignFlag(m, 0);
        mixer.SetVolume(m, 0);
    }
}

void CopyPairMixer(CChannelMixer& to, const CChannelMixer& from) {
    to.SetPairMode(from.GetPairMode());
    for (int c = 1; c <= CChannelMixer::kNormalChannels; ++c) {
        const CChannel* source = from.GetChannel(c);
        CChannel* target = to.GetChannel(c);
        if (!source || !target) continue;
        target->SetAssign(source->GetAssign());
        target->SetGang(source->GetGang());
        target->SetLeft(source->GetLeft());
        target->SetRight(source->GetRight());
    }
}

}  // namespace

CPlugInEffect::CPlugInEffect(plat::HWND notifyWindow) : CEffect(notifyWindow) {
    m_nType = EFFECT_PLUGIN;
    m_strTypeName = "Plug In";
    m_strDescription = "Plug In Effect";
    ClearPairMixer(m_assignments);
    ClearPairMixer(m_liveLevels);
}

CPlugInEffect::CPlugInEffect(const CPlugInEffect& source)
    : CEffect(source), m_pPlugIn(source.m_pPlugIn) {
    if (m_pPlugIn) {
        // Built from the source because NewCall fills in the instance of the object it is called
        // on: the plug-in must see the instance to copy. This cue's own instance comes back in
        // new_instance.
        KivPlugInCall call = source.NewCall(PLUGIN_CLONE);
        if (m_pPlugIn->Call(call)) m_pInstance = call.new_instance;
    } else {
        m_storedData = source.m_storedData;
    }
    CopyPairMixer(m_assignments, source.m_assignments);
    CopyPairMixer(m_liveLevels, source.m_liveLevels);
}

CPlugInEffect::~CPlugInEffect() {
    if (m_pPlugIn) {
        // The shared pointer is released only after this body has run, so the plug-in is still
        // there to take the call.
        KivPlugInCall call = NewCall(PLUGIN_DESTROY);
        m_pPlugIn->Call(call);
    }
}

void CPlugInEffect::AttachPlugIn(int type) {
    if (m_pPlugIn) return;  // an instance of its own already
    // The type stays even without its plug-in: it is what the record names.
    m_nType = type;
    CEffectEngine* engine = GetEffectEngine();
    CPlugInHost* host = engine ? engine->GetPlugInHost() : nullptr;
    std::shared_ptr<CPlugIn> plugIn = host ? host->FindById(type) : nullptr;
    if (!plugIn) return;
    // Must be set before NewCall below, which goes through this pointer.
    m_pPlugIn = plugIn;
    m_strDescription = plugIn->GetName();
    SetDuration(0);
    KivPlugInCall call = NewCall(PLUGIN_CREATE);
    if (m_pPlugIn->Call(call)) m_pInstance = call.new_instance;
}

// Does nothing for a null effect, an effect of another class or a type outside the plug-in range,
// so a caller need not test first.
void AttachPlugInToEffect(CEffect* effect, int type) {
    if (auto* plugInEffect = dynamic_cast<CPlugInEffect*>(effect);
        plugInEffect && IsPlugInType(type))
        plugInEffect->AttachPlugIn(type);
}

// Uses m_pPlugIn unchecked: callers test it first. Calls made through here carry this cue's
// instance, which is how one plug-in tells its cues apart.
KivPlugInCall CPlugInEffect::NewCall(int command) const {
    KivPlugInCall call = m_pPlugIn->NewCall(command);
    call.instance = m_pInstance;
    return call;
}

int32_t CPlugInEffect::Send(KivPlugInCall& call) {
    return m_pPlugIn->Call(call);
}

int CPlugInEffect::SetError(int result) {
    // Only a result of exactly 1 clears the error flag; 0 or any other value sets it. The result
    // is passed on so that callers can return it directly.
    m_bError = result != 1 ? 1 : 0;
    return result;
}

// ---------------------------------------------------------------------------
// Record

void CPlugInEffect::Serialize(plat::Archive& ar, CEffectRows* owner) {
    CEffect::Serialize(ar, owner);
    if (ar.IsStoring()) {
        // With no plug-in attached, the bytes kept from loading go back out behind their count, so
        // a cue survives a load and save on a machine that lacks its plug-in.
        if (!m_pPlugIn) {
            ar << plat::LONG(m_storedData.size());
            ar.Write(m_storedData.data(), m_storedData.size());
            return;
        }
        CPlugInArchive data(true);
        KivPlugInCall call = NewCall(PLUGIN_SERIALIZE_EFFECT);
        call.archive = data.Get();
        Send(call);
        if (data.IsFramed()) {
            ar.Write(data.Bytes().data(), data.Bytes().size());
        } else {
            // Unframed data would leave the rows after this one unreadable:
            // an empty block keeps the file whole, and the loss is told.
            ar << plat::LONG(0);
            plat::log::Warn(plat::Format(
                "Plug-in %s wrote the data of cue \"%s\" without its byte count; that "
                "cue was saved without its plug-in data.",
                m_pPlugIn->GetName().c_str(), m_strDescription.c_str()));
            m_bError = 1;  // the row shows it until the cue is checked or cued again
        }
        return;
    }
    // The whole block is taken out of the file first. Whatever the plug-in then reads from its
    // copy, the next row starts at the right place.
    std::vector<uint8_t> data = ReadFramedPlugInData(ar);
    if (!m_pPlugIn) {
        m_storedData = std::move(data);
        return;
    }
    auto n = static_cast<uint32_t>(data.size());
    // Puts the byte count back in front of the data, low byte first, since the plug-in reads the
    // same framed form it writes: 300 bytes give 44, 1, 0, 0.
    std::vector<uint8_t> framed = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    framed.insert(framed.end(), data.begin(), data.end());
    CPlugInArchive block(false, std::move(framed));
    KivPlugInCall call = NewCall(PLUGIN_SERIALIZE_EFFECT);
    call.archive = block.Get();
    Send(call);
}

// ---------------------------------------------------------------------------
// Operations

void CPlugInEffect::SetDuration(int ms) {
    m_nLength = ms;
}

int CPlugInEffect::Properties(plat::Window* parent) {
    return EditWithWorkingCopy(parent);
}

int CPlugInEffect::IntegrityCheck() {
    // Stays 0 when no plug-in is attached, so such a cue is marked as in error.
    int result = 0;
    if (m_pPlugIn) {
        KivPlugInCall call = NewCall(PLUGIN_VALIDATE);
        result = Send(call);
    }
    return SetError(result);
}

int CPlugInEffect::Cue() {
    if (!m_pPlugIn) return SetError(0);
    // Done ahead of the state test below, so cueing a cue that is already cued or playing also
    // resets the live levels and sends the text again.
    m_liveLevels.CopyFrom(m_assignments);
    // The call holds a bare pointer into this string, which therefore has to live until Send
    // returns.
    const std::string text = GetListText();
    KivPlugInCall prepareText = NewCall(PLUGIN_PREPARE_TEXT);
    prepareText.text = text.data();
    prepareText.text_length = static_cast<uint32_t>(text.size());
    Send(prepareText);
    int state = m_nState;
    if (state == STATE_CUED || state == STATE_PLAYING) return 1;
    KivPlugInCall call = NewCall(PLUGIN_PREPARE);
    call.list = m_pOwnerList;
    call.effect = this;
    int result = Send(call);
    if (result) {
        // The plug-in reports the cue's length in the call itself, so it is read only after a
        // successful prepare.
        SetDuration(call.length);
        CEffect::Cue();
    }
    return SetError(result);
}

int CPlugInEffect::Play(int mode) {
    if (!m_pPlugIn) return SetError(0);
    int result = 0;
    auto play = [this]() {
        KivPlugInCall call = NewCall(PLUGIN_PLAY);
        call.effect = this;
        return Send(call);
    };
    switch (m_nState.load()) {
        case STATE_CUED:
        case STATE_PAUSED:
            AdjustVolume(m_liveLevels);
            result = play();
            if (result) CEffect::Play(mode);
            break;
        case STATE_PLAYING:
            // A second start restarts from the top, and says it did not start.
            m_liveLevels.CopyFrom(m_assignments);
            // The order matters: the move to 0 and the end of the scrub act only in STATE_SEEKING,
            // so the begin has to come first.
            Seek(SEEK_BEGIN, 0);
            Seek(SEEK_ABSOLUTE, 0);
            Seek(SEEK_END_SCRUB, 0);
            AdjustVolume(m_liveLevels);
            CEffect::Play(mode);
            result = 0;
            break;
        case STATE_SEEKING:
            result = play();
            if (result) CEffect::Play(mode);
            break;
        default:
            break;
    }
    return SetError(result);
}

int CPlugInEffect::Pause() {
    // Returns a plain 0 instead of going through SetError: a pause that does not apply leaves the
    // error flag alone. Stop does the same.
    if (!m_pPlugIn || m_nState != STATE_PLAYING) return 0;
    KivPlugInCall call = NewCall(PLUGIN_PAUSE);
    AdjustTime();
    int result = Send(call);
    if (result) CEffect::Pause();
    return SetError(result);
}

int CPlugInEffect::Stop() {
    if (!m_pPlugIn || m_nState != STATE_PLAYING) return 0;
    KivPlugInCall call = NewCall(PLUGIN_STOP);
    int result = Send(call);
    if (result) CEffect::Stop();
    return SetError(result);
}

int CPlugInEffect::Seek(int mode, int value) {
    int state = m_nState;
    if (!m_pPlugIn || (state != STATE_CUED && state != STATE_PLAYING && state != STATE_PAUSED &&
                       state != STATE_SEEKING))
        return 0;
    KivPlugInCall call = NewCall(PLUGIN_SEEK);
    call.argument1 = mode;
    switch (mode) {
        case SEEK_BEGIN: {
            Send(call);
            // A second begin keeps the state to return to.
            if (state != STATE_SEEKING) {
                AdjustTime();
                m_nStateBeforeSeek = state;
            }
            return SetError(CEffect::Seek(mode, value));
        }
        case SEEK_END_SCRUB:
            if (state == STATE_SEEKING) {
                call.argument2 = m_nPosition;
                Send(call);
                ReturnFromScrub();
            }
            break;
        case SEEK_RELATIVE:
        case SEEK_PERCENT:
        case SEEK_ABSOLUTE:
            // Outside a scrub a move is ignored, yet the method still returns 1.
            if (state == STATE_SEEKING) {
                AdjustTime();
                // Turns the three kinds of move into one position, so the plug-in gets a position
                // in argument2 whichever mode was asked for.
                m_nPosition = ScrubPosition(mode, value, GetLength());
                call.argument2 = m_nPosition;
                Send(call);
            }
            break;
        default:
            return 0;
    }
    // Scrub moves and the scrub's end succeed in every state that allows a
    // seek, as a wait's do: a scrub never marks the row invalid.
    m_bError = 0;
    return 1;
}

int CPlugInEffect::Goto(int ms, int keepRunning) {
    return MediaGoto(ms, keepRunning);
}

int CPlugInEffect::Release(int reason) {
    // The plug-in is told first, with the reason in argument2; the base release follows whether or
    // not there is a plug-in.
    if (m_pPlugIn) {
        KivPlugInCall call = NewCall(PLUGIN_CLOSE);
        call.argument2 = reason;
        Send(call);
    }
    return CEffect::Release(reason);
}

void CPlugInEffect::AdjustVolume(CChannelMixer& levels) {
    if (!m_pPlugIn || !m_pPlugIn->HandlesVolume()) return;
    // Flag and volume alternate, two entries per mono channel counted from 1: channel 3 sits at
    // indexes 4 and 5.
    int32_t pairs[2 * kMonoChannels];
    for (int m = 1; m <= kMonoChannels; ++m) {
        pairs[2 * (m - 1)] = levels.GetAssignFlag(m);
        pairs[2 * (m - 1) + 1] = levels.GetVolume(m);
    }
    KivPlugInCall call = NewCall(PLUGIN_ALL_LEVELS);
    call.levels = pairs;
    // A nonzero answer means the plug-in took all the levels at once. On 0 they are sent one
    // channel at a time, leaving out channels whose flag is off.
    if (Send(call) != 0) return;
    for (int m = 1; m <= kMonoChannels; ++m) {
        if (!pairs[2 * (m - 1)]) continue;
        KivPlugInCall one = NewCall(PLUGIN_GROUP_LEVEL);
        one.argument2 = pairs[2 * (m - 1) + 1];
        one.argument3 = m;
        Send(one);
    }
}

int CPlugInEffect::HasDuration() const {
    return m_pPlugIn ? m_pPlugIn->HasDuration() : 0;
}

std::unique_ptr<CEffect> CPlugInEffect::Clone() const {
    // Goes through the copy constructor, so the copy gets a plug-in instance of its own by
    // PLUGIN_CLONE.
    return std::unique_ptr<CEffect>(new CPlugInEffect(*this));
}

void* CPlugInEffect::GetPlugInPage() {
    if (!m_pPlugIn) return nullptr;
    KivPlugInCall call = NewCall(PLUGIN_PROPERTY_PAGE);
    // The page comes back in the call, so the result of Send is not used.
    Send(call);
    return call.page;
}
