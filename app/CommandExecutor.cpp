/*
 * Carries out one parsed console command on the main frame, its documents and the engine, and
 * returns the reply text. Each call makes an Execution, which copies the parser's text parts,
 * works out the target list and cue, and branches into SET, a verb or a command word. The reply
 * starts as OK and only Fail changes it, so a command that finds nothing to do still answers OK.
 * Some menu commands are sent at once and others are queued, so a queued one acts only after the
 * reply has been returned.
 */
#include "app/CommandExecutor.h"

#include <QPointer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "app/CommandParser.h"
#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/TimeCodeValue.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/HotKey.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/Desktop.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "lists/ViewHints.h"
#include "platform/core/Profile.h"
#include "platform/ui/ActionCmdUI.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/View.h"
#include "platform/ui/WaitCursor.h"

namespace {

using namespace cmdtext;

// A menu command handled once the console's Enter has returned, as a menu
// choice would be.
void PostCommand(plat::CmdTarget* target, QObject* context, plat::UINT id) {
    // The overloads below pass one object as both target and context. The QPointer turns null when
    // that object is destroyed, which the raw target pointer could not show.
    QPointer<QObject> alive = context;
    QMetaObject::invokeMethod(
        context,
        [alive, target, id] {
            if (alive) target->OnCmdMsg(id, plat::CN_COMMAND, nullptr);
        },
        Qt::QueuedConnection);
}
void PostCommand(CMainFrame& frame, plat::UINT id) {
    PostCommand(&frame, &frame, id);
}
void PostCommand(plat::View* view, plat::UINT id) {
    PostCommand(view, view, id);
}
// Unlike PostCommand, this has run its handler by the time it returns, so the lines after a call
// can build on the result.
void SendCommand(CMainFrame& frame, plat::UINT id) {
    frame.OnCmdMsg(id, plat::CN_COMMAND, nullptr);
}

// The order of the documents gives the list letters their meaning: the first is A, the second B.
// The result is empty when there is no application or no cue template.
std::vector<CCuesDoc*> CuesDocuments() {
    std::vector<CCuesDoc*> docs;
    if (CKIVApp* app = GetKIVApp(); app != nullptr && app->m_pCuesTemplate != nullptr)
        for (const auto& d : app->m_pCuesTemplate->GetDocuments())
            if (auto* cues = dynamic_cast<CCuesDoc*>(d.get())) docs.push_back(cues);
    return docs;
}

std::string WithoutExtension(const std::string& name) {
    // Cuts at the last dot only: "act.one.kiv" becomes "act.one". A name without a dot is returned
    // whole.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The text between the quotes of a quoted argument.
std::string Unquoted(const std::string& argument) {
    // Takes everything from the first quote to the last, so quotes in between are kept. With a
    // single quote it takes the rest of the text, and without any it returns an empty string.
    size_t first = argument.find('"');
    if (first == std::string::npos) return {};
    size_t last = argument.rfind('"');
    return last > first ? argument.substr(first + 1, last - first - 1) : argument.substr(first + 1);
}

// The first open document, in template order, whose title without its
// extension is the name without its extension (letter case counts).
plat::Document* FindDocumentByTitle(const std::string& name) {
    CKIVApp* app = GetKIVApp();
    if (app == nullptr) return nullptr;
    // Both sides lose their extension, so a typed "show.kiv" finds a document titled "show" and
    // the other way round.
    const std::string wanted = WithoutExtension(name);
    for (const auto& t : app->GetDocTemplates())
        for (const auto& d : t->GetDocuments())
            if (WithoutExtension(d->GetTitle()) == wanted) return d.get();
    return nullptr;
}

plat::View* FirstView(plat::Document* doc) {
    // Accepts null, so a failed document search can be passed straight in.
    return doc != nullptr && !doc->GetViews().empty() ? doc->GetViews().front() : nullptr;
}

void ActivateFrameOf(plat::View* view) {
    if (view == nullptr) return;
    if (auto* frame = dynamic_cast<plat::MDIChildWnd*>(view->GetParentFrame())) frame->ActivateFrame();
}

// A name as typed when that file exists, else in the documents folder;
// empty when neither exists.
std::string FindNamedFile(const std::string& name) {
    // The error_code form does not throw; a path that cannot be examined simply counts as not
    // found.
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) return name;
    std::string folder = plat::GetProfile().GetProfileString("Settings", "DirectoryDocs", "");
    if (folder.empty()) return {};
    // A separator is added only when the folder does not end in one of either kind.
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    std::string path = folder + name;
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

// Hundredths of a dB from decibels, held where an int holds them.
int Hundredths(double decibels) {
    // Clamping comes before the conversion because a double beyond the range of int has no defined
    // result. 3.5 dB gives 350; digits beyond hundredths are cut off, not rounded.
    return int(std::clamp(decibels * 100.0, -1.0e6, 1.0e6));
}

// The item data of the update handler of a command: whether it is checked.
bool IsChecked(CMainFrame& frame, plat::UINT id) {
    plat::CmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(&frame, false);
    return ui.m_nCheck == 1;
}

// The parts as the parser delivers them. Command and field are compared without regard to letter
// case, but keyword arguments such as WORKSPACE are compared as they stand and must arrive in
// upper case.
struct Parsed {
    std::string command, field, argument, cue, list;
};

// Lives for one command. It holds a reference to the frame and plain pointers to the list and cue
// found by Prepare, none of which it owns, so it must not outlive the call.
class Execution {
public:
    Execution(CMainFrame& frame, const CCommandParser& parser) : frame_(frame) {
        parser.GetParsedArgs(p_.command, p_.field, p_.argument, p_.cue, p_.list);
    }

    std::string Run() {
        // Must come first: every branch below relies on the list and cue it finds.
        Prepare();
        if (EqualsNoCase(p_.command, "SET"))
            Set();
        else if (IsCommandVerb(p_.command))
            Verb();
        else
            Word();
        return result_;
    }

private:
    void Prepare() {
        auto docs = CuesDocuments();
        if (!p_.list.empty()) {
            // 'A' gives 0 and 'C' gives 2. A character below 'A' wraps to a huge value and so
            // fails the range test. A letter without a list leaves list_ null; it does not fall
            // back to the active window.
            size_t n = size_t(p_.list[0] - 'A');
            list_ = n < docs.size() ? docs[n] : nullptr;
        } else if (plat::MDIChildWnd* child = frame_.MDIGetActive()) {
            plat::Document* doc = child->GetActiveDocument();
            // The active document is either a cue list or an effects list, so at most one of the
            // two pointers is set.
            list_ = dynamic_cast<CCuesDoc*>(doc);
            if (list_ == nullptr) effects_ = dynamic_cast<CEffectsDoc*>(doc);
        }
        // Without a cue number the command means the list's current cue, which may be null. A
        // number that is not found gives null too; NamedCueMissing tells the two cases apart.
        if (list_ != nullptr)
            effect_ = p_.cue.empty() ? list_->GetCurrentEffect() : list_->FindCueByNumber(p_.cue);
    }

    // A cue named that is not there, or no cue at all for a command that needs one.
    bool NamedCueMissing() const { return !p_.cue.empty() && effect_ == nullptr; }
    // The end-of-show row runs only by GO (which passes over it).
    CEffect* PlayableEffect() const {
        // Returns null for the end-of-show row as well as for a missing cue.
        if (effect_ == nullptr || list_ == nullptr) return nullptr;
        return list_->GetList()->GetIndex(effect_) == list_->GetEndIndex() ? nullptr : effect_;
    }
    // Returns false so that the checks below can set the reply and report failure in one
    // expression.
    bool Fail(const char* text) {
        result_ = text;
        return false;
    }
    // The checks are made in the order the caller writes them, and the first one to fail decides
    // the reply.
    bool NeedList() { return list_ != nullptr || Fail(kListNotFound); }
    bool NeedEditDesktop() { return IsEditDesktop() || Fail(kEditDesktopOnly); }
    void FocusConsole();

    void Set();
    void SetVolume(CEffect& effect);
    void SetTrigger(CEffect& effect);
    void Verb();
    void Word();
    void Close();
    void Copy();
    void Delete();
    void New();
    void Open();
    void Save(bool as);
    void Switch();
    void TimeCode();
    void Column();
    void List();
    void Properties();
    void Trigger();

    CMainFrame& frame_;
    Parsed p_;
    std::string result_ = kOK;
    CCuesDoc* list_ = nullptr;
    CEffectsDoc* effects_ = nullptr;
    CEffect* effect_ = nullptr;
};

void Execution::FocusConsole() {
    frame_.FocusCommandInterface();
}

// ------------------------------------------------------------------ SET

void Execution::Set() {
    // An unknown field changes nothing and leaves the reply at OK.
    if (!IsCueField(p_.field)) return;
    if (!NeedEditDesktop() || !NeedList()) return;
    if (effect_ == nullptr) {
        Fail(kCueNotFound);
        return;
    }
    CEffect& effect = *effect_;
    CEffectEngine* engine = frame_.m_pEngine;
    const std::string field = [&] {
        std::string f = p_.field;
        for (char& c : f) c = char(std::toupper(static_cast<unsigned char>(c)));
        return f;
    }();
    CCommandParser reader;
    if (field == "ASSIGN" || field == "UNASSIGN") {
        size_t start = 0;
        // Takes the comma-separated pieces one at a time. A piece that does not parse or lies
        // outside 1 to 8 is skipped without stopping the rest: "1,3,9" sets 1 and 3.
        while (start <= p_.argument.size()) {
            size_t comma = p_.argument.find(',', start);
            std::string piece = p_.argument.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            int number = 0;
            if (reader.ParseNumberList(piece, true, &number) && number >= 1 && number <= 8)
                effect.m_assignments.SetAssignFlag(number, field == "ASSIGN" ? 1 : 0);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    } else if (field == "DESCRIPTION") {
        // Two characters can hold no more than an empty pair of quotes, so they clear the
        // description. The custom flag is set even then.
        effect.m_strDescription = p_.argument.size() <= 2 ? std::string() : Unquoted(p_.argument);
        effect.m_bCustomDescription = 1;
        if (engine != nullptr) engine->RefreshDescription();
    } else if (field == "CUE#") {
        effect.m_strCueNumber = p_.argument;
        if (engine != nullptr) engine->RefreshDescription();
    } else if (field == "TIME") {
        const std::string& a = p_.argument;
        // The sign is taken off by hand, since from_chars does not accept a plus and the sign here
        // means a change to the present length.
        const bool plus = !a.empty() && a[0] == '+';
        const bool minus = !a.empty() && a[0] == '-';
        double seconds = 0;
        const char* begin = a.data() + (plus || minus ? 1 : 0);
        // Text without a leading number leaves seconds at 0.
        std::from_chars(begin, a.data() + a.size(), seconds);
        // Worked in double until the end, so no sum can overflow an int. With a length of 4000 ms,
        // "+1.5" gives 5500, "1.5" gives 1500, and "-10" gives -6000, which is then held at 0.
        double ms = std::trunc(seconds * 1000.0);
        double length = plus ? effect.GetLength() + ms : minus ? effect.GetLength() - ms : ms;
        // A length is never below nothing nor beyond what the effect can count.
        effect.SetDuration(int(std::clamp(length, 0.0, 2147483647.0)));
        if (engine != nullptr) engine->RefreshDescription();
    } else if (field == "TIMECODE") {
        CTimeCodeValue value;
        if (reader.ParseTimeCode(p_.argument, true, &value)) {
            // No sign replaces the cue's time stamp; a plus or minus moves the present stamp by
            // the given amount.
            if (value.m_nSign == 0) {
                effect.m_nStampHours = value.m_nHours;
                effect.m_nStampMinutes = value.m_nMinutes;
                effect.m_nStampSeconds = value.m_nSeconds;
                effect.m_nStampFrames = value.m_nFrames;
            } else {
                CTimeCodeValue present(effect.m_nStampHours, effect.m_nStampMinutes,
                                       effect.m_nStampSeconds, effect.m_nStampFrames);
                CTimeCodeValue moved;
                if (value.m_nSign > 0)
                    present.Add(moved, value);
                else
                    present.Subtract(moved, value);
                effect.m_nStampHours = moved.m_nHours;
                effect.m_nStampMinutes = moved.m_nMinutes;
                effect.m_nStampSeconds = moved.m_nSeconds;
                effect.m_nStampFrames = moved.m_nFrames;
            }
            // Reached only when the text parsed, so unreadable text does not switch the time code
            // on.
            effect.m_bTimeCode = 1;
        }
    } else if (field == "TRIGGER") {
        SetTrigger(effect);
    } else if (field == "VOLUME") {
        SetVolume(effect);
    }
    // Every recognised field ends here. The change level is raised to at least 1 before
    // ApplyChanges, and a higher level already set is kept.
    if (effect.m_nChangeLevel < 1) effect.m_nChangeLevel = 1;
    effect.ApplyChanges();
    list_->SetModifiedFlag(true);
    list_->RedrawEffect(&effect);
}

void Execution::SetTrigger(CEffect& effect) {
    CCommandParser reader;
    CKeySpec key;
    CMidiSpec midi;
    // A key is tried before a MIDI message, and only the kind that matches is changed: setting a
    // key leaves an existing MIDI trigger in place. If neither matches, both stay as they were.
    if (reader.ParseKey(p_.argument, true, &key)) {
        effect.m_bHotKey = 1;
        effect.m_hotKey.m_bAlt = key.alt;
        effect.m_hotKey.m_bCtrl = key.ctrl;
        effect.m_hotKey.m_bShift = key.shift;
        effect.m_hotKey.m_nVirtualKey = CHotKey::KeyToScanCode(key.keyName);
    } else if (reader.ParseMidiTriple(p_.argument, true, &midi)) {
        effect.m_bHotMidi = 1;
        // Only the low eight bits are kept, so each value fits its BYTE.
        effect.m_hotMidi.m_nStatus = plat::BYTE(midi.status & 0xFF);
        effect.m_hotMidi.m_nData1 = plat::BYTE(midi.data1 & 0xFF);
        effect.m_hotMidi.m_nData2 = plat::BYTE(midi.data2 & 0xFF);
    }
}

void Execution::SetVolume(CEffect& effect) {
    CCommandParser reader;
    // Remembers the last channel set, so that items without a channel number count on from it.
    // Items with channels none, none, 5, none go to 1, 2, 5 and 6. An item that does not parse
    // does not advance the count.
    int channel = 0;
    size_t start = 0;
    while (start <= p_.argument.size()) {
        size_t comma = p_.argument.find(',', start);
        std::string item = p_.argument.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        CLevelSpec level;
        level.Reset();
        if (reader.ParseLevels(item, true, &level)) {
            channel = level.channel > 0 ? level.channel : channel + 1;
            int left = 0, right = 0;
            // Read first because a signed level is relative to the present volume, separately for
            // left and right.
            effect.GetGroupVolume(channel, left, right);
            auto apply = [](int present, double decibels, int sign) {
                // Volumes are in hundredths of a dB with 10000 as the reference. From 9000, "+3"
                // gives 9300 and "-3" gives 8700; an unsigned 6 ignores the present value and
                // gives 9400, which is 6 dB below the reference.
                const int change = Hundredths(decibels);
                return sign > 0 ? present + change : sign < 0 ? present - change : 10000 - change;
            };
            effect.SetGroupVolume(channel, apply(left, level.left, level.leftSign),
                                  apply(right, level.right, level.rightSign));
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// ------------------------------------------------------------------ verbs

void Execution::Verb() {
    std::string verb = p_.command;
    for (char& c : verb) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Handled before NeedList so that a PANIC without a letter works with no list open, and stops
    // at the engine rather than at one list. With a letter it reaches the list's own Panic further
    // down.
    if (verb == "PANIC" && p_.list.empty()) {
        if (frame_.m_pEngine != nullptr) frame_.m_pEngine->Panic();
        frame_.ClearLearnTimeCode(0);
        return;
    }
    if (!NeedList()) return;
    // NEXT, PREVIOUS and PANIC do not use the cue, so a wrong number does not stop them.
    if (NamedCueMissing() && verb != "NEXT" && verb != "PREVIOUS" && verb != "PANIC") {
        Fail(kCueNotFound);
        return;
    }
    if (verb == "GO") {
        if (p_.cue.empty()) {
            list_->GoCueNumber(std::string());
        } else {
            // effect_ cannot be null here, as a named cue that is missing has already failed. The
            // cue is selected before it is run, and Advance then moves on from that selection.
            int index = list_->GetList()->GetIndex(effect_);
            list_->SelectCue(index);
            list_->Go(index);
            list_->Advance();
        }
    } else if (verb == "GOTO") {
        if (p_.cue.empty())
            list_->GotoCueNumber(std::string());
        else
            list_->SelectCue(list_->GetList()->GetIndex(effect_));
    } else if (verb == "NEXT") {
        list_->OnListSelectNext();
    } else if (verb == "PREVIOUS") {
        list_->OnListSelectPrevious();
    } else if (verb == "PANIC") {
        list_->Panic();
    } else if (verb == "PAUSE") {
        // This and the next three verbs go through PlayableEffect, so none of them is given the
        // end-of-show row. GO above uses the cue directly.
        CallEffectPause(PlayableEffect());
    } else if (verb == "PLAY") {
        CallEffectRestart(PlayableEffect());
    } else if (verb == "STOP") {
        CallEffectStop(PlayableEffect());
    } else if (verb == "CUE") {
        CallEffectCue(PlayableEffect());
    }
}

// ------------------------------------------------------------------ command words

void Execution::Word() {
    std::string word = p_.command;
    for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (word == "CLOSE") {
        Close();
    } else if (word == "COPY") {
        Copy();
    } else if (word == "DELETE") {
        Delete();
    } else if (word == "EXIT" || word == "QUIT") {
        // Queued so that the frame is not asked to close while this command is still running
        // inside it.
        PostCommand(frame_, plat::ID_APP_EXIT);
    } else if (word == "HELP") {
        PostCommand(frame_, ID_HELP_FINDER);
    } else if (word == "LEARN") {
        if (!NeedList() || !NeedEditDesktop()) return;
        CEffectList* list = list_->GetList();
        // Each LEARN switches the setting over; the title hint then tells the views.
        list->m_bLearnTimeCode = list->m_bLearnTimeCode ? 0 : 1;
        list_->UpdateAllViews(nullptr, HINT_TITLE);
    } else if (word == "NEW") {
        New();
    } else if (word == "OPEN") {
        Open();
    } else if (word == "OPTIONS") {
        // Set before the command is queued: it runs only after this call has returned, so focusing
        // the console here would come too early.
        frame_.m_bFocusConsole = true;
        PostCommand(frame_, ID_OPTIONS);
    } else if (word == "PRINT") {
        PostCommand(frame_, plat::ID_FILE_PRINT);
    } else if (word == "SAVE" || word == "SAVEAS") {
        Save(word == "SAVEAS");
    } else if (word == "SAVEALL") {
        PostCommand(frame_, ID_FILE_SAVE_ALL);
    } else if (word == "SWITCH") {
        Switch();
    } else if (word == "TIMECODE") {
        TimeCode();
    } else if (word == "COLUMN") {
        Column();
    } else if (word == "LIST") {
        List();
    } else if (word == "PROPERTIES") {
        Properties();
    } else if (word == "TRIGGER") {
        Trigger();
    }
}

void Execution::Close() {
    if (p_.argument.empty()) {
        plat::Document* doc = nullptr;
        if (!p_.list.empty()) {
            if (!NeedList()) return;
            doc = list_;
        } else if (plat::MDIChildWnd* child = frame_.MDIGetActive()) {
            doc = child->GetActiveDocument();
        }
        // The document closes only if SaveModified agrees. Nothing after this line uses doc, list_
        // or effect_, which may no longer be valid.
        if (doc != nullptr && doc->SaveModified()) doc->OnCloseDocument();
        frame_.ApplyDesktopLayout();
    } else if (p_.argument == "WORKSPACE") {
        SendCommand(frame_, ID_FILE_CLOSE_WORKSPACE);
    } else if (plat::Document* doc = FindDocumentByTitle(Unquoted(p_.argument))) {
        // Closing by title looks through the documents of all templates, not just cue lists.
        if (doc->SaveModified()) doc->OnCloseDocument();
    }
}

void Execution::Copy() {
    if (!NeedList() || !NeedEditDesktop()) return;
    const std::string& a = p_.argument;
    size_t blank = a.find(' ');
    // Skips the first character and takes the text up to the blank, while the target is what
    // follows the last Q: "Q5 Q7" copies cue 5 to 7. The argument must not be empty, since
    // substr(1) would throw.
    std::string from = a.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    size_t q = a.find_last_of("Qq");
    std::string to = q == std::string::npos ? std::string() : a.substr(q + 1);
    if (list_->FindCueByNumber(from) == nullptr) {
        Fail(kCueNotFound);
        return;
    }
    list_->CopyCueToNumber(from, to);
}

void Execution::Delete() {
    if (!NeedList() || !NeedEditDesktop()) return;
    // Without a cue number this is the current cue, so a plain DELETE removes that one.
    int index = effect_ != nullptr ? list_->GetList()->GetIndex(effect_) : -1;
    // The end-of-show row belongs to the list: it is never deleted.
    if (index == -1 || index == list_->GetEndIndex()) {
        Fail(kCueNotFound);
        return;
    }
    list_->DeleteCue(index);
}

void Execution::New() {
    if (!NeedEditDesktop()) return;
    CKIVApp* app = GetKIVApp();
    if (app == nullptr) return;
    {
        // The inner block ends the wait cursor before the layout is applied and the console gets
        // the focus.
        plat::WaitCursor wait;
        if (p_.argument.empty()) {
            SendCommand(frame_, plat::ID_FILE_NEW);
        } else if (p_.argument == "WORKSPACE") {
            SendCommand(frame_, ID_FILE_NEW_WORKSPACE);
        } else if (p_.argument == "EFFECTS" && app->m_pEffectsTemplate != nullptr) {
            // The empty path asks the template for a new document instead of loading one.
            if (plat::Document* doc = app->m_pEffectsTemplate->OpenDocumentFile(std::string()))
                for (plat::View* view : doc->GetViews())
                    if (auto* effects = dynamic_cast<CEffectsView*>(view)) effects->ResetColumns();
        } else if (p_.argument == "CUES" && app->m_pCuesTemplate != nullptr) {
            if (plat::Document* doc = app->m_pCuesTemplate->OpenDocumentFile(std::string())) {
                // Column widths are reset in the views that exist now, before the further cue
                // windows are created.
                for (plat::View* view : doc->GetViews())
                    if (auto* cues = dynamic_cast<CCuesView*>(view)) cues->ResetColumns();
                app->CreateCuesWindows(doc);
            }
        }
    }
    // The placements are saved with the new windows included, then the layout is applied. The
    // focus comes last, since a new window may have taken it.
    frame_.SaveAllFramePlacements();
    frame_.ApplyDesktopLayout();
    FocusConsole();
}

void Execution::Open() {
    CKIVApp* app = GetKIVApp();
    const std::string& a = p_.argument;
    if (a.empty()) {
        PostCommand(frame_, plat::ID_FILE_OPEN);
        return;
    }
    if (a == "WORKSPACE") {
        PostCommand(frame_, ID_FILE_OPEN_WORKSPACE);
        return;
    }
    // The prefix is ten characters long but only nine are cut. The blank left over does no harm
    // because Unquoted starts at the first quote.
    if (a.rfind("WORKSPACE ", 0) == 0) {
        std::string name = Unquoted(a.substr(9));
        if (name.empty()) {
            Fail(kTitleNotFound);
            return;
        }
        // Looked for anywhere in the name, in lower case: "tour" becomes "tour.workkiv".
        if (name.find(".workkiv") == std::string::npos) name += ".workkiv";
        std::string path = FindNamedFile(name);
        if (path.empty()) {
            Fail(kFileNotFound);
            return;
        }
        frame_.OpenWorkspaceByName(path);
        return;
    }
    // Two characters cannot hold a quoted title, so this catches an empty pair of quotes before an
    // extension is added to nothing.
    if (a.size() <= 2) {
        Fail(kTitleNotFound);
        return;
    }
    std::string name = Unquoted(a);
    // Either extension is accepted as typed; otherwise "show" becomes "show.kiv".
    if (name.find(".kiv") == std::string::npos && name.find(".sou") == std::string::npos)
        name += ".kiv";
    std::string path = FindNamedFile(name);
    if (path.empty()) {
        Fail(kFileNotFound);
        return;
    }
    if (app != nullptr) {
        if (plat::Document* doc = app->OpenDocumentFile(path))
            for (plat::View* view : doc->GetViews()) {
                // The file may hold either kind of list, so each view is tested for both.
                if (auto* cues = dynamic_cast<CCuesView*>(view)) cues->ResetColumns();
                if (auto* effects = dynamic_cast<CEffectsView*>(view)) effects->ResetColumns();
            }
    }
    frame_.SaveAllFramePlacements();
    frame_.ApplyDesktopLayout();
    FocusConsole();
}

void Execution::Save(bool as) {
    const plat::UINT command = as ? plat::ID_FILE_SAVE_AS : plat::ID_FILE_SAVE;
    if (!p_.list.empty()) {
        // A letter that names no list saves nothing.
        if (!NeedList()) return;
        // Sent to a view of the named list so that its own document handles the command, whichever
        // window is active.
        if (plat::View* view = FirstView(list_))
            PostCommand(view, command);
        else
            PostCommand(frame_, command);
        return;
    }
    if (p_.argument.empty()) {
        PostCommand(frame_, command);
    } else if (p_.argument == "WORKSPACE") {
        PostCommand(frame_, as ? ID_FILE_SAVE_WORKSPACE_AS : ID_FILE_SAVE_WORKSPACE);
    } else if (plat::View* view = FirstView(FindDocumentByTitle(Unquoted(p_.argument)))) {
        PostCommand(view, command);
    } else if (as) {
        // Reached when no document has the title: SAVEAS then goes to the frame, while a plain
        // SAVE does nothing.
        PostCommand(frame_, command);
    }
}

void Execution::Switch() {
    const bool edit = IsEditDesktop();
    // Asking for the desktop that is already shown does nothing. Any other argument, or none,
    // switches to the other one.
    if (p_.argument == "EDIT" && edit) return;
    if (p_.argument == "PLAY" && !edit) return;
    // The way back to the edit desktop still asks for its password.
    frame_.m_bFocusConsole = true;
    PostCommand(frame_, ID_SWITCH_DESKTOP);
}

void Execution::TimeCode() {
    CEffectEngine* engine = frame_.m_pEngine;
    const std::string& a = p_.argument;
    CCommandParser reader;
    CTimeCodeValue value;
    int format = 0;
    if (a.empty()) {
        SendCommand(frame_, ID_VIEW_TIMECODE_BAR);
    } else if (a == "ON" || a == "OFF") {
        // The bar's command switches it over, so it is sent only when the present state differs
        // from the wanted one; ON with the bar already shown does nothing.
        if (IsChecked(frame_, ID_VIEW_TIMECODE_BAR) != (a == "ON"))
            SendCommand(frame_, ID_VIEW_TIMECODE_BAR);
    } else if (a == "PLAY") {
        SendCommand(frame_, ID_TIMECODE_PLAY);
    } else if (a == "STOP") {
        SendCommand(frame_, ID_TIMECODE_STOP);
    } else if (a == "RESET") {
        if (engine != nullptr) engine->SetTimeCode(0, 0, 0, 0);
    } else if (reader.ParseTimeCodeFormat(a, true, &format)) {
        // A format is tried before a time, so text that reads as both counts as a format.
        frame_.SetTimeCodeFlag(format);
    } else if (reader.ParseTimeCode(a, true, &value) && engine != nullptr) {
        // Unsigned sets the engine's time code; signed moves it. From 01:00:00:00 a signed
        // +00:00:10:00 gives 01:00:10:00.
        if (value.m_nSign == 0) {
            engine->SetTimeCode(value.m_nHours, value.m_nMinutes, value.m_nSeconds,
                                value.m_nFrames);
        } else {
            CTimeCodeValue present;
            engine->GetTimeCode(present.m_nHours, present.m_nMinutes, present.m_nSeconds,
                                present.m_nFrames);
            CTimeCodeValue moved;
            if (value.m_nSign > 0)
                present.Add(moved, value);
            else
                present.Subtract(moved, value);
            engine->SetTimeCode(moved.m_nHours, moved.m_nMinutes, moved.m_nSeconds,
                                moved.m_nFrames);
        }
    }
}

void Execution::Column() {
    if (!NeedList()) return;
    std::vector<std::string> words;
    for (size_t start = 0; start < p_.argument.size();) {
        size_t blank = p_.argument.find(' ', start);
        if (blank == std::string::npos) blank = p_.argument.size();
        // The test drops empty words, so several blanks in a row count as one.
        if (blank > start) words.push_back(p_.argument.substr(start, blank - start));
        start = blank + 1;
    }
    const std::string column = words.empty() ? std::string() : words[0];
    // Mode 2 and format -1 stand when no later word says otherwise. If words contradict each
    // other, the last one wins.
    int mode = 2, format = -1;
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "ON") mode = 1;
        if (words[i] == "OFF") mode = 0;
        // The comma operator puts both assignments under the one if: choosing a format also turns
        // the column on.
        if (words[i] == "ELAPSE") format = 0, mode = 1;
        if (words[i] == "REMAIN") format = 1, mode = 1;
        if (words[i] == "PERCENT") format = 2, mode = 1;
    }
    CCuesView* view = list_->GetFirstCuesView();
    if (view == nullptr) return;
    if (column == "TIMECODE") {
        view->SetTimeCodeColumn(mode);
    } else if (column == "TYPE") {
        view->SetTypeColumn(mode);
    } else {
        view->SetStatusColumn(mode);
        // The format is used as an offset, so the three status commands must have consecutive ids
        // from ID_STATUS_ELAPSED: ELAPSE adds 0, REMAIN 1 and PERCENT 2.
        if (format >= 0) PostCommand(view, ID_STATUS_ELAPSED + plat::UINT(format));
    }
}

void Execution::List() {
    // Stays null for a letter without a list, for an unknown title and for no argument, and all
    // three give the same reply. A letter wins over a title. The title may belong to any kind of
    // document, effects lists included.
    plat::Document* doc = nullptr;
    if (!p_.list.empty())
        doc = list_;
    else if (p_.argument.size() > 2)
        doc = FindDocumentByTitle(Unquoted(p_.argument));
    plat::View* view = FirstView(doc);
    if (view == nullptr) {
        Fail(kListNotFound);
        return;
    }
    ActivateFrameOf(view);
}

void Execution::Properties() {
    // Editing: only on the edit desktop, like the property sheets' other ways in.
    if (!NeedEditDesktop()) return;
    // Tested first because the workspace needs no open list.
    if (p_.argument == "WORKSPACE") {
        SendCommand(frame_, ID_WORKSPACE_PROPERTIES);
    } else if (list_ != nullptr) {
        if (NamedCueMissing()) {
            Fail(kCueNotFound);
            return;
        }
        // A list without a current cue gives -1, and then nothing is opened.
        int index = effect_ != nullptr ? list_->GetList()->GetIndex(effect_) : -1;
        if (index != -1) list_->EditAttributes(index);
    } else if (effects_ != nullptr && p_.list.empty()) {
        effects_->EditAttributes(effects_->GetCurrentIndex());
    } else {
        Fail(kListNotFound);
        return;
    }
    // Given back once the editing calls above have returned.
    FocusConsole();
}

void Execution::Trigger() {
    if (!NeedList() || !NeedEditDesktop()) return;
    CEffectList* list = list_->GetList();
    CCommandParser reader;
    CKeySpec key;
    CMidiSpec midi;
    if (reader.ParseKey(p_.argument, true, &key)) {
        list->m_bKeyboardTriggers = 1;
        // Works on a copy and stores it back, so whatever else the hot key holds is kept. This is
        // the trigger for the list's GO action, not for a single cue.
        CHotKey hot = list->GetHotKey(ACTION_GO_LIST);
        hot.m_bAlt = key.alt;
        hot.m_bCtrl = key.ctrl;
        hot.m_bShift = key.shift;
        hot.m_nVirtualKey = CHotKey::KeyToScanCode(key.keyName);
        list->SetHotKey(ACTION_GO_LIST, hot);
    } else if (reader.ParseMidiTriple(p_.argument, true, &midi)) {
        list->m_bMidiTriggers = 1;
        CHotMidi hot = list->GetHotMidi(ACTION_GO_LIST);
        hot.m_nStatus = plat::BYTE(midi.status & 0xFF);
        hot.m_nData1 = plat::BYTE(midi.data1 & 0xFF);
        hot.m_nData2 = plat::BYTE(midi.data2 & 0xFF);
        list->SetHotMidi(ACTION_GO_LIST, hot);
    }
    // Comes after the new trigger is stored, so that the reload picks it up.
    list->ReloadTriggers();
    // The list's triggers are saved with it.
    list_->SetModifiedFlag(true);
}

}  // namespace

std::string CCommandExecutor::Execute(const CCommandParser& parsed) {
    // A fresh Execution each time, so no list, cue or reply carries over from one command to the
    // next.
    return Execution(frame_, parsed).Run();
}
