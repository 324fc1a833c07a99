#pragma once
// The engine's plug-ins: libraries named *.plg, then *.oem (any case), in the
// program folder only, each talking to the engine through its "Entry" and the
// C interface of engine/plugin/KivPlugIn.h. A plug-in may play effects of its
// own type (CPlugInEffect), show a window, give a Tool Box image, keep a block
// in the workspace file and listen to the MIDI traffic.
//
// Threads: loading, unloading and every command run on the user-interface
// thread. SendMidi runs on the MIDI input and output threads (and on the
// user-interface thread for injected messages); the tap list it walks is
// guarded by a lock of its own, and unloading takes the plug-ins off that
// list before it unloads any of them, so no tap call reaches a library that
// is going. Each call into a plug-in has its own call structure, so a tap
// call never overwrites the arguments of another call.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/plugin/KivPlugIn.h"
#include "platform/core/Archive.h"
#include "platform/core/Library.h"
#include "platform/core/Window.h"

class CPlugInHost;

// One loaded plug-in. The host owns it; effects share it so that a record
// outlives its library safely: once unloaded, every call answers 0.
// Calls through Call are serialised (a fade may set a plug-in's levels on the
// effect timer thread while the user-interface thread plays another of its
// effects); the MIDI tap is not, so a long command never holds up MIDI.
class CPlugIn {
public:
    CPlugIn() = default;
    CPlugIn(const CPlugIn&) = delete;
    CPlugIn& operator=(const CPlugIn&) = delete;

    int GetId() const { return m_nId; }
    const std::string& GetName() const { return m_strName; }
    // The Tool Box image as the bytes of an image file; empty for none.
    const std::vector<uint8_t>& GetBitmap() const { return m_bitmap; }
    const std::string& GetPath() const { return m_library.Path(); }
    int HasDuration() const { return m_hasDuration.load(); }
    int HandlesVolume() const { return m_handlesVolume.load(); }
    bool IsLoaded() const { return m_entry != nullptr; }

    // A call structure for a command with the record's own fields filled in.
    KivPlugInCall NewCall(int command) const;
    // Calls the plug-in, one caller at a time; the flags it answers are
    // kept. 0 without calling once the plug-in is unloaded.
    int32_t Call(KivPlugInCall& call);

private:
    friend class CPlugInHost;

    int m_nId = 0;
    std::string m_strName;
    std::vector<uint8_t> m_bitmap;
    void* m_pUser = nullptr;
    std::atomic<int> m_hasDuration{0};
    std::atomic<int> m_handlesVolume{0};
    // Stops every later call; from under m_callLock.
    void Disconnect();

    std::recursive_mutex m_callLock;
    KivPlugInEntry m_entry = nullptr;  // written under m_callLock once registered
    void* m_pEngine = nullptr;
    const KivHost* m_pHostServices = nullptr;
    plat::Library m_library;
};

// A KivArchive over memory: the plug-in's data is framed by the host, so a
// plug-in can neither read past its own block nor leave the file half read.
class CPlugInArchive {
public:
    // Storing: starts empty. Loading: reads `bytes`.
    explicit CPlugInArchive(bool storing, std::vector<uint8_t> bytes = {});
    CPlugInArchive(const CPlugInArchive&) = delete;
    CPlugInArchive& operator=(const CPlugInArchive&) = delete;

    KivArchive* Get() { return &m_archive; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // Whether what was stored is a 32-bit count and exactly that many bytes.
    bool IsFramed() const;

private:
    static int32_t WriteBytes(void* context, const void* data, uint32_t size);
    static int32_t ReadBytes(void* context, void* data, uint32_t size);
    static int32_t WriteInt32(void* context, int32_t value);
    static int32_t ReadInt32(void* context, int32_t* value);
    static uint32_t BytesLeft(void* context);

    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
    KivArchive m_archive{};
};

// Reads a plug-in's framed data (a 32-bit count and that many bytes) from
// the archive. A count below 0 or beyond what is left of the archive is a
// damaged record: plat::ArchiveException, and nothing is allocated.
std::vector<uint8_t> ReadFramedPlugInData(plat::Archive& ar);

class CPlugInHost {
public:
    // engine: the handle plug-ins are given (the engine object).
    explicit CPlugInHost(void* engine);
    ~CPlugInHost();  // unloads
    CPlugInHost(const CPlugInHost&) = delete;
    CPlugInHost& operator=(const CPlugInHost&) = delete;

    // The folder plug-ins load from: the program folder, or for tests the
    // folder set here ("" goes back to the program folder). Process-wide.
    static std::string GetFolder();
    static void SetFolderForTests(const std::string& folder);

    // Loads every *.plg, then every *.oem of the folder, each in name order.
    void Load(const std::string& folder);
    // From the last plug-in to the first: PLUGIN_UNLOAD, then the library goes.
    void Unload();

    const std::vector<std::shared_ptr<CPlugIn>>& GetPlugIns() const { return m_plugIns; }
    // The k-th loaded plug-in with that id (0 the first); null when none.
    std::shared_ptr<CPlugIn> FindById(int id, int k = 0) const;
    // The first plug-in whose name is exactly the text; null when none.
    CPlugIn* FindByName(const std::string& name) const;
    // Why libraries were left out, one line each, naming the library.
    const std::vector<std::string>& GetNotices() const { return m_notices; }

    int Show(const std::string& name, int showCode);
    int IsVisible(const std::string& name);
    void SetDesktop(int desktop);
    void Redraw();
    // null when no plug-in has the name or its image is empty.
    const std::vector<uint8_t>* GetBitmap(const std::string& name) const;

    // PLUGIN_MIDI_MESSAGE to every plug-in with the tap id. Any thread.
    void SendMidi(uint32_t message);

    // The workspace block. Storing: every plug-in's id and data, in order.
    // Loading: to the end of the archive; blocks of an id go to the plug-ins
    // with that id in order, blocks nobody takes are skipped by their count.
    // false for a damaged block (what was read before it stays read).
    bool Serialize(plat::Archive& ar);

private:
    void LoadLibrary(const std::string& path, bool oem);
    void Notice(const std::string& text);
    static void EffectFinished(void* context, void* effect);

    // Receives the plug-ins' end-of-effect notices on the user-interface thread.
    class CNotifyWindow : public plat::Window {
    public:
        plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
    };

    void* m_pEngine;
    KivHost m_services{};
    CNotifyWindow m_window;
    std::vector<std::shared_ptr<CPlugIn>> m_plugIns;
    std::vector<std::string> m_notices;
    std::mutex m_tapLock;
    std::vector<std::shared_ptr<CPlugIn>> m_taps;  // guarded by m_tapLock
};
