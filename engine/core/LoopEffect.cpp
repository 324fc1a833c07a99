/*
 * Maps play time onto a sound file of which only chosen stretches are played, each a number of
 * times over. GetTotalLength and MapPosition work in signed 64 bits and pass over segments
 * repeated zero times or less, so the two agree on what is played. The list owns its segments:
 * AddTail and loading take them over, RemoveAll deletes them.
 */
#include "engine/core/LoopEffect.h"

#include <limits>

#include "engine/core/LoadedList.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Archive.h"

PLAT_IMPLEMENT_SERIAL(CLoopEffect, 1)
PLAT_IMPLEMENT_SERIAL(CLoopEffectList, 1)

namespace {

// Both ends are widened before the subtraction because they are unsigned: from 3000 to 1000 this
// gives -2000, where 32 bits would wrap to 4294965296.
std::int64_t Span(const CLoopEffect& segment) {
    return std::int64_t(segment.GetEndMs()) - std::int64_t(segment.GetStartMs());
}

// Loaded files may hold any repeat count; saturating keeps the sum defined.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    // A sum overflows only when both terms have the same sign, so the sign of b alone tells which
    // limit to return.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

}  // namespace

plat::DWORD CLoopEffect::GetStartMs() const {
    return SmpteToMilli(TIMECODE_CLOCK, m_start.m_hours, m_start.m_minutes, m_start.m_seconds,
                        m_start.m_frames);
}

plat::DWORD CLoopEffect::GetEndMs() const {
    return SmpteToMilli(TIMECODE_CLOCK, m_end.m_hours, m_end.m_minutes, m_end.m_seconds,
                        m_end.m_frames);
}

void CLoopEffect::Serialize(plat::Archive& ar) {
    m_start.Serialize(ar);
    m_end.Serialize(ar);
    if (ar.IsStoring()) {
        ar << plat::LONG(m_repeatCount);
    } else {
        plat::LONG repeatCount;
        ar >> repeatCount;
        m_repeatCount = repeatCount;
    }
}

CLoopEffectList::CLoopEffectList(const CLoopEffectList& other) : plat::Object(other) {
    *this = other;
}

CLoopEffectList& CLoopEffectList::operator=(const CLoopEffectList& other) {
    // Without this test, assigning a list to itself would delete the segments it is about to copy.
    if (this == &other) return *this;
    RemoveAll();
    m_segments.reserve(other.m_segments.size());
    for (const CLoopEffect* segment : other.m_segments)
        AddTail(new CLoopEffect(segment->m_start, segment->m_end, segment->m_repeatCount));
    return *this;
}

CLoopEffectList::~CLoopEffectList() {
    RemoveAll();
}

CLoopEffect* CLoopEffectList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_segments[size_t(index)];
}

void CLoopEffectList::AddTail(CLoopEffect* segment) {
    if (segment == nullptr) return;
    segment->m_owned = true;
    m_segments.push_back(segment);
}

void CLoopEffectList::RemoveAll() {
    for (CLoopEffect* segment : m_segments) delete segment;
    m_segments.clear();
}

std::int64_t CLoopEffectList::GetTotalLength() const {
    std::int64_t total = 0;
    for (const CLoopEffect* segment : m_segments) {
        if (segment->m_repeatCount <= 0) continue;
        // |span| < 2^32 and repeat < 2^31: the product fits.
        total = SaturatingAdd(total, Span(*segment) * segment->m_repeatCount);
    }
    return total;
}

plat::DWORD CLoopEffectList::MapPosition(plat::DWORD playMs) {
    // Each repetition of a segment takes its span off the position until the
    // position falls inside one; whole segments are skipped at once.
    std::int64_t rest = playMs;
    for (size_t k = 0; k < m_segments.size(); ++k) {
        const CLoopEffect& segment = *m_segments[k];
        if (segment.m_repeatCount <= 0) continue;
        const std::int64_t span = Span(segment);
        const std::int64_t length = span * segment.m_repeatCount;
        // With 1000-3000 played twice and then 10000-11000 once, 2500 falls in repeat 1 of the
        // first segment, at 1500; 4500 leaves 500 after the first segment's 4000 and gives 10500.
        // Testing span > 0 also keeps the division below from dividing by zero.
        if (span > 0 && rest < length) {
            m_currentSegment = int(k);
            m_currentRepeat = int(rest / span);
            // The remainder is smaller than the span, which is below 2^32, so the cast loses
            // nothing.
            return segment.GetStartMs() + plat::DWORD(rest % span);
        }
        // A negative span moves the position on instead of back.
        rest = SaturatingAdd(rest, -length);
    }
    return playMs;
}

void CLoopEffectList::Serialize(plat::Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteOwnedObjectList(m_segments);
        return;
    }
    std::vector<CLoopEffect*> adopted =
        AdoptLoadedList(ar.ReadObjectList<CLoopEffect>(), "segment list");
    m_segments.insert(m_segments.end(), adopted.begin(), adopted.end());
}
