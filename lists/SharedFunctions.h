#pragma once
// Small functions the program's windows share: fonts as text, unique file
// names, file names and folders, web pages, hexadecimal text. Pure functions
// may run on any thread; OpenURL on the user-interface thread only.
#include <functional>
#include <string>

#include "platform/core/Types.h"
#include "platform/core/UniqueFile.h"
#include "platform/ui/LogFont.h"

// The font text: the fourteen fields in order, joined by commas, such as
// "-16,0,0,0,700,0,0,0,0,1,2,1,34,MS Sans Serif".
void LogFontToString(std::string& text, const plat::LOGFONT& lf);
// Clears the LOGFONT, then reads the text's pieces (split at commas) in field
// order: five decimal integers, eight bytes, the face name (at most 31
// bytes). Missing or unreadable pieces leave their fields 0; a face name that
// holds a comma is cut there. The face name is kept as written: it is
// resolved to an installed family only when a QFont is made of it.
void StringToLogFont(plat::LOGFONT& lf, const std::string& text);

// Unique file names (used by autosave) are the platform layer's.
using plat::CreateUniqueFile;
using plat::kUniqueFileCycle;
using plat::UniqueFileNaming;
using plat::UniqueFileStart;
using plat::UtcUniqueFileStart;

// The path without its extension: cut at the last "." of the last component
// (a "." in a folder name does not count); the whole path when there is none.
void StripExtension(std::string& out, const std::string& path);

// The folder of the running program, without a trailing separator.
std::string GetModuleDirectory();

// Opens the address with the desktop's URL opener. False when nothing opened it.
bool OpenURL(const std::string& address);

// Unsigned hexadecimal text, upper or lower case; empty gives 0. A character
// that is not a hexadecimal digit counts as the digit 0 in its place ("1x" is
// 0x10). Digits above the 32 bits drop out.
plat::DWORD HexTextToInt(const std::string& text);
