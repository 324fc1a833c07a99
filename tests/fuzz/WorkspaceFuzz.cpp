// Workspace files over any bytes. A file is read whole or refused with the
// place it broke; nothing is half-read. What is read writes back to bytes
// that read again to the same workspace.
#include <cstdint>
#include <string>
#include <vector>

#include "app/WorkspaceFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    WorkspaceFile file;
    file.desktop = -7;  // a refused file leaves the model as it was
    std::string error;
    if (!ReadWorkspaceFile(bytes, file, &error)) {
        KIV_FUZZ_CHECK(!error.empty());
        KIV_FUZZ_CHECK(file.desktop == -7);
        return 0;
    }
    KIV_FUZZ_CHECK(CheckWorkspacePreamble(bytes));
    KIV_FUZZ_CHECK(IsAcceptedWorkspaceVersion(file.version));
    WorkspaceFile again;
    KIV_FUZZ_CHECK(ReadWorkspaceFile(WriteWorkspaceFile(file), again, &error));
    KIV_FUZZ_CHECK(again == file);
    return 0;
}
