// CUE sheets of disc images, over any bytes. A sheet that parses has sound
// tracks: numbered 1, 2, 3 ... each in a file the sheet named, each with an
// INDEX 01 after the one before in the same file. The same bytes written as
// a sheet beside a data file then open as a disc image, or are refused with
// a reason; an image that opens has a table of contents inside its data file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cd/CdDrive.h"
#include "platform/cd/CueSheet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr int32_t kDataFrames = 300;  // four seconds of silence

// A scratch folder of this process with the data file, removed when it ends.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string base = std::filesystem::temp_directory_path().string() + "/kivfuzz-XXXXXX";
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        KIV_FUZZ_CHECK(::mkdtemp(name.data()) != nullptr);
        static std::string made = name.data();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        std::ofstream(made + "/disc.bin", std::ios::binary)
            << std::string(size_t(kDataFrames) * plat::cd::kBytesPerFrame, '\0');
        return made;
    }();
    return folder;
}

void CheckSheet(const plat::cd::CueSheet& sheet) {
    KIV_FUZZ_CHECK(!sheet.tracks.empty() && sheet.tracks.size() <= 99);
    KIV_FUZZ_CHECK(!sheet.files.empty());
    for (size_t i = 0; i < sheet.tracks.size(); ++i) {
        const auto& t = sheet.tracks[i];
        KIV_FUZZ_CHECK(t.number == int(i) + 1);
        KIV_FUZZ_CHECK(t.file >= 0 && size_t(t.file) < sheet.files.size());
        KIV_FUZZ_CHECK(t.index1 >= 0);
        if (i > 0 && sheet.tracks[i - 1].file == t.file)
            KIV_FUZZ_CHECK(t.index1 > sheet.tracks[i - 1].index1);
    }
    for (const auto& f : sheet.files) KIV_FUZZ_CHECK(!f.name.empty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kivfuzz::AnswerMessageBoxes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    plat::cd::CueSheet sheet;
    std::string error;
    if (plat::cd::ParseCueSheet(text, sheet, &error))
        CheckSheet(sheet);
    else
        KIV_FUZZ_CHECK(!error.empty());

    const std::string cue = Folder() + "/disc.cue";
    std::ofstream(cue, std::ios::binary | std::ios::trunc)
        .write(text.data(), std::streamsize(size));
    error.clear();
    auto drive = plat::cd::Drive::Open(plat::cd::DriveEntry{'D', cue, true}, &error);
    if (!drive) {
        KIV_FUZZ_CHECK(!error.empty());
        return 0;
    }
    const plat::cd::Toc& toc = drive->GetToc();
    KIV_FUZZ_CHECK(!toc.Empty());
    KIV_FUZZ_CHECK(toc.leadOut <= kDataFrames + plat::cd::kLeadInFrames);
    for (const plat::cd::Track& t : toc.tracks)
        KIV_FUZZ_CHECK(t.start >= plat::cd::kLeadInFrames && t.length >= 0 &&
                       t.start + t.length <= toc.leadOut);
    return 0;
}
