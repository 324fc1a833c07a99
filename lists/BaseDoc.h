#pragma once
// The common document of cue lists and effects lists: it owns one engine
// list and the hidden message window through which the engine reports to it,
// reads and writes the document files (a preamble, then the list record) and
// offers the editing entry points the views and the command interface use.
//
// Files: the preamble is the header text as an archive string, 0x2C, the
// program version as an 8-byte double, 0x1A; the list record follows. A file
// whose name carries ".asd" starts with an autosave preamble, skipped on
// reading. Saving goes through the framework's atomic store; the autosave
// copy is deleted only after the new file is in place.
//
// A list the engine could not read completely opens with what was read; the
// file it came from is then never overwritten without the operator's say.
//
// Threading: user-interface thread only (the engine's notifications arrive
// through the message window's queue).
#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "platform/core/UniqueFile.h"
#include "platform/ui/Document.h"

namespace plat {
class Archive;
class CmdUI;
}  // namespace plat
class CEffect;
class CEffectList;
class CListRecord;
class CMessageWnd;
struct CPrintAttributes;

// Command id of the frame caption's modified indicator.
constexpr plat::UINT ID_INDICATOR_MODIFIED = 32869;
// The Locate Files command of both list kinds.
constexpr plat::UINT ID_LOCATE_FILES = 32935;

class CBaseDoc : public plat::Document {
public:
    CBaseDoc();
    ~CBaseDoc() override;

    // Reads the settings the document copies (again after the options change).
    void LoadSettings();

    // Added operations; the base behaviour is noted where it is not plain.
    virtual void WriteVersion(plat::Archive& ar);  // 5.20 as a double
    virtual void WriteHeader(plat::Archive& ar);   // m_strHeader
    virtual double ReadVersion(plat::Archive& ar);
    virtual void ReadHeader(plat::Archive& ar, std::string& header);
    virtual void ShowStatusMessage(const std::string& text);
    virtual plat::BOOL OnEffectFinished(CEffect* effect);
    virtual plat::BOOL RedrawEffect(CEffect* effect);
    virtual plat::BOOL OnEffectAutoStarted(int playMode, CEffect* effect);
    virtual void OnRestartCue(int cueIndex);
    virtual void OnRestart();
    virtual plat::BOOL OnEffectReleased(CEffect* effect);
    virtual void UpdateEffectStatus(CEffect* effect);
    virtual plat::BOOL AddToCueStatus(CEffect* effect);
    virtual plat::BOOL OnListCue();
    virtual plat::BOOL OnListGo();
    virtual plat::BOOL OnListPause();
    virtual plat::BOOL OnListStop();
    virtual plat::BOOL OnListSelect(int cueIndex);
    virtual plat::BOOL OnListSelectNext();
    virtual plat::BOOL OnListSelectPrevious();
    virtual plat::BOOL OnListAdvance();

    // Framework operations.
    void Serialize(plat::Archive& ar) override;
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;
    bool SaveModified() override;
    bool DoSave(const std::string& path, bool replace = true) override;
    bool DoFileSave() override;
    // The path of a document imported from an old file is not kept: it
    // stays untitled under the old file's name.
    void SetPathName(const std::string& path, bool addToRecentList = true) override;

    // File Save and File Save As.
    void OnFileSave();
    void OnFileSaveAs();

    // Editing entry points. Indexes are rows; -1 is none.
    int AddEffect(int index, int type, const std::string& text, const std::string& path,
                  bool update);
    // The list takes the effect; -1 (and the effect destroyed) when there is no
    // list, and -1 without a change for no effect.
    int InsertEffect(int index, std::unique_ptr<CEffect> effect, bool update);
    void EditAttributes(int index);
    std::string GetEffectDescription(int index) const;
    int GetEffectType(int index) const;
    // Redraws the effects whose descriptions name other cues.
    void RefreshEffects();
    // Rebuilds the descriptions of trigger effects, which name lists and cues.
    void RevalidateEffects();

    // The engine reports a change of the list as a whole: the document is
    // marked modified and every row is rebuilt.
    void OnListChanged();

    // Printing (BaseDocPrint.cpp): each effect prints as a block of text
    // whose attributes the print options choose.
    // "CuesPrinting" or "EffectsPrinting", by the list's kind.
    const char* GetPrintSection() const;
    // The print options of this kind of list, with the kind's defaults for
    // what the profile does not hold; all seven are written back.
    CPrintAttributes LoadPrintAttributes() const;
    // The block of the effect at `index`, with the options read afresh;
    // empty for a row that does not exist.
    void GetEffectPrintText(int index, std::string& text) const;
    // The number of printed lines of that block at `width` characters a line.
    int GetEffectPrintLines(int index, int width) const;
    // The sum over every effect of the list, the end-of-show row included.
    int GetTotalPrintLines(int width) const;
    // The block of an effect with the given options.
    static std::string MakeEffectPrintText(CEffect& effect, const CPrintAttributes& attributes);
    // The printed lines of a block: a line break, or a line of `width`
    // characters followed by more, ends a line; a carriage return counts
    // nothing; a last line without a break is not counted.
    static int CountPrintLines(const std::string& text, int width);

    // Writes the autosave copy of a modified document: the snapshot is taken
    // now, the file is written by the autosave writer, and the status text
    // ("Backed-up %s." or "Could not autosave file.") follows when the write
    // has ended. TRUE when nothing was to be written or the write is on its
    // way; FALSE when the copy's file could not be made.
    plat::BOOL Autosave(const std::string& header, const std::string& prefix);
    // The document kind's autosave: its header text and file-name prefix.
    virtual plat::BOOL Autosave() { return plat::TRUE; }
    // The status line of a finished autosave write (WM_AUTOSAVE_WRITTEN).
    void OnAutosaveWritten(unsigned serial);
    // Deletes the autosave copy, if any, and forgets its path.
    void DeleteAutosaveFile();
    // The autosave folder: `Settings`\`DirectoryAutosave`, or when that is
    // empty the user's data folder, which is then written into the setting.
    static std::string AutosaveFolder();
    // How autosave copies are named: from the clock, unless a test fixes it.
    static plat::UniqueFileNaming& AutosaveNaming();

    // Show integrity: trigger effects describe themselves again, then every
    // effect says whether it can play (those that cannot carry their error
    // flag, which the views mark). TRUE when every effect can.
    plat::BOOL CheckIntegrity();

    // Locate Files: finds the wave and MIDI files of the list that are not
    // where the cues say and runs the dialogs that find them. Allowed on the
    // edit desktop when the list holds more than its end-of-show row.
    void OnLocateFiles();
    bool CanLocateFiles() const;

    CEffectList* GetList() const { return m_pList; }
    CMessageWnd* GetMessageWnd() const { return m_pMessageWnd; }
    // True while the file opened was not read completely and the operator
    // has not yet agreed to save over it.
    bool IsSaveOverGuarded() const { return !m_strIncompletePath.empty(); }

    plat::BOOL m_bPrinting = 0;
    std::string m_strHeader;
    plat::BOOL m_bRecovered = 0;
    // The last open took the list read ahead of the file (CShowReadAhead)
    // instead of reading the file itself.
    bool m_bOpenedReadAhead = false;
    plat::BOOL m_bPromptWaitRestart = 1;
    std::string m_strAutosavePath;
    // Created by the derived constructor with the message window as owner;
    // it deletes itself when its window is destroyed.
    CEffectList* m_pList = nullptr;
    // Deletes itself when its window is destroyed.
    CMessageWnd* m_pMessageWnd = nullptr;
    std::string m_strListLetter;

    // True for the headers of version-4 files.
    static bool IsOldHeader(const std::string& header);

protected:
    // Reads an autosave preamble when the file's name calls for one, then the header.
    std::string ReadPreamble(plat::Archive& ar);
    // What follows the header: separator, version, end mark, list record.
    // A list that could not be read completely keeps what it read.
    void LoadBody(plat::Archive& ar);
    // The documents folder with a separator at its end, or "" when none is set.
    static std::string DocumentsFolder();

private:
    // The open of a file read ahead (CShowReadAhead): what OnOpenDocument
    // does after a clean read of the same file.
    void OpenReadAhead(CListRecord& record);
    enum class Guard { proceed, saveAs, cancel };
    // Asked before `path` is written while it is the file that was not read completely.
    Guard ConfirmSaveOver(const std::string& path);
    // The save dialog; `proposed` is the name offered. False on cancel.
    bool PromptSaveName(std::string& path, const std::string& proposed);
    bool PromptOnce(std::string& name);
    // The list takes the document's title without extension as its name.
    void RenameList();
    // The read-only question for `path`: -1 when the file is not read-only,
    // else 1 when Yes led to a save and 0 otherwise (nothing written).
    int AskReadOnly(const std::string& path);

    // Reads an old file behind its header into the list; the document comes
    // back untitled and modified, and the operator is told.
    bool ImportVersion4(plat::Archive& ar, bool sounds, const std::string& path);
    // Set while an old file is opened, until the framework names the document.
    bool m_bImported = false;

    // The path of a file opened incompletely, until the operator agrees to
    // overwrite it or the document is saved elsewhere.
    std::string m_strIncompletePath;
    // The last autosave copy deleted: the next copy takes another name.
    std::string m_strDeletedAutosavePath;
    // Bytes of the last autosave snapshot: the next one is reserved a little
    // more up front, so it is written without growing its buffer.
    size_t m_nSnapshotBytes = 0;
};
