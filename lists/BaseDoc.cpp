#include "lists/BaseDoc.h"

#include <sys/stat.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "engine/core/ListRecord.h"
#include "engine/devices/Version4Import.h"
#include "lists/AutosaveWriter.h"
#include "lists/DocumentLookups.h"
#include "lists/MessageWnd.h"
#include "lists/ShowReadAhead.h"
#include "lists/ViewHints.h"
#include "platform/core/Archive.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"
#include "platform/core/StartupPhases.h"
#include "platform/core/Strings.h"
#include "platform/core/UniqueFile.h"
#include "platform/ui/App.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/WaitCursor.h"

namespace {

constexpr const char* kProgramVersion = "5.20";
constexpr const char* kOldCuesHeader = "KIV Windows Application";
constexpr const char* kOldSoundsHeader = "KIV Sound Effects File";
constexpr const char* kAutosaveFailed = "Could not autosave file.";
constexpr const char* kReadOnlyQuestion =
    "Unable to save %s. This file is marked as Read Only.\nDo you want to save it under another "
    "name?";

std::string WithPath(const char* pattern, const std::string& path) {
    std::string out = pattern;
    auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, path);
    return out;
}

// Read-only: no write bit in its mode (the mark the operator sets, which
// holds even for a user who could write it anyway) or not writable for us.
bool IsMarkedReadOnly(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || plat::IsFileReadOnly(path);
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

using plat::WaitCursor;

}  // namespace

CBaseDoc::CBaseDoc() {
    LoadSettings();
    m_pMessageWnd = new CMessageWnd(this);
    m_pMessageWnd->Create("MessageWnd", nullptr, 0);

    AddCommand(plat::ID_FILE_SAVE, [this] { OnFileSave(); });
    AddCommand(plat::ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    AddCommand(ID_LOCATE_FILES, [this] { OnLocateFiles(); });
    AddUpdate(ID_LOCATE_FILES, [this](plat::CmdUI* ui) { ui->Enable(CanLocateFiles()); });
    AddUpdate(plat::ID_FILE_SAVE, [this](plat::CmdUI* ui) { ui->Enable(IsModified()); });
    AddUpdate(ID_INDICATOR_MODIFIED, [this](plat::CmdUI* ui) {
        ui->SetText(IsModified() ? "*" : "");
        ui->ContinueRouting();
    });
}

CBaseDoc::~CBaseDoc() {
    DeleteAutosaveFile();
    // Whatever the list reports while it goes must not reach a half-destroyed document.
    if (m_pMessageWnd) m_pMessageWnd->m_pDocument = nullptr;
    if (m_pList) m_pList->DestroyWindow();  // deletes the list
    m_pList = nullptr;
    if (m_pMessageWnd) m_pMessageWnd->DestroyWindow();  // deletes the window
    m_pMessageWnd = nullptr;
}

void CBaseDoc::LoadSettings() {
    m_bPromptWaitRestart = plat::GetProfile().GetProfileInt("Settings", "PromptWaitRestart", 1);
}

// ---------------------------------------------------------------------------
// Added operations: base behaviour

void CBaseDoc::WriteVersion(plat::Archive& ar) {
    ar << std::atof(kProgramVersion);
}

void CBaseDoc::WriteHeader(plat::Archive& ar) {
    ar << m_strHeader;
}

double CBaseDoc::ReadVersion(plat::Archive& ar) {
    double version = 0;
    ar >> version;
    return version;
}

void CBaseDoc::ReadHeader(plat::Archive& ar, std::string& header) {
    ar >> header;
}

void CBaseDoc::ShowStatusMessage(const std::string&) {}
plat::BOOL CBaseDoc::OnEffectFinished(CEffect*) {
    return plat::TRUE;
}
plat::BOOL CBaseDoc::RedrawEffect(CEffect*) {
    return plat::TRUE;
}
plat::BOOL CBaseDoc::OnEffectAutoStarted(int, CEffect*) {
    return plat::TRUE;
}
void CBaseDoc::OnRestartCue(int) {}
void CBaseDoc::OnRestart() {}
plat::BOOL CBaseDoc::OnEffectReleased(CEffect*) {
    return plat::TRUE;
}
void CBaseDoc::UpdateEffectStatus(CEffect*) {}
plat::BOOL CBaseDoc::AddToCueStatus(CEffect*) {
    return plat::TRUE;
}
plat::BOOL CBaseDoc::OnListCue() {
    return plat::TRUE;
}
plat::BOOL CBaseDoc::OnListGo() {
    return plat::TRUE;
}
plat::BOOL CBaseDoc::OnListPause() {
    return plat::TRUE;
}
plat::BOOL CBaseDoc::OnListStop() {
    return plat::TRUE;
}
plat::BOOL CBaseDoc::OnListSelect(int) {
    return plat::TRUE;
}
plat::BOOL CBaseDoc::OnListSelectNext() {
    return plat::TRUE;
}
plat::BOOL CBaseDoc::OnListSelectPrevious() {
    return plat::TRUE;
}
plat::BOOL CBaseDoc::OnListAdvance() {
    return plat::TRUE;
}

// ---------------------------------------------------------------------------
// Files

bool CBaseDoc::IsOldHeader(const std::string& header) {
    return StartsWith(header, kOldCuesHeader) || StartsWith(header, kOldSoundsHeader);
}

std::string CBaseDoc::ReadPreamble(plat::Archive& ar) {
    // An autosave file carries its own header, a mark and the title in front.
    if (plat::FileNameOf(ar.GetFilePath()).find(".asd") != std::string::npos) {
        ar.ReadString();
        plat::BYTE mark;
        ar >> mark;
        ar.ReadString();
    }
    std::string header;
    ReadHeader(ar, header);
    return header;
}

namespace {

// Nothing of a file older than 4.0 is read: opened as an empty list under
// its own name, a later save would replace the show with nothing.
void ShowOldFileMessage(const std::string& header) {
    if (header.find("4.00") == std::string::npos)
        plat::MessageBox(
            "File is older than version 4.0. You must use the ROREZAVIDU application that is "
            "shipped with version 4.0 to bring the file up to 4.0, and then you will be able to "
            "open it here.",
            "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

}  // namespace

void CBaseDoc::Serialize(plat::Archive& ar) {
    if (ar.IsStoring()) {
        WriteHeader(ar);
        ar << plat::BYTE(0x2C);
        WriteVersion(ar);
        ar << plat::BYTE(0x1A);
        if (m_pList) m_pList->Serialize(ar);
        // The autosave copy goes only once the file is written (OnSaveDocument).
        return;
    }

    std::string header = ReadPreamble(ar);
    if (m_pList) m_pList->RemoveAll();
    if (IsOldHeader(header)) {
        if (header.find("4.00") == std::string::npos) {
            ShowOldFileMessage(header);
            return;
        }
        bool complete = StartsWith(header, kOldSoundsHeader)
                            ? (!m_pList || SerializeSoundsVersion4(*m_pList, ar))
                            : (!m_pList || SerializeCuesVersion4(*m_pList, ar));
        if (!complete)
            throw plat::ArchiveException(plat::ArchiveException::endOfFile,
                                         "the old file ends early");
        return;
    }
    LoadBody(ar);
}

bool CBaseDoc::ImportVersion4(plat::Archive& ar, bool sounds, const std::string& path) {
    DeleteContents();
    m_pList->RemoveAll();
    bool complete =
        sounds ? SerializeSoundsVersion4(*m_pList, ar) : SerializeCuesVersion4(*m_pList, ar);
    m_strIncompletePath.clear();
    std::string name = plat::FileNameOf(path);
    std::string listName = name;
    if (auto dot = listName.rfind('.'); dot != std::string::npos) listName.erase(dot);
    m_pList->SetName(listName);
    // Effects that cannot play here (old drive-letter paths) carry their marks.
    m_pList->IntegrityCheck();
    // Untitled under the old file's name: a save asks where, so the old file
    // is never replaced by the new format unasked.
    m_bImported = true;
    SetModifiedFlag(true);
    std::string text = WithPath(
        "%s was imported from a version 4 file. It is open untitled: save it to keep it in the "
        "current format. The old file is not changed.",
        path);
    if (!complete)
        text += plat::Format("\nThe file ends early: the %d entries read before its end are open.",
                             m_pList->GetCount() - (sounds ? 0 : 1));
    plat::MessageBox(
        text, "KIV",
        plat::MB_OK | (complete ? plat::MB_ICONINFORMATION : plat::MB_ICONEXCLAMATION));
    UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    return true;
}

void CBaseDoc::SetPathName(const std::string& path, bool addToRecentList) {
    if (m_bImported) {
        // The old file's name, without its path.
        m_bImported = false;
        SetTitle(plat::FileNameOf(path));
        return;
    }
    plat::Document::SetPathName(path, addToRecentList);
}

void CBaseDoc::LoadBody(plat::Archive& ar) {
    plat::BYTE skip;
    ar >> skip;
    ReadVersion(ar);  // any version loads
    ar >> skip;
    if (!m_pList) return;
    try {
        m_pList->Serialize(ar);
    } catch (const plat::ArchiveException&) {
        // The list keeps what it read and says it is incomplete; the document
        // opens that and guards the file.
        if (!m_pList->IsLoadIncomplete()) throw;
    }
}

bool CBaseDoc::OnOpenDocument(const std::string& path) {
    m_bOpenedReadAhead = false;
    if (m_pList)
        if (std::unique_ptr<CListRecord> record = CShowReadAhead::Take(path, m_strHeader)) {
            OpenReadAhead(*record);
            return true;
        }
    std::string error;
    auto archive = plat::Archive::OpenFile(plat::Archive::load, path, &error);
    if (!archive) {
        plat::MessageBox(WithPath("Unable to open %s.", path) + (error.empty() ? "" : "\n" + error),
                         "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
    }
    std::string header;
    bool readable = true;
    try {
        header = ReadPreamble(*archive);
    } catch (const plat::ArchiveException&) {
        readable = false;
    }
    bool old = readable && IsOldHeader(header);
    if (!readable || (!old && header != m_strHeader)) {
        plat::MessageBox(WithPath("%s is not a valid KIV Document", path), "KIV",
                         plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
    }
    if (old) {
        if (header.find("4.00") == std::string::npos) {
            ShowOldFileMessage(header);
            return false;
        }
        // An old sound effects file is an effects list, an old cue file a
        // cue list: neither opens as the other kind.
        bool sounds = StartsWith(header, kOldSoundsHeader);
        if (!m_pList || sounds != (m_pList->GetKind() == CEffectList::LIST_EFFECTS)) {
            plat::MessageBox(WithPath("%s is not a valid KIV Document", path), "KIV",
                             plat::MB_OK | plat::MB_ICONEXCLAMATION);
            return false;
        }
        return ImportVersion4(*archive, sounds, path);
    }

    // The same archive goes on past the preamble: the file is read once.
    DeleteContents();
    SetModifiedFlag(true);  // dirty while loading
    try {
        if (m_pList) m_pList->RemoveAll();
        LoadBody(*archive);
        plat::MarkStartupPhase("show read");
    } catch (const plat::ArchiveException& e) {
        if (m_pList) m_pList->RemoveAll();
        DeleteContents();
        SetModifiedFlag(false);
        plat::MessageBox(
            WithPath("Unable to read %s: the file is damaged or is not a document of this kind.",
                     path) +
                "\n" + e.what(),
            "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    m_strIncompletePath.clear();
    if (m_pList && m_pList->IsLoadIncomplete()) {
        m_strIncompletePath = path;
        plat::MessageBox(
            plat::Format("%s was not read completely: it is open with the %d entries that could "
                         "be read.\nSaving will ask before it replaces the file.",
                         path.c_str(), m_pList->GetCount()),
            "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    }
    UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    return true;
}

void CBaseDoc::OpenReadAhead(CListRecord& record) {
    DeleteContents();
    SetModifiedFlag(true);  // dirty while loading
    m_pList->RemoveAll();
    m_pList->AdoptRecord(record);
    plat::MarkStartupPhase("show read");
    SetModifiedFlag(false);
    m_strIncompletePath.clear();
    m_bOpenedReadAhead = true;
    UpdateAllViews(nullptr, HINT_REFRESH_ALL);
}

bool CBaseDoc::OnNewDocument() {
    if (!plat::Document::OnNewDocument()) return false;
    m_strIncompletePath.clear();
    UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    return true;
}

bool CBaseDoc::OnSaveDocument(const std::string& path) {
    if (!plat::Document::OnSaveDocument(path)) return false;
    // The new file is in place: only now is the backup of the old state redundant.
    DeleteAutosaveFile();
    m_bRecovered = plat::FALSE;
    if (path == m_strIncompletePath) m_strIncompletePath.clear();
    UpdateAllViews(nullptr, HINT_TITLE);
    return true;
}

void CBaseDoc::DeleteAutosaveFile() {
    if (m_strAutosavePath.empty()) return;
    // Through the writer: a copy still being written must not come back.
    CAutosaveWriter::Instance().Discard(m_strAutosavePath);
    m_strDeletedAutosavePath = m_strAutosavePath;
    m_strAutosavePath.clear();
}

// ---------------------------------------------------------------------------
// Autosave and show integrity

std::string CBaseDoc::AutosaveFolder() {
    plat::Profile& profile = plat::GetProfile();
    std::string folder = profile.GetProfileString("Settings", "DirectoryAutosave", "");
    if (folder.empty()) {
        // The user's own data, never the program's folder (which a user may not write).
        folder = plat::JoinPath(plat::DataFolder(), "Autosave");
        profile.WriteProfileString("Settings", "DirectoryAutosave", folder);
    }
    return folder;
}

plat::UniqueFileNaming& CBaseDoc::AutosaveNaming() {
    static plat::UniqueFileNaming naming;
    return naming;
}

plat::BOOL CBaseDoc::Autosave(const std::string& header, const std::string& prefix) {
    if (!IsModified()) return plat::TRUE;
    WaitCursor wait;
    if (m_strAutosavePath.empty()) {
        std::string folder = AutosaveFolder();
        plat::MakeFolders(folder);
        std::string path;
        if (plat::CreateUniqueFile(folder, prefix, "asd", path, nullptr, AutosaveNaming()) < 0) {
            ShowStatusMessage(kAutosaveFailed);
            return plat::FALSE;
        }
        if (path == m_strDeletedAutosavePath) {
            // The name of the copy a save deleted is free again, and the
            // search may start on it (it starts from the clock, the same all
            // through minute 0 of the hour). Hold it while the search takes
            // the next name, so a name never stands for two states of the show.
            std::string next;
            const bool made =
                plat::CreateUniqueFile(folder, prefix, "asd", next, nullptr, AutosaveNaming()) >= 0;
            std::remove(path.c_str());
            if (!made) {
                ShowStatusMessage(kAutosaveFailed);
                return plat::FALSE;
            }
            path = next;
        }
        m_strAutosavePath = path;
    }
    // The snapshot, on this thread; the writer puts it on disk. The buffer
    // is the one the writer finished with, its pages already in memory.
    std::vector<uint8_t> bytes = CAutosaveWriter::Instance().TakeBuffer();
    bytes.reserve(m_nSnapshotBytes + m_nSnapshotBytes / 8 + 4096);
    {
        plat::Archive ar(plat::Archive::store, bytes);
        ar << header;
        ar << plat::BYTE(0x1A);
        ar << GetTitle();
        WriteHeader(ar);
        ar << plat::BYTE(0x2C);
        WriteVersion(ar);
        ar << plat::BYTE(0x1A);
        if (m_pList) m_pList->Serialize(ar);
    }
    m_nSnapshotBytes = bytes.size();
    CAutosaveWriter::Instance().Write(m_strAutosavePath, std::move(bytes),
                                      m_pMessageWnd ? m_pMessageWnd->GetSafeHwnd() : 0);
    return plat::TRUE;
}

void CBaseDoc::OnAutosaveWritten(unsigned serial) {
    CAutosaveWriter::Result result;
    if (!CAutosaveWriter::Instance().TakeResult(serial, result)) return;
    if (result.ok) {
        ShowStatusMessage(WithPath("Backed-up %s.", result.path));
    } else {
        // The previous copy, if any, is still in place.
        plat::log::Warn("autosave of " + GetTitle() + " failed: " + result.error);
        ShowStatusMessage(kAutosaveFailed);
    }
}

plat::BOOL CBaseDoc::CheckIntegrity() {
    RevalidateEffects();
    if (!m_pList) return plat::TRUE;
    WaitCursor wait;
    return m_pList->IntegrityCheck() == 1 ? plat::TRUE : plat::FALSE;
}

// ---------------------------------------------------------------------------
// Saving

std::string CBaseDoc::DocumentsFolder() {
    std::string folder = plat::GetProfile().GetProfileString("Settings", "DirectoryDocs", "");
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

bool CBaseDoc::PromptSaveName(std::string& path, const std::string& proposed) {
    std::string name = proposed;
    // The new file replaces the old one by a rename, which the read-only
    // mark would not stop: a read-only name is refused here.
    while (PromptOnce(name)) {
        if (!IsMarkedReadOnly(name)) {
            path = name;
            return true;
        }
        if (plat::MessageBox(WithPath(kReadOnlyQuestion, name), "KIV",
                             plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION) != plat::IDYES)
            return false;
    }
    return false;
}

bool CBaseDoc::PromptOnce(std::string& name) {
    bool chosen = false;
    if (plat::WinApp* app = plat::GetApp()) {
        chosen = app->DoPromptFileName(name, "Save As", false, GetDocTemplate());
    } else {
        // No application (a tool or a test): the template's own extension.
        std::string ext;
        std::string filter;
        if (plat::DocTemplate* t = GetDocTemplate()) {
            auto exts = t->GetExtensions();
            if (!exts.empty()) {
                ext = exts.front().substr(1);
                filter = t->GetDocString(plat::DocTemplate::filterName) + "|*" + exts.front() + "|";
            }
        }
        chosen = plat::PromptFileName(name, false, "Save As", filter + "All Files (*.*)|*|", ext);
    }
    return chosen;
}

CBaseDoc::Guard CBaseDoc::ConfirmSaveOver(const std::string& path) {
    switch (plat::MessageBox(
        WithPath("%s was not read completely when it was opened. Saving replaces it with only "
                 "what could be read.\nSave over it anyway? (No saves under another name.)",
                 path),
        "KIV", plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION)) {
        case plat::IDYES:
            return Guard::proceed;
        case plat::IDNO:
            return Guard::saveAs;
        default:
            return Guard::cancel;
    }
}

int CBaseDoc::AskReadOnly(const std::string& path) {
    if (!IsMarkedReadOnly(path)) return -1;
    switch (plat::MessageBox(WithPath(kReadOnlyQuestion, path), "KIV",
                             plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION)) {
        case plat::IDYES: {
            // Under the document's own name, or a new one when that is read-only too.
            const std::string& own = GetPathName();
            bool saved = own.empty() || IsMarkedReadOnly(own) ? DoSave(std::string(), true)
                                                              : DoSave(own, true);
            return saved ? 1 : 0;
        }
        default:
            // Nothing was written: the caller must not take it as saved.
            return 0;
    }
}

bool CBaseDoc::DoSave(const std::string& path, bool replace) {
    std::string target = path;
    bool prompted = false;
    if (target.empty()) {
        std::string proposed =
            GetPathName().empty() ? DocumentsFolder() + ProposedSaveName() : GetPathName();
        if (!PromptSaveName(target, proposed)) return false;
        prompted = true;
    } else {
        int readOnly = AskReadOnly(target);
        if (readOnly >= 0) return readOnly == 1;
        if (!m_strIncompletePath.empty() && target == m_strIncompletePath) {
            switch (ConfirmSaveOver(target)) {
                case Guard::proceed:
                    break;
                case Guard::saveAs:
                    if (!PromptSaveName(target, target)) return false;
                    prompted = true;
                    break;
                case Guard::cancel:
                    return false;
            }
        }
    }
    // A name picked in the save dialog is the operator's choice, the
    // incompletely read file included.
    if (!plat::Document::DoSave(target, replace)) return false;
    // Saved under another name: the file not read completely is no longer this document's.
    if (GetPathName() != m_strIncompletePath) m_strIncompletePath.clear();
    if (prompted) RenameList();
    return true;
}

bool CBaseDoc::DoFileSave() {
    bool ok;
    int readOnly = AskReadOnly(GetPathName());
    if (readOnly >= 0)
        ok = readOnly == 1;
    else
        ok = plat::Document::DoFileSave();
    if (ok) RenameList();
    return ok;
}

void CBaseDoc::OnFileSave() {
    if (!GetPathName().empty())
        DoSave(GetPathName(), true);
    else
        OnFileSaveAs();
}

void CBaseDoc::OnFileSaveAs() {
    // DoSave with no name asks for one, proposing the documents folder for an
    // untitled document, and renames the list afterwards.
    DoSave(std::string(), true);
}

bool CBaseDoc::SaveModified() {
    const std::string& path = GetPathName();
    // Untitled: the save dialog (through DoSave) starts in the documents folder.
    if (!IsMarkedReadOnly(path)) return plat::Document::SaveModified();
    if (!IsModified()) return true;
    if (plat::MessageBox(WithPath("Save %s?", path), "KIV",
                         plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES)
        return DoFileSave();
    return true;
}

void CBaseDoc::RenameList() {
    if (!m_pList) return;
    std::string name = GetTitle();
    auto dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    m_pList->SetName(name);
    // Trigger effects and the engine's descriptions name lists.
    RefreshEngineDescription();
    RevalidateEffectsInAllDocuments();
}

// ---------------------------------------------------------------------------
// Editing

int CBaseDoc::AddEffect(int index, int type, const std::string& text, const std::string& path,
                        bool update) {
    if (!m_pList) return -1;
    int result = -1;
    if (path.empty() && (type == EFFECT_WAIT || type == EFFECT_RESTART) && m_bPromptWaitRestart) {
        // The settings are asked before the row goes in: taking a cancelled row
        // out again would take the autofollow and wait rows after it along.
        if (std::unique_ptr<CEffect> effect = m_pList->CreateEffect(type)) {
            effect->m_strCueNumber = text;
            CEffectEngine* engine = GetEffectEngine();
            if (effect->Properties(engine ? engine->GetParentWindow() : nullptr) != 2)
                result = m_pList->InsertEffect(index, std::move(effect));
            else
                effect->Release(RELEASE_QUIET);
        }
    } else {
        result = path.empty() ? m_pList->NewEffect(index, type, text)
                              : m_pList->NewEffect(index, type, text, path);
    }
    if (result != -1) SetModifiedFlag(true);
    if (update) UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    return result;
}

int CBaseDoc::InsertEffect(int index, std::unique_ptr<CEffect> effect, bool update) {
    if (!effect) return -1;
    if (!m_pList) {
        effect->Release(RELEASE_QUIET);
        return -1;
    }
    int result = m_pList->InsertEffect(index == -1 ? 0 : index, std::move(effect));
    SetModifiedFlag(true);
    if (update) UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    return result;
}

void CBaseDoc::EditAttributes(int index) {
    if (index == -1 || !m_pList) return;
    if (m_pList->Attributes(index) == 1) SetModifiedFlag(true);
}

std::string CBaseDoc::GetEffectDescription(int index) const {
    CEffect* effect = m_pList ? m_pList->GetEffect(index) : nullptr;
    return effect ? effect->GetDescription() : std::string();
}

int CBaseDoc::GetEffectType(int index) const {
    CEffect* effect = m_pList ? m_pList->GetEffect(index) : nullptr;
    return effect ? effect->GetType() : EFFECT_NONE;
}

void CBaseDoc::RefreshEffects() {
    if (!m_pList) return;
    for (int i = 0; i < m_pList->GetCount(); ++i) {
        CEffect* effect = m_pList->GetEffect(i);
        int type = effect ? effect->GetType() : EFFECT_NONE;
        if (type == EFFECT_FADE || type == EFFECT_RESTART || type == EFFECT_STOP)
            RedrawEffect(effect);
    }
}

void CBaseDoc::RevalidateEffects() {
    if (!m_pList) return;
    WaitCursor wait;
    for (int i = 0; i < m_pList->GetCount(); ++i) {
        CEffect* effect = m_pList->GetEffect(i);
        if (!effect || effect->GetType() != EFFECT_TRIGGER) continue;
        effect->RefreshDescription();  // the text names the target's list and cue
        RedrawEffect(effect);
    }
}

void CBaseDoc::OnListChanged() {
    SetModifiedFlag(true);
    RefreshEngineDescription();
    UpdateAllViews(nullptr, HINT_REFRESH_ALL);
    RefreshEffects();
    RevalidateEffectsInAllDocuments();
}
