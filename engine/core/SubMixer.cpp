/*
 * Keeps the device and the playing effects of each output group, and opens or closes devices by
 * name through the engine's list for the set's mode. Calls that take a group number look it up
 * through Group, which gives null out of range: reads then answer 0 or an empty list and writes do
 * nothing. The set owns its CSub objects but not the effects in them, so an effect must be taken
 * out with ForgetEffect before it is deleted.
 */
#include "engine/core/SubMixer.h"

#include <algorithm>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/LoadedList.h"

PLAT_IMPLEMENT_SERIAL(CSub, 1)
PLAT_IMPLEMENT_SERIAL(CSubMixer, 1)

void CSub::Serialize(plat::Archive& ar) {
    if (ar.IsStoring()) {
        ar << plat::LONG(m_bPreempt) << plat::LONG(m_nDevice);
    } else {
        // Both values are read before either member is set, so an exception from the archive
        // leaves the group unchanged.
        plat::LONG preempt, device;
        ar >> preempt >> device;
        m_bPreempt = preempt;
        m_nDevice = device;
    }
}

CSubMixer::CSubMixer(int last) {
    // The bound is inclusive: the default of 8 makes nine groups, 0 to 8.
    for (int i = 0; i <= last; ++i) {
        m_groups.push_back(new CSub);
        m_groups.back()->m_owned = true;
    }
    if (CSub* first = Group(1)) first->m_nDevice = 1;
}

CSubMixer::~CSubMixer() {
    DeleteGroups();
}

void CSubMixer::DeleteGroups() {
    for (CSub* g : m_groups) delete g;
    m_groups.clear();
}

CSub* CSubMixer::Group(int group) const {
    if (group < 0 || group >= static_cast<int>(m_groups.size())) return nullptr;
    return m_groups[static_cast<size_t>(group)];
}

namespace {

// A device number from a file may be anything: below 1 it names no device,
// and nothing counts from it (one less than the lowest number is no number).
int DeviceOf(const CSub& g) {
    return g.m_nDevice > 0 ? g.m_nDevice : 0;
}

}  // namespace

int CSubMixer::GetDevice(int group) const {
    const CSub* g = Group(group);
    return g ? DeviceOf(*g) : 0;
}

void CSubMixer::SetDevice(int group, int device) {
    if (CSub* g = Group(group)) g->m_nDevice = device;
}

int CSubMixer::GetPreempt(int group) const {
    const CSub* g = Group(group);
    return g ? g->m_bPreempt : 0;
}

void CSubMixer::SetPreempt(int group, int flag) {
    if (CSub* g = Group(group)) g->m_bPreempt = flag;
}

// Only groups present in both sets are copied, so sets of nine and five groups share 0 to 4. The
// playing lists and the mode stay as they are.
void CSubMixer::Copy(const CSubMixer& other) {
    int last = std::min(GetLastGroup(), other.GetLastGroup());
    for (int i = 0; i <= last; ++i) {
        m_groups[static_cast<size_t>(i)]->m_bPreempt =
            other.m_groups[static_cast<size_t>(i)]->m_bPreempt;
        m_groups[static_cast<size_t>(i)]->m_nDevice =
            other.m_groups[static_cast<size_t>(i)]->m_nDevice;
    }
}

void CSubMixer::OpenDevices(CEffectEngine* engine) {
    COutputDeviceList* devices = engine ? engine->GetOutputDeviceList(m_nMode) : nullptr;
    if (!devices) return;
    for (const CSub* g : m_groups) {
        const int d = DeviceOf(*g);
        // Device numbers start at 1 and list positions at 0: device 3 is position 2.
        if (d > 0 && devices->HasOutput(d - 1)) devices->Open(devices->GetDisplayName(d - 1));
    }
}

void CSubMixer::CloseDevices(CEffectEngine* engine, const CEffectList* disregard) {
    COutputDeviceList* devices = engine ? engine->GetOutputDeviceList(m_nMode) : nullptr;
    if (!devices) return;
    // Every device that may be open is considered, so none stays open once no
    // list uses it.
    for (int p = 0; p < devices->GetCountAsked(); ++p) {
        std::string name = devices->GetDisplayName(p);
        // The engine can't be null here, since devices would then be null too.
        if (!engine->IsDeviceInUse(name, disregard)) devices->Close(name);
    }
}

// Returned by value, so a caller can walk the result while effects leave the group.
std::vector<CEffect*> CSubMixer::GetPlaying(int group) const {
    const CSub* g = Group(group);
    return g ? g->m_playing : std::vector<CEffect*>{};
}

void CSubMixer::AddPlaying(int group, CEffect* effect) {
    if (CSub* g = Group(group)) g->m_playing.push_back(effect);
}

void CSubMixer::RemovePlaying(int group, CEffect* effect) {
    if (CSub* g = Group(group))
        g->m_playing.erase(std::remove(g->m_playing.begin(), g->m_playing.end(), effect),
                           g->m_playing.end());
}

void CSubMixer::ForgetEffect(CEffect* effect) {
    for (int i = 0; i <= GetLastGroup(); ++i) RemovePlaying(i, effect);
}

void CSubMixer::StopGroup(int group) {
    CSub* g = Group(group);
    if (!g) return;
    // A stop that calls RemovePlaying would invalidate a loop over m_playing itself.
    std::vector<CEffect*> snapshot = g->m_playing;
    for (CEffect* e : snapshot)
        if (e) e->StopInGroup(group);
    // The effect may have been deleted by its stop; the group lives on.
    if ((g = Group(group))) g->m_playing.clear();
}

void CSubMixer::Serialize(plat::Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteOwnedObjectList(m_groups);
    } else {
        // The new groups are complete before the old ones are deleted, so an exception while
        // reading keeps the old set. The group count then follows the record, while the mode isn't
        // stored and stays.
        std::vector<CSub*> adopted = AdoptLoadedList(ar.ReadObjectList<CSub>(), "group set");
        DeleteGroups();
        m_groups = std::move(adopted);
    }
}
