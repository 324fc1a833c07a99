#pragma once
// Segments of a sound file played in place of the whole file: each segment
// is a stretch of the file played a number of times in a row.
#include <cstdint>
#include <vector>

#include "engine/core/TimeCode.h"
#include "platform/core/Object.h"
#include "platform/core/Types.h"

class CLoopEffect : public plat::Object {
    PLAT_DECLARE_SERIAL(CLoopEffect)
public:
    CLoopEffect() = default;
    // Start and end hold hours, minutes, seconds and milliseconds.
    CLoopEffect(const CTimeCode& start, const CTimeCode& end, int repeatCount)
        : m_start(start), m_end(end), m_repeatCount(repeatCount) {}
    // A copy belongs to no list yet.
    CLoopEffect(const CLoopEffect& other)
        : plat::Object(other),
          m_start(other.m_start),
          m_end(other.m_end),
          m_repeatCount(other.m_repeatCount) {}
    CLoopEffect& operator=(const CLoopEffect& other) {
        m_start = other.m_start;
        m_end = other.m_end;
        m_repeatCount = other.m_repeatCount;
        return *this;
    }

    plat::DWORD GetStartMs() const;
    plat::DWORD GetEndMs() const;

    // Start, end (16 bytes each), repeat count: 36 bytes.
    void Serialize(plat::Archive& ar) override;

    CTimeCode m_start;
    CTimeCode m_end;
    int m_repeatCount = 0;

private:
    friend class CLoopEffectList;
    template <class T>
    friend std::vector<T*> AdoptLoadedList(const std::vector<T*>& loaded, const char* what);
    bool m_owned = false;  // taken by a list; a second taker is a bad back-reference
};

class CLoopEffectList : public plat::Object {
    PLAT_DECLARE_SERIAL(CLoopEffectList)
public:
    CLoopEffectList() = default;
    CLoopEffectList(const CLoopEffectList& other);
    // Replaces the segments with copies of the other list's.
    CLoopEffectList& operator=(const CLoopEffectList& other);
    ~CLoopEffectList() override;

    int GetCount() const { return int(m_segments.size()); }
    bool IsEmpty() const { return m_segments.empty(); }
    // nullptr when out of range.
    CLoopEffect* GetAt(int index) const;
    // Takes ownership.
    void AddTail(CLoopEffect* segment);
    void RemoveAll();

    // Sum of (end - start) * repeat count. A segment that ends before it
    // starts counts negative; one repeated 0 times or less counts nothing.
    std::int64_t GetTotalLength() const;
    // Position in the file at which the play position falls, in ms, and the
    // segment and repetition found. A position beyond the total length (or an
    // empty list) is returned unchanged and leaves both indexes as they were.
    plat::DWORD MapPosition(plat::DWORD playMs);
    int GetCurrentSegment() const { return m_currentSegment; }
    int GetCurrentRepeat() const { return m_currentRepeat; }

    // A count then one object reference per segment. Loading appends.
    void Serialize(plat::Archive& ar) override;

private:
    std::vector<CLoopEffect*> m_segments;  // owned
    int m_currentSegment = 0;
    int m_currentRepeat = 0;
};
