/*
 * Turns workspace bytes into a WorkspaceFile and back. The format is one sequence without field
 * names or an index, so ReadBody and WriteWorkspaceFile must name the same fields in the same
 * order, and each Read helper mirrors its Write partner. The version, read first, decides which
 * optional parts exist and how long some records are. Inside the reader, damage travels as an
 * exception, either Damage with its own position or the archive's; the two public readers turn it
 * into false.
 */
#include "app/WorkspaceFile.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Archive.h"
#include "platform/core/Strings.h"

namespace {

constexpr const char* kHeader = "KIV Workspace";
// Compared for exact equality, which works because the file holds the same binary doubles that
// these literals give.
constexpr double kAccepted[] = {5.20, 5.11, 5.1, 5.03, 5.02, 5.01, 5.0};

// Reader and writer both ask these two functions, so an optional part is present for both or for
// neither: 5.03 has no console part, 5.1 has one but no plug-ins, 5.11 has both.
bool HasConsole(double version) { return version >= 5.1; }
bool HasPlugIns(double version) { return version >= 5.11; }

// A damaged body: what broke and where.
struct Damage {
    std::string what;
    size_t at;
};

void WriteRect(plat::Archive& ar, const plat::RECT& r) {
    ar << r.left << r.top << r.right << r.bottom;
}

plat::RECT ReadRect(plat::Archive& ar) {
    plat::RECT r;
    ar >> r.left >> r.top >> r.right >> r.bottom;
    return r;
}

void WritePlacement(plat::Archive& ar, const plat::WINDOWPLACEMENT& p) {
    ar << p.length << p.flags << p.showCmd << p.ptMinPosition.x << p.ptMinPosition.y
       << p.ptMaxPosition.x << p.ptMaxPosition.y;
    WriteRect(ar, p.rcNormalPosition);
}

plat::WINDOWPLACEMENT ReadPlacement(plat::Archive& ar) {
    plat::WINDOWPLACEMENT p;
    ar >> p.length >> p.flags >> p.showCmd >> p.ptMinPosition.x >> p.ptMinPosition.y >>
        p.ptMaxPosition.x >> p.ptMaxPosition.y;
    p.rcNormalPosition = ReadRect(ar);
    return p;
}

// Our own dock-state record: a byte count, then the bytes.
void WriteBlock(plat::Archive& ar, const std::vector<uint8_t>& block) {
    ar << plat::DWORD(block.size());
    if (!block.empty()) ar.Write(block.data(), block.size());
}

std::vector<uint8_t> ReadBlock(plat::Archive& ar) {
    size_t at = ar.Position();
    plat::DWORD size = 0;
    ar >> size;
    // Checked before the vector is made, so a damaged count is reported instead of asking for up
    // to 4 GB of memory.
    if (size > ar.BytesLeft())
        throw Damage{plat::Format("a layout record of %u bytes with %zu left", size, ar.BytesLeft()),
                     at};
    std::vector<uint8_t> block(size);
    if (size != 0) ar.Read(block.data(), size);
    return block;
}

void WriteFrame(plat::Archive& ar, const FrameRecord& frame) {
    for (const FrameDesktopLayout& d : frame.desktops) {
        WriteRect(ar, d.reserved);
        ar << d.iconic;
        WritePlacement(ar, d.placement);
        WriteRect(ar, d.normal);
        WriteBlock(ar, d.normalDock);
        WriteRect(ar, d.minimised);
        WriteBlock(ar, d.minimisedDock);
    }
    ar << frame.active;
    // The flag itself is not stored. ReadBody derives it from the window type, so it must be true
    // exactly for cue and array windows, or what follows is read out of step.
    if (frame.hasVisibility) ar << frame.visible[0] << frame.visible[1];
}

FrameRecord ReadFrame(plat::Archive& ar, bool hasVisibility) {
    FrameRecord frame;
    for (FrameDesktopLayout& d : frame.desktops) {
        d.reserved = ReadRect(ar);
        ar >> d.iconic;
        d.placement = ReadPlacement(ar);
        d.normal = ReadRect(ar);
        d.normalDock = ReadBlock(ar);
        d.minimised = ReadRect(ar);
        d.minimisedDock = ReadBlock(ar);
    }
    ar >> frame.active;
    frame.hasVisibility = hasVisibility;
    if (hasVisibility) ar >> frame.visible[0] >> frame.visible[1];
    return frame;
}

void ReadPreamble(plat::Archive& ar, double& version) {
    plat::BYTE skipped = 0;
    if (ar.ReadString() != kHeader) throw Damage{"not a workspace header", 0};
    ar >> skipped >> version >> skipped;
    // The version starts at byte 15: one length byte, the 13 characters of the header and one
    // skipped byte come before it.
    if (!IsAcceptedWorkspaceVersion(version))
        throw Damage{plat::Format("version %.17g is not read", version), 15};
}

// `bytes` must be the very buffer `ar` reads, because archive positions serve as indexes into it.
WorkspaceFile ReadBody(plat::Archive& ar, const std::vector<uint8_t>& bytes) {
    WorkspaceFile file;
    ReadPreamble(ar, file.version);
    ar >> file.desktop >> file.timeCodeFormat;
    file.timeCodeInput = ar.ReadString();
    file.timeCodeOutput = ar.ReadString();
    ar >> file.viewsLocked[0] >> file.viewsLocked[1] >> file.triggers[0] >> file.triggers[1];
    if (HasConsole(file.version))
        for (ConsolePlacement& c : file.console) {
            ar >> c.visible;
            c.rect = ReadRect(ar);
        }
    ar >> file.toolBox >> file.reserved;
    file.timeCodeBarFormat = ar.ReadString();
    file.dockState = ReadBlock(ar);
    size_t countAt = ar.Position();
    plat::DWORD count = 0;
    // The smallest document takes 4 + 1 + 4 = 9 bytes, so with 100 bytes left a count of 11 passes
    // and 12 is damage, found before the loop starts.
    ar >> count;
    // A document record is at least its kind, an empty path and the end mark.
    if (count > ar.BytesLeft() / 9)
        throw Damage{plat::Format("%u documents in %zu bytes", count, ar.BytesLeft()), countAt};
    for (plat::DWORD i = 0; i < count; ++i) {
        WorkspaceDocument doc;
        ar >> doc.kind;
        doc.path = ar.ReadString();
        for (;;) {
            size_t typeAt = ar.Position();
            plat::LONG type = 0;
            ar >> type;
            if (type == WORKSPACE_END_MARK) break;
            // The view's record length: fixed by its type, or (notes) its text's.
            size_t at = ar.Position();
            // This only looks at the bytes and does not move the archive. The record is then read
            // whole, for notes with the count in front of the text.
            long length = WorkspaceViewRecordLength(type, file.version, bytes.data() + at,
                                                    bytes.size() - at);
            // -1 can mean an unknown type or an unusable length. Notes are a known type, so for
            // them it is the length, and this test has to come first.
            if (length < 0 && type == VIEW_TYPE_NOTES)
                throw Damage{"a notes record cut short", at};
            if (length < 0) throw Damage{plat::Format("unknown window type %d", type), typeAt};
            // A notes record claiming 500 bytes of text gives 504 here. Comparing first keeps a
            // damaged count from sizing the vector.
            if (size_t(length) > ar.BytesLeft())
                throw Damage{plat::Format("a window record of %ld bytes with %zu left", length,
                                          ar.BytesLeft()),
                             at};
            WorkspaceWindow window;
            window.type = type;
            window.view.resize(size_t(length));
            if (length != 0) ar.Read(window.view.data(), size_t(length));
            window.frame = ReadFrame(ar, type == VIEW_TYPE_CUES || type == VIEW_TYPE_ARRAY);
            doc.windows.push_back(std::move(window));
        }
        file.documents.push_back(std::move(doc));
    }
    if (HasPlugIns(file.version)) {
        // Every plug-in's block is its id and a byte count before its data.
        size_t blockAt = ar.Position();
        // Walks the headers in `bytes` alone, so the archive still stands at the start of the
        // block for the read below. A header at 100 with size 5 puts the next one at 113, and the
        // walk has to end exactly at the end of the file.
        for (size_t at = blockAt; at < bytes.size();) {
            if (bytes.size() - at < 8) throw Damage{"a plug-in block cut short", at};
            uint32_t size = uint32_t(bytes[at + 4]) | uint32_t(bytes[at + 5]) << 8 |
                            uint32_t(bytes[at + 6]) << 16 | uint32_t(bytes[at + 7]) << 24;
            if (size > bytes.size() - at - 8)
                throw Damage{plat::Format("plug-in data of %u bytes with %zu left", size,
                                          bytes.size() - at - 8),
                             at + 4};
            at += 8 + size;
        }
        file.plugIns.resize(ar.BytesLeft());
        if (!file.plugIns.empty()) ar.Read(file.plugIns.data(), file.plugIns.size());
    } else if (ar.BytesLeft() != 0) {
        // Before 5.11 nothing follows the documents, so even one leftover byte is damage.
        throw Damage{plat::Format("%zu bytes after the last document", ar.BytesLeft()),
                     ar.Position()};
    }
    return file;
}

}  // namespace

bool IsAcceptedWorkspaceVersion(double version) {
    return std::find(std::begin(kAccepted), std::end(kAccepted), version) != std::end(kAccepted);
}

long WorkspaceViewRecordLength(plat::LONG type, double version, const uint8_t* bytes,
                               size_t size) {
    switch (type) {
        case VIEW_TYPE_EFFECTS:
            return 16;
        case VIEW_TYPE_CUES:
            return 36;
        case VIEW_TYPE_ARRAY:
            // 5.01 gives 16 and 5.02 gives 20.
            return version >= 5.02 ? 20 : 16;
        case VIEW_TYPE_GO:
        case VIEW_TYPE_CUE_STATUS:
            return 0;
        case VIEW_TYPE_NOTES: {
            if (bytes == nullptr || size < 4) return -1;
            uint32_t length = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                              uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
            // The limit keeps the sum below within a signed 32-bit long, at most 0x7FFFFFF4.
            // Whether that much text is really there is left to ReadBody.
            if (length > 0x7FFFFFF0u) return -1;
            return long(length) + 4;
        }
        default:
            return -1;
    }
}

bool CheckWorkspacePreamble(const std::vector<uint8_t>& bytes, double* version) {
    // The preamble takes 24 bytes: 15 before the version, 8 for it and one after. Copying no more
    // keeps the check cheap for large files.
    std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + long(std::min<size_t>(bytes.size(), 24)));
    try {
        plat::Archive ar(plat::Archive::load, copy);
        double v = 0;
        ReadPreamble(ar, v);
        if (version != nullptr) *version = v;
        return true;
    } catch (const Damage&) {
        return false;
    } catch (const plat::ArchiveException&) {
        return false;
    }
}

bool ReadWorkspaceFile(const std::vector<uint8_t>& bytes, WorkspaceFile& file,
                       std::string* error) {
    std::vector<uint8_t> copy(bytes);
    // Declared outside the try so that the handler can still ask how far reading got.
    plat::Archive ar(plat::Archive::load, copy);
    try {
        // The assignment happens after ReadBody has returned, so damage found on the way leaves
        // the caller's model as it was.
        file = ReadBody(ar, copy);
        return true;
    } catch (const Damage& d) {
        if (error != nullptr) *error = plat::Format("%s at byte %zu", d.what.c_str(), d.at);
    } catch (const plat::ArchiveException& e) {
        if (error != nullptr)
            *error = plat::Format("%s at byte %zu", e.what(), ar.Position());
    }
    return false;
}

std::vector<uint8_t> WriteWorkspaceFile(const WorkspaceFile& file) {
    std::vector<uint8_t> bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    // ReadPreamble skips both single bytes without checking their values.
    ar << kHeader << plat::BYTE(0x2C) << file.version << plat::BYTE(0x1A);
    ar << file.desktop << file.timeCodeFormat;
    ar << file.timeCodeInput << file.timeCodeOutput;
    ar << file.viewsLocked[0] << file.viewsLocked[1] << file.triggers[0] << file.triggers[1];
    if (HasConsole(file.version))
        for (const ConsolePlacement& c : file.console) {
            ar << c.visible;
            WriteRect(ar, c.rect);
        }
    ar << file.toolBox << file.reserved;
    ar << file.timeCodeBarFormat;
    WriteBlock(ar, file.dockState);
    ar << plat::DWORD(file.documents.size());
    for (const WorkspaceDocument& doc : file.documents) {
        ar << doc.kind << doc.path;
        for (const WorkspaceWindow& window : doc.windows) {
            ar << window.type;
            // No length is written, so the view's size must equal what WorkspaceViewRecordLength
            // gives for this type and version. For notes, the bytes must begin with their own
            // count.
            if (!window.view.empty()) ar.Write(window.view.data(), window.view.size());
            WriteFrame(ar, window.frame);
        }
        // The reader meets this where a window type would stand, so no window type may have the
        // same value.
        ar << WORKSPACE_END_MARK;
    }
    // Written as they are, so they must already be complete blocks of id, size and data. A version
    // below 5.11 leaves them out.
    if (HasPlugIns(file.version) && !file.plugIns.empty())
        ar.Write(file.plugIns.data(), file.plugIns.size());
    return bytes;
}

bool IsWorkspaceFileName(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold in
    // a non-ASCII name, hence the cast.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "workkiv" || ext == "wor";
}
