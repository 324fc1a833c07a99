#pragma once
// A document template makes the documents of one kind with their frames and
// views, knows the kind's names and file extension, and owns the documents
// it made. User-interface thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CmdTarget.h"

namespace plat {

class Document;
class FrameWnd;
class MDIChildWnd;
class View;

class DocTemplate : public CmdTarget {
public:
    // The parts of the template's text, "\n"-separated in this order.
    enum DocStringIndex {
        windowTitle,     // kind name in frame captions ("Cues")
        docName,         // base of untitled names ("Cues" -> "Cues1")
        fileNewName,     // kind offered by File New
        filterName,      // "Cue Lists (*.kiv)"
        filterExt,       // ".kiv"; several separated by ';'
        regFileTypeId,
        regFileTypeName,
    };
    enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign,
                      yesAttemptNative, yesAlreadyOpen };

    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    using FrameFactory = std::function<MDIChildWnd*()>;
    using ViewFactory = std::function<View*()>;

    DocTemplate(UINT resourceId, const std::string& docStrings, DocumentFactory makeDocument,
                FrameFactory makeFrame, ViewFactory makeView);
    ~DocTemplate() override;

    UINT GetResourceId() const { return resourceId_; }
    bool GetDocString(std::string& out, DocStringIndex index) const;
    std::string GetDocString(DocStringIndex index) const;
    // Every extension of the template, each with its dot, lower case.
    std::vector<std::string> GetExtensions() const;

    const std::vector<std::unique_ptr<Document>>& GetDocuments() const { return documents_; }
    size_t GetDocumentCount() const { return documents_.size(); }

    // Opens `path`, or makes a new untitled document when it is empty, with
    // a frame and view. Null when the document would not open.
    Document* OpenDocumentFile(const std::string& path, bool makeVisible = true);
    Document* CreateNewDocument();
    // A frame with a view of `doc`; `other` (may be null) is the frame it
    // is modelled on. Null when it cannot be made.
    MDIChildWnd* CreateNewFrame(Document* doc, FrameWnd* other);
    void InitialUpdateFrame(FrameWnd* frame, Document* doc, bool makeVisible = true);
    // "Cues1", "Cues2", ... for untitled documents.
    void SetDefaultTitle(Document* doc);
    Confidence MatchDocType(const std::string& path, Document*& match) const;

    // Destroys the document (its frames must be gone).
    void RemoveDocument(Document* doc);
    bool SaveAllModified();
    void CloseAllDocuments(bool endSession);

private:
    UINT resourceId_;
    std::vector<std::string> strings_;
    DocumentFactory makeDocument_;
    FrameFactory makeFrame_;
    ViewFactory makeView_;
    std::vector<std::unique_ptr<Document>> documents_;
    int untitledCount_ = 0;
};

}  // namespace plat
