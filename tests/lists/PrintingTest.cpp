// Printing lists: the print text of every kind of effect, its line count,
// the print options in the profile and their dialogs, the print dialog's
// Options button, and whole lists printed to PDF (read back with pdftotext)
// and shown in the print preview.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CuesViewFixture.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/BaseDoc.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "lists/ListPrinting.h"
#include "lists/PrintAttributes.h"
#include "lists/PrintDialogEx.h"
#include "lists/PrintOptionsDlg.h"
#include "lists/PrintPageLayout.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Printing.h"
#include "support/PrintingSupport.h"
#include "support/ScriptedAnswers.h"

namespace {

using cuesviewtest::CuesViewTest;
using kivtest::PdfPages;
using kivtest::ScopedPrinterSetup;
using kivtest::ScriptedDialogs;

// The arguments go to Set in field order, so they also match the field indexes 0 to 6 used further
// down: 4 is the notes and 6 the triggers. A row such as (1, 0, 1, 0, 0, 0, 0) turns on the type
// and the cue number.
CPrintAttributes Attributes(plat::BOOL type, plat::BOOL fileName, plat::BOOL cueNumber,
                            plat::BOOL patch, plat::BOOL notes, plat::BOOL scriptInfo,
                            plat::BOOL trigger) {
    CPrintAttributes a;
    a.Set(type, fileName, cueNumber, patch, notes, scriptInfo, trigger);
    return a;
}

const CPrintAttributes kNone = Attributes(0, 0, 0, 0, 0, 0, 0);
const CPrintAttributes kAll = Attributes(1, 1, 1, 1, 1, 1, 1);

// Replaces every "{name}" of `text` by its value.
std::string Expand(std::string text, const std::map<std::string, std::string>& values) {
    // The names are taken in the map's sorted order, one full pass over the text for each. A value
    // put in by an earlier pass is therefore searched again for the later names.
    for (const auto& [name, value] : values) {
        const std::string key = "{" + name + "}";
        // The search goes on behind the value just put in. Without that step a value that contains
        // its own key would be found again and again, and the loop would not end.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
            text.replace(at, key.size(), value), at += value.size();
    }
    return text;
}

// ---------------------------------------------------------------------------
// The print text of an effect

struct TextCase {
    // Shown by SCOPED_TRACE, so a failure in the table names its row.
    const char* name;
    int type;
    // Runs on the fresh effect before its details and description are read, so the expected text
    // reflects what it sets.
    std::function<void(CEffect&)> setUp;
    CPrintAttributes attributes;
    // {description}, {details} and {keyboard} stand for the effect's own texts.
    const char* text;
};

// Sets a number, a description and a path together, so that a line left out of the text is due to
// the options and not to an empty field.
void Wave(CEffect& e) {
    e.m_strCueNumber = "3";
    e.m_strDescription = "Thunder";
    e.m_strFilePath = "/show/sounds/thunder.wav";
}

class PrintText : public CuesViewTest {};

// Calls MakeEffectPrintText with explicit attributes, so these cases don't depend on what the
// profile holds. In each expected text a line break comes first, then the head line, then detail
// lines indented by five blanks.
TEST_F(PrintText, EveryTypeAndOptionPrintsItsLines) {
    const TextCase cases[] = {
        {"a wave cue with the cue list's defaults", EFFECT_WAVE, Wave,
         CPrintAttributes::CuesDefaults(), "\nQ3 Thunder\n     /show/sounds/thunder.wav\n"},
        {"the type before the description", EFFECT_WAVE, Wave, Attributes(1, 0, 1, 0, 0, 0, 0),
         "\nQ3 Wave: Thunder\n"},
        {"no number, no Q", EFFECT_WAVE,
         [](CEffect& e) {
             Wave(e);
             // The cue number option stays on while the number itself is empty. The whole "Q3 "
             // prefix has to go, not just the digits.
             e.m_strCueNumber.clear();
         },
         Attributes(0, 0, 1, 0, 0, 0, 0), "\nThunder\n"},
        {"channel 1 of a new effect", EFFECT_WAVE, Wave, Attributes(0, 0, 0, 1, 0, 0, 0),
         "\nThunder\n     Ch 1(L:5  R:5)\n"},
        {"two channels", EFFECT_WAVE,
         [](CEffect& e) {
             Wave(e);
             // Adds channel 2 next to channel 1, which a new effect already has. The print shows
             // how far a volume lies below 10000, in hundredths: 10000 prints as 0 and 8000 as 20.
             e.m_assignments.SetAssignFlag(2, 1);
             e.m_assignments.SetVolumeLeft(2, 10000);
             e.m_assignments.SetVolumeRight(2, 8000);
         },
         Attributes(0, 0, 0, 1, 0, 0, 0), "\nThunder\n     Ch 1(L:5  R:5) Ch 2(L:0  R:20)\n"},
        {"not patched", EFFECT_WAVE,
         [](CEffect& e) {
             Wave(e);
             // Channel 1 is the only channel a new effect prints, so clearing its flag leaves
             // nothing assigned. The patch line then says so instead of vanishing.
             e.m_assignments.SetAssignFlag(1, 0);
         },
         Attributes(0, 0, 0, 1, 0, 0, 0), "\nThunder\n     Not Patched\n"},
        {"a MIDI command's file name is its bytes", EFFECT_MIDI_COMMAND,
         [](CEffect& e) { e.m_strDescription = "Lights"; }, Attributes(0, 1, 0, 0, 0, 0, 0),
         "\nLights\n     {details}\n"},
        {"a memo has neither file nor mixer nor triggers", EFFECT_MEMO,
         [](CEffect& e) {
             e.m_strDescription = "House open";
             // Gives the memo a MIDI trigger on purpose. With the trigger option on, the missing
             // line shows that the effect's type decides, not an empty field.
             e.m_bHotMidi = 1;
         },
         Attributes(0, 1, 0, 1, 0, 0, 1), "\nHouse open\n"},
        {"a restart prints its details with every option off", EFFECT_RESTART, [](CEffect&) {},
         kNone, "\n{description}\n     {details}\n"},
        {"script info", EFFECT_WAVE,
         [](CEffect& e) {
             Wave(e);
             // The page stays empty, yet both dashes are printed: act "I" and scene "2" give
             // "I-2-". One filled part is enough for the line to appear.
             e.m_strAct = "I";
             e.m_strScene = "2";
         },
         Attributes(0, 0, 0, 0, 0, 1, 0), "\nThunder\n     I-2-\n"},
        {"no script info, no line", EFFECT_WAVE, Wave, Attributes(0, 0, 0, 0, 0, 1, 0),
         "\nThunder\n"},
        {"notes", EFFECT_WAVE,
         [](CEffect& e) {
             Wave(e);
             e.m_strNotes = "Watch the stage door";
         },
         Attributes(0, 0, 0, 0, 1, 0, 0), "\nThunder\n     Watch the stage door\n"},
        {"time code, keyboard and MIDI triggers", EFFECT_WAVE,
         [](CEffect& e) {
             Wave(e);
             // All three kinds of trigger are on at once, which fixes their order: time code,
             // keyboard, MIDI. The time code is padded to two digits a part, so 1, 2, 3 and 4 give
             // 01:02:03.04.
             e.m_bTimeCode = 1;
             e.m_nStampHours = 1;
             e.m_nStampMinutes = 2;
             e.m_nStampSeconds = 3;
             e.m_nStampFrames = 4;
             e.m_bHotKey = 1;
             e.m_hotKey.m_nVirtualKey = 'T';
             e.m_bHotMidi = 1;
             // The MIDI bytes print as lower-case hex with an h behind each, so 0x90, 0x3C and
             // 0x7F become "90h 3ch 7fh".
             e.m_hotMidi.m_nStatus = 0x90;
             e.m_hotMidi.m_nData1 = 0x3C;
             e.m_hotMidi.m_nData2 = 0x7F;
         },
         Attributes(0, 0, 0, 0, 0, 0, 1),
         "\nThunder\n     01:02:03.04\n     {keyboard}\n     MIDI: 90h 3ch 7fh\n"},
        {"everything, in order", EFFECT_WAVE,
         [](CEffect& e) {
             // Fills every part that a wave cue prints, to pin the order: number, type and
             // description, then file, channels, script info, notes and triggers. Data bytes below
             // 16 print as a single digit, "1h 2h", unlike the padded time code.
             Wave(e);
             e.m_strNotes = "Loud";
             e.m_strAct = "II";
             e.m_strScene = "1";
             e.m_strPage = "40";
             e.m_bHotMidi = 1;
             e.m_hotMidi.m_nStatus = 0xB0;
             e.m_hotMidi.m_nData1 = 1;
             e.m_hotMidi.m_nData2 = 2;
         },
         kAll,
         "\nQ3 Wave: Thunder\n     /show/sounds/thunder.wav\n     Ch 1(L:5  R:5)\n"
         "     II-1-40\n     Loud\n     MIDI: b0h 1h 2h\n"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds another row to the same document. The text is made from the effect
        // itself, so the earlier rows don't matter.
        CEffect* effect = AddRow(c.type);
        ASSERT_NE(effect, nullptr);
        c.setUp(*effect);
        std::string details;
        // Read after setUp, since the details of a MIDI command or a restart are compared with
        // what the effect reports at that moment.
        effect->GetDetails(details);
        const std::string expected =
            Expand(c.text, {{"description", effect->GetDescription()},
                            {"details", details},
                            {"keyboard", effect->GetKeyboardTriggerDescription()}});
        EXPECT_EQ(CBaseDoc::MakeEffectPrintText(*effect, c.attributes), expected);
    }
}

// Goes through the document instead of the static function, so here the options come from the
// profile. The first call finds nothing stored, prints with the cue defaults and writes them back,
// which the loop over the entries then checks.
TEST_F(PrintText, TheDocumentReadsTheOptionsOfItsKindAndStoresThemOnFirstUse) {
    CEffect* wave = AddRow(EFFECT_WAVE);
    Wave(*wave);
    const int row = doc->GetList()->GetIndex(wave);
    std::string text;
    doc->GetEffectPrintText(row, text);
    EXPECT_EQ(text, "\nQ3 Thunder\n     /show/sounds/thunder.wav\n");
    for (int i = 0; i < CPrintAttributes::kCount; ++i)
        EXPECT_EQ(harness.Profile().GetProfileInt("CuesPrinting", CPrintAttributes::kEntries[i], -1),
                  CPrintAttributes::CuesDefaults().Field(i))
            << CPrintAttributes::kEntries[i];
    // Read afresh for every effect.
    harness.Profile().WriteProfileInt("CuesPrinting", "FileName", 0);
    // Turning the file name off in the profile takes effect on the next call without reopening
    // anything. A cached set of options would still print the path here.
    doc->GetEffectPrintText(row, text);
    EXPECT_EQ(text, "\nQ3 Thunder\n");
    // The text is now "\nQ3 Thunder\n", and its two breaks make two lines at a width of 80.
    EXPECT_EQ(doc->GetEffectPrintLines(row, 80), 2);
    // An index past the end of the list empties the string. It still holds the last cue's text at
    // this point, so leaving it untouched would be noticed.
    doc->GetEffectPrintText(99, text);
    EXPECT_EQ(text, "");
}

// ---------------------------------------------------------------------------
// Line counts

TEST(PrintLines, CountsLineBreaksAndFullLines) {
    // A line is counted at each break and each time the width fills up. For 25 characters at width
    // 10 that is the leading break, two full lines and the closing break, which ends the remaining
    // 5 characters: 4 in all.
    struct Case {
        const char* name;
        std::string text;
        int width;
        int lines;
    };
    // An unfinished last line adds nothing, so "\nabc" counts 1. A line filled to the last column
    // counts once for being full and once more for its break, which is why 10 characters at width
    // 10 give 3 lines and not 2.
    const Case cases[] = {
        {"nothing", "", 10, 0},
        {"the leading break", "\n", 10, 1},
        {"a wave cue", "\nQ3 Thunder\n     /show/thunder.wav\n", 80, 3},
        {"25 characters wrap twice at 10", "\n" + std::string(25, 'x') + "\n", 10, 4},
        {"a full line and its break", "\n" + std::string(10, 'x') + "\n", 10, 3},
        {"carriage returns count nothing", "\r\nab\r\ncd\r\n", 10, 3},
        {"a carriage return takes no column", "\nabcd\r\r\ref\n", 8, 2},
        {"a last line without a break", "\nabc", 10, 1},
        {"characters, not bytes", "\n\xC3\xA9\xC3\xA9\xC3\xA9\n", 3, 3},
        {"characters, not bytes, short", "\n\xC3\xA9\xC3\xA9\xC3\xA9\n", 4, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBaseDoc::CountPrintLines(c.text, c.width), c.lines) << c.name;
}

// Paging relies on the two functions agreeing: if the splitter made more lines than were counted,
// text would run over the page. Each text is tried from width 1, where every character fills a
// line, up to 80, where none of them wraps.
TEST(PrintLines, ThePrintedLinesAreTheLinesCounted) {
    // Texts as the documents make them: breaks, long pieces, UTF-8.
    const std::string texts[] = {
        "\nQ3 Thunder\n     /show/thunder.wav\n",
        "\n" + std::string(25, 'x') + "\n     Ch 1(L:5  R:5) Ch 2(L:0  R:20)\n",
        "\n" + std::string(30, 'y') + "\n",
        "\nQ1 Caf\xC3\xA9 sc\xC3\xA8ne d\xC3\xA9j\xC3\xA0 vue\n     Notes\r\nmore\n",
    };
    for (const std::string& text : texts)
        for (int width : {1, 3, 10, 15, 30, 80})
            EXPECT_EQ(int(CPrintPageLayout::SplitPrintText(text, width).size()),
                      CBaseDoc::CountPrintLines(text, width))
                << width << ": " << text;
    // A cut never falls inside a character.
    for (const std::string& line :
         CPrintPageLayout::SplitPrintText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2)) {
        // Half a UTF-8 character would turn into a replacement character in the QString and come
        // back as other bytes. An unchanged round trip therefore proves that the cut lies between
        // characters.
        EXPECT_EQ(QString::fromUtf8(line.c_str()).toStdString(), line);
        EXPECT_LE(QString::fromUtf8(line.c_str()).size(), 2) << line;
    }
}

// ---------------------------------------------------------------------------
// Options in the profile and their dialogs

using Stored = std::map<std::string, int>;

// Lists just the entries that exist, so comparing the whole map also finds entries that should not
// have been written. A lookup with a default could not tell a missing entry from a stored one.
Stored Section(plat::Profile& profile, const char* section) {
    Stored values;
    for (const std::string& entry : profile.GetEntries(section))
        values[entry] = profile.GetProfileInt(section, entry, -1);
    return values;
}

void Store(plat::Profile& profile, const char* section, const Stored& values) {
    for (const auto& [entry, value] : values) profile.WriteProfileInt(section, entry, value);
}

// The harness holds the profile that Load and the dialogs use. They are given at most a section
// name, so the test and the code under test meet only in that profile.
class PrintOptions : public kivtest::QtTest {
protected:
    kivtest::Harness harness;
};

// The values an object holds before Load serve as its defaults. With the cue defaults and Notes 1
// and FileName 0 stored, the result keeps the cue number from the defaults and takes the other two
// from the profile.
TEST_F(PrintOptions, LoadReadsWithDefaultsAndWritesAllSevenBack) {
    struct Case {
        const char* name;
        const char* section;
        CPrintAttributes defaults;
        Stored before;
        CPrintAttributes loaded;
    };
    const Case cases[] = {
        {"cues, nothing stored", "CuesPrinting", CPrintAttributes::CuesDefaults(), {},
         CPrintAttributes::CuesDefaults()},
        {"effects, nothing stored", "EffectsPrinting", CPrintAttributes::EffectsDefaults(), {},
         CPrintAttributes::EffectsDefaults()},
        {"stored values win", "CuesPrinting", CPrintAttributes::CuesDefaults(),
         {{"Notes", 1}, {"FileName", 0}}, Attributes(0, 0, 1, 0, 1, 0, 0)},
        {"every value stored", "CuesPrinting", CPrintAttributes::CuesDefaults(),
         {{"Type", 1},
          {"FileName", 0},
          {"CueNumber", 0},
          {"Patch", 1},
          {"Notes", 1},
          {"ScriptInfo", 1},
          {"Trigger", 1}},
         Attributes(1, 0, 0, 1, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Load writes all seven entries, so without this the next case on the same section would
        // find the previous case's values instead of its own.
        harness.Profile().DeleteSection(c.section);
        Store(harness.Profile(), c.section, c.before);
        CPrintAttributes attributes = c.defaults;
        attributes.Load(c.section);
        EXPECT_EQ(attributes, c.loaded);
        Stored after = Section(harness.Profile(), c.section);
        // A map holds each entry once, so seven here means that nothing is missing and nothing
        // extra was written. It must hold before the loop, because operator[] would quietly add a
        // missing entry as 0.
        ASSERT_EQ(after.size(), 7u);
        for (int i = 0; i < CPrintAttributes::kCount; ++i)
            EXPECT_EQ(after[CPrintAttributes::kEntries[i]], c.loaded.Field(i));
    }
}

// Opening a dialog must not store anything, unlike Load: the cancelled cases that start with an
// empty section end with an empty one. OK writes an entry for each box the dialog has, so an
// effects list gets three entries and a cue list seven.
TEST_F(PrintOptions, TheDialogsShowWhatPrintsAndOkWritesOnlyTheirBoxes) {
    enum Kind { CUES, EFFECTS };
    struct Case {
        const char* name;
        Kind kind;
        Stored before;
        // Indexes into the print attributes: an effects dialog has 0, 1 and 3, which are the type,
        // the file name and the patch.
        std::vector<int> shown;         // fields the dialog has boxes for
        CPrintAttributes checked;       // the boxes at opening (shown fields only)
        // Must be a subset of the shown fields, because the boxes are clicked without a null
        // check. Starting from the effects defaults, clicking 0 and 3 turns the type off and the
        // patch on.
        std::vector<int> toggle;        // boxes the operator clicks
        bool ok;
        Stored after;
    };
    const std::vector<int> seven = {0, 1, 2, 3, 4, 5, 6};
    const Case cases[] = {
        {"cues before the first print", CUES, {}, seven, CPrintAttributes::CuesDefaults(), {},
         false, {}},
        // What an effects list prints when nothing is stored: its type too.
        {"effects before the first print", EFFECTS, {}, {0, 1, 3},
         CPrintAttributes::EffectsDefaults(), {}, false, {}},
        {"effects after a choice", EFFECTS, {{"Type", 0}, {"FileName", 0}, {"Patch", 1}},
         {0, 1, 3}, Attributes(0, 0, 0, 1, 0, 0, 0), {}, false,
         {{"Type", 0}, {"FileName", 0}, {"Patch", 1}}},
        {"cues OK writes all seven", CUES, {}, seven, CPrintAttributes::CuesDefaults(), {4, 6},
         true,
         {{"Type", 0},
          {"FileName", 1},
          {"CueNumber", 1},
          {"Patch", 0},
          {"Notes", 1},
          {"ScriptInfo", 0},
          {"Trigger", 1}}},
        {"effects OK writes three", EFFECTS, {}, {0, 1, 3}, CPrintAttributes::EffectsDefaults(),
         {0, 3}, true, {{"Type", 0}, {"FileName", 1}, {"Patch", 1}}},
        {"Cancel writes nothing", CUES, {{"Notes", 1}}, seven, Attributes(0, 1, 1, 0, 1, 0, 0),
         {0, 1, 2}, false, {{"Notes", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* section = c.kind == CUES ? "CuesPrinting" : "EffectsPrinting";
        // The cases share two sections, and an earlier OK leaves entries behind that would change
        // the boxes of the next dialog.
        harness.Profile().DeleteSection(section);
        Store(harness.Profile(), section, c.before);
        std::unique_ptr<CPrintOptionsDlg> dialog;
        if (c.kind == CUES)
            dialog = std::make_unique<CPrintOptionsCuesDlg>();
        else
            dialog = std::make_unique<CPrintOptionsEffectsDlg>();
        for (int field = 0; field < CPrintAttributes::kCount; ++field) {
            bool shown = std::find(c.shown.begin(), c.shown.end(), field) != c.shown.end();
            QCheckBox* box = dialog->GetCheck(field);
            // GetCheck returns null for a field without a box. This catches both a missing box and
            // one that the dialog should not offer.
            ASSERT_EQ(box != nullptr, shown) << field;
            if (box != nullptr) {
                EXPECT_EQ(box->isChecked(), c.checked.Field(field) != 0) << field;
            }
        }
        for (int field : c.toggle) dialog->GetCheck(field)->click();
        if (c.ok)
            dialog->accept();
        else
            dialog->reject();
        // Compares the complete section, so a Cancel that stored anything, or an effects dialog
        // that wrote a fourth entry, fails here.
        EXPECT_EQ(Section(harness.Profile(), section), c.after);
    }
}

// The print dialog is only built, not run, so the one dialog recorded is the one its button opens.
// The section name picks the kind, and a name that isn't recognised gets the cue options.
TEST_F(PrintOptions, TheOptionsButtonOpensTheOptionsOfTheListsKind) {
    struct Case {
        const char* section;
        const char* opened;
    };
    const Case cases[] = {{"CuesPrinting", "Print Options - Cues"},
                          {"EffectsPrinting", "Print Options - Effects"},
                          // The name must match exactly.
                          {"effectsprinting", "Print Options - Cues"}};
    for (const Case& c : cases) {
        QPrinter printer;
        CPrintDialogEx dialog(&printer, nullptr, c.section);
        ASSERT_NE(dialog.GetOptionsButton(), nullptr);
        EXPECT_EQ(dialog.GetOptionsButton()->text(), "&Options...");
        EXPECT_FALSE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_FALSE(dialog.testOption(QAbstractPrintDialog::PrintSelection));
        // Has to exist before the click, since it answers the options dialog in place of an
        // operator and records its title.
        ScriptedDialogs dialogs([](QDialog&) { return int(QDialog::Rejected); });
        dialog.GetOptionsButton()->click();
        EXPECT_EQ(dialogs.shown, std::vector<std::string>{c.opened}) << c.section;
    }
}

// ---------------------------------------------------------------------------
// Whole lists on paper

class PrintCues : public CuesViewTest {
protected:
    // Prints without asking, into a file in the harness's temporary folder. The setup has to stay
    // in place until the command returns, because that is where the print takes its target from.
    // The path comes back even if no file was written, so callers check for it.
    std::string PrintToPdf(const std::string& name) {
        const std::string path = harness.TempPath(name);
        ScopedPrinterSetup setup(kivtest::PrintToFile(path));
        Command(plat::ID_FILE_PRINT_DIRECT);
        return path;
    }
};

// The cue numbers in the order a text shows them ("Q<n> " at a line's start).
std::vector<int> CueNumbersIn(const std::string& text) {
    std::vector<int> numbers;
    // The multiline option lets ^ match at each line of a page, and the leading blanks allow for
    // the page margin. The blank after the digits makes sure that the number is complete.
    static const QRegularExpression cue(QStringLiteral("^\\s*Q(\\d+) "),
                                        QRegularExpression::MultilineOption);
    auto it = cue.globalMatch(QString::fromStdString(text));
    while (it.hasNext()) numbers.push_back(it.next().captured(1).toInt());
    return numbers;
}

// Prints 300 cues and reads the file back. The numbers are collected over all the pages and
// compared as one sequence, so a cue that is lost, printed twice or moved at a page break shows
// up.
TEST_F(PrintCues, EveryCueOfALongListIsOnAPageInOrder) {
    for (int i = 1; i <= 300; ++i) AddProbe(std::to_string(i), "Cue " + std::to_string(i));
    // A cue longer than a page goes over several pages, never out.
    doc->GetList()->GetEffect(149)->m_strDescription = std::string(12000, '#');
    doc->SetTitle("Storm.kiv");
    Open();
    // Turns down any dialog that might open and keeps its title, so the empty list afterwards
    // shows that none did.
    ScriptedDialogs dialogs([](QDialog&) { return int(QDialog::Rejected); });
    const std::string pdf = PrintToPdf("cues.pdf");
    EXPECT_TRUE(dialogs.shown.empty()) << "a direct print asks nothing";
    EXPECT_FALSE(doc->m_bPrinting);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));

    const std::vector<std::string> pages = PdfPages(pdf);
    // The pages are indexed below, and with fewer than three there would be too few page breaks to
    // say much about the paging.
    ASSERT_GE(pages.size(), 3u);
    std::vector<int> numbers;
    for (size_t p = 0; p < pages.size(); ++p) {
        // pdftotext gives the header's run of blanks back as it likes.
        const std::string page = "Page " + std::to_string(p + 1) + " of " + std::to_string(pages.size());
        const size_t title = pages[p].find("Storm.kiv");
        EXPECT_NE(title, std::string::npos) << "page " << p + 1;
        EXPECT_LT(title, pages[p].find(page)) << "page " << p + 1 << ":\n" << pages[p].substr(0, 400);
        for (int n : CueNumbersIn(pages[p])) numbers.push_back(n);
    }
    std::vector<int> expected;
    for (int i = 1; i <= 300; ++i) expected.push_back(i);
    EXPECT_EQ(numbers, expected);
    // The long cue's text came out whole.
    size_t printed = 0;
    // No other text in this list contains '#', so the sum over the pages is the number of
    // characters printed of the long description. Fewer than 12000 would mean text lost at a line
    // or page end.
    for (const std::string& page : pages) printed += size_t(std::count(page.begin(), page.end(), '#'));
    EXPECT_EQ(printed, 12000u);
    // The page count fixed before printing has to agree with the pages that were really produced.
    EXPECT_EQ(pages.size(), size_t(view->GetPrinting().m_nLastPage));
}

// Follows the whole path of an operator's choice: the print dialog opens the options, their OK
// writes the profile, and the job then reads it. The notes and the trigger are off in the cue
// defaults, so they can only be on paper because of the ticks.
TEST_F(PrintCues, TheOptionsChosenInThePrintDialogPrint) {
    CEffect* wave = AddProbe("1", "Thunder");
    wave->m_strNotes = "Wait for the blackout";
    wave->m_bHotMidi = 1;
    wave->m_hotMidi.m_nStatus = 0x90;
    wave->m_hotMidi.m_nData1 = 0x3C;
    wave->m_hotMidi.m_nData2 = 0x40;
    Open();
    const std::string pdf = harness.TempPath("options.pdf");
    // The operator opens Options, ticks Notes and Triggers, and prints to a file.
    ScriptedDialogs dialogs([&](QDialog& dialog) {
        // The handler is entered a second time while its first call is still inside the click on
        // the Options button. That nesting is why the options dialog is recorded after the print
        // dialog.
        if (auto* options = dynamic_cast<CPrintOptionsCuesDlg*>(&dialog)) {
            options->GetCheck(4)->setChecked(true);
            options->GetCheck(6)->setChecked(true);
            // The test presses OK itself, since accept() is what writes the boxes to the profile.
            options->accept();
            return int(QDialog::Accepted);
        }
        auto* print = dynamic_cast<CPrintDialogEx*>(&dialog);
        if (print == nullptr) return int(QDialog::Rejected);
        print->GetOptionsButton()->click();
        // Names the file on the dialog's own printer, which is how the choice reaches the job.
        print->printer()->setOutputFileName(QString::fromStdString(pdf));
        return int(QDialog::Accepted);
    });
    ScopedPrinterSetup setup(plat::PrinterSetup{});
    Command(plat::ID_FILE_PRINT);
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"Print", "Print Options - Cues"}));
    const std::vector<std::string> pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("Q1 Thunder"), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("Wait for the blackout"), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("MIDI: 90h 3ch 40h"), std::string::npos) << pages[0];
    // The file chosen is where the next job goes.
    EXPECT_EQ(plat::GetPrinterSetup().outputFile, pdf);
}

// Covers two ways to end without a printout: the operator cancels, or the job can't start. In both
// the document's printing flag has to be clear afterwards, or it would go on counting as printing.
TEST_F(PrintCues, CancelPrintsNothingAndAFailedJobSaysSo) {
    AddProbe("1", "Thunder");
    Open();
    {
        ScriptedDialogs dialogs([](QDialog&) { return int(QDialog::Rejected); });
        // A printer that is not there: the dialog asks where to print instead.
        plat::PrinterSetup missing;
        // A direct print normally skips the dialog. With a printer that can't be found it falls
        // back to asking, and the rejected dialog ends the command.
        missing.printerName = "no printer of this name";
        ScopedPrinterSetup setup(missing);
        Command(plat::ID_FILE_PRINT_DIRECT);
        EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Print"});
        EXPECT_FALSE(doc->m_bPrinting);
    }
    kivtest::ScriptedMessageBoxes boxes;
    boxes.Answer(plat::IDOK);
    // The folder is not created, so the output file can't be opened and the job fails at its
    // start.
    const std::string nowhere = harness.TempPath("no folder") + "/list.pdf";
    {
        ScopedPrinterSetup setup(kivtest::PrintToFile(nowhere));
        Command(plat::ID_FILE_PRINT_DIRECT);
    }
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Failed to start print job."});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(nowhere)));
    EXPECT_FALSE(doc->m_bPrinting);
}

// Counts the pages inside the preview, prints from there, and expects the file to have the same
// number. Both go through the same layout, so a difference would mean that the preview shows
// something other than what is printed.
TEST_F(PrintCues, ThePreviewShowsEveryPageAndItsPrintButtonPrints) {
    for (int i = 1; i <= 120; ++i) AddProbe(std::to_string(i), "Cue " + std::to_string(i));
    Open();
    const std::string pdf = harness.TempPath("from-preview.pdf");
    int previewPages = 0;
    bool printingWhilePreviewed = false;
    ScriptedDialogs dialogs([&](QDialog& dialog) {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(&dialog)) {
            auto* widget = preview->findChild<QPrintPreviewWidget*>();
            EXPECT_NE(widget, nullptr);
            if (widget == nullptr) return int(QDialog::Rejected);
            // Makes the widget lay out its pages at once, because the page count would otherwise
            // be read before there is a preview to count.
            widget->updatePreview();
            previewPages = widget->pageCount();
            // Read while the preview is open, and checked after the command, when the flag must be
            // off again.
            printingWhilePreviewed = doc->m_bPrinting != 0;
            // The toolbar button is found by its English text, so the test relies on Qt running
            // untranslated. Triggering it opens the print dialog inside this call, which the
            // second branch answers.
            for (QAction* action : preview->findChildren<QAction*>())
                if (action->text() == "Print") action->trigger();
            // Hands on whatever the preview decided when its button was used, instead of forcing
            // an answer.
            return preview->result();
        }
        if (auto* print = dynamic_cast<CPrintDialogEx*>(&dialog)) {
            print->printer()->setOutputFileName(QString::fromStdString(pdf));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    ScopedPrinterSetup setup(plat::PrinterSetup{});
    Command(plat::ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"Print Preview", "Print"}));
    EXPECT_TRUE(printingWhilePreviewed);
    EXPECT_FALSE(doc->m_bPrinting);
    EXPECT_GE(previewPages, 2);
    EXPECT_EQ(int(PdfPages(pdf).size()), previewPages);
}

// ---------------------------------------------------------------------------
// Effects lists

class PrintEffects : public kivtest::QtTest {
protected:
    // The unique_ptr owns the document, so its automatic deletion is turned off to keep it from
    // being deleted twice.
    PrintEffects() {
        doc = std::make_unique<CEffectsDoc>();
        doc->m_bAutoDelete = false;
        doc->SetTitle("Library.sou");
    }
    CEffect* Add(int type, const std::string& description) {
        // The raw pointer is taken before the list gets the effect, because ownedE is empty after
        // the move. The pointer handed back doesn't own the effect and is good only as long as the
        // list keeps it.
        std::unique_ptr<CEffect> ownedE = doc->GetList()->CreateEffect(type);
        CEffect* e = ownedE.get();
        e->m_strDescription = description;
        EXPECT_GE(doc->GetList()->InsertEffect(doc->GetList()->GetCount(), std::move(ownedE)), 0);
        return e;
    }
    kivtest::Harness harness;
    std::unique_ptr<CEffectsDoc> doc;
};

// Starts with an empty profile section, where the effects defaults print the type. The lines are
// counted per effect over all pages, so lines lost at a page break would lower a count.
TEST_F(PrintEffects, TheTypePrintsBeforeAnyChoiceAndLongEffectsAreNeverDropped) {
    Add(EFFECT_WAVE, "Rain")->m_strFilePath = "/sounds/rain.wav";
    // "Wave: " and 100 characters: four lines of at most 30; an empty file line.
    Add(EFFECT_WAVE, std::string(100, 'L'));
    Add(EFFECT_MEMO, "Last");
    const CPrintPageLayout layout = CListPrinting::LayoutDocument(*doc, 30, 4);
    std::vector<std::string> lines;
    std::vector<int> rows(3, 0);
    // Pages are numbered from 1, while line.effect is the effect's index from 0.
    for (int p = 1; p <= layout.GetPageCount(); ++p)
        for (const auto& line : layout.GetPage(p)) {
            lines.push_back(line.text);
            ++rows[size_t(line.effect)];
        }
    EXPECT_EQ(lines.front(), "");
    EXPECT_EQ(lines[1], "Wave: Rain");
    EXPECT_EQ(lines[2], "     /sounds/rain.wav");
    // Rain has a leading blank line, its head and its file: 3. The long one has a blank line, 106
    // characters as 30, 30, 30 and 16, and its empty file line: 6. The memo has no file line: 2.
    EXPECT_EQ(rows, (std::vector<int>{3, 6, 2}));
    EXPECT_EQ(lines.back(), "Memo: Last");
    // The first print stored the effects list's choice, type included.
    EXPECT_EQ(harness.Profile().GetProfileInt("EffectsPrinting", "Type", -1), 1);
    // An effects dialog has no box for the triggers, yet the entry exists, because the first print
    // stores all seven options and not just the three on offer.
    EXPECT_EQ(harness.Profile().GetProfileInt("EffectsPrinting", "Trigger", -1), 0);
}

}  // namespace
