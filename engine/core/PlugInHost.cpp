/*
 * Loads plug-in libraries, keeps them in load order and carries commands to them as filled-in call
 * structures. Loading registers each library, and the accepted ones join the list that lookups,
 * broadcasts and the workspace block walk; unloading takes them off from the back. Commands go
 * through CPlugIn::Call under the plug-in's own lock, while MIDI messages go straight to the entry
 * point under the tap lock. Workspace data passes through a memory archive, so a plug-in never
 * handles the file's own archive. The end of an effect comes back as a posted window message.
 */
#include "engine/core/PlugInHost.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "platform/core/Files.h"
#include "platform/core/Library.h"
#include "platform/core/Log.h"
#include "platform/core/Strings.h"

namespace {

// Posted to the host's own window only.
constexpr plat::UINT kEffectFinished = 0x8401;
// Longer names and images than these are no plug-in's honest answer.
constexpr uint32_t kMaxNameBytes = 4096;
// 16 << 20 is 16,777,216 bytes. A larger image is dropped, but the plug-in still loads.
constexpr uint32_t kMaxBitmapBytes = 16u << 20;

plat::LibraryFolder& Folder() {
    static plat::LibraryFolder folder;
    return folder;
}

}  // namespace

// ---------------------------------------------------------------------------
// CPlugIn

KivPlugInCall CPlugIn::NewCall(int command) const {
    KivPlugInCall call{};
    call.version = KIV_PLUGIN_VERSION;
    call.size = sizeof(KivPlugInCall);
    call.command = command;
    call.id = m_nId;
    // Borrowed from the record's string, so the call structure must not outlive the record.
    call.name = m_strName.data();
    call.name_length = static_cast<uint32_t>(m_strName.size());
    call.user = m_pUser;
    // Call copies both flags back afterwards, so they go in with their present values; starting
    // from zero, a plug-in that leaves them alone would lose them.
    call.has_duration = m_hasDuration.load();
    call.handles_volume = m_handlesVolume.load();
    call.engine = m_pEngine;
    call.host = m_pHostServices;
    return call;
}

// The lock is recursive: a command that leads back to the same plug-in on the same thread passes,
// and Unload can hold the lock around its last call.
int32_t CPlugIn::Call(KivPlugInCall& call) {
    std::lock_guard lock(m_callLock);
    if (!m_entry) return 0;
    int32_t result = m_entry(&call);
    m_hasDuration = call.has_duration;
    m_handlesVolume = call.handles_volume;
    return result;
}

// Waits for a Call running on another thread to return. Call tests m_entry under the same lock, so
// it cannot go null between that test and the use.
void CPlugIn::Disconnect() {
    std::lock_guard lock(m_callLock);
    m_entry = nullptr;
}

// ---------------------------------------------------------------------------
// CPlugInArchive

CPlugInArchive::CPlugInArchive(bool storing, std::vector<uint8_t> bytes)
    : m_bytes(std::move(bytes)) {
    // The callbacks are static and find their object through this pointer, which is why the class
    // cannot be copied: a copy would still write to the first object.
    m_archive.context = this;
    m_archive.storing = storing ? 1 : 0;
    m_archive.write_bytes = &WriteBytes;
    m_archive.read_bytes = &ReadBytes;
    m_archive.write_int32 = &WriteInt32;
    m_archive.read_int32 = &ReadInt32;
    m_archive.bytes_left = &BytesLeft;
}

// Bytes 3, 0, 0, 0 and three more make a size of 7, and 7 - 4 matches the count of 3. Four zero
// bytes are a valid empty block, while no bytes at all are not framed. The size test also keeps
// the subtraction from wrapping.
bool CPlugInArchive::IsFramed() const {
    if (m_bytes.size() < 4) return false;
    uint32_t count = uint32_t(m_bytes[0]) | uint32_t(m_bytes[1]) << 8 | uint32_t(m_bytes[2]) << 16 |
                     uint32_t(m_bytes[3]) << 24;
    return count == m_bytes.size() - 4;
}

int32_t CPlugInArchive::WriteBytes(void* context, const void* data, uint32_t size) {
    auto* self = static_cast<CPlugInArchive*>(context);
    if (!self->m_archive.storing || (size && !data)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    self->m_bytes.insert(self->m_bytes.end(), bytes, bytes + size);
    return 1;
}

int32_t CPlugInArchive::ReadBytes(void* context, void* data, uint32_t size) {
    auto* self = static_cast<CPlugInArchive*>(context);
    if (self->m_archive.storing || (size && !data)) return 0;
    // Compared with what is left instead of adding to the position, so a huge size cannot
    // overflow. A read that is too long fails as a whole and leaves the position where it was.
    if (size > self->m_bytes.size() - self->m_position) return 0;
    if (size) std::memcpy(data, self->m_bytes.data() + self->m_position, size);
    self->m_position += size;
    return 1;
}

int32_t CPlugInArchive::WriteInt32(void* context, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    // Low byte first on every machine: 258 is stored as 2, 1, 0, 0.
    uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return WriteBytes(context, bytes, 4);
}

int32_t CPlugInArchive::ReadInt32(void* context, int32_t* value) {
    uint8_t b[4];
    // On failure the caller's value is left untouched.
    if (!value || !ReadBytes(context, b, 4)) return 0;
    *value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                  uint32_t(b[3]) << 24);
    return 1;
}

uint32_t CPlugInArchive::BytesLeft(void* context) {
    auto* self = static_cast<CPlugInArchive*>(context);
    if (self->m_archive.storing) return 0;
    return static_cast<uint32_t>(self->m_bytes.size() - self->m_position);
}

// The returned bytes are without their count, and the archive then stands just behind the block.
std::vector<uint8_t> ReadFramedPlugInData(plat::Archive& ar) {
    plat::LONG count;
    ar >> count;
    if (count < 0 || static_cast<size_t>(count) > ar.BytesLeft())
        throw plat::ArchiveException(plat::ArchiveException::badCount, "plug-in data");
    std::vector<uint8_t> data(static_cast<size_t>(count));
    if (count) ar.Read(data.data(), data.size());
    return data;
}

namespace {

// The count and the bytes again, as the plug-in wrote them.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& data) {
    auto n = static_cast<uint32_t>(data.size());
    // Sized once and filled: no growth of a four-byte vector, which GCC's
    // bounds check in optimised builds takes for an overflow.
    std::vector<uint8_t> framed(4 + data.size());
    // A plug-in reads its block from the count on, so the count goes back in front, low byte
    // first: 300 bytes give 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) framed[size_t(i)] = uint8_t(n >> (8 * i));
    std::copy(data.begin(), data.end(), framed.begin() + 4);
    return framed;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading and unloading

CPlugInHost::CPlugInHost(void* engine) : m_pEngine(engine) {
    // Plug-ins are handed a pointer to this structure, so it is filled before any can load; the
    // context leads the static callback back to this host.
    m_services.context = this;
    m_services.effect_finished = &EffectFinished;
    m_window.Create("PlugInHost", nullptr, 0);
}

CPlugInHost::~CPlugInHost() {
    // Unloading comes first, so a plug-in that reports an effect's end on its way out still has a
    // window to post to.
    Unload();
    m_window.DestroyWindow();
}

std::string CPlugInHost::GetFolder() {
    return Folder().Get();
}

void CPlugInHost::SetFolderForTests(const std::string& folder) {
    Folder().SetForTests(folder);
}

void CPlugInHost::Notice(const std::string& text) {
    m_notices.push_back(text);
    plat::log::Warn(text);
}

void CPlugInHost::Load(const std::string& folder) {
    // Name order keeps the plug-ins (and their workspace blocks) in the same
    // order on every file system.
    for (const std::string& path : plat::FindLibraries(folder, ".plg")) LoadLibrary(path, false);
    // The *.oem libraries come last because each is checked against the ids already loaded.
    for (const std::string& path : plat::FindLibraries(folder, ".oem")) LoadLibrary(path, true);
}

void CPlugInHost::LoadLibrary(const std::string& path, bool oem) {
    const std::string file = plat::FileNameOf(path);
    // Until it joins m_plugIns the record is held only here, so each early return drops it.
    auto plugIn = std::make_shared<CPlugIn>();
    std::string error;
    if (!plugIn->m_library.Load(path, &error)) {
        Notice(plat::Format("Plug-in %s was not loaded: %s", file.c_str(), error.c_str()));
        return;
    }
    auto entry = reinterpret_cast<KivPlugInEntry>(plugIn->m_library.Symbol(KIV_PLUGIN_ENTRY_NAME));
    if (!entry) {
        Notice(plat::Format("Plug-in %s was not loaded: it has no Entry", file.c_str()));
        return;
    }
    // These are set before the first call: Call answers 0 without an entry, and NewCall copies the
    // engine and host pointers.
    plugIn->m_entry = entry;
    plugIn->m_pEngine = m_pEngine;
    plugIn->m_pHostServices = &m_services;

    KivPlugInCall call = plugIn->NewCall(PLUGIN_REGISTER);
    call.argument1 = 1;
    call.argument2 = 1;
    int32_t result = plugIn->Call(call);
    // Tested before the result and the other answers, which mean nothing in another layout.
    // NewCall leaves this field zero, so the plug-in has to fill it in itself.
    if (call.plugin_version != KIV_PLUGIN_VERSION) {
        // Built for another layout: nothing more is said to it.
        Notice(
            plat::Format("Plug-in %s was not loaded: it is built for interface version %u, "
                         "not %u",
                         file.c_str(), call.plugin_version, unsigned(KIV_PLUGIN_VERSION)));
        plugIn->Disconnect();
        return;
    }
    if (result == 0) {
        Notice(plat::Format("Plug-in %s was not loaded: it refused to register", file.c_str()));
        plugIn->Disconnect();
        return;
    }
    // The name and image are copied into the record; the user pointer is only kept and handed back
    // with later calls.
    plugIn->m_nId = call.id;
    plugIn->m_pUser = call.user;
    if (call.name && call.name_length <= kMaxNameBytes)
        plugIn->m_strName.assign(call.name, call.name_length);
    if (call.bitmap && call.bitmap_size <= kMaxBitmapBytes)
        plugIn->m_bitmap.assign(call.bitmap, call.bitmap + call.bitmap_size);

    // Only an *.oem gives way to an id in use; two *.plg with one id both load and are told apart
    // by FindById's k. This one has already registered, so it is told to unload before it is cut
    // off.
    if (oem && FindById(plugIn->m_nId)) {
        KivPlugInCall unload = plugIn->NewCall(PLUGIN_UNLOAD);
        plugIn->Call(unload);
        plugIn->Disconnect();
        Notice(plat::Format("Plug-in %s was not loaded: a plug-in with id %d is loaded already",
                            file.c_str(), plugIn->m_nId));
        return;
    }
    plat::log::Info(plat::Format("Plug-in %s loaded: id %d, \"%s\"", path.c_str(), plugIn->m_nId,
                                 plugIn->m_strName.c_str()));
    m_plugIns.push_back(plugIn);
    // Taps have a list and lock of their own, so the MIDI threads never read m_plugIns, which
    // changes without a lock.
    if (plugIn->m_nId == KIV_PLUGIN_MIDI_TAP_ID) {
        std::lock_guard lock(m_tapLock);
        m_taps.push_back(plugIn);
    }
}

void CPlugInHost::Unload() {
    {
        // SendMidi holds this lock throughout its calls, so taking it waits for a message still
        // being delivered.
        std::lock_guard lock(m_tapLock);
        m_taps.clear();
    }
    while (!m_plugIns.empty()) {
        // This copy keeps the record alive after the pop. The plug-in leaves the list before its
        // last command, so lookups made meanwhile no longer find it.
        std::shared_ptr<CPlugIn> plugIn = m_plugIns.back();
        m_plugIns.pop_back();
        {
            // No other caller gets in between the unload and the end of calls.
            std::lock_guard lock(plugIn->m_callLock);
            KivPlugInCall call = plugIn->NewCall(PLUGIN_UNLOAD);
            plugIn->Call(call);
            plugIn->Disconnect();
        }
        // The entry is null by now, so effects still sharing the record get 0 from Call instead of
        // reaching code that is gone.
        plugIn->m_library.Unload();
    }
}

// ---------------------------------------------------------------------------
// Lookups and broadcasts

std::shared_ptr<CPlugIn> CPlugInHost::FindById(int id, int k) const {
    // k counts down only on a matching id: with ids 250, 241, 250, a k of 1 passes the first 250
    // and returns the third plug-in.
    for (const auto& plugIn : m_plugIns)
        if (plugIn->m_nId == id && k-- == 0) return plugIn;
    return nullptr;
}

CPlugIn* CPlugInHost::FindByName(const std::string& name) const {
    for (const auto& plugIn : m_plugIns)
        if (plugIn->m_strName == name) return plugIn.get();
    return nullptr;
}

int CPlugInHost::Show(const std::string& name, int showCode) {
    CPlugIn* plugIn = FindByName(name);
    // An unknown name gives 0, which the caller cannot tell from a plug-in that answers 0 itself.
    if (!plugIn) return 0;
    KivPlugInCall call = plugIn->NewCall(PLUGIN_SHOW);
    call.argument2 = showCode;
    return plugIn->Call(call);
}

int CPlugInHost::IsVisible(const std::string& name) {
    CPlugIn* plugIn = FindByName(name);
    if (!plugIn) return 0;
    KivPlugInCall call = plugIn->NewCall(PLUGIN_IS_VISIBLE);
    return plugIn->Call(call);
}

void CPlugInHost::SetDesktop(int desktop) {
    for (const auto& plugIn : m_plugIns) {
        KivPlugInCall call = plugIn->NewCall(PLUGIN_DESKTOP);
        call.argument1 = desktop;
        plugIn->Call(call);
    }
}

void CPlugInHost::Redraw() {
    for (const auto& plugIn : m_plugIns) {
        KivPlugInCall call = plugIn->NewCall(PLUGIN_REDRAW);
        plugIn->Call(call);
    }
}

const std::vector<uint8_t>* CPlugInHost::GetBitmap(const std::string& name) const {
    CPlugIn* plugIn = FindByName(name);
    // The pointer leads into the record and holds only as long as the record does.
    return plugIn && !plugIn->m_bitmap.empty() ? &plugIn->m_bitmap : nullptr;
}

void CPlugInHost::SendMidi(uint32_t message) {
    std::lock_guard lock(m_tapLock);
    for (const auto& plugIn : m_taps) {
        // Only the fields set at registration: the flags are the
        // user-interface thread's, and the answer is not used.
        KivPlugInCall call{};
        call.version = KIV_PLUGIN_VERSION;
        call.size = sizeof(KivPlugInCall);
        call.command = PLUGIN_MIDI_MESSAGE;
        call.id = plugIn->m_nId;
        call.user = plugIn->m_pUser;
        call.argument2 = static_cast<int32_t>(message);
        call.engine = plugIn->m_pEngine;
        call.host = plugIn->m_pHostServices;
        // Goes past Call and its lock, so a long command on another thread does not delay the
        // message.
        plugIn->m_entry(&call);
    }
}

// ---------------------------------------------------------------------------
// Workspace block

bool CPlugInHost::Serialize(plat::Archive& ar) {
    if (ar.IsStoring()) {
        for (const auto& plugIn : m_plugIns) {
            ar << plat::LONG(plugIn->m_nId);
            // Collected in memory first, so the framing can be checked before any of the data
            // reaches the file.
            CPlugInArchive data(true);
            KivPlugInCall call = plugIn->NewCall(PLUGIN_SERIALIZE);
            call.archive = data.Get();
            plugIn->Call(call);
            if (data.IsFramed()) {
                // The count is already the first four of these bytes, so none is written here.
                ar.Write(data.Bytes().data(), data.Bytes().size());
            } else {
                // Unframed data would leave every later block unreadable.
                Notice(
                    plat::Format("Plug-in %s wrote workspace data without its byte count; "
                                 "its data was not saved",
                                 plugIn->m_strName.c_str()));
                // The id is already in the archive; a zero count completes it as an empty block.
                ar << plat::LONG(0);
            }
        }
        return true;
    }
    std::vector<std::pair<int, int>> taken;  // id, blocks handed out so far
    try {
        while (ar.BytesLeft() > 0) {
            plat::LONG id;
            ar >> id;
            // Read before the plug-in is looked up, so the archive stands at the next id even when
            // nobody takes the block.
            std::vector<uint8_t> data = ReadFramedPlugInData(ar);
            auto seen = std::find_if(taken.begin(), taken.end(),
                                     [id](const auto& entry) { return entry.first == id; });
            if (seen == taken.end()) seen = taken.insert(taken.end(), {id, 0});
            // With two plug-ins of id 250, the first block of that id asks for k 0 and the second
            // for k 1; a third finds none and is skipped.
            std::shared_ptr<CPlugIn> plugIn = FindById(id, seen->second++);
            if (!plugIn) continue;
            CPlugInArchive block(false, Frame(data));
            KivPlugInCall call = plugIn->NewCall(PLUGIN_SERIALIZE);
            call.archive = block.Get();
            plugIn->Call(call);
        }
    } catch (const plat::ArchiveException& e) {
        // Without a valid count the start of the next block cannot be found, so reading ends here.
        Notice(plat::Format("The plug-in data of the workspace is damaged: %s", e.what()));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// End of a plug-in's effect

void CPlugInHost::EffectFinished(void* context, void* effect) {
    auto* self = static_cast<CPlugInHost*>(context);
    // Posted, so the plug-in's call returns without waiting for the release. The effect travels as
    // a bare address and is not followed here.
    plat::PostMessage(self->m_window.GetSafeHwnd(), kEffectFinished, 0,
                      reinterpret_cast<plat::LPARAM>(effect));
}

plat::LRESULT CPlugInHost::CNotifyWindow::OnMessage(plat::UINT msg, plat::WPARAM wParam,
                                                    plat::LPARAM lParam) {
    if (msg != kEffectFinished) return plat::Window::OnMessage(msg, wParam, lParam);
    CEffectEngine* engine = GetEffectEngine();
    if (!engine) return 0;
    // The effect may have gone since the plug-in spoke: only one still in a
    // list is touched.
    auto* effect = reinterpret_cast<CEffect*>(lParam);
    for (CEffectList* list : engine->GetLists())
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetEffect(i) == effect) {
                // An effect stopped or paused since the notice was posted is left as it is.
                // Returning at once also means the list is not walked further after Release.
                if (IsPlugInType(effect->GetType()) && effect->GetState() == STATE_PLAYING)
                    effect->Release(RELEASE_FINISHED);
                return 0;
            }
    return 0;
}
