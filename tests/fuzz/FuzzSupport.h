#pragma once
// What the fuzz targets share. Each target is one LLVMFuzzerTestOneInput,
// linked either with libFuzzer (`make fuzz`) or with ReplayMain.cpp, which
// runs it over the seed corpus and the saved crash inputs in `make test`.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/core/MessageBox.h"

// A broken expectation: stops the run so that the fuzzer keeps the input.
#define KIV_FUZZ_CHECK(condition)                                                         \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                       \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace kivfuzz {

// Message boxes get the answer of their default button at once, so a target
// never waits for an operator and stays quiet.
inline void AnswerMessageBoxes() {
    plat::SetMessageBoxHandler([](const std::string&, const std::string&, plat::UINT type) {
        const plat::UINT buttons = type & 0xF;
        return buttons == plat::MB_YESNO || buttons == plat::MB_YESNOCANCEL ? plat::IDYES
                                                                            : plat::IDOK;
    });
}

// Writes the input as a file, for the readers that take a path.
inline bool WriteInputFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return bool(out.flush());
}

}  // namespace kivfuzz
