#pragma once
// Which attributes of an effect a printed list shows, as the operator chose
// them in the print options: seven flags kept in the profile, in section
// "CuesPrinting" for cue lists and "EffectsPrinting" for effects lists.
//
// Threading: user-interface thread (the profile is the program's).
#include <array>
#include <string>

#include "platform/core/Types.h"

struct CPrintAttributes {
    plat::BOOL m_bType = 0;        // the effect's type name
    plat::BOOL m_bFileName = 0;    // its file (a MIDI command's bytes)
    plat::BOOL m_bCueNumber = 0;   // its cue number
    plat::BOOL m_bPatch = 0;       // assigned channels and their levels
    plat::BOOL m_bNotes = 0;       // its notes
    plat::BOOL m_bScriptInfo = 0;  // act, scene and page
    plat::BOOL m_bTrigger = 0;     // time code, keyboard and MIDI triggers

    static constexpr int kCount = 7;
    // The profile's value names, in field order.
    static constexpr std::array<const char*, kCount> kEntries = {
        "Type", "FileName", "CueNumber", "Patch", "Notes", "ScriptInfo", "Trigger"};
    static constexpr const char* kCuesSection = "CuesPrinting";
    static constexpr const char* kEffectsSection = "EffectsPrinting";

    // The seven values in field order.
    void Set(plat::BOOL type, plat::BOOL fileName, plat::BOOL cueNumber, plat::BOOL patch,
             plat::BOOL notes, plat::BOOL scriptInfo, plat::BOOL trigger);
    // Reads the seven values of the section, each with the current value as
    // its default, then writes all seven back (so the first print stores them).
    void Load(const std::string& section);
    // Reads the seven values, with the current ones as defaults; writes nothing.
    void Read(const std::string& section);
    // Writes all seven values.
    void Store(const std::string& section) const;

    plat::BOOL& Field(int index);
    plat::BOOL Field(int index) const;

    // What printing a list of the kind uses when nothing is stored: cue
    // lists their file names and cue numbers, effects lists their types and
    // file names.
    static CPrintAttributes CuesDefaults();
    static CPrintAttributes EffectsDefaults();

    bool operator==(const CPrintAttributes&) const = default;
};
