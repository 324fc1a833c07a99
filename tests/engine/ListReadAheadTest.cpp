// A list file read on a thread of its own while the user-interface thread
// goes on making effects, changing the engine's master mixer, entering
// triggers and reading the wave settings, as a start does: the list that
// adopts the record equals the list that reads the same file, and a file
// changed or refused is never taken. (Run by the ThreadSanitizer build.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/HotKey.h"
#include "engine/core/ListReadAhead.h"
#include "engine/core/RestartEffect.h"
#include "engine/core/StopEffect.h"
#include "engine/core/TriggerEffect.h"
#include "engine/devices/SoundDeviceList.h"
#include "platform/core/Archive.h"
#include "platform/core/Files.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"

namespace {

using Bytes = std::vector<uint8_t>;
const char kHeader[] = "List file";

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

bool ReadTestPreamble(plat::Archive& ar, std::string& header) {
    ar >> header;
    return true;
}

bool RefusePreamble(plat::Archive&, std::string&) {
    return false;
}

class ListReadAheadTest : public ::testing::Test {
protected:
    ~ListReadAheadTest() override { owner.DestroyWindow(); }

    CEffectList* EmptyList() {
        auto* list = new CEffectList(&owner, CEffectList::LIST_CUES);
        list->RemoveAll();
        return list;
    }
    static CEffect* Add(CEffectList& list, int type) {
        CEffect* effect =
            list.GetEffect(list.InsertEffect(list.GetCount(), list.CreateEffect(type)));
        EXPECT_NE(effect, nullptr) << "type " << type;
        return effect;
    }
    // A show of every type read apart, with targets, triggers and groups.
    CEffectList* Show() {
        CEffectList* list = EmptyList();
        list->SetName("Show");
        CEffect* wave = Add(*list, EFFECT_WAVE);
        wave->m_strFilePath = "/shows/a.wav";
        wave->m_bHotKey = 1;
        wave->m_hotKey.m_nVirtualKey = 'A';
        Add(*list, EFFECT_AUTOFOLLOW);
        CEffect* second = Add(*list, EFFECT_WAVE);
        Add(*list, EFFECT_WAIT);
        static_cast<CFadeEffect*>(Add(*list, EFFECT_FADE))->SetTarget(wave);
        static_cast<CStopEffect*>(Add(*list, EFFECT_STOP))->AddTarget(second);
        static_cast<CRestartEffect*>(Add(*list, EFFECT_RESTART))->SetTarget(wave);
        auto* trigger = static_cast<CTriggerEffect*>(Add(*list, EFFECT_TRIGGER));
        trigger->m_strListName = "Show";
        trigger->SetTarget(second);
        for (int type : {EFFECT_MEMO, EFFECT_MIDI_COMMAND, EFFECT_MSC, EFFECT_MIDI_SEQUENCE})
            Add(*list, type);
        for (int i = 0; i < list->GetCount(); ++i) {
            list->GetEffect(i)->m_strDescription = "Row " + std::to_string(i);
            list->GetEffect(i)->m_assignments.SetVolumeLeft(i % 8, 10 * i);
        }
        list->m_waveGroups.SetDevice(3, 2);
        list->m_bKeyboardTriggers = 1;
        list->GetHotKey(ACTION_GO_LIST).m_nVirtualKey = ' ';
        Add(*list, EFFECT_END);
        return list;
    }
    static Bytes Store(CEffectList& list) {
        Bytes bytes;
        plat::Archive ar(plat::Archive::store, bytes);
        list.Serialize(ar);
        return bytes;
    }
    // The header, then the list record.
    std::string WriteShow(CEffectList& list, const std::string& name) {
        Bytes bytes;
        {
            plat::Archive ar(plat::Archive::store, bytes);
            ar << std::string(kHeader);
            list.Serialize(ar);
        }
        const std::string path = harness.TempPath(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    // What the list's own read of the file gives.
    CEffectList* ReadHere(const std::string& path) {
        CEffectList* list = EmptyList();
        std::unique_ptr<plat::Archive> ar = plat::Archive::OpenFile(plat::Archive::load, path);
        std::string header;
        *ar >> header;
        list->Serialize(*ar);
        return list;
    }
    // Per row, what the record does not hold.
    static std::vector<std::string> RowFacts(CEffectList& list) {
        std::vector<std::string> facts;
        const auto keys = GetHotKeys();
        for (int i = 0; i < list.GetCount(); ++i) {
            const CEffect* e = list.GetEffect(i);
            facts.push_back(std::to_string(e->m_nId) + " " +
                            (e->m_hNotifyWnd == list.GetOwnerHwnd() ? "notifies" : "silent") + " " +
                            std::to_string(e->m_hListWnd == list.GetSafeHwnd()) +
                            std::to_string(e->m_pOwnerList == &list) +
                            std::to_string(std::count(keys.begin(), keys.end(), &e->m_hotKey)));
        }
        facts.push_back("ids " + std::to_string(list.m_nIdCounter));
        return facts;
    }
    // What the user-interface thread of a start does meanwhile: effects
    // made the ordinary way, the master mixer changed, triggers entered
    // and taken out, the wave settings read again, the effect timer's lock.
    void WorkMeanwhile(int rounds) {
        CEffectList* scratch = EmptyList();
        for (int n = 0; n < rounds; ++n) {
            engine.m_masterMixer.SetVolumeLeft(n % 8, n);
            engine.m_masterMixer.SetPairMode(n % 2);
            CEffect* e = Add(*scratch, n % 2 ? EFFECT_WAVE : EFFECT_FADE);
            e->m_bHotKey = 1;
            e->ReloadTriggers();
            ResetWaveSettings();
            LoadWaveSettings();
            plat::ScopedLock guard(GetEffectTimerLock());
            scratch->RemoveAll();
        }
    }

    kivtest::Harness harness;
    kivtest::EngineAtRest rest;
    CEffectEngine engine;
    kivtest::RecordingWindow owner;
};

TEST_F(ListReadAheadTest, TheAdoptedListEqualsTheListReadHere) {
    const std::string path = WriteShow(*Show(), "show.kiv");
    CListReadAhead ahead(path, ReadTestPreamble);
    WorkMeanwhile(200);
    ahead.Wait();
    // Read, not yet adopted: no row read apart has entered its trigger (the
    // first wave row has one; a list's own triggers have no effect).
    for (CHotKey* key : GetHotKeys()) {
        if (key->m_pOwnerEffect != nullptr) {
            EXPECT_NE(key->m_pOwnerEffect->m_pOwnerList, nullptr);
        }
    }
    std::unique_ptr<CListRecord> record = ahead.Take(kHeader);
    ASSERT_NE(record, nullptr);
    CEffectList* adopted = EmptyList();
    adopted->AdoptRecord(*record);
    EXPECT_EQ(record->GetCount(), 0);  // the rows went to the list
    CEffectList* read = ReadHere(path);
    EXPECT_EQ(Store(*adopted), Store(*read));
    EXPECT_EQ(RowFacts(*adopted), RowFacts(*read));
    EXPECT_EQ(ahead.Take(kHeader), nullptr);  // once
}

TEST_F(ListReadAheadTest, WhatIsNotTheFileReadIsNeverTaken) {
    CEffectList* show = Show();
    struct Case {
        const char* name;
        CListReadAhead::PreambleReader preamble;
        const char* header;                                           // the one the taker expects
        void (*change)(const std::string& path, const Bytes& other);  // after the read
        bool taken;
    } cases[] = {
        {"as read", ReadTestPreamble, kHeader, nullptr, true},
        {"another header", ReadTestPreamble, "Another", nullptr, false},
        {"preamble refused", RefusePreamble, kHeader, nullptr, false},
        {"written again", ReadTestPreamble, kHeader,
         [](const std::string& path, const Bytes& other) { ASSERT_TRUE(WriteBytes(path, other)); },
         false},
        {"touched", ReadTestPreamble, kHeader,
         [](const std::string& path, const Bytes&) {
             const timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         false},
        {"removed", ReadTestPreamble, kHeader,
         [](const std::string& path, const Bytes&) { ::unlink(path.c_str()); }, false},
    };
    const Bytes other = [&] {
        Bytes bytes;
        plat::Archive ar(plat::Archive::store, bytes);
        ar << std::string(kHeader);
        EmptyList()->Serialize(ar);
        return bytes;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteShow(*show, "show.kiv");
        CListReadAhead ahead(path, c.preamble);
        ahead.Wait();
        if (c.change) c.change(path, other);
        EXPECT_EQ(ahead.Take(c.header) != nullptr, c.taken);
    }
}

TEST_F(ListReadAheadTest, AReadLetGoWhileItRunsStopsAndFreesWhatItRead) {
    CEffectList* show = Show();
    for (int i = 0; i < 60; ++i) Add(*show, EFFECT_WAVE);
    const std::string path = WriteShow(*show, "show.kiv");
    for (int round = 0; round < 20; ++round) {
        auto ahead = std::make_unique<CListReadAhead>(path, ReadTestPreamble);
        WorkMeanwhile(round % 3);
        ahead.reset();
    }
}

}  // namespace
