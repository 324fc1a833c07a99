// A document file of any bytes opened through the document classes, as the
// File menu opens it: the first byte picks a cue list document (even) or an
// effects list document (odd), the rest is the file. A file that does not
// open must be refused with a message and leave an empty list; one that
// opens is saved, and that file opened into a fresh document and saved again
// gives the same bytes: a save and reopen never changes a show. (The first
// save may differ from the input: text that is not UTF-8, long string
// lengths for short strings and out-of-range levels are written as the
// program writes them.)
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/SoundDeviceList.h"
#include "lists/BaseDoc.h"
#include "lists/CuesDoc.h"
#include "lists/EffectsDoc.h"
#include "platform/audio/TestDevice.h"
#include "platform/core/Files.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<CBaseDoc> NewDocument(int kind) {
    std::unique_ptr<CBaseDoc> doc;
    if (kind == 0)
        doc = std::make_unique<CCuesDoc>();
    else
        doc = std::make_unique<CEffectsDoc>();
    doc->m_bAutoDelete = false;
    return doc;
}

Bytes ReadBack(const std::string& path) {
    Bytes bytes;
    KIV_FUZZ_CHECK(plat::ReadWholeFile(path, bytes));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The documents are the program's: they live beside a toolkit application.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz_document_file";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // lives as long as the process
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int kind = data[0] & 1;
    kivfuzz::AnswerMessageBoxes();
    kivtest::Harness harness;
    kivtest::EngineAtRest atRest;
    CEffectEngine engine;
    engine.SetOutputDeviceList(
        CSubMixer::MODE_WAVE,
        std::make_unique<CSoundDeviceList>(
            nullptr, 0, std::vector<plat::audio::DeviceEntry>{{"Card A", "a"}, {"Card B", "b"}},
            [](const plat::audio::DeviceEntry& entry) -> std::unique_ptr<plat::audio::Device> {
                return std::make_unique<plat::audio::TestDevice>(
                    plat::audio::WaveFormat::Pcm(11025, 2, 16), entry.description);
            }));
    const std::string input = harness.TempPath(kind == 0 ? "show.kiv" : "library.kfx");
    KIV_FUZZ_CHECK(kivfuzz::WriteInputFile(input, data + 1, size - 1));

    auto first = NewDocument(kind);
    if (!first->OnOpenDocument(input)) {
        KIV_FUZZ_CHECK(first->m_pList == nullptr || first->m_pList->GetCount() <= 1);
        first.reset();
        harness.Pump();
        return 0;
    }
    const std::string saved = harness.TempPath("saved");
    KIV_FUZZ_CHECK(first->OnSaveDocument(saved));
    const Bytes once = ReadBack(saved);

    auto second = NewDocument(kind);
    KIV_FUZZ_CHECK(second->OnOpenDocument(saved));
    KIV_FUZZ_CHECK(second->m_pList->GetCount() == first->m_pList->GetCount());
    const std::string again = harness.TempPath("again");
    KIV_FUZZ_CHECK(second->OnSaveDocument(again));
    KIV_FUZZ_CHECK(ReadBack(again) == once);
    first.reset();
    second.reset();
    harness.Pump();
    return 0;
}
