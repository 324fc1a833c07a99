// The printed text of an effect and its line count.
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/BaseDoc.h"
#include "lists/PrintAttributes.h"
#include "platform/core/Strings.h"

namespace {

// The time-code line in MakeEffectPrintText spells out the same five blanks in its format string;
// change both together.
constexpr const char* kIndent = "     ";

bool IsOneOf(int type, std::initializer_list<int> types) {
    for (int t : types)
        if (t == type) return true;
    return false;
}

// The assigned channels with their attenuation, or "Not Patched".
std::string PatchLine(const CEffect& effect) {
    // Channels count from 1 to GetChannelCount() inclusive. One with no object or a zero
    // assignment is left out.
    const CChannelMixer& mixer = effect.m_assignments;
    std::string line;
    for (int channel = 1; channel <= mixer.GetChannelCount(); ++channel) {
        const CChannel* c = mixer.GetChannel(channel);
        if (c == nullptr || c->GetAssign() == 0) continue;
        // The first channel found brings the indent and later ones a single blank, so the patch
        // stays on one line: channels 1 and 3, both at 0, give "Ch 1(L:0  R:0) Ch 3(L:0  R:0)"
        // behind the indent.
        line += line.empty() ? kIndent : " ";
        line += plat::Format("Ch %d(L:%d  R:%d)", channel, mixer.GetVolumeLeftdB(channel),
                             mixer.GetVolumeRightdB(channel));
    }
    if (line.empty()) line = std::string(kIndent) + "Not Patched";
    return line + "\n";
}

}  // namespace

const char* CBaseDoc::GetPrintSection() const {
    // A document without a list counts as a cue list here and in LoadPrintAttributes; the two
    // tests must agree, or one kind's defaults would meet the other's section.
    bool effects = m_pList != nullptr && m_pList->GetKind() == CEffectList::LIST_EFFECTS;
    return effects ? CPrintAttributes::kEffectsSection : CPrintAttributes::kCuesSection;
}

CPrintAttributes CBaseDoc::LoadPrintAttributes() const {
    bool effects = m_pList != nullptr && m_pList->GetKind() == CEffectList::LIST_EFFECTS;
    CPrintAttributes attributes =
        effects ? CPrintAttributes::EffectsDefaults() : CPrintAttributes::CuesDefaults();
    attributes.Load(GetPrintSection());
    return attributes;
}

void CBaseDoc::GetEffectPrintText(int index, std::string& text) const {
    CEffect* effect = m_pList != nullptr ? m_pList->GetEffect(index) : nullptr;
    // The caller's text is replaced, not extended. A missing row leaves it empty, which
    // CountPrintLines counts as 0.
    text = effect != nullptr ? MakeEffectPrintText(*effect, LoadPrintAttributes()) : std::string();
}

int CBaseDoc::GetEffectPrintLines(int index, int width) const {
    std::string text;
    GetEffectPrintText(index, text);
    return CountPrintLines(text, width);
}

int CBaseDoc::GetTotalPrintLines(int width) const {
    if (m_pList == nullptr) return 0;
    // The options cannot change while the list is counted: read them once.
    const CPrintAttributes attributes = LoadPrintAttributes();
    int total = 0;
    for (int i = 0; i < m_pList->GetCount(); ++i)
        if (CEffect* effect = m_pList->GetEffect(i))
            total += CountPrintLines(MakeEffectPrintText(*effect, attributes), width);
    return total;
}

// The leading line break puts a blank line before each block, and every part added below ends with
// its own break. CountPrintLines relies on that, since it drops an unfinished last line: with only
// the description "Go" the block is "\nGo\n", two lines at width 80.
std::string CBaseDoc::MakeEffectPrintText(CEffect& effect, const CPrintAttributes& attributes) {
    const int type = effect.GetType();
    std::string text = "\n";
    if (attributes.m_bCueNumber && !effect.m_strCueNumber.empty())
        text += "Q" + effect.m_strCueNumber + " ";
    if (attributes.m_bType) text += effect.GetTypeName() + ": ";
    text += effect.GetDescription() + "\n";

    // For a MIDI command, which shows no path here, this option prints the details instead.
    if (attributes.m_bFileName) {
        if (IsOneOf(type, {EFFECT_MCI, EFFECT_MIDI_SEQUENCE, EFFECT_WAVE})) {
            text += kIndent + effect.m_strFilePath + "\n";
        } else if (type == EFFECT_MIDI_COMMAND) {
            std::string details;
            effect.GetDetails(details);
            text += kIndent + details + "\n";
        }
    }
    if (attributes.m_bPatch && IsOneOf(type, {EFFECT_CD, EFFECT_FADE, EFFECT_MIDI_SEQUENCE,
                                              EFFECT_MIDI_COMMAND, EFFECT_WAVE, EFFECT_MSC}))
        text += PatchLine(effect);
    // Restarts and plug-ins always show their details.
    if (!IsOneOf(type, {EFFECT_AUTOFOLLOW, EFFECT_CD, EFFECT_END, EFFECT_FADE, EFFECT_TRIGGER,
                        EFFECT_MCI, EFFECT_MEMO, EFFECT_MIDI_SEQUENCE, EFFECT_MIDI_COMMAND,
                        EFFECT_STOP, EFFECT_WAIT, EFFECT_WAVE, EFFECT_MSC})) {
        // The test above lists the types that get no details here, so a type missing from it
        // prints them whatever the options say.
        std::string details;
        effect.GetDetails(details);
        if (!details.empty()) text += kIndent + details + "\n";
    }
    // One filled field is enough, and both dashes are kept: act 1, no scene, page 12 prints
    // "1--12".
    if (attributes.m_bScriptInfo &&
        (!effect.m_strAct.empty() || !effect.m_strScene.empty() || !effect.m_strPage.empty()))
        text += kIndent + effect.m_strAct + "-" + effect.m_strScene + "-" + effect.m_strPage + "\n";
    if (attributes.m_bNotes && !effect.m_strNotes.empty())
        text += kIndent + effect.m_strNotes + "\n";
    if (attributes.m_bTrigger &&
        IsOneOf(type, {EFFECT_CD, EFFECT_FADE, EFFECT_TRIGGER, EFFECT_MCI, EFFECT_MIDI_SEQUENCE,
                       EFFECT_MIDI_COMMAND, EFFECT_RESTART, EFFECT_STOP, EFFECT_WAVE,
                       EFFECT_MSC})) {
        // Each trigger that is set gets its own line, so an effect can print three. A stamp of 1 h
        // 2 min 3 s 4 frames reads 01:02:03.04.
        if (effect.m_bTimeCode)
            text += plat::Format("     %02d:%02d:%02d.%02d\n", effect.m_nStampHours,
                                 effect.m_nStampMinutes, effect.m_nStampSeconds,
                                 effect.m_nStampFrames);
        if (effect.m_bHotKey) text += kIndent + effect.GetKeyboardTriggerDescription() + "\n";
        if (effect.m_bHotMidi) text += kIndent + effect.GetMidiTriggerDescription() + "\n";
    }
    return text;
}

int CBaseDoc::CountPrintLines(const std::string& text, int width) {
    int column = 0;
    int lines = 0;
    for (char c : text) {
        // The bytes after the first of a UTF-8 character are that character.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        // The wrap is counted only when another character arrives: at width 3, "abc" counts 0,
        // while "abcd\n" counts 1 at the d and 1 at the break.
        if (column == width) {
            ++lines;
            column = 0;
        }
        if (c == '\r') continue;
        if (c == '\n') {
            ++lines;
            column = 0;
        } else {
            ++column;
        }
    }
    return lines;
}
