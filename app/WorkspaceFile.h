#pragma once
// The workspace file (".workkiv"): the saved working state of a show, read
// and written as a whole. Reading parses and checks every byte into this
// model before anything in the program changes, so a damaged file changes
// nothing; the main frame then applies the model to its windows. Writing
// makes the bytes from the model; the main frame fills the model from its
// windows first.
//
// The views' and the control bars' own records are kept as their bytes: the
// reader only needs their lengths to stay aligned, and the views read and
// write them themselves. The control-bar layouts (the dock states) are our
// own record: a 32-bit byte count, then the bytes (Qt's saved window state).
// Workspaces written by other programs cannot be read for those fields.
//
// Pure data and functions: no window, no Qt widget; any thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lists/FrameRecord.h"
#include "platform/core/Types.h"

// The kind of window a window record belongs to.
enum WorkspaceViewType : plat::LONG {
    VIEW_TYPE_EFFECTS = 0,
    VIEW_TYPE_CUES = 1,
    VIEW_TYPE_ARRAY = 2,
    VIEW_TYPE_GO = 3,
    VIEW_TYPE_NOTES = 4,
    VIEW_TYPE_CUE_STATUS = 5,
};

// The kind of a document record: 0 an effects list, anything else a cue list.
constexpr plat::LONG WORKSPACE_DOC_EFFECTS = 0;
constexpr plat::LONG WORKSPACE_DOC_CUES = 1;
// Ends the window records of a document.
constexpr plat::LONG WORKSPACE_END_MARK = 0xFFFF;

// The version every workspace is saved in, and the versions read.
constexpr double WORKSPACE_VERSION = 5.20;
bool IsAcceptedWorkspaceVersion(double version);

struct WorkspaceWindow {
    plat::LONG type = VIEW_TYPE_CUES;
    std::vector<uint8_t> view;  // the view's own record
    FrameRecord frame;
    bool operator==(const WorkspaceWindow&) const = default;
};

struct WorkspaceDocument {
    plat::LONG kind = WORKSPACE_DOC_CUES;
    std::string path;  // empty for an untitled document
    std::vector<WorkspaceWindow> windows;
    bool IsEffectsList() const { return kind == WORKSPACE_DOC_EFFECTS; }
    bool operator==(const WorkspaceDocument&) const = default;
};

struct ConsolePlacement {
    plat::LONG visible = 0;
    plat::RECT rect;  // screen coordinates; empty: centred over the main window
    bool operator==(const ConsolePlacement&) const = default;
};

struct WorkspaceFile {
    double version = WORKSPACE_VERSION;
    plat::LONG desktop = 0;
    plat::LONG timeCodeFormat = 2;
    std::string timeCodeInput;
    std::string timeCodeOutput;
    std::array<plat::LONG, 2> viewsLocked{0, 0};
    std::array<plat::LONG, 2> triggers{1, 1};
    std::array<ConsolePlacement, 2> console;  // from version 5.1 on
    plat::LONG toolBox = 1;                   // the edit desktop's Tool Box
    plat::LONG reserved = 0;
    std::string timeCodeBarFormat;  // the time-code bar's selected format text
    std::vector<uint8_t> dockState;
    std::vector<WorkspaceDocument> documents;
    std::vector<uint8_t> plugIns;  // the plug-ins' block, from version 5.11 on
    bool operator==(const WorkspaceFile&) const = default;
};

// The preamble alone: "KIV Workspace", a byte, an accepted version, a byte.
bool CheckWorkspacePreamble(const std::vector<uint8_t>& bytes, double* version = nullptr);

// Reads the whole file into `file`. False for a wrong preamble or a damaged
// body; `error` then says what broke and at which byte. `file` is only
// written on success.
bool ReadWorkspaceFile(const std::vector<uint8_t>& bytes, WorkspaceFile& file,
                       std::string* error = nullptr);

// The bytes of `file`, in the form of its version.
std::vector<uint8_t> WriteWorkspaceFile(const WorkspaceFile& file);

// The length of a view's record of `type` at the start of `bytes` in a
// workspace of `version`; -1 for an unknown type or a record cut short.
long WorkspaceViewRecordLength(plat::LONG type, double version, const uint8_t* bytes,
                               size_t size);

// The text after the last "." is "workkiv" or "wor", in any case.
bool IsWorkspaceFileName(const std::string& path);
