/*
 * Owns the ordered effects of one list: makes them through the registered makers, inserts,
 * replaces and removes rows, and finds them by position, address, id or cue number. Rows are raw
 * pointers that the list owns from Insert until it deletes them, so a removal first gathers the
 * effects that lose their target with it, then tells the owner windows, and only then erases and
 * deletes. Each change of the rows here raises m_nRowEdits, which tells GetIndex that its address
 * table is stale. ListRemoval runs a matching walk that leaves all references as they are.
 */
#include "engine/core/EffectList.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectFactory.h"
#include "engine/core/EffectSheet.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/PlugInEffect.h"
#include "engine/core/StopEffect.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TriggerEffect.h"
#include "platform/core/Files.h"

// ---------------------------------------------------------------------------
// Construction and destruction

CEffectList::CEffectList(plat::Window* owner, int isEffectsList)
    : m_pOwner(owner), m_nKind(isEffectsList ? LIST_EFFECTS : LIST_CUES) {
    // The window comes first because making and inserting an effect copy its handle into the
    // effect. A cue list then starts with its EFFECT_END row; an effects list starts empty.
    Create("EffectListNotify", owner, 2);
    if (m_nKind == LIST_CUES) {
        Insert(0, CreateEffect(EFFECT_END));
    }
    m_nFormatVersion = LIST_FORMAT_VERSION;

    CEffectEngine* engine = GetEffectEngine();
    if (engine) {
        m_waveGroups.Copy(engine->m_defaultWavePatch);
        m_midiGroups.Copy(engine->m_defaultMidiPatch);
    }
    // The modes are set after the default patches are copied and before the devices are opened.
    // Without an engine no patch is copied, no device is opened and the list joins no engine.
    m_waveGroups.SetMode(CSubMixer::MODE_WAVE);
    m_midiGroups.SetMode(CSubMixer::MODE_MIDI);
    if (engine) {
        m_midiGroups.OpenDevices(engine);
        m_waveGroups.OpenDevices(engine);
        engine->AddList(this);
    }

    static const int kActions[kListTriggers] = {ACTION_GO_LIST,   ACTION_PAUSE_LIST,
                                                ACTION_STOP_LIST, ACTION_NEXT,
                                                ACTION_PREVIOUS,  ACTION_RESUME_LIST};
    for (int i = 0; i < kListTriggers; ++i) {
        m_listHotKeys[i].m_nAction = kActions[i];
        m_listHotMidis[i].m_nAction = kActions[i];
    }
    m_nCurrentIndex = 0;
}

CEffectList::~CEffectList() {
    m_bDestroying = true;
    Panic();
    for (int i = 0; i < kListTriggers; ++i) {
        RemoveHotKey(&m_listHotKeys[i]);
        RemoveHotMidi(&m_listHotMidis[i]);
    }
    CEffectEngine* engine = GetEffectEngine();
    // The list leaves the engine before its rows are deleted, so a walk over the engine's lists
    // does not meet rows being destroyed.
    if (engine) engine->RemoveList(this);
    if (m_bTimeCodeSchedule) TimeCode(0);
    if (engine) {
        m_midiGroups.CloseDevices(engine, this);
        m_waveGroups.CloseDevices(engine, this);
    }
    ReleaseAll();
    RemoveAll();
    // The window goes with the object; its last message must not delete it again.
    DestroyWindow();
}

void CEffectList::PostNcDestroy() {
    // When the window is destroyed first, this deletes the list, so such a list must have been
    // allocated with new.
    if (!m_bDestroying) delete this;
}

plat::HWND CEffectList::GetOwnerHwnd() const {
    // Without an owner this is 0, and the senders of messages below test for that before they
    // send.
    return m_pOwner ? m_pOwner->GetSafeHwnd() : 0;
}

// ---------------------------------------------------------------------------
// Factory

std::unique_ptr<CEffect> CEffectList::CreateEffect(int type) {
    return MakeEffect(type, FindEffectClass);
}

std::unique_ptr<CEffect> CEffectList::CreateEffectForLoading(int type) {
    return MakeEffect(type, FindEffectLoader);
}

// Both public makers pass their own lookup as `find`, so they differ only in which constructor
// runs. The effect gets its id, list window and owner list here but is not yet a row. A type
// without a class gives null and uses up no id.
std::unique_ptr<CEffect> CEffectList::MakeEffect(int type, EffectCreator (*find)(int)) {
    std::unique_ptr<CEffect> effect;
    if (IsPlugInType(type)) {
        // Plug-in types share one class; the engine's plug-ins give it its identity.
        if (EffectCreator create = find(EFFECT_PLUGIN)) {
            effect = create(GetOwnerHwnd());
            effect->m_nType = EFFECT_PLUGIN;
            // The maker was found under the shared EFFECT_PLUGIN code, so the caller's own code is
            // passed on to tell which plug-in is meant.
            AttachPlugInToEffect(effect.get(), type);
        }
    } else if (EffectCreator create = find(type)) {
        effect = create(GetOwnerHwnd());
    }
    if (!effect) return nullptr;
    effect->m_nId = NextId();
    effect->m_hListWnd = GetSafeHwnd();
    effect->m_pOwnerList = this;
    return effect;
}

std::unique_ptr<CEffect> CEffectList::CreateEffect(const CEffect* source) {
    if (!source) return nullptr;
    int type = source->m_nType;
    // A copy is refused when its type has no registered class, although Clone itself needs no
    // maker. For plug-in types the shared EFFECT_PLUGIN entry decides.
    if (!IsPlugInType(type) && !FindEffectClass(type)) return nullptr;
    if (IsPlugInType(type) && !FindEffectClass(EFFECT_PLUGIN)) return nullptr;
    std::unique_ptr<CEffect> copy = source->Clone();
    if (!copy) return nullptr;
    // The clone draws its own id, starts idle and loses its cue number, so that a number is not
    // doubled in the list. The description, act, scene and page are carried over.
    copy->m_nId = NextId();
    copy->m_strDescription = source->m_strDescription;
    copy->m_nType = source->m_nType;
    copy->m_strAct = source->m_strAct;
    copy->m_strScene = source->m_strScene;
    copy->m_strPage = source->m_strPage;
    copy->m_strCueNumber.clear();
    copy->m_nState = STATE_IDLE;
    copy->m_nReserved = source->m_nReserved;
    copy->m_hListWnd = GetSafeHwnd();
    copy->m_pOwnerList = this;
    return copy;
}

std::unique_ptr<CEffect> CEffectList::CopyEffect(int index) {
    CEffect* source = GetEffect(index);
    return source ? CreateEffect(source) : nullptr;
}

// ---------------------------------------------------------------------------
// Editing

CEffect* CEffectList::Insert(int index, std::unique_ptr<CEffect> owned) {
    if (!owned) return nullptr;
    CEffect* effect = owned.release();
    effect->m_hListWnd = GetSafeHwnd();
    effect->m_pOwnerList = this;
    effect->m_hNotifyWnd = GetOwnerHwnd();
    // The index is clamped: in a list of three rows, 0 or less inserts at the front, 2 before the
    // last row, and 3 or more at the end.
    if (index < 1)
        m_effects.insert(m_effects.begin(), effect);
    else if (index < GetCount())
        m_effects.insert(m_effects.begin() + index, effect);
    else
        m_effects.push_back(effect);
    // Counted before ReloadTriggers, so that a GetIndex call from there on does not answer from
    // the old table.
    ++m_nRowEdits;
    effect->ReloadTriggers();
    return effect;
}

int CEffectList::InsertEffect(int index, std::unique_ptr<CEffect> effect) {
    CEffect* row = Insert(index, std::move(effect));
    // The row is looked up because Insert clamps the index: asking for 99 in a list of three rows
    // gives 3.
    return row ? GetIndex(row) : -1;
}

int CEffectList::NewEffect(int index, int type, const std::string& cueNumber) {
    std::unique_ptr<CEffect> made = CreateEffect(type);
    if (!made) return -1;
    made->m_strCueNumber = cueNumber;
    CEffect* effect = Insert(index, std::move(made));
    if (!effect) return -1;
    int i = GetIndex(effect);
    // Effects of these three types are kept without running Properties. For the others a result of
    // 2 takes the new row out again and the caller gets -1.
    if (type != EFFECT_AUTOFOLLOW && type != EFFECT_RESTART && type != EFFECT_WAIT) {
        CEffectEngine* engine = GetEffectEngine();
        if (effect->Properties(engine ? engine->GetParentWindow() : nullptr) == 2) {
            RemoveEffect(i);
            return -1;
        }
    }
    return i;
}

int CEffectList::NewEffect(int index, int type, const std::string& cueNumber,
                           const std::string& path) {
    std::unique_ptr<CEffect> effect = CreateEffect(type);
    if (!effect) return -1;
    effect->m_strCueNumber = cueNumber;
    effect->m_strFilePath = path;
    // The file name without its extension; paths from either system split on both separators.
    std::string name = plat::FileNameOf(path);
    size_t dot = name.rfind('.');
    // Only the last dot counts: "door.slam.wav" gives "door.slam". A name without a dot leaves the
    // description empty.
    effect->m_strDescription = dot == std::string::npos ? std::string() : name.substr(0, dot);
    return InsertEffect(index, std::move(effect));
}

int CEffectList::ReplaceEffect(int index, std::unique_ptr<CEffect> owned) {
    CEffect* old = GetEffect(index);
    if (!owned || !old) return -1;
    CEffect* replacement = owned.release();
    // The program drops what it shows of the old effect before it goes.
    if (plat::HWND owner = GetOwnerHwnd())
        plat::SendMessage(owner, WM_EFFECT_REMOVING, 0, reinterpret_cast<plat::LPARAM>(old));
    old->Release(RELEASE_QUIET);
    m_effects[static_cast<size_t>(index)] = replacement;
    // The number of rows stays the same in a replacement, so this count alone tells GetIndex that
    // its table is stale.
    ++m_nRowEdits;
    // Assign reads the old effect and ReplaceTarget looks for its address, so both must run before
    // the delete below.
    replacement->Assign(*old);
    if (CEffectEngine* engine = GetEffectEngine()) {
        // Effects in other open lists may target the old effect too, so the rows of all the
        // engine's lists are redirected.
        for (CEffectList* list : engine->GetLists())
            for (CEffect* e : list->m_effects) e->ReplaceTarget(old, replacement);
    } else {
        for (CEffect* e : m_effects) e->ReplaceTarget(old, replacement);
    }
    old->Release(RELEASE_QUIET);
    ForgetEffect(old);
    delete old;
    replacement->m_nId = NextId();
    replacement->m_hListWnd = GetSafeHwnd();
    replacement->m_pOwnerList = this;
    return GetIndex(replacement);
}

// Clears the plain pointers that the list and its two group sets may hold to an effect. It must
// run before the effect is deleted, or a pending autofollow would still point to freed memory.
void CEffectList::ForgetEffect(CEffect* effect) {
    if (m_pPendingAutofollow == effect) m_pPendingAutofollow = nullptr;
    m_waveGroups.ForgetEffect(effect);
    m_midiGroups.ForgetEffect(effect);
}

// Takes the unbroken run of autofollow and wait rows below the effect, searched in the effect's
// own list, which may not be this one. With rows cue, wait, autofollow, cue, removing the first
// takes the next two and stops at the last.
void CEffectList::CollectFollowers(CEffect* effect, std::vector<CEffect*>& removal,
                                   std::set<CEffectList*>& affected) {
    CEffectList* list = effect->m_pOwnerList;
    if (!list) return;
    int i = list->GetIndex(effect);
    if (i < 0) return;
    for (int next = i + 1; list->IsAutofollow(next) || list->IsWait(next); ++next)
        CollectRemoval(list->GetEffect(next), removal, affected);
}

// Gathers the effect and, by recursion, whatever loses its purpose with it. `removal` also serves
// as the record of visited effects: each is added before its dependents are looked at, so effects
// that target each other cannot recurse forever. DropTarget changes the effects it is asked about,
// so this is a step of a real removal and not a query.
void CEffectList::CollectRemoval(CEffect* effect, std::vector<CEffect*>& removal,
                                 std::set<CEffectList*>& affected) {
    if (!effect || std::find(removal.begin(), removal.end(), effect) != removal.end()) return;
    removal.push_back(effect);
    if (effect->m_pOwnerList) affected.insert(effect->m_pOwnerList);

    std::vector<CEffectList*> lists;
    if (CEffectEngine* engine = GetEffectEngine()) lists = engine->GetLists();
    // Without an engine, or when the engine does not hold this list, its own rows must still be
    // searched.
    if (std::find(lists.begin(), lists.end(), this) == lists.end()) lists.push_back(this);
    for (CEffectList* list : lists) {
        // The loop runs over a copy, so it stays valid should the rows change while DropTarget and
        // the recursion work.
        for (CEffect* e : std::vector<CEffect*>(list->m_effects)) {
            if (e == effect) continue;
            if (std::find(removal.begin(), removal.end(), e) != removal.end()) continue;
            if (e->DropTarget(effect) == CEffect::TARGET_GONE) {
                CollectRemoval(e, removal, affected);
                CollectFollowers(e, removal, affected);
            }
        }
    }
}

namespace {

bool Contains(const std::vector<CEffect*>& effects, const CEffect* effect) {
    return std::find(effects.begin(), effects.end(), effect) != effects.end();
}

// What DropTarget would answer, asked without letting it drop the
// reference: whether `e` goes when `removed` goes after `removal`.
bool LosesPurposeWith(CEffect* e, const CEffect* removed, const std::vector<CEffect*>& removal) {
    // A fade goes only if the removed effect is its target and is also a row of the fade's own
    // list.
    if (const auto* fade = dynamic_cast<const CFadeEffect*>(e))
        return fade->GetTargetAsSet() == removed && fade->m_pOwnerList &&
               fade->m_pOwnerList->GetIndex(removed) >= 0;
    if (const auto* stop = dynamic_cast<const CStopEffect*>(e)) {
        // A stop goes with its last target.
        bool named = false;
        // Targets already in `removal` count as gone, because the preview leaves them in the
        // stop's entries. A stop on A and B stays when only A goes, but goes with A once B is in
        // `removal`. A stop that does not name the removed effect stays.
        for (int i = 0; i < stop->GetEntryCount(); ++i) {
            const CEffect* target = stop->GetEntry(i);
            if (target == removed)
                named = true;
            else if (target && !Contains(removal, target))
                return false;
        }
        return named;
    }
    if (auto* trigger = dynamic_cast<CTriggerEffect*>(e))
        return trigger->GetTargetEffect() == removed;
    return false;  // restarts keep their row; other effects name no target
}

// Declared ahead because the two preview functions call each other.
void PreviewRemoval(CEffect* effect, const CEffectList* self, std::vector<CEffect*>& removal);

void PreviewFollowers(CEffect* effect, const CEffectList* self, std::vector<CEffect*>& removal) {
    const CEffectList* list = effect->m_pOwnerList;
    int i = list ? list->GetIndex(effect) : -1;
    if (i < 0) return;
    for (int next = i + 1; list->IsAutofollow(next) || list->IsWait(next); ++next)
        PreviewRemoval(list->GetEffect(next), self, removal);
}

// The same walk as CollectRemoval, in the same order.
void PreviewRemoval(CEffect* effect, const CEffectList* self, std::vector<CEffect*>& removal) {
    if (!effect || Contains(removal, effect)) return;
    removal.push_back(effect);
    std::vector<const CEffectList*> lists;
    if (CEffectEngine* engine = GetEffectEngine())
        lists.assign(engine->GetLists().begin(), engine->GetLists().end());
    if (std::find(lists.begin(), lists.end(), self) == lists.end()) lists.push_back(self);
    for (const CEffectList* list : lists) {
        // The rows are read by index without a copy, since the preview changes no list.
        for (int i = 0; i < list->GetCount(); ++i) {
            CEffect* e = list->GetEffect(i);
            if (e == effect || Contains(removal, e)) continue;
            if (LosesPurposeWith(e, effect, removal)) {
                PreviewRemoval(e, self, removal);
                PreviewFollowers(e, self, removal);
            }
        }
    }
}

}  // namespace

std::vector<CEffect*> CEffectList::ListRemoval(const CEffect* effect) const {
    std::vector<CEffect*> removal;
    // GetIndex compares addresses only, so a stale pointer gives -1 here, which GetEffect turns
    // into null.
    CEffect* row = GetEffect(GetIndex(effect));
    if (!row) return removal;
    PreviewRemoval(row, this, removal);
    PreviewFollowers(row, this, removal);
    return removal;
}

// Dependents are gathered before followers: for a cue with a wait below it and a fade on it
// elsewhere, the order is cue, fade, wait. Returns 1 when something was removed and 0 when the
// effect is not a row of this list.
int CEffectList::RemoveEffect(CEffect* effect) {
    if (!effect || GetIndex(effect) < 0) return 0;
    std::vector<CEffect*> removal;
    std::set<CEffectList*> affected;
    CollectRemoval(effect, removal, affected);
    CollectFollowers(effect, removal, affected);

    // All owners are told before the first delete, so every pointer in `removal` is still valid
    // while they react. SendMessage returns only when the message has been handled.
    for (CEffect* e : removal) {
        CEffectList* list = e->m_pOwnerList ? e->m_pOwnerList : this;
        if (plat::HWND owner = list->GetOwnerHwnd())
            plat::SendMessage(owner, WM_EFFECT_REMOVING, 0, reinterpret_cast<plat::LPARAM>(e));
    }
    // Each effect leaves the rows of its own list before it is released and deleted, so a lookup
    // during its release no longer finds it.
    for (CEffect* e : removal) {
        CEffectList* list = e->m_pOwnerList ? e->m_pOwnerList : this;
        auto& effects = list->m_effects;
        effects.erase(std::remove(effects.begin(), effects.end(), e), effects.end());
        ++list->m_nRowEdits;
        e->Release(RELEASE_QUIET);
        list->ForgetEffect(e);
        delete e;
    }
    // The set holds each list once, so an owner gets one message per list however many rows went.
    // It is posted, to be handled after the removal is complete.
    for (CEffectList* list : affected)
        if (plat::HWND owner = list->GetOwnerHwnd())
            plat::PostMessage(owner, WM_LIST_CHANGED, 0, 0);
    return removal.empty() ? 0 : 1;
}

int CEffectList::RemoveEffect(int index) {
    CEffect* effect = GetEffect(index);
    return effect ? RemoveEffect(effect) : 0;
}

// The rows are swapped out first, so the list already reads as empty while its effects are
// released and deleted. Neither the owner nor other effects are told, and a cue list is left
// without its EFFECT_END row.
void CEffectList::RemoveAll() {
    std::vector<CEffect*> effects;
    effects.swap(m_effects);
    ++m_nRowEdits;
    for (CEffect* e : effects) {
        e->Release(RELEASE_QUIET);
        ForgetEffect(e);
        delete e;
    }
}

// ---------------------------------------------------------------------------
// Lookups

CEffect* CEffectList::GetEffect(int index) const {
    // Callers pass a failed lookup's -1 or a row past the end straight in and test for null.
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_effects[static_cast<size_t>(index)];
}

namespace {

// A plain search is as dear as this many lookups' share of a rebuild: few
// enough that a long list is indexed soon, many enough that a list edited
// between every lookup costs at most twice the search.
constexpr int kSearchesBeforeIndexing = 8;

size_t SlotOf(const CEffect* effect, size_t mask) {
    // Fibonacci hashing of the address; its low bits are alignment.
    const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(effect));
    // The upper half of the product is used because address differences mix best into it. Masking
    // gives a valid slot only because the table size is a power of two.
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

int CEffectList::SearchRows(const CEffect* effect) const {
    auto it = std::find(m_effects.begin(), m_effects.end(), effect);
    return it == m_effects.end() ? -1 : static_cast<int>(it - m_effects.begin());
}

void CEffectList::BuildRowTable() const {
    // The table is kept at most half full, so a probe always meets an empty slot and ends. Eight
    // rows fit in 16 slots; nine need 18 and so get 32.
    size_t size = 16;
    while (size < 2 * m_effects.size()) size *= 2;
    m_rowTable.assign(size, RowSlot{});
    const size_t mask = size - 1;
    for (size_t row = 0; row < m_effects.size(); ++row) {
        size_t slot = SlotOf(m_effects[row], mask);
        while (m_rowTable[slot].effect != nullptr) slot = (slot + 1) & mask;
        m_rowTable[slot] = {m_effects[row], static_cast<int>(row)};
    }
    // Notes the state the table was built from; GetIndex compares both numbers before it trusts an
    // entry.
    m_nIndexedEdits = m_nRowEdits;
    m_nIndexedRows = m_effects.size();
    m_bRowTableValid = true;
}

int CEffectList::GetIndex(const CEffect* effect) const {
    if (effect == nullptr) return -1;
    if (!m_bRowTableValid || m_nIndexedEdits != m_nRowEdits || m_nIndexedRows != m_effects.size()) {
        // The first lookup after an edit starts the count of searches afresh.
        if (m_nLookupEdits != m_nRowEdits) {
            m_nLookupEdits = m_nRowEdits;
            m_nSearchesSinceEdit = 0;
        }
        // The first eight lookups after an edit search the rows, and the ninth builds the table
        // and answers from it.
        if (++m_nSearchesSinceEdit <= kSearchesBeforeIndexing) return SearchRows(effect);
        BuildRowTable();
    }
    const size_t mask = m_rowTable.size() - 1;
    // Probes from the hashed slot onwards, wrapping at the end, just as BuildRowTable placed the
    // entries. An empty slot proves that the address is not a row.
    for (size_t slot = SlotOf(effect, mask);; slot = (slot + 1) & mask) {
        const RowSlot& entry = m_rowTable[slot];
        if (entry.effect == nullptr) return -1;
        if (entry.effect != effect) continue;
        // Every change of the rows is counted, so the row is right; the check
        // costs nothing and keeps a wrong answer from ever leaving here.
        const auto row = static_cast<size_t>(entry.row);
        if (row < m_effects.size() && m_effects[row] == effect) return entry.row;
        m_bRowTableValid = false;
        return SearchRows(effect);
    }
}

// The 0 for a missing row lets IsAutofollow and IsWait be asked about any index. The loops over
// followers run past the last row and end there only as long as neither type has the code 0.
int CEffectList::GetType(int index) const {
    const CEffect* e = GetEffect(index);
    return e ? e->m_nType : 0;
}

int CEffectList::IsAutofollow(int index) const {
    return GetType(index) == EFFECT_AUTOFOLLOW ? 1 : 0;
}

int CEffectList::IsWait(int index) const {
    return GetType(index) == EFFECT_WAIT ? 1 : 0;
}

int CEffectList::NextId() {
    if (m_nIdCounter < std::numeric_limits<int>::max()) return ++m_nIdCounter;
    // A loaded id took the counter to the top: the lowest id no row has.
    std::vector<int> ids;
    ids.reserve(m_effects.size());
    for (const CEffect* e : m_effects) ids.push_back(e->m_nId);
    std::sort(ids.begin(), ids.end());
    int id = 1;
    // The ids are sorted, so the first gap is found in one pass: 1, 2, 4 gives 3. Duplicates and
    // ids below 1 match neither test and are passed over.
    for (int used : ids) {
        if (used > id) break;
        if (used == id) ++id;
    }
    return id;
}

int CEffectList::FindIndexById(int id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_effects[static_cast<size_t>(i)]->m_nId == id) return i;
    return -1;
}

// The search begins after `start` and does not wrap: -1 searches from the first row, and passing
// the row of the last match finds the next one.
CEffect* CEffectList::FindCueNumber(const std::string& cueNumber, int start) const {
    for (int i = std::max(start + 1, 0); i < GetCount(); ++i)
        if (m_effects[static_cast<size_t>(i)]->m_strCueNumber == cueNumber)
            return m_effects[static_cast<size_t>(i)];
    return nullptr;
}

int CEffectList::GetChannels(int index, int* groups) const {
    const CEffect* e = GetEffect(index);
    return e ? e->GetChannels(groups) : 0;
}

void CEffectList::SetListLetter(const std::string& letter) {
    m_strLetter = letter;
    // In ASCII the digits lie 16 below the letters from A on: 'A' is 65, and 49 is '1'. An empty
    // letter clears the digit too.
    m_strDigit = letter.empty() ? std::string() : std::string(1, static_cast<char>(letter[0] - 16));
}

void CEffectList::RefreshDescriptions() {
    // A description marked as custom is left as it is.
    for (CEffect* e : m_effects)
        if (e->m_bCustomDescription == 0) e->RefreshDescription();
}

int CEffectList::AdjustVolume() {
    for (CEffect* e : m_effects) e->AdjustVolume(e->m_liveLevels);
    return 1;
}

int CEffectList::IntegrityCheck() {
    int result = 1;
    // The loop does not stop at the first failure, so each effect's own check runs even when the
    // result is already 0.
    for (CEffect* e : m_effects)
        if (e->IntegrityCheck() != 1) result = 0;
    return result;
}

CEffectList::IntegrityProbes CEffectList::MakeIntegrityProbes() {
    IntegrityProbes probes;
    // Effects that return no probe are left out of the map, and the later check falls back to
    // their plain IntegrityCheck.
    for (CEffect* e : m_effects)
        if (std::unique_ptr<CIntegrityProbe> probe = e->MakeIntegrityProbe())
            probes.emplace(e, std::move(probe));
    return probes;
}

int CEffectList::IntegrityCheck(const IntegrityProbes& probes) {
    int result = 1;
    // The current rows drive the check, not the map. A probe whose effect has been deleted is
    // simply not looked up, and its key is compared as an address without being followed.
    for (CEffect* e : m_effects) {
        // An effect added since, or deleted and another made in its place,
        // is judged by its own look (a probe of another file is left aside).
        const auto found = probes.find(e);
        const int checked =
            found != probes.end() ? e->IntegrityCheckWith(*found->second) : e->IntegrityCheck();
        if (checked != 1) result = 0;
    }
    return result;
}

int CEffectList::Attributes(CEffectEngine* engine) { return OpenListMixerSheet(engine, this); }

int CEffectList::Attributes(int index) {
    CEffect* e = GetEffect(index);
    if (!e) return 2;
    CEffectEngine* engine = GetEffectEngine();
    int result = e->Properties(engine ? engine->GetParentWindow() : nullptr);
    // Descriptions are refreshed only after a result of 1; a missing row has already returned 2
    // above.
    if (result == 1 && engine) engine->RefreshDescription();
    return result;
}
