#pragma once
// A document: the data behind one or more views, with a title, a path, a
// modified flag and the open, save and save-changes flows. Its template owns
// it; it is closed (and destroyed) when its last view goes. Saving writes a
// temporary file in the target's folder and renames it over the target, so
// a failed save leaves the old file as it was. User-interface thread only.
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/ui/CmdTarget.h"

namespace plat {

class Archive;
class DocTemplate;
class FrameWnd;
class View;

class Document : public CmdTarget {
public:
    Document();
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const std::string& GetTitle() const { return title_; }
    virtual void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return pathName_; }
    // Also sets the title to the file's name.
    virtual void SetPathName(const std::string& path, bool addToRecentList = true);
    bool IsModified() const { return modified_; }
    virtual void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    DocTemplate* GetDocTemplate() const { return template_; }
    const std::vector<View*>& GetViews() const { return views_; }
    void AddView(View* view);
    void RemoveView(View* view);
    // Every view but `sender` gets OnUpdate at once, in the order they were added.
    void UpdateAllViews(View* sender, LPARAM hint = 0, Object* hintObject = nullptr);

    virtual bool OnNewDocument();
    // Reads the whole file through Serialize. A file that cannot be read or
    // does not parse says why and opens nothing.
    virtual bool OnOpenDocument(const std::string& path);
    // Serializes into memory and writes the file atomically; a failure says
    // why, keeps the document modified and returns false.
    virtual bool OnSaveDocument(const std::string& path);
    // Closes every frame of the document, then the document itself.
    virtual void OnCloseDocument();
    // Asked before the document closes: true when it may go. A modified
    // document asks "Save changes to %s?" (Yes saves, No discards, Cancel keeps it).
    virtual bool SaveModified();
    // Saves under `path`, or asks for a name when `path` is empty; with
    // `replace` the document takes the new path and title.
    virtual bool DoSave(const std::string& path, bool replace = true);
    // Saves under the document's own path, or asks for one when it has none
    // or its file is read-only.
    virtual bool DoFileSave();
    // True when the frame may close: the save-changes question is asked when
    // it is the document's last frame.
    virtual bool CanCloseFrame(FrameWnd* frame);
    virtual void PreCloseFrame(FrameWnd*) {}
    virtual void Serialize(Archive&) {}
    virtual void DeleteContents() {}
    // After a view came or went; the last one going closes the document.
    virtual void OnChangedViewList();

    // The document's own commands: Save, Save As and Close.
    bool OnCmdMsg(UINT id, int code, CmdUI* ui) override;

    // Closes it when its last view goes (cleared while the document is
    // rebuilding its views).
    bool m_bAutoDelete = true;

protected:
    friend class DocTemplate;
    void SetDocTemplate(DocTemplate* t) { template_ = t; }
    // Where an untitled document is proposed to be saved, without extension.
    std::string ProposedSaveName() const;

private:
    std::string title_;
    std::string pathName_;
    bool modified_ = false;
    bool closing_ = false;
    DocTemplate* template_ = nullptr;
    std::vector<View*> views_;
};

// Whether the file at `path` carries the read-only mark (no write permission).
bool IsFileReadOnly(const std::string& path);

}  // namespace plat
