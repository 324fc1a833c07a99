// The show read ahead on a thread of its own while the program starts: the
// document that opens the same file adopts what was read, and the list it
// then holds is the list a read on the user-interface thread gives, field by
// field; every file that cannot be read apart, or that changed since, opens
// as it always has, with the same messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/HotKey.h"
#include "engine/core/ListRecord.h"
#include "engine/core/RestartEffect.h"
#include "engine/core/StopEffect.h"
#include "engine/core/TriggerEffect.h"
#include "engine/devices/MidiCommandEffect.h"
#include "engine/devices/MscEffect.h"
#include "lists/CuesDoc.h"
#include "lists/EffectsDoc.h"
#include "lists/ListDocSupport.h"
#include "lists/ShowReadAhead.h"
#include "platform/core/Archive.h"
#include "platform/core/Strings.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

using listtest::Bytes;
using listtest::ReadFile;
using listtest::WriteFile;

// Rows are added before the end row of a cue list, at the end of an effects list.
CEffect* Add(CEffectList& list, int type) {
    // CreateEffect hands over an owned row; the raw pointer taken next stays usable after the row
    // has been moved into the list.
    std::unique_ptr<CEffect> made = list.CreateEffect(type);
    CEffect* effect = made.get();
    EXPECT_NE(effect, nullptr) << "type " << type;
    if (effect == nullptr) return nullptr;
    // An empty list gives -1 here, which the test below catches before it asks for a type. With
    // just an end row, last is 0, so the new row goes in at 0 and the end row moves to 1. A list
    // without an end row gets the new row at its count.
    const int last = list.GetCount() - 1;
    list.InsertEffect(last >= 0 && list.GetType(last) == EFFECT_END ? last : list.GetCount(),
                      std::move(made));
    return effect;
}

// The fields every row of a show gets, different per row.
void Describe(CEffect* e, int n) {
    e->m_strDescription = "Row " + std::to_string(n);
    e->m_strCueNumber = std::to_string(n) + ".5";
    e->m_strNotes = "notes " + std::to_string(n);
    e->m_strAct = "Act " + std::to_string(n % 3);
    e->m_strScene = "Scene";
    e->m_strPage = "p" + std::to_string(n);
    e->m_bCustomDescription = n % 2;
    // Play counts run through 1 to 4 and start over: row 5 gets 2.
    e->m_nPlayCount = 1 + n % 4;
    e->m_bTimeCode = n % 2;
    e->m_nStampMinutes = n;
    e->m_assignments.SetPairMode(n % 2);
    // Index and level both come from the row number, so row 10 sets index 2 to 1000. A row that
    // came back with another row's mixer would then change the stored record.
    e->m_assignments.SetVolumeLeft(n % 8, 100 * n);
}

// Every type that is read apart, with every link between rows a show has.
void EveryKind(CEffectList& list) {
    // In a cue list the rows end up as wave 0, autofollow 1, wave 2, wait 3, fades 4 and 5, stop
    // 6, restart 7, trigger 8, restart 9, memo 10, MIDI command 11, MSC 12, MIDI sequence 13, memo
    // 14, wave 15 and the end row 16. Links are set through pointers and show up as these places
    // in Snapshot.
    CEffect* wave = Add(list, EFFECT_WAVE);
    wave->m_strFilePath = "/shows/thunder.wav";
    wave->m_segments.AddTail(new CLoopEffect(CTimeCode(0, 0, 1, 0), CTimeCode(0, 0, 2, 0), 3));
    wave->m_bHotKey = 1;
    wave->m_hotKey.m_nVirtualKey = 'T';
    wave->m_bHotMidi = 1;
    wave->m_hotMidi.m_nStatus = 0x90;
    wave->m_hotMidi.m_nData1 = 60;
    wave->ReloadTriggers();
    Add(list, EFFECT_AUTOFOLLOW);
    CEffect* second = Add(list, EFFECT_WAVE);
    second->m_strFilePath = "/shows/rain.wav";
    Add(list, EFFECT_WAIT)->m_nLength = 2500;
    auto* fade = static_cast<CFadeEffect*>(Add(list, EFFECT_FADE));
    fade->SetTarget(wave);
    fade->SetFadeType(CFadeEffect::FADE_LOG);
    // A target after the fade itself is not one when the record is read.
    auto* lateFade = static_cast<CFadeEffect*>(Add(list, EFFECT_FADE));
    auto* stop = static_cast<CStopEffect*>(Add(list, EFFECT_STOP));
    // Two targets, rows 0 and 2, so that the number and order of the stop's entries are compared
    // too.
    stop->AddTarget(wave);
    stop->AddTarget(second);
    auto* restart = static_cast<CRestartEffect*>(Add(list, EFFECT_RESTART));
    restart->SetTarget(second);
    restart->m_bSetTimeCode = 1;
    restart->m_nMinutes = 4;
    auto* trigger = static_cast<CTriggerEffect*>(Add(list, EFFECT_TRIGGER));
    // Save names the list before it calls this builder, so the trigger names the list it stands in
    // and its target is a row of the same document.
    trigger->m_strListName = list.GetName();
    trigger->SetTarget(second);
    trigger->m_nAction = ACTION_PLAY_EFFECT;
    // Made now but given its target at the end: row 9 restarts row 15, a row that comes later in
    // the record than the restart itself.
    auto* early = static_cast<CRestartEffect*>(Add(list, EFFECT_RESTART));
    Add(list, EFFECT_MEMO);
    static_cast<CMidiCommandEffect*>(Add(list, EFFECT_MIDI_COMMAND))->m_strCommand = "90 3C 7F";
    const uint8_t msc[] = {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, 0xF7};
    static_cast<CMSCEffect*>(Add(list, EFFECT_MSC))->m_message.SetBytes(msc, sizeof msc);
    Add(list, EFFECT_MIDI_SEQUENCE)->m_strFilePath = "/shows/cue.mid";
    // The fade in row 5 gets the memo in row 14, so its link points forward in the record.
    lateFade->SetTarget(Add(list, EFFECT_MEMO));
    early->SetTarget(Add(list, EFFECT_WAVE));
    // Runs after the last Add, since the numbers are the final places of the rows; an Add after it
    // would shift the end row and leave its number behind. The end row of a cue list is described
    // as well.
    for (int i = 0; i < list.GetCount(); ++i) Describe(list.GetEffect(i), i);
    // From here on the settings belong to the list and not to a row: devices of the groups, the
    // switches for triggers, and the list's own hot key and MIDI trigger.
    list.m_waveGroups.SetDevice(2, 3);
    list.m_waveGroups.SetPreempt(2, 1);
    list.m_midiGroups.SetDevice(4, 2);
    list.m_bKeyboardTriggers = 1;
    list.m_bMidiTriggers = 1;
    list.m_bMSC = 0;
    list.GetHotKey(ACTION_GO_LIST).m_nVirtualKey = ' ';
    list.GetHotMidi(ACTION_STOP_LIST).m_nStatus = 0xB0;
    list.ReloadTriggers();
}

// A group of rows (a wave, an autofollow and a wait) after ids at the top:
// each new id is then the lowest one no row has.
void IdsAtTheTop(CEffectList& list) {
    CEffect* first = Add(list, EFFECT_WAVE);
    // Ids are overwritten after Add, when the row is already in the list. With INT_MAX taken, a
    // new id made by adding one to the highest would overflow an int.
    first->m_nId = INT_MAX;
    Add(list, EFFECT_AUTOFOLLOW)->m_nId = 1;
    Add(list, EFFECT_WAIT)->m_nId = 3;
    // The id just below the top is taken as well, so stepping back one from INT_MAX does not find
    // a free id either.
    Add(list, EFFECT_MEMO)->m_nId = INT_MAX - 1;
}

void PlainRows(CEffectList& list) {
    // Even rows are waves and odd rows memos, with no links between them and no triggers, so this
    // builder serves cue lists and effects lists alike.
    for (int i = 0; i < 40; ++i) Describe(Add(list, i % 2 ? EFFECT_MEMO : EFFECT_WAVE), i);
}

// What an operator and the program see of an open list document: the stored
// record, and per row what is not stored (ids, windows, owner, triggers
// entered, targets found), rows named by their place.
std::vector<std::string> Snapshot(CBaseDoc& doc) {
    CEffectList& list = *doc.m_pList;
    std::vector<std::string> out;
    Bytes bytes;
    {
        // The archive ends with this block, before the bytes are counted and hashed.
        plat::Archive ar(plat::Archive::store, bytes);
        list.Serialize(ar);
    }
    // Its hash: a diff of megabytes would say no more.
    out.push_back(plat::Format("record of %zu bytes, hash %zx", bytes.size(),
                               std::hash<std::string>{}(std::string(bytes.begin(), bytes.end()))));
    const auto keys = GetHotKeys();
    const auto midis = GetHotMidis();
    // Counts entries instead of just looking for one, so a trigger entered twice shows as 2 and
    // differs from one entered once.
    auto entered = [](const auto& registry, const void* trigger) {
        return std::to_string(std::count(registry.begin(), registry.end(), trigger));
    };
    // Two snapshots come from two documents, whose rows have different addresses; the place in the
    // list is what can be compared.
    auto row = [&list](const CEffect* e) { return std::to_string(list.GetIndex(e)); };
    out.push_back(plat::Format("list count %d ids %d name %s version %d incomplete %d modes %d %d",
                               list.GetCount(), list.m_nIdCounter, list.GetName().c_str(),
                               list.m_nFormatVersion, int(list.IsLoadIncomplete()),
                               list.m_waveGroups.GetMode(), list.m_midiGroups.GetMode()));
    // The owner is compared with this very list. A trigger that still pointed to another list
    // after adoption would show 0 here.
    for (int i = 0; i < CEffectList::kListTriggers; ++i)
        out.push_back("list trigger " + std::to_string(i) + " key " +
                      entered(keys, &list.m_listHotKeys[i]) + " owner " +
                      std::to_string(list.m_listHotKeys[i].m_pOwnerList == &list) + " midi " +
                      entered(midis, &list.m_listHotMidis[i]) + " owner " +
                      std::to_string(list.m_listHotMidis[i].m_pOwnerList == &list));
    // Opening must leave both flags the same whichever way the file was read, or the document
    // would treat a later save or close differently.
    out.push_back(plat::Format("document modified %d guarded %d", int(doc.IsModified()),
                               int(doc.IsSaveOverGuarded())));
    for (int i = 0; i < list.GetCount(); ++i) {
        CEffect* e = list.GetEffect(i);
        // Window handles differ from one document to the next, so the text says which window a row
        // notifies, and whether its list window and owner are this list's, but not the handles
        // themselves.
        std::string text = plat::Format(
            "row %d type %d id %d name %s notify %s list %d owner %d state %d error %d length %d "
            "pair %d channels %d",
            i, e->m_nType, e->m_nId, e->m_strTypeName.c_str(),
            e->m_hNotifyWnd == 0                     ? "none"
            : e->m_hNotifyWnd == list.GetOwnerHwnd() ? "document"
                                                     : "other",
            int(e->m_hListWnd == list.GetSafeHwnd()), int(e->m_pOwnerList == &list),
            e->m_nState.load(), e->m_bError.load(), e->GetLength(), e->m_assignments.GetPairMode(),
            e->m_assignments.GetChannelCount());
        text += " key " + entered(keys, &e->m_hotKey) + " " +
                std::to_string(e->m_hotKey.m_pOwnerEffect == e) + " midi " +
                entered(midis, &e->m_hotMidi) + " " +
                std::to_string(e->m_hotMidi.m_pOwnerEffect == e);
        // Each cast adds text just for rows of its type. The links are written as places, so a
        // link to the wrong row shows even when the stored bytes agree.
        if (auto* fade = dynamic_cast<CFadeEffect*>(e)) text += " fades " + row(fade->GetTarget());
        if (auto* stop = dynamic_cast<CStopEffect*>(e))
            for (int k = 0; k < stop->GetEntryCount(); ++k)
                text += " stops " + row(stop->GetEntry(k));
        // A restart gives its target as a row number already, so it needs no lookup.
        if (auto* restart = dynamic_cast<CRestartEffect*>(e))
            text += " restarts " + std::to_string(restart->GetTargetRow());
        // The target found and the id kept for it are written separately, as one can be right
        // while the other is not.
        if (auto* trigger = dynamic_cast<CTriggerEffect*>(e))
            text += " triggers " + row(trigger->GetTargetEffect()) + " id " +
                    std::to_string(trigger->m_nTargetId);
        out.push_back(text);
    }
    return out;
}

// The tests write a show with Save, open it through Open with and without a read ahead, and
// compare the two results as text. The read ahead is held by static functions of CShowReadAhead,
// so it outlasts a single document and can pass from one test step to the next.
class ShowReadAhead : public kivtest::QtTest {
protected:
    // Runs before the members are destroyed, so a read still pending is let go while the engine
    // and the harness with its files exist, and none is left for the next test.
    ~ShowReadAhead() override { CShowReadAhead::Discard(); }

    struct Opened {
        bool opened = false;
        bool readAhead = false;
        std::vector<std::string> snapshot;
        std::vector<std::string> messages;
    };

    // Opens `path` in a new document of the kind `make` makes, with the
    // file read ahead first when `ahead` names it; what it shows, then the
    // document goes (so the next one's triggers find no other list).
    Opened Open(const std::function<std::unique_ptr<CBaseDoc>()>& make, const std::string& path,
                const std::string& ahead = "") {
        // Without a name this starts nothing, but it does not discard a read already pending
        // either: a test can call Start itself and let this open meet it.
        if (!ahead.empty()) CShowReadAhead::Start(ahead);
        kivtest::ScriptedMessageBoxes shown;
        // Questions and messages are answered with OK so that the open can run to its end; their
        // texts are collected for comparison.
        shown.AnswerAlways(plat::IDOK);
        std::unique_ptr<CBaseDoc> doc = make();
        // The unique_ptr owns the document, so the document must not delete itself.
        doc->m_bAutoDelete = false;
        Opened result;
        result.opened = doc->OnOpenDocument(path);
        result.readAhead = doc->m_bOpenedReadAhead;
        // Taken whether or not the open succeeded, so what a failed open leaves in the list is
        // compared too. The document has to be alive for it.
        result.snapshot = Snapshot(*doc);
        result.messages = shown.Texts();
        return result;
    }

    static std::unique_ptr<CBaseDoc> Cues() { return std::make_unique<CCuesDoc>(); }
    static std::unique_ptr<CBaseDoc> Effects() { return std::make_unique<CEffectsDoc>(); }

    // A show made in a document of the kind and saved to `name`.
    std::string Save(const std::function<std::unique_ptr<CBaseDoc>()>& make,
                     const std::function<void(CEffectList&)>& build, const std::string& name) {
        std::unique_ptr<CBaseDoc> doc = make();
        doc->m_bAutoDelete = false;
        // Set before build runs, because EveryKind copies the list's name into its trigger.
        doc->m_pList->SetName("Show");
        build(*doc->m_pList);
        const std::string path = harness.TempPath(name);
        // The document goes when this function returns, which leaves the file as the one thing a
        // later Open works from.
        EXPECT_TRUE(doc->OnSaveDocument(path));
        return path;
    }

    // Members are destroyed in reverse order: the engine first, then the harness, and the rest
    // check last.
    kivtest::EngineAtRest rest;
    kivtest::Harness harness;
    CEffectEngine engine;
};

// Each show is opened twice from the same file, first plainly and then with a read ahead, and the
// two snapshots must match line by line.
TEST_F(ShowReadAhead, TheAdoptedListIsTheListReadOnTheInterfaceThread) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CBaseDoc>()> make;
        std::function<void(CEffectList&)> build;
    } cases[] = {
        {"every-kind.kiv", Cues, EveryKind},
        {"ids-at-the-top.kiv", Cues, IdsAtTheTop},
        {"plain.kiv", Cues, PlainRows},
        {"empty.kiv", Cues, [](CEffectList&) {}},
        {"library.sou", Effects, EveryKind},
        {"library.sounds", Effects, PlainRows},
        {"empty.sou", Effects, [](CEffectList&) {}},
    };
    // The engine's master mixer, which new rows take, is not what the rows store.
    engine.m_masterMixer.SetPairMode(1);
    // Describe stores pair mode 0 in row 0 while the mixer holds 1. A read that left the mixer's
    // value in place would show "pair 1" for that row.
    engine.m_masterMixer.SetVolumeLeft(3, 77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Save(c.make, c.build, c.name);
        const Opened read = Open(c.make, path);
        ASSERT_TRUE(read.opened);
        // Makes sure the reference really is a plain read; otherwise the comparison would set two
        // adopted lists side by side.
        EXPECT_FALSE(read.readAhead);
        // Nothing waits between the start and the open, yet adoption is expected, so the open has
        // to wait for a read that is still under way.
        const Opened adopted = Open(c.make, path, path);
        ASSERT_TRUE(adopted.opened);
        EXPECT_TRUE(adopted.readAhead);
        EXPECT_FALSE(CShowReadAhead::IsPending());
        EXPECT_EQ(adopted.snapshot, read.snapshot);
        EXPECT_TRUE(read.messages.empty());
        EXPECT_TRUE(adopted.messages.empty());
    }
}

TEST_F(ShowReadAhead, WhatCannotBeReadApartOpensAsItAlwaysHas) {
    using listtest::Record;
    // The shows are kept as bytes, so each case can write its own content to the same path and no
    // case depends on a file another one changed.
    const Bytes plain = ReadFile(Save(Cues, PlainRows, "plain-rows.kiv"));
    const Bytes other = ReadFile(Save(Cues, EveryKind, "other-rows.kiv"));
    const Bytes library = ReadFile(Save(Effects, PlainRows, "library.sou"));
    const Bytes disc = ReadFile(Save(
        Cues, [](CEffectList& l) { Add(l, EFFECT_CD); }, "cd.kiv"));
    const Bytes device = ReadFile(Save(
        Cues, [](CEffectList& l) { Add(l, EFFECT_MCI); }, "device.kiv"));
    Record version4, version3, foreign, older, unknown, negative;
    version4.Text("KIV Windows Application 4.00").U8(0x2C);
    version3.Text("KIV Windows Application 3.10").U8(0x2C);
    foreign.Text("Some Other Program").U8(0x2C).Double(5.2).U8(0x1A);
    older.Preamble("KIV Cues").ListHeader("Old", 1).Memo(1, "Older", true);
    {
        // The list record's own version, after its header text and name.
        Bytes& b = older.bytes;
        // The byte 3 is the length in front of the name. Searching for it together with the text
        // keeps "Older", the memo's text, from matching. The hex escape ends before the O, which
        // is not a hex digit.
        const std::string name = "\x03Old";
        auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
        ASSERT_NE(at, b.end());
        const int32_t v510 = 510;
        // Overwrites the four bytes after the name in place, so the record keeps its length and
        // the rows behind it stay where they were.
        std::memcpy(&*(at + long(name.size())), &v510, 4);
    }
    // The header announces two rows: a memo that can be read, then type 77, at which the record
    // ends.
    unknown.Preamble("KIV Cues").ListHeader("Show", 2).Memo(1, "Known", true).I32(77);
    negative.Preamble("KIV Cues").ListHeader("Show", -1);
    // Multiplied before dividing, so 900 bytes are cut to 600. The header still announces the full
    // number of rows.
    const Bytes cut(plain.begin(), plain.begin() + long(plain.size() * 2 / 3));

    auto rewrite = [](const Bytes& bytes) {
        // The bytes are captured by value, because the returned function is called long after the
        // parameter has gone.
        return [bytes](const std::string& path) { WriteFile(path, bytes); };
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<std::unique_ptr<CBaseDoc>()> make;
        // After the read ahead has ended, before the document opens the file.
        std::function<void(const std::string&)> change;
        // Checked against the plain open, so the table states what the user is told, and the
        // comparison of both opens then holds the read ahead to the same.
        bool message;  // the open says something
    } cases[] = {
        {"version 4 file", version4.bytes, Cues, nullptr, true},
        {"older than version 4", version3.bytes, Cues, nullptr, true},
        {"another program's file", foreign.bytes, Cues, nullptr, true},
        {"effects list opened as a cue list", library, Cues, nullptr, true},
        {"cue list opened as an effects list", plain, Effects, nullptr, true},
        {"older list format", older.bytes, Cues, nullptr, false},
        {"unknown type", unknown.bytes, Cues, nullptr, true},
        {"negative count", negative.bytes, Cues, nullptr, true},
        {"cut record", cut, Cues, nullptr, true},
        {"CD cue", disc, Cues, nullptr, false},
        {"device command cue", device, Cues, nullptr, false},
        {"written again with another show", plain, Cues, rewrite(other), false},
        {"cut after the read", plain, Cues, rewrite(cut), true},
        {"written again, same size", plain, Cues,
         [](const std::string& path) {
             // Content and size stay the same, so just the file's times can tell that it was
             // written again.
             WriteFile(path, ReadFile(path));
             // The access time is left alone and the modification time set to 1000 seconds after
             // the epoch. Without this the second write could fall within the clock's resolution
             // and leave the time unchanged.
             const timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         false},
        {"replaced by another file", plain, Cues,
         [this, &other](const std::string& path) {
             // Written under its own name and then renamed over the path, so the path leads to a
             // different file instead of the old one with new content.
             const std::string replacement = harness.TempPath("replacement.kiv");
             WriteFile(replacement, other);
             ASSERT_EQ(::rename(replacement.c_str(), path.c_str()), 0);
         },
         false},
        {"removed", plain, Cues, [](const std::string& path) { ::unlink(path.c_str()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = harness.TempPath("opened.kiv");
        WriteFile(path, c.bytes);
        CShowReadAhead::Start(path);
        // Pending is expected even for files that turn out not to be readable apart: Start accepts
        // them, and the content is judged later.
        ASSERT_TRUE(CShowReadAhead::IsPending());
        // The change has to come after the read has ended; otherwise the thread might read the new
        // content and the case would test nothing.
        CShowReadAhead::WaitUntilRead();
        if (c.change) c.change(path);
        // No name is passed, so this open meets the read started above and must turn it down.
        const Opened ahead = Open(c.make, path);
        EXPECT_FALSE(ahead.readAhead);
        // Clears whatever the first open may have left pending, so the second one is a plain read
        // of the same, possibly changed, file.
        CShowReadAhead::Discard();
        const Opened read = Open(c.make, path);
        EXPECT_EQ(ahead.opened, read.opened);
        EXPECT_EQ(ahead.snapshot, read.snapshot);
        EXPECT_EQ(ahead.messages, read.messages);
        EXPECT_EQ(!read.messages.empty(), c.message);
    }
}

TEST_F(ShowReadAhead, OnlyTheFirstOpenOfItsOwnFileTakesIt) {
    const std::string show = Save(Cues, PlainRows, "show.kiv");
    const std::string other = Save(Cues, EveryKind, "other.kiv");
    // The path through "sub/.." resolves just when the directory exists.
    std::filesystem::create_directory(harness.TempPath("sub"));
    // Another file, or the same one written another way.
    CShowReadAhead::Start(show);
    // Opening a different file must neither take the read nor drop it; the next check sees it
    // still pending.
    EXPECT_FALSE(Open(Cues, other).readAhead);
    EXPECT_TRUE(CShowReadAhead::IsPending());
    // The path is spelled differently from the one given to Start but leads to the same file, so
    // the read is adopted.
    const Opened first = Open(Cues, harness.TempPath("sub/../show.kiv"));
    EXPECT_TRUE(first.readAhead);
    EXPECT_FALSE(CShowReadAhead::IsPending());
    // The first open used up the read, so this one reads the file itself and serves as the
    // reference for the snapshot.
    const Opened second = Open(Cues, show);
    EXPECT_FALSE(second.readAhead);
    EXPECT_EQ(first.snapshot, second.snapshot);
}

TEST_F(ShowReadAhead, ReadAheadsNobodyTakesAreLetGo) {
    const std::string show = Save(Cues, EveryKind, "show.kiv");
    // Let go while reading, once read, and by a start of another file.
    CShowReadAhead::Start(show);
    CShowReadAhead::Discard();
    EXPECT_FALSE(CShowReadAhead::IsPending());
    CShowReadAhead::Start(show);
    CShowReadAhead::WaitUntilRead();
    CShowReadAhead::Discard();
    CShowReadAhead::Start(show);
    // The second show is saved before Start is called, and that start replaces the read of the
    // first show.
    CShowReadAhead::Start(Save(Cues, PlainRows, "second.kiv"));
    // Had the first read survived the second start, this open would have adopted it. The read of
    // the second show is left to the fixture's destructor.
    EXPECT_FALSE(Open(Cues, show).readAhead);
    // The triggers of the rows read apart were never entered.
    for (CHotKey* key : GetHotKeys()) EXPECT_EQ(key->m_pOwnerEffect, nullptr);
}

TEST_F(ShowReadAhead, OnlyListDocumentsThatAreNoAutosaveCopiesAreReadAhead) {
    const Bytes show = ReadFile(Save(Cues, PlainRows, "show.kiv"));
    struct Case {
        const char* name;
        // What Start should decide from the name and the file's presence: the ending counts in
        // either case of letters, while an autosave mark rules a name out even when it ends in
        // .kiv.
        bool reads;
    } cases[] = {{"a.kiv", true},      {"a.KIV", true},      {"a.sou", true},
                 {"a.Sounds", true},   {"a.workkiv", false}, {"~a.asd", false},
                 {"a.asd.kiv", false}, {"a", false},         {"missing.kiv", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = harness.TempPath(c.name);
        // Every other name gets a valid show, so a refusal there comes from the name and not from
        // the content.
        if (std::string(c.name) != "missing.kiv") WriteFile(path, show);
        CShowReadAhead::Start(path);
        // Asked straight after Start, without waiting: a refused name or a missing file must not
        // become pending at all.
        EXPECT_EQ(CShowReadAhead::IsPending(), c.reads);
        CShowReadAhead::Discard();
    }
}

}  // namespace
