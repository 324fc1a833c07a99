#pragma once
// Files and paths. Every file the system writes goes through WriteFileAtomic so
// that a crash or a full disk never leaves a half-written document behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Writes to a temporary file in the target's folder, flushes it to disk and
// renames it over the target. On failure the old file is left as it was.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size,
                     std::string* error = nullptr);
// The two halves of WriteFileAtomic, for a writer that decides in between
// whether the file is still wanted: the first writes and flushes a temporary
// file beside `path` and names it in `temporary`; the second renames it over
// `path` (and removes it when that fails). Remove an unwanted one yourself.
bool WriteTemporaryFile(const std::string& path, const void* data, size_t size,
                        std::string& temporary, std::string* error = nullptr);
bool CommitTemporaryFile(const std::string& temporary, const std::string& path,
                         std::string* error = nullptr);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out,
                   std::string* error = nullptr);
bool FileExists(const std::string& path);

// Paths are stored as written; on reading a backslash separates too.
std::string NormalizeSeparators(const std::string& path);
// Absolute when it starts with '/' or a drive letter ("C:").
bool IsAbsolutePath(const std::string& path);
bool HasDriveLetter(const std::string& path);
// Last component, splitting on '/' and '\'.
std::string FileNameOf(const std::string& path);
// Everything before the last separator (no trailing separator), "" when none.
std::string FolderOf(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder of the running executable: plug-ins load from here only.
std::string ProgramFolder();
// $XDG_CONFIG_HOME/Lumbrik/KIV and $XDG_STATE_HOME/Lumbrik/KIV, created on demand.
std::string ConfigFolder();
std::string StateFolder();
// $XDG_DATA_HOME/Lumbrik/KIV, created on demand: the user's own data.
std::string DataFolder();
bool MakeFolders(const std::string& path);

}  // namespace plat
