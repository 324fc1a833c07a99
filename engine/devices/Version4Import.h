#pragma once
// Reading the cue lists and sound effects files of version 4.00 into an
// effect list. Old files are only read, never written. The document reads
// the header text and hands over the archive positioned behind it.
//
// An old cue file may have a companion file (the cue file's name with the
// extension ".SPC") that names, for a stop or fade record, the position of
// the effect it acts on in the list being built.
//
// The importer lives with the device effects because it fills in the CD
// effect's disc settings; everything else it sets is the effect base's.
//
// Threading: user-interface thread, while a document loads.
#include <string>
#include <vector>

#include "platform/core/Archive.h"

class CEffectList;

// One entry of the companion file: a record number of the cue file and the
// list position its stop or fade acts on.
struct CKIVSpecial {
    int m_nKey = 0;
    int m_nValue = 0;
};

// The companion file's entries, in file order.
class CKIVSpecialList {
public:
    // The companion of the cue file at `cueFilePath`: the same name with its
    // extension (if any) replaced by ".SPC".
    void SetFileName(const std::string& cueFilePath);
    const std::string& GetFileName() const { return m_strFileName; }
    // Reads the companion file. A file that is missing or empty leaves the
    // list empty; a file cut short keeps the entries read before the cut.
    // Always 1.
    int Load();
    // The entries of an archive: a 16-bit count, then key and value words.
    // Throws the archive's exception after keeping what was read.
    void Read(plat::Archive& ar);
    // The value of the first entry for `record`; false when there is none.
    bool Lookup(int record, int& value) const;
    void RemoveAll() { m_entries.clear(); }
    int GetCount() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<CKIVSpecial> m_entries;
    std::string m_strFileName;
};

// Appends the effects of an old cue file and an end-of-show row to `list`.
// The archive must be behind the header text; its file path names the
// companion file. False when the file ended early: the effects read so far
// stay, the end-of-show row included.
bool SerializeCuesVersion4(CEffectList& list, plat::Archive& ar);
// The same with the companion file's entries given.
bool SerializeCuesVersion4(CEffectList& list, plat::Archive& ar, const CKIVSpecialList& specials);
// Appends the effects of an old sound effects file to `list`. False when
// the file ended early; the effects read so far stay.
bool SerializeSoundsVersion4(CEffectList& list, plat::Archive& ar);
