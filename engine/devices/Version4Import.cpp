#include "engine/devices/Version4Import.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/StopEffect.h"
#include "engine/devices/DiscEffect.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"

namespace {

constexpr size_t kCueBlockSize = 74;
constexpr size_t kFixedTextSize = 5;
constexpr size_t kDriveFieldSize = 32;

// The effect type an old kind becomes; 0 for a kind that is skipped.
int CueKindType(int kind) {
    switch (kind) {
        case 1:
            return EFFECT_WAVE;
        case 2:
            return EFFECT_MIDI_SEQUENCE;
        case 3:
            return EFFECT_CD;
        case 4:
            return EFFECT_MIDI_COMMAND;
        case 5:
            return EFFECT_WAIT;
        case 6:
            return EFFECT_STOP;
        case 7:
            return EFFECT_AUTOFOLLOW;
        case 8:
            return EFFECT_FADE;
        case 10:
            return EFFECT_MCI;
        case 100:
            return EFFECT_RESTART;
        default:
            return 0;
    }
}

// Effects lists hold no control effects: the sound kinds of a cue file.
int SoundKindType(int kind) {
    switch (kind) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 10:
            return CueKindType(kind);
        default:
            return 0;
    }
}

std::string WithoutTabs(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
    return text;
}

// A fixed field of text: the characters up to the first zero byte, all of
// them when there is none.
std::string FixedText(const uint8_t* bytes, size_t size) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(bytes, 0, size));
    size_t length = end ? size_t(end - bytes) : size;
    return plat::TextFromFileBytes(std::string_view(reinterpret_cast<const char*>(bytes), length));
}

std::string ReadFixedText(plat::Archive& ar) {
    uint8_t bytes[kFixedTextSize];
    ar.Read(bytes, sizeof bytes);
    return FixedText(bytes, sizeof bytes);
}

int Word(const uint8_t* at) {
    return int(uint16_t(at[0] | (at[1] << 8)));
}

// Seconds as an old cue block holds them, in milliseconds: the thousandths
// the value has are kept; what cannot be a length (negative, not a number,
// too large) is 0 or the largest length.
int SecondsToMs(double seconds) {
    if (!(seconds > 0)) return 0;
    double ms = std::round(seconds * 1000.0);
    return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

struct CD {
    int track = 0, minutes = 0, seconds = 0, frames = 0;
    std::string drive;
};

void SetDisc(CEffect* effect, const CD& cd) {
    auto* disc = dynamic_cast<CDiscEffect*>(effect);
    if (!disc) return;
    disc->m_bWholeDisc = cd.track == 0 ? 1 : 0;
    disc->m_nTrack = cd.track;
    disc->m_nStartMinutes = cd.minutes;
    disc->m_nStartSeconds = cd.seconds;
    disc->m_nStartFrames = cd.frames;
    disc->m_strDrive = cd.drive;
}

// Appends at the tail without the editing path: old records carry no
// triggers and nothing is registered.
CEffect* Append(CEffectList& list, int type) {
    int row = list.InsertEffect(list.GetCount(), list.CreateEffect(type));
    return list.GetEffect(row);
}

struct CueRecord {
    std::string cueNumber, path, description, notes, act, scene, page;
    uint8_t block[kCueBlockSize];

    void Read(plat::Archive& ar) {
        ar >> cueNumber >> path >> description >> notes;
        description = WithoutTabs(description);
        act = ReadFixedText(ar);
        scene = ReadFixedText(ar);
        page = ReadFixedText(ar);
        ar.Read(block, sizeof block);
    }
    int Kind() const { return Word(block + 0); }
    int Reserved() const { return Word(block + 4); }
    double LengthSeconds() const {
        double v;
        std::memcpy(&v, block + 6, sizeof v);  // little-endian machines only
        return v;
    }
    CD Disc() const {
        return {Word(block + 18), Word(block + 20), Word(block + 22), Word(block + 24),
                FixedText(block + 32, kDriveFieldSize)};
    }
};

// The effect at a position of the list built so far that a stop or fade
// may act on: none for a record without an entry, a position not (yet) in
// the list, or the effect itself.
CEffect* ImportedTarget(const CEffectList& list, const CKIVSpecialList& specials, int record,
                        const CEffect* self) {
    int position;
    if (!specials.Lookup(record, position)) return nullptr;
    CEffect* target = list.GetEffect(position);
    return target == self ? nullptr : target;
}

}  // namespace

// ---------------------------------------------------------------------------
// The companion file

void CKIVSpecialList::SetFileName(const std::string& cueFilePath) {
    // Only the name's own extension goes: a point in a folder name stays.
    std::string name = plat::FileNameOf(cueFilePath);
    std::string base = cueFilePath;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) base.erase(cueFilePath.size() - (name.size() - dot));
    m_strFileName = base + ".SPC";
}

int CKIVSpecialList::Load() {
    RemoveAll();
    std::vector<uint8_t> bytes;
    std::string path = m_strFileName;
    // Files copied from a system that ignores case may carry ".spc".
    if (!plat::FileExists(path) && path.size() >= 4)
        path = path.substr(0, path.size() - 4) + ".spc";
    if (!plat::ReadWholeFile(path, bytes) || bytes.empty()) return 1;
    plat::Archive ar(plat::Archive::load, bytes);
    try {
        Read(ar);
    } catch (const plat::ArchiveException&) {
        // A file cut short: the entries before the cut serve.
    }
    return 1;
}

void CKIVSpecialList::Read(plat::Archive& ar) {
    plat::WORD count = 0;
    ar >> count;
    for (int i = 0; i < count; ++i) {
        plat::WORD key = 0, value = 0;
        ar >> key >> value;
        m_entries.push_back({key, value});
    }
}

bool CKIVSpecialList::Lookup(int record, int& value) const {
    for (const CKIVSpecial& entry : m_entries)
        if (entry.m_nKey == record) {
            value = entry.m_nValue;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// Cue files

bool SerializeCuesVersion4(CEffectList& list, plat::Archive& ar) {
    if (!ar.IsLoading()) return true;
    CKIVSpecialList specials;
    specials.SetFileName(ar.GetFilePath());
    if (!ar.GetFilePath().empty()) specials.Load();
    return SerializeCuesVersion4(list, ar, specials);
}

bool SerializeCuesVersion4(CEffectList& list, plat::Archive& ar, const CKIVSpecialList& specials) {
    if (!ar.IsLoading()) return true;
    bool complete = true;
    try {
        plat::BYTE skip;
        plat::WORD count;
        ar >> skip >> count;
        for (int r = 0; r < count; ++r) {
            CueRecord record;
            record.Read(ar);
            int type = CueKindType(record.Kind());
            if (type == 0) continue;
            CEffect* effect = Append(list, type);
            if (!effect) continue;
            switch (type) {
                case EFFECT_CD:
                    SetDisc(effect, record.Disc());
                    break;
                case EFFECT_STOP:
                    if (CEffect* target = ImportedTarget(list, specials, r, effect))
                        static_cast<CStopEffect*>(effect)->AddTarget(target);
                    break;
                case EFFECT_FADE:
                    if (CEffect* target = ImportedTarget(list, specials, r, effect))
                        static_cast<CFadeEffect*>(effect)->SetTarget(target);
                    break;
                default:
                    break;
            }
            effect->m_strCueNumber = record.cueNumber;
            effect->m_strFilePath = record.path;
            effect->m_strDescription = record.description;
            effect->m_strNotes = record.notes;
            effect->m_strAct = record.act;
            effect->m_strScene = record.scene;
            effect->m_strPage = record.page;
            effect->m_nReserved = record.Reserved();
            effect->SetDuration(SecondsToMs(record.LengthSeconds()));
            const uint8_t* stamp = record.block + 64;
            effect->m_bTimeCode = Word(stamp);
            effect->m_nStampHours = Word(stamp + 2);
            effect->m_nStampMinutes = Word(stamp + 4);
            effect->m_nStampSeconds = Word(stamp + 6);
            effect->m_nStampFrames = Word(stamp + 8);
        }
    } catch (const plat::ArchiveException&) {
        complete = false;
    }
    // A cue list ends with its end-of-show row, also when the file was cut short.
    Append(list, EFFECT_END);
    return complete;
}

// ---------------------------------------------------------------------------
// Sound effects files

bool SerializeSoundsVersion4(CEffectList& list, plat::Archive& ar) {
    if (!ar.IsLoading()) return true;
    try {
        plat::BYTE skip;
        plat::WORD count;
        ar >> skip >> count;
        for (int r = 0; r < count; ++r) {
            plat::WORD kind, track, minutes, seconds, frames, unused;
            plat::DWORD length;
            std::string path, description, drive;
            ar >> kind >> path >> description >> track >> minutes >> seconds >> frames >> length >>
                unused >> drive;
            int type = SoundKindType(kind);
            if (type == 0) continue;
            CEffect* effect = Append(list, type);
            if (!effect) continue;
            if (type == EFFECT_CD) SetDisc(effect, {track, minutes, seconds, frames, drive});
            effect->m_strFilePath = path;
            effect->m_strDescription = WithoutTabs(description);
            effect->SetDuration(length > plat::DWORD(INT_MAX) ? INT_MAX : int(length));
        }
    } catch (const plat::ArchiveException&) {
        return false;
    }
    return true;
}
