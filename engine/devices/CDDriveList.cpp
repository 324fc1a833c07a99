/*
 * Opens each listed CD drive once at construction and lends them out by alias; a file-wide
 * pointer, set from outside, leads other code to the list.
 */
#include "engine/devices/CDDriveList.h"

#include "platform/core/Log.h"

namespace {
CCDDriveList* g_drives = nullptr;
}

CCDDriveList::CCDDriveList(plat::Profile& profile) : CCDDriveList(plat::cd::ListDrives(profile)) {}

CCDDriveList::CCDDriveList(const std::vector<plat::cd::DriveEntry>& entries) {
    for (const plat::cd::DriveEntry& entry : entries) {
        std::string error;
        std::unique_ptr<plat::cd::Drive> drive = plat::cd::Drive::Open(entry, &error);
        if (!drive) continue;  // Drive::Open traced why
        // Indexes count opened drives only: if the first of three entries fails, the second gets
        // index 0.
        m_drives.push_back({MakeAlias(entry), std::move(drive)});
    }
}

CCDDriveList::~CCDDriveList() {
    for (Entry& e : m_drives) e.drive->Close();
    // Another list may have been set meanwhile, and its pointer must survive this one.
    if (g_drives == this) g_drives = nullptr;
}

std::string CCDDriveList::MakeAlias(const plat::cd::DriveEntry& entry) {
    return "CD_Audio_" + entry.Name();
}

std::string CCDDriveList::GetAlias(int index) const {
    if (index < 0 || index >= GetCount()) return {};
    return m_drives[static_cast<size_t>(index)].alias;
}

// The first match wins; the pointer is valid only while the list lives.
plat::cd::Drive* CCDDriveList::FindDrive(const std::string& alias) const {
    for (const Entry& e : m_drives)
        if (e.alias == alias) return e.drive.get();
    return nullptr;
}

void SetCDDriveList(CCDDriveList* drives) {
    g_drives = drives;
}

CCDDriveList* GetCDDriveList() {
    return g_drives;
}

int FindCDAudioAuxDevice() {
    return -1;
}
