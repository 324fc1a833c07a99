// Opening version-4 files through the documents: imported, integrity-checked,
// untitled and modified, so the old file is never replaced unasked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "lists/EffectsDoc.h"
#include "lists/ListDocSupport.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

using listtest::Bytes;
using listtest::PlainCuesDoc;
using listtest::ReadFile;
using listtest::Record;
using listtest::WriteFile;

// An old cue record of `kind` with a path and a description; the 74-byte
// block holds the kind and zeros.
Record& OldCue(Record& r, uint16_t kind, const std::string& path, const std::string& text) {
    r.Text("1").Text(path).Text(text).Text("");
    for (int i = 0; i < 15; ++i) r.U8(0);  // act, scene, page
    r.U16(kind);
    for (int i = 2; i < 74; ++i) r.U8(0);
    return r;
}

class Version4Documents : public kivtest::QtTest {
protected:
    std::string Put(const std::string& name, const Bytes& bytes) {
        std::string path = harness.TempPath(name);
        WriteFile(path, bytes);
        return path;
    }
    kivtest::Harness harness;
    kivtest::ScriptedMessageBoxes boxes;
};

TEST_F(Version4Documents, AnOldCueFileOpensImportedUntitledAndModified) {
    Record file;
    file.Text("KIV Windows Application 4.00").U8(0).U16(2);
    OldCue(file, 1, "C:\\SOUNDS\\RAIN.WAV", "Rain");
    OldCue(file, 96, "", "skipped kind");
    const std::string path = Put("act1.kiv", file.bytes);
    boxes.AnswerAlways(plat::IDOK);

    PlainCuesDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.SetPathName(path);  // what the framework does after a successful open
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_EQ(doc.GetTitle(), "act1.kiv");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_pList->GetName(), "act1");
    ASSERT_EQ(doc.m_pList->GetCount(), 2);
    EXPECT_EQ(doc.m_pList->GetType(0), EFFECT_WAVE);
    EXPECT_EQ(doc.m_pList->GetType(1), EFFECT_END);
    // Checked once after loading: the old drive-letter path is not here.
    EXPECT_EQ(doc.m_pList->GetEffect(0)->m_bError.load(), 1);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("imported"), std::string::npos) << boxes.Texts()[0];
    EXPECT_EQ(ReadFile(path), file.bytes);

    // A save asks for a name: the old file stays as it was.
    plat::FilePromptHandler old =
        plat::SetFilePromptHandler([](std::string&, bool, const std::string&, const std::string&,
                                      const std::string&) { return false; });
    doc.OnFileSave();
    plat::SetFilePromptHandler(old);
    EXPECT_EQ(ReadFile(path), file.bytes);
}

TEST_F(Version4Documents, AnOldFileOpensOnlyAsItsOwnKindAndACutFileSaysSo) {
    Record sounds;
    sounds.Text("KIV Sound Effects File 4.00").U8(0).U16(1);
    sounds.U16(1)
        .Text("rain.wav")
        .Text("Rain")
        .U16(0)
        .U16(0)
        .U16(0)
        .U16(0)
        .U32(2750)
        .U16(0)
        .Text("");
    const std::string soundsPath = Put("lib.dat", sounds.bytes);
    boxes.AnswerAlways(plat::IDOK);
    {
        PlainCuesDoc cues;
        EXPECT_FALSE(cues.OnOpenDocument(soundsPath));
        EXPECT_EQ(boxes.Texts().back(), soundsPath + " is not a valid KIV Document");
    }
    {
        CEffectsDoc effects;
        effects.m_bAutoDelete = false;
        ASSERT_TRUE(effects.OnOpenDocument(soundsPath));
        ASSERT_EQ(effects.m_pList->GetCount(), 1);
        EXPECT_EQ(effects.GetEffectDescription(0).empty(), false);
    }
    Record cut;
    cut.Text("KIV Windows Application 4.00").U8(0).U16(3);
    OldCue(cut, 5, "", "Wait");
    OldCue(cut, 5, "", "Half");
    cut.bytes.resize(cut.bytes.size() - 30);
    const std::string cutPath = Put("cut.kiv", cut.bytes);
    PlainCuesDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(cutPath));
    EXPECT_EQ(doc.m_pList->GetCount(), 2);  // the whole record and the end row
    EXPECT_NE(boxes.Texts().back().find("ends early"), std::string::npos) << boxes.Texts().back();
}

}  // namespace
