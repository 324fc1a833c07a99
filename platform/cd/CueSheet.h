#pragma once
// The CUE sheet of a disc image, read to check an image before libcdio opens
// it: libcdio reads the data file named after the sheet whatever the sheet
// names, and reports made-up lengths for tracks past the end of that file.
//
// Only what the check needs is kept: the FILE lines and each track's number,
// mode and INDEX 01. Other commands (REM, TITLE, PREGAP, FLAGS, ...) are
// skipped. A sheet is text from outside: every line is checked, nothing is
// allocated on a number read from it, and a bad one gives false with the
// reason. Free functions, any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::cd {

struct CueSheet {
    struct File {
        std::string name;  // as written, quotes removed
        std::string type;  // "BINARY", "WAVE", ... upper case
    };
    struct Track {
        int number = 0;
        bool audio = false;
        int file = 0;         // index into files
        int32_t index1 = -1;  // frames from the start of its file
    };
    std::vector<File> files;
    std::vector<Track> tracks;
};

// Sheets longer than this are no sheets.
constexpr size_t kMaxCueSheetBytes = 1 << 20;

// False with a short English reason in `error` for a text that is not a CUE
// sheet this reader understands: no track, a track without INDEX 01, track
// numbers not rising from 1 to 99, an INDEX 01 before the previous track's in
// the same file, a line it cannot read.
bool ParseCueSheet(std::string_view text, CueSheet& sheet, std::string* error);

}  // namespace plat::cd
