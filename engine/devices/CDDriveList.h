#pragma once
// The engine's CD drives: every drive and disc image of platform/cd that
// opens, each once for the engine's life under the alias "CD_Audio_%c:" that
// CD cues store. A drive that cannot be opened is left out (and traced).
//
// There are no auxiliary volume devices here: a CD cue's levels act on its
// own outputs, on the devices of its output groups, like every other cue's.
//
// The program makes the list with the engine and hands it to SetCDDriveList;
// the CD cues find their drive there. Everything runs on the user-interface
// thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/cd/CdDrive.h"

namespace plat {
class Profile;
}

class CCDDriveList {
public:
    // Every drive and image the profile names (plat::cd::ListDrives).
    explicit CCDDriveList(plat::Profile& profile);
    explicit CCDDriveList(const std::vector<plat::cd::DriveEntry>& entries);
    // Stops and closes every drive.
    ~CCDDriveList();
    CCDDriveList(const CCDDriveList&) = delete;
    CCDDriveList& operator=(const CCDDriveList&) = delete;

    int GetCount() const { return static_cast<int>(m_drives.size()); }
    // "CD_Audio_D:"; empty for an index out of range.
    std::string GetAlias(int index) const;
    // The drive of that alias (compared byte for byte); null when none.
    plat::cd::Drive* FindDrive(const std::string& alias) const;

    static std::string MakeAlias(const plat::cd::DriveEntry& entry);

private:
    struct Entry {
        std::string alias;
        std::unique_ptr<plat::cd::Drive> drive;
    };
    std::vector<Entry> m_drives;
};

// The engine's list; null while there is none. The caller keeps ownership.
void SetCDDriveList(CCDDriveList* drives);
CCDDriveList* GetCDDriveList();

// The auxiliary device for CD levels: -1, none (see above).
int FindCDAudioAuxDevice();
