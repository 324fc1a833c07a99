/*
 * Moves seven print flags between a struct and a named profile section. Read and Store loop over
 * an index that picks both the value name in kEntries and, through Field, the matching member.
 */
#include "lists/PrintAttributes.h"

#include "platform/core/Profile.h"

void CPrintAttributes::Set(plat::BOOL type, plat::BOOL fileName, plat::BOOL cueNumber,
                           plat::BOOL patch, plat::BOOL notes, plat::BOOL scriptInfo,
                           plat::BOOL trigger) {
    m_bType = type;
    m_bFileName = fileName;
    m_bCueNumber = cueNumber;
    m_bPatch = patch;
    m_bNotes = notes;
    m_bScriptInfo = scriptInfo;
    m_bTrigger = trigger;
}

void CPrintAttributes::Load(const std::string& section) {
    Read(section);
    Store(section);
}

void CPrintAttributes::Read(const std::string& section) {
    plat::Profile& profile = plat::GetProfile();
    // Passing the current flag as the default means an entry missing from the profile leaves that
    // flag as it was.
    for (int i = 0; i < kCount; ++i)
        Field(i) = profile.GetProfileInt(section, kEntries[size_t(i)], Field(i));
}

void CPrintAttributes::Store(const std::string& section) const {
    plat::Profile& profile = plat::GetProfile();
    for (int i = 0; i < kCount; ++i) profile.WriteProfileInt(section, kEntries[size_t(i)], Field(i));
}

plat::BOOL& CPrintAttributes::Field(int index) {
    // The order must match kEntries: index 2 is m_bCueNumber here and "CueNumber" there. The index
    // must lie in 0 to 6.
    plat::BOOL* fields[kCount] = {&m_bType,  &m_bFileName,    &m_bCueNumber, &m_bPatch,
                                  &m_bNotes, &m_bScriptInfo, &m_bTrigger};
    return *fields[index];
}

plat::BOOL CPrintAttributes::Field(int index) const {
    // The cast lets both overloads share one table; nothing is written through it, and the caller
    // gets a copy.
    return const_cast<CPrintAttributes*>(this)->Field(index);
}

CPrintAttributes CPrintAttributes::CuesDefaults() {
    CPrintAttributes attributes;
    attributes.Set(0, 1, 1, 0, 0, 0, 0);
    return attributes;
}

CPrintAttributes CPrintAttributes::EffectsDefaults() {
    CPrintAttributes attributes;
    attributes.Set(1, 1, 0, 0, 0, 0, 0);
    return attributes;
}
