/*
 * Pins down the byte layout that Archive writes and reads, and how it fails on damaged input.
 * Expected bytes are spelled out by hand through Fixture, so a matching mistake in writer and
 * reader can't hide behind a round trip. A few small serializable classes supply versioned, linked
 * and nested objects, and many tests turn on the index sequence that classes and objects share.
 * The bad-input tables pair bytes with a small reader function and the exception cause it must
 * produce. In AddressSanitizer builds one of those tables also runs with a malloc hook that
 * records the largest allocation. The last tests go through real files in a temporary directory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Archive.h"
#include "platform/core/Files.h"
#include "support/Harness.h"

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand to match the sanitizer runtime's own function, so the signature must stay as it
// is. It returns 0 when the hooks could not be installed.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace {

using namespace plat;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Classes stored in the fixtures.

// Schema 2 added the text; schema 1 records hold only the value.
class TNote : public Object {
    PLAT_DECLARE_SERIAL(TNote)
    LONG value = 0;
    // Stays empty after loading a schema 1 record into a new note, because such a record has no
    // bytes for it.
    std::string text;
    // Keeps the schema seen while loading so tests can check it; it is 0 in a note that was never
    // loaded.
    UINT loadedSchema = 0;

    // The stream carries no field names, so both branches must go through the fields in the same
    // order and widths.
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar << value << text;
        } else {
            loadedSchema = ar.GetObjectSchema();
            ar >> value;
            // The schema of the stored record decides this, not the current one of the class.
            // Reading text from a schema 1 record would take the first byte of whatever follows as
            // a string length.
            if (loadedSchema >= 2) ar >> text;
        }
    }
};
PLAT_IMPLEMENT_SERIAL(TNote, 2)

// Refers to an object it does not own.
class TLink : public Object {
    PLAT_DECLARE_SERIAL(TLink)
    Object* target = nullptr;
    // Written after the target, so it comes out wrong if reading the target takes too many or too
    // few bytes.
    WORD mark = 0;

    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteObject(target);
            ar << mark;
        } else {
            // The result is stored without being used, because it may be an object that is still
            // loading, even this link itself. The link does not delete it, so a target first met
            // here would need another owner.
            target = ar.ReadObject();
            ar >> mark;
        }
    }
};
PLAT_IMPLEMENT_SERIAL(TLink, 1)

// Owns a nested object, followed by a value of its own.
class TBox : public Object {
    PLAT_DECLARE_SERIAL(TBox)
    std::unique_ptr<Object> child;
    // Comes after the child in the stream, so a correct value shows that the nested record ended
    // where it should.
    DWORD after = 0;
    // Taken once the child has been read, to show that the archive has gone back to the box's own
    // schema.
    UINT schemaAfterChild = 0;

    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteObject(child.get());
            ar << after;
        } else {
            // The box takes ownership before reading further, so if a later field fails, deleting
            // the box also frees the child. A null tag leaves child empty.
            child.reset(ar.ReadObject());
            schemaAfterChild = ar.GetObjectSchema();
            ar >> after;
        }
    }
};
PLAT_IMPLEMENT_SERIAL(TBox, 3)

// A record that can be named in a file but never created.
const ClassInfo kUncreatable{"TUncreatable", 1, nullptr};
// The null third member of the record is the missing factory. The bad-input case that names this
// class expects badClass.
const ClassRegistrar kUncreatableRegistrar(&kUncreatable);

// ---------------------------------------------------------------------------
// Fixtures are spelled out byte by byte from the record layout.

struct Fixture {
    // The append calls return the fixture itself, so a temporary can be filled and its bytes
    // copied out in one expression. A reference to the bytes of a temporary would dangle after
    // that statement.
    Bytes bytes;
    Fixture& B(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first: 0x1234 is appended as 34 12.
    Fixture& W(uint16_t v) { return B(uint8_t(v)).B(uint8_t(v >> 8)); }
    // Low word first, which makes the whole value little-endian: 0x89ABCDEF is appended as EF CD
    // AB 89.
    Fixture& D(uint32_t v) { return W(uint16_t(v)).W(uint16_t(v >> 16)); }
    // Adds neither a length nor a terminator; callers put the length in front themselves. A string
    // literal passed here ends at its first zero byte.
    Fixture& Raw(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // A class record: 0xFFFF, schema, name length, name.
    Fixture& NewClass(WORD schema, std::string_view name) {
        // Schema 2 of "TNote" becomes FF FF, 02 00, 05 00 and the five letters, eleven bytes in
        // all. The object's contents follow directly.
        return W(0xFFFF).W(schema).W(uint16_t(name.size())).Raw(name);
    }
};

// Runs write against a fresh storing archive and returns the bytes. No Close is needed, as a
// memory archive appends straight to the vector; the position check confirms that it counted what
// it wrote.
Bytes Store(const std::function<void(Archive&)>& write) {
    Bytes memory;
    Archive ar(Archive::store, memory);
    write(ar);
    EXPECT_EQ(ar.Position(), memory.size());
    return memory;
}

// Repeats the alphabet, so a read that starts a byte too early or late shows up as different text.
// The letters are ASCII, so n is the length in bytes and also in UTF-16 units.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + i % 26);
    return s;
}

// The largest single allocation made by fn, where the allocator can tell.
#if defined(__SANITIZE_ADDRESS__)
std::atomic<bool> gTracking{false};
// The largest request seen since the last reset; it has meaning only for the stretch where
// gTracking is on.
std::atomic<size_t> gLargest{0};

// Runs inside the allocator, possibly on several threads, so it must not allocate and keeps to
// atomics.
void OnMalloc(const volatile void*, size_t size) {
    if (!gTracking.load(std::memory_order_relaxed)) return;
    size_t seen = gLargest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this size is stored or another thread
    // has recorded one at least as large.
    while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
    }
}
// The installer takes a pair of hooks; freeing needs no bookkeeping here.
void OnFree(const volatile void*) {}

// Returns the size of the biggest request made while fn ran, or nothing if the hooks could not be
// installed. An exception from fn passes through after tracking is switched off.
std::optional<size_t> LargestAllocation(const std::function<void()>& fn) {
    // Static, so the hooks are installed once per process. They stay in place afterwards, and
    // gTracking decides whether they record.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    if (!installed) {
        fn();
        return std::nullopt;
    }
    // Reset before tracking starts, otherwise a larger value from an earlier call would be
    // reported again.
    gLargest = 0;
    gTracking = true;
    try {
        fn();
    } catch (...) {
        gTracking = false;
        throw;
    }
    gTracking = false;
    return gLargest.load();
}
#else
// Without the sanitizer fn still runs, and the empty result tells the caller to skip its size
// check.
std::optional<size_t> LargestAllocation(const std::function<void()>& fn) {
    fn();
    return std::nullopt;
}
#endif

// A loaded list can hold one object several times, so the pointers go through a set and each
// object is deleted once. A null entry is harmless to delete. Objects that are reachable only
// through a TLink target are not freed here.
void DeleteAll(const std::vector<Object*>& objects) {
    std::set<Object*> unique(objects.begin(), objects.end());
    for (Object* o : unique) delete o;
}

// ---------------------------------------------------------------------------
// Primitives

TEST(ArchiveTest, PrimitivesAreLittleEndian) {
    // The lines follow the order of the inserts below. For -2.5 the 64-bit pattern is
    // 0xC004000000000000, so its zero low half comes before 0xC0040000.
    const Bytes expected = Fixture()
                               .B(0xAB)        // BYTE
                               .W(0x1234)      // WORD
                               .W(0xFFFE)      // int16 -2
                               .D(0x89ABCDEF)  // DWORD
                               .D(0xFFFFFFFF)  // LONG -1
                               .D(0x00000001)  // BOOL TRUE
                               .D(0x55667788)  // int64, low half first
                               .D(0x11223344)
                               .D(0x3F800000)  // float 1.0
                               .D(0x00000000)  // double -2.5
                               .D(0xC0040000)
                               .bytes;
    EXPECT_EQ(Store([](Archive& ar) {
                  // The casts fix the width of what is stored: WORD(0x1234) takes two bytes,
                  // LONG(-1) takes four.
                  ar << BYTE(0xAB) << WORD(0x1234) << int16_t(-2) << DWORD(0x89ABCDEF) << LONG(-1)
                     << TRUE << int64_t(0x1122334455667788) << 1.0f << -2.5;
              }),
              expected);
}

TEST(ArchiveTest, PrimitivesRoundTripAtTheirLimits) {
    Bytes memory = Store([](Archive& ar) {
        ar << std::numeric_limits<BYTE>::max() << std::numeric_limits<WORD>::max()
           << std::numeric_limits<int16_t>::min() << std::numeric_limits<DWORD>::max()
           << std::numeric_limits<LONG>::min() << std::numeric_limits<int64_t>::min()
           << std::numeric_limits<float>::lowest() << std::numeric_limits<double>::infinity()
           << std::numeric_limits<double>::denorm_min() << -0.0;
    });
    Archive ar(Archive::load, memory);
    BYTE b;
    WORD w;
    int16_t s;
    DWORD d;
    LONG l;
    int64_t q;
    float f;
    double inf, denorm, negZero;
    // Extraction must repeat the types and order used when storing, since nothing in the bytes
    // tells one primitive from another.
    ar >> b >> w >> s >> d >> l >> q >> f >> inf >> denorm >> negZero;
    EXPECT_EQ(b, std::numeric_limits<BYTE>::max());
    EXPECT_EQ(w, std::numeric_limits<WORD>::max());
    EXPECT_EQ(s, std::numeric_limits<int16_t>::min());
    EXPECT_EQ(d, std::numeric_limits<DWORD>::max());
    EXPECT_EQ(l, std::numeric_limits<LONG>::min());
    EXPECT_EQ(q, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(f, std::numeric_limits<float>::lowest());
    EXPECT_EQ(inf, std::numeric_limits<double>::infinity());
    EXPECT_EQ(denorm, std::numeric_limits<double>::denorm_min());
    // -0.0 compares equal to 0.0, so only the sign bit shows that it survived.
    EXPECT_TRUE(negZero == 0.0 && std::signbit(negZero));
    // Nothing may be left over: this shows that the reads together took exactly as many bytes as
    // the inserts made.
    EXPECT_EQ(ar.BytesLeft(), 0u);
    EXPECT_EQ(ar.Position(), memory.size());
}

TEST(ArchiveTest, StoreAppendsToExistingMemory) {
    Bytes memory{0x01, 0x02};
    Archive ar(Archive::store, memory);
    ar << WORD(0x0403);
    EXPECT_EQ(memory, (Bytes{0x01, 0x02, 0x03, 0x04}));
    // Position counts from where this archive began: 2 after one WORD, although the vector now
    // holds four bytes.
    EXPECT_EQ(ar.Position(), 2u);
}

TEST(ArchiveTest, ReadPastTheEndThrowsAndConsumesNothing) {
    Bytes memory{0x01, 0x02, 0x03};
    Archive ar(Archive::load, memory);
    DWORD d = 0;
    try {
        // Four bytes are wanted and three are there. The read must fail as a whole instead of
        // taking the three.
        ar >> d;
        FAIL() << "no exception";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause, ArchiveException::endOfFile);
    }
    EXPECT_EQ(ar.Position(), 0u);
    WORD w = 0;
    // A failed plain read outside an object leaves the archive usable, so the first two bytes can
    // still be read as 0x0201. A failed object load behaves differently, as a later test shows.
    ar >> w;
    EXPECT_EQ(w, 0x0201);
}

TEST(ArchiveTest, WrongDirectionThrows) {
    Bytes memory{0, 0, 0, 0};
    Archive loading(Archive::load, memory);
    EXPECT_THROW(loading << DWORD(1), ArchiveException);
    Archive storing(Archive::store, memory);
    DWORD d;
    EXPECT_THROW(storing >> d, ArchiveException);
}

// ---------------------------------------------------------------------------
// Strings

TEST(ArchiveTest, StringLengthForms) {
    struct Case {
        size_t length;
        Bytes prefix;
    };
    // The cases sit on both sides of each change of form. Lengths to 254 take one byte; 0xFF
    // announces a word, used up to 65533; a word of 0xFFFF announces a DWORD. 65534 can't use the
    // word form because 0xFFFE there marks a UTF-16 string. 70000 is 0x11170, hence 70 11 01 00.
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text = Pattern(c.length);
        Bytes expected = c.prefix;
        expected.insert(expected.end(), text.begin(), text.end());
        expected.push_back(0x5A);  // what follows must start right after the text

        // The same bytes serve both directions: stored output must equal them, and they are then
        // loaded below.
        EXPECT_EQ(Store([&](Archive& ar) { ar << text << BYTE(0x5A); }), expected);

        Archive ar(Archive::load, expected);
        std::string read;
        BYTE next = 0;
        ar >> read >> next;
        EXPECT_EQ(read, text);
        EXPECT_EQ(next, 0x5A);
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }
}

TEST(ArchiveTest, StringsAreWrittenAsUtf8) {
    // The length counts bytes, not characters: four characters, of which the last takes two bytes,
    // give 5.
    EXPECT_EQ(Store([](Archive& ar) { ar << "caf\xC3\xA9"; }),
              Fixture().B(5).Raw("caf\xC3\xA9").bytes);
}

TEST(ArchiveTest, ReadsUtf16Strings) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string text;
    };
    const std::string longText = Pattern(300);
    Fixture longUtf16;
    // 0xFF and 0xFFFE mark UTF-16, and a length in the usual forms follows. 300 does not fit one
    // byte, so a second 0xFF announces the word.
    longUtf16.B(0xFF).W(0xFFFE).B(0xFF).W(300);
    for (char c : longText) longUtf16.W(uint16_t(c));

    // Lengths count 16-bit units, so the surrogate pair adds 2 to its case's length of 4. D83C
    // DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5, which is F0 9F 8E B5 in UTF-8. A lone
    // surrogate becomes U+FFFD. The last case spends a DWORD on a length of 1, so the reader must
    // not insist on the shortest form.
    const Case cases[] = {
        {"empty", Fixture().B(0xFF).W(0xFFFE).B(0).bytes, ""},
        {"ascii", Fixture().B(0xFF).W(0xFFFE).B(3).W('C').W('u').W('e').bytes, "Cue"},
        {"accents and a pair",
         Fixture().B(0xFF).W(0xFFFE).B(4).W(0x00E9).W(0x20AC).W(0xD83C).W(0xDFB5).bytes,
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"},
        {"unpaired surrogate", Fixture().B(0xFF).W(0xFFFE).B(2).W(0xD800).W('x').bytes,
         "\xEF\xBF\xBDx"},
        {"word length", longUtf16.bytes, longText},
        {"dword length", Fixture().B(0xFF).W(0xFFFE).B(0xFF).W(0xFFFF).D(1).W('z').bytes, "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = c.bytes;
        bytes.push_back(0x5A);
        Archive ar(Archive::load, bytes);
        EXPECT_EQ(ar.ReadString(), c.text);
        // Just the extra 0x5A may remain, which shows that two bytes were taken for each unit and
        // no more.
        EXPECT_EQ(ar.BytesLeft(), 1u);
    }
}

TEST(ArchiveTest, EightBitStringsThatAreNotUtf8AreWindows1252) {
    struct Case {
        Bytes bytes;
        std::string text;
    };
    // Validity as UTF-8 decides. E9 opens a three-byte sequence that never comes, and 80 and 92
    // can't start one, so those strings are converted. C3 A9 is valid and stays as it is, though
    // as Windows-1252 it would be two characters.
    const Case cases[] = {
        {Fixture().B(4).Raw("caf\xE9").bytes, "caf\xC3\xA9"},
        {Fixture().B(1).B(0x80).bytes, "\xE2\x82\xAC"},              // euro
        {Fixture().B(3).Raw("it").B(0x92).bytes, "it\xE2\x80\x99"},  // right quote
        {Fixture().B(2).Raw("\xC3\xA9").bytes, "\xC3\xA9"},          // valid UTF-8 kept
    };
    for (const Case& c : cases) {
        Bytes bytes = c.bytes;
        Archive ar(Archive::load, bytes);
        EXPECT_EQ(ar.ReadString(), c.text);
    }
}

// ---------------------------------------------------------------------------
// Counts

TEST(ArchiveTest, CountForms) {
    struct Case {
        size_t count;
        Bytes bytes;
    };
    // A word holds counts up to 0xFFFE; 0xFFFF is the escape for a DWORD, so the count 0xFFFF
    // itself already needs the long form. 0x12345 is stored as FF FF 45 23 01 00.
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345, {0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Store([&](Archive& ar) { ar.WriteCount(c.count); }), c.bytes);
        Bytes bytes = c.bytes;
        // ReadCount checks the count against the bytes that remain at the given size per item.
        // Without this filler the nonzero counts would be refused with badCount.
        bytes.resize(bytes.size() + c.count);  // one byte per item follows
        Archive ar(Archive::load, bytes);
        EXPECT_EQ(ar.ReadCount(1), c.count);
    }
}

// ---------------------------------------------------------------------------
// Objects

TEST(ArchiveTest, ClassRecordsAreFoundByName) {
    EXPECT_EQ(FindClass("TNote"), &TNote::classInfo);
    EXPECT_EQ(FindClass("TBox"), &TBox::classInfo);
    // Lookup distinguishes upper and lower case.
    EXPECT_EQ(FindClass("tnote"), nullptr);
    EXPECT_EQ(FindClass("TMissing"), nullptr);

    // Static because the registry hands back the very pointer it was given, so the records must
    // outlive this test.
    static const ClassInfo first{"TReplaced", 1, nullptr};
    static const ClassInfo second{"TReplaced", 2, nullptr};
    RegisterClass(&first);
    RegisterClass(&second);
    // When a name is registered twice, the later record is the one found.
    EXPECT_EQ(FindClass("TReplaced"), &second);

    TNote note;
    EXPECT_EQ(note.GetRuntimeClass(), &TNote::classInfo);
    EXPECT_STREQ(TNote::classInfo.name, "TNote");
    EXPECT_EQ(TNote::classInfo.schema, 2);
    // The factory returns a new object that the caller owns.
    std::unique_ptr<Object> created(TNote::classInfo.create());
    EXPECT_NE(dynamic_cast<TNote*>(created.get()), nullptr);
}

// A list of two classes with back-references and a null:
// [note1, link1 -> note1, note2, link1, null, note1]
Bytes TwoClassListFixture() {
    // Classes and objects draw from one index sequence that starts at 1: TNote 1, note1 2, TLink
    // 3, link1 4, note2 5. A tag of 0xFFFF brings a new class, the high bit plus a class index
    // starts another object of a known class, a plain index refers to an object already met, and 0
    // is null.
    Fixture f;
    f.W(6);                                     // count
    f.NewClass(2, "TNote").D(7).B(1).Raw("A");  // class 1, object 2
    f.NewClass(1, "TLink").W(2).W(0x0101);      // class 3, object 4 -> object 2
    f.W(0x8001).D(0xFFFFFFFF).B(0);             // class 1 again, object 5
    f.W(4);                                     // object 4 again
    f.W(0);                                     // null
    f.W(2);                                     // object 2 again
    return f.bytes;
}

TEST(ArchiveTest, ObjectListWithTwoClassesStoresReferences) {
    TNote note1, note2;
    note1.value = 7;
    note1.text = "A";
    note2.value = -1;
    TLink link1;
    link1.target = &note1;
    link1.mark = 0x0101;
    // The order matters: note1 comes before link1, so link1's target is written as a mere
    // reference, and the second link1 shrinks to its index.
    const std::vector<Object*> list{&note1, &link1, &note2, &link1, nullptr, &note1};
    EXPECT_EQ(Store([&](Archive& ar) { ar.WriteObjectList(list); }), TwoClassListFixture());
}

TEST(ArchiveTest, ObjectListWithTwoClassesLoadsReferences) {
    Bytes bytes = TwoClassListFixture();
    Archive ar(Archive::load, bytes);
    std::vector<Object*> list = ar.ReadObjectList();
    ASSERT_EQ(list.size(), 6u);
    auto* note1 = dynamic_cast<TNote*>(list[0]);
    auto* link1 = dynamic_cast<TLink*>(list[1]);
    auto* note2 = dynamic_cast<TNote*>(list[2]);
    // Stops the test here if a cast failed, since the checks below dereference these pointers.
    ASSERT_TRUE(note1 && link1 && note2);
    EXPECT_EQ(note1->value, 7);
    EXPECT_EQ(note1->text, "A");
    // Compares addresses: the link must point at the very note in the list, not at an equal copy.
    EXPECT_EQ(link1->target, note1);
    EXPECT_EQ(link1->mark, 0x0101);
    EXPECT_EQ(note2->value, -1);
    EXPECT_EQ(note2->text, "");
    EXPECT_EQ(list[3], link1);
    EXPECT_EQ(list[4], nullptr);
    EXPECT_EQ(list[5], note1);
    EXPECT_EQ(ar.BytesLeft(), 0u);
    // Six entries hold three objects, a null and two repeats, so deleting entry by entry would
    // free note1 and link1 twice.
    DeleteAll(list);
}

TEST(ArchiveTest, TypedObjectList) {
    // Three entries: a new note with value 1 and empty text, a null, and a reference to object 2,
    // the same note.
    Bytes bytes = Fixture().W(3).NewClass(2, "TNote").D(1).B(0).W(0).W(2).bytes;
    Archive ar(Archive::load, bytes);
    std::vector<TNote*> notes = ar.ReadObjectList<TNote>();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0]->value, 1);
    EXPECT_EQ(notes[1], nullptr);
    EXPECT_EQ(notes[2], notes[0]);
    // The list holds just one object, in its first and last entries, so one delete frees
    // everything.
    delete notes[0];

    TNote a, b;
    const std::vector<TNote*> typed{&a, &b};
    EXPECT_EQ(Store([&](Archive& out) { out.WriteObjectList(typed); }),
              Fixture().W(2).NewClass(2, "TNote").D(0).B(0).W(0x8001).D(0).B(0).bytes);
}

// An owned list is stored as the same bytes as a list of objects met the
// first time, and takes the same indices: what follows refers back to the
// objects after it by the numbers it always had.
TEST(ArchiveTest, OwnedObjectListStoresTheBytesOfAFreshList) {
    TNote a, b, after;
    a.value = 1;
    b.value = 2;
    TLink link;
    link.target = &after;
    const std::vector<TNote*> notes{&a, nullptr, &b};
    // The two variants differ in the list call alone, so a difference in the bytes can come only
    // from how the list was written.
    auto store = [&](bool owned) {
        return Store([&](Archive& ar) {
            if (owned)
                ar.WriteOwnedObjectList(notes);
            else
                ar.WriteObjectList(notes);
            // Shows which indices the list used up. Had its elements taken none, this object would
            // get index 2 and the link would refer to 2 instead of 4.
            ar.WriteObject(&after);
            ar.WriteObject(&link);
        });
    };
    Fixture f;
    f.W(3);                            // count
    f.NewClass(2, "TNote").D(1).B(0);  // class 1, object 2
    f.W(0);                            // null
    f.W(0x8001).D(2).B(0);             // object 3
    f.W(0x8001).D(0).B(0);             // object 4, after the list
    f.NewClass(1, "TLink").W(4).W(0);  // class 5, object 6 -> object 4
    const Bytes expected = f.bytes;
    EXPECT_EQ(store(false), expected);
    EXPECT_EQ(store(true), expected);
}

TEST(ArchiveTest, ObjectTakesItsIndexBeforeItsContents) {
    const Bytes fixture = Fixture().NewClass(1, "TLink").W(2).W(9).bytes;
    TLink self;
    // A link to itself is the hardest case for the order of steps: if the index were assigned
    // after the contents, storing would meet the same unknown object again and recurse without
    // end.
    self.target = &self;
    self.mark = 9;
    EXPECT_EQ(Store([&](Archive& ar) { ar.WriteObject(&self); }), fixture);

    Bytes bytes = fixture;
    Archive ar(Archive::load, bytes);
    std::unique_ptr<Object> loaded(ar.ReadObject(&TLink::classInfo));
    auto* link = dynamic_cast<TLink*>(loaded.get());
    ASSERT_NE(link, nullptr);
    // While loading, tag 2 is met inside object 2, so the pointer must be registered before
    // Serialize runs on it.
    EXPECT_EQ(link->target, link);
    EXPECT_EQ(link->mark, 9);
}

TEST(ArchiveTest, NullReference) {
    EXPECT_EQ(Store([](Archive& ar) { ar.WriteObject(nullptr); }), (Bytes{0x00, 0x00}));
    Bytes bytes{0x00, 0x00};
    Archive ar(Archive::load, bytes);
    // A null satisfies a request for a particular class and is not an error.
    EXPECT_EQ(ar.ReadObject(&TNote::classInfo), nullptr);
}

TEST(ArchiveTest, NestedObjectSeesItsStoredSchema) {
    // A box (schema 3) holding a note written by an older version (schema 1,
    // no text).
    Fixture f;
    f.NewClass(3, "TBox");
    f.NewClass(1, "TNote").D(5);  // the box's child
    f.D(0x12345678);              // the box's own value
    Bytes& bytes = f.bytes;
    Archive ar(Archive::load, bytes);
    // Outside an object there is no schema, which is reported as UINT(-1). During the load below
    // it goes from that to 3 for the box, 1 for the note, back to 3, and finally to UINT(-1)
    // again.
    EXPECT_EQ(ar.GetObjectSchema(), UINT(-1));
    std::unique_ptr<Object> loaded(ar.ReadObject());
    auto* box = dynamic_cast<TBox*>(loaded.get());
    ASSERT_NE(box, nullptr);
    auto* note = dynamic_cast<TNote*>(box->child.get());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->loadedSchema, 1u);
    EXPECT_EQ(note->value, 5);
    // If the note's schema 1 were still in force here, the fields that the box reads after its
    // child would be chosen by the wrong version.
    EXPECT_EQ(box->schemaAfterChild, 3u);
    EXPECT_EQ(box->after, 0x12345678u);
    EXPECT_EQ(ar.GetObjectSchema(), UINT(-1));
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

// Past 0x7FFE an index no longer fits the 15 bits of a tag.
TEST(ArchiveTest, BigIndexForm) {
    constexpr size_t kNotes = 0x7FFF;  // note i has index i + 2: the last one is 0x8000
    Fixture f;
    // The count is 0x8004, which still fits the plain word form.
    f.W(uint16_t(kNotes + 5));
    f.NewClass(2, "TNote").D(0).B(0);
    // Repeats the class reference with a distinct value per note, so a mix-up between notes shows
    // in the bytes.
    for (size_t i = 1; i < kNotes; ++i) f.W(0x8001).D(DWORD(i)).B(0);
    f.W(0x7FFE);                                         // note 0x7FFC: still a plain tag
    f.W(0x7FFF).D(0x7FFF);                               // note 0x7FFD
    // The long form is the word 0x7FFF followed by a DWORD. Because that word is the escape, index
    // 0x7FFF itself needs the long form too.
    f.W(0x7FFF).D(0x8000);                               // note 0x7FFE
    f.NewClass(1, "TLink").W(0).W(1);                    // class 0x8001, object 0x8002
    // In the long form the class flag is the top bit of the DWORD, so class 0x8001 becomes
    // 0x80008001. The second link itself takes index 0x8003, then refers to the first as 0x8002
    // and stores its mark.
    f.W(0x7FFF).D(0x80008001).W(0x7FFF).D(0x8002).W(2);  // class 0x8001 again -> object 0x8002

    // Owns the notes, while list below merely borrows them and may therefore name some of them
    // twice.
    std::vector<std::unique_ptr<TNote>> notes;
    std::vector<Object*> list;
    for (size_t i = 0; i < kNotes; ++i) {
        notes.push_back(std::make_unique<TNote>());
        notes.back()->value = LONG(i);
        list.push_back(notes.back().get());
    }
    list.push_back(notes[0x7FFC].get());
    list.push_back(notes[0x7FFD].get());
    list.push_back(notes[0x7FFE].get());
    TLink link1, link2;
    link1.mark = 1;
    link2.target = &link1;
    link2.mark = 2;
    list.push_back(&link1);
    list.push_back(&link2);
    EXPECT_EQ(Store([&](Archive& ar) { ar.WriteObjectList(list); }), f.bytes);

    Archive ar(Archive::load, f.bytes);
    std::vector<Object*> loaded = ar.ReadObjectList();
    ASSERT_EQ(loaded.size(), kNotes + 5);
    EXPECT_EQ(loaded[kNotes], loaded[0x7FFC]);
    EXPECT_EQ(loaded[kNotes + 1], loaded[0x7FFD]);
    EXPECT_EQ(loaded[kNotes + 2], loaded[0x7FFE]);
    // This is the note with index 0x8000, so its value checks that the long index leads to the
    // right object.
    EXPECT_EQ(dynamic_cast<TNote*>(loaded[0x7FFE])->value, 0x7FFE);
    auto* loadedLink2 = dynamic_cast<TLink*>(loaded[kNotes + 4]);
    ASSERT_NE(loadedLink2, nullptr);
    // The target was stored as a long object reference and must lead to the first link, which is
    // in the list just before.
    EXPECT_EQ(loadedLink2->target, loaded[kNotes + 3]);
    EXPECT_EQ(loadedLink2->mark, 2);
    EXPECT_EQ(ar.BytesLeft(), 0u);
    DeleteAll(loaded);
}

// ---------------------------------------------------------------------------
// Truncated and hostile input: an exception, no crash, no leak (the leak
// checker runs at exit), no allocation sized by an unchecked count.

struct BadInput {
    const char* what;
    Bytes bytes;
    // The expected cause matters as well as the throw: it shows that the input was refused at the
    // intended check and not by a later accident.
    ArchiveException::Cause cause;
    // The read to try on the bytes. It must free whatever it gets back, so that a leak points to
    // the archive.
    std::function<void(Archive&)> read;
};

// Frees the object if the read succeeds, so a case that wrongly passes is reported without also
// leaking.
void ReadOne(Archive& ar) {
    std::unique_ptr<Object> o(ar.ReadObject());
}
// Suits input whose second read must throw. If that read returned a reference to the first object,
// both pointers would own it.
void ReadTwo(Archive& ar) {
    std::unique_ptr<Object> first(ar.ReadObject());
    std::unique_ptr<Object> second(ar.ReadObject());
}
void ReadList(Archive& ar) {
    DeleteAll(ar.ReadObjectList());
}
void ReadString(Archive& ar) {
    ar.ReadString();
}

TEST(ArchiveTest, BadInputThrows) {
    const Bytes note = Fixture().NewClass(2, "TNote").D(7).B(0).bytes;  // class 1, object 2
    // Puts a good note first, so that class 1 and object 2 exist when the bytes under test refer
    // to them.
    auto after = [&note](const Bytes& more) {
        Bytes b = note;
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    // The count includes the leading note: list(2, ...) has room for one more element.
    auto list = [&note](WORD count, const Bytes& more) {
        Bytes b = Fixture().W(count).bytes;
        b.insert(b.end(), note.begin(), note.end());
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    using C = ArchiveException;
    // Sizes are chosen so that the intended check fires. Two null tags make 4 bytes, too few for a
    // count of 3, while the list that ends early holds enough bytes to pass the count and fails at
    // its third element. Four items of 4 bytes need 16 where 12 remain. A size of 0 per item would
    // put no bound on a count, so it is refused too.
    const BadInput cases[] = {
        {"empty", {}, C::endOfFile, ReadOne},
        {"one byte of a tag", {0xFF}, C::endOfFile, ReadOne},
        {"class record cut short", Fixture().W(0xFFFF).W(2).bytes, C::endOfFile, ReadOne},
        {"name longer than the data", Fixture().W(0xFFFF).W(2).W(0xFFFF).Raw("TN").bytes,
         C::endOfFile, ReadOne},
        {"unknown class", Fixture().NewClass(1, "TNone").D(0).bytes, C::badClass, ReadOne},
        {"class without factory", Fixture().NewClass(1, "TUncreatable").bytes, C::badClass,
         ReadOne},
        {"unexpected class", Fixture().NewClass(1, "TLink").W(0).W(0).bytes, C::badClass,
         [](Archive& ar) { std::unique_ptr<Object> o(ar.ReadObject(&TNote::classInfo)); }},
        {"back-reference of an unexpected class", after({0x02, 0x00}), C::badClass,
         [](Archive& ar) {
             // Registers the note as object 2. The next read meets that index but asks for a
             // TLink, so the class check has to cover references to known objects as well as new
             // ones.
             std::unique_ptr<Object> first(ar.ReadObject());
             std::unique_ptr<Object> second(ar.ReadObject(&TLink::classInfo));
         }},
        {"class index never seen", {0x01, 0x80}, C::badIndex, ReadOne},
        {"object index never seen", {0x05, 0x00}, C::badIndex, ReadOne},
        {"big class index never seen", Fixture().W(0x7FFF).D(0xFFFFFFFF).bytes, C::badIndex,
         ReadOne},
        {"big object index never seen", Fixture().W(0x7FFF).D(0x00008000).bytes, C::badIndex,
         ReadOne},
        {"big tag cut short", Fixture().W(0x7FFF).W(0).bytes, C::endOfFile, ReadOne},
        {"class index that is an object", after({0x02, 0x80}), C::badIndex, ReadTwo},
        {"object index that is a class", after({0x01, 0x00}), C::badIndex, ReadTwo},
        {"object cut short", Fixture().NewClass(2, "TNote").W(7).bytes, C::endOfFile, ReadOne},
        {"nested object cut short",
         Fixture().NewClass(3, "TBox").NewClass(2, "TNote").D(7).B(5).Raw("a").bytes, C::endOfFile,
         ReadOne},
        {"owner cut short after its nested object",
         Fixture().NewClass(3, "TBox").NewClass(2, "TNote").D(7).B(0).W(1).bytes, C::endOfFile,
         ReadOne},
        {"nested reference to its own broken owner",
         Fixture().NewClass(3, "TBox").NewClass(1, "TLink").W(2).bytes, C::endOfFile, ReadOne},
        {"list shorter than its count", list(3, {0x02, 0x00}), C::endOfFile, ReadList},
        {"list with a bad element", list(2, {0x09, 0x00}), C::badIndex, ReadList},
        {"list with a huge count", Fixture().W(0xFFFF).D(0xFFFFFFFF).W(0).bytes, C::badCount,
         ReadList},
        {"list count beyond the data", Fixture().W(3).W(0).W(0).bytes, C::badCount, ReadList},
        {"typed list with another class", list(2, Fixture().NewClass(1, "TLink").W(0).W(0).bytes),
         C::badClass, [](Archive& ar) { ar.ReadObjectList<TNote>(); }},
        {"string with a huge length", Fixture().B(0xFF).W(0xFFFF).D(0xFFFFFFFF).Raw("x").bytes,
         C::endOfFile, ReadString},
        {"string one byte short", Fixture().B(3).Raw("ab").bytes, C::endOfFile, ReadString},
        {"utf-16 string with a huge length",
         Fixture().B(0xFF).W(0xFFFE).B(0xFF).W(0xFFFF).D(0xFFFFFFFF).W('x').bytes, C::endOfFile,
         ReadString},
        {"utf-16 string with an odd byte left", Fixture().B(0xFF).W(0xFFFE).B(2).W('a').B(0).bytes,
         C::endOfFile, ReadString},
        {"utf-16 marker cut short", Fixture().B(0xFF).W(0xFFFE).bytes, C::endOfFile, ReadString},
        {"huge count", Fixture().W(0xFFFF).D(0xFFFFFFFF).bytes, C::badCount,
         [](Archive& ar) { ar.ReadCount(1); }},
        {"count of wide items beyond the data", Fixture().W(4).D(0).D(0).D(0).bytes, C::badCount,
         [](Archive& ar) { ar.ReadCount(4); }},
        {"count with no size per item", Fixture().W(2).B(0).bytes, C::badCount,
         [](Archive& ar) { ar.ReadCount(0); }},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = c.bytes;
        Archive ar(Archive::load, bytes);
        std::optional<ArchiveException::Cause> caught;
        // Only the read is measured; the copy of the bytes and the archive are made before
        // tracking starts.
        const std::optional<size_t> largest = LargestAllocation([&] {
            try {
                c.read(ar);
            } catch (const ArchiveException& e) {
                caught = e.cause;
                EXPECT_NE(std::strlen(e.what()), 0u);
            }
        });
        // Has to end the test here, since the next check dereferences the optional.
        ASSERT_TRUE(caught.has_value()) << "no exception";
        EXPECT_EQ(*caught, c.cause);
        if (largest) {
            // The oversized claims start at a name of 65535 bytes, far above this limit, so memory
            // reserved from such a claim before checking the data would be noticed.
            EXPECT_LT(*largest, 4096u);
        }
    }
}

// Reads a list of its own into one block of TNotes; the block is returned
// even when the read throws, so the test holds what was made.
std::unique_ptr<TNote[]> ReadOwnedNotes(Archive& ar, size_t& count, size_t minBytes = 6) {
    std::unique_ptr<TNote[]> block;
    // Gives the caller a defined value if the read throws before the callback runs.
    count = 0;
    try {
        // The archive passes the element count, and the callback supplies the array whose elements
        // it then fills; block keeps ownership. The default minimum of 6 equals a two-byte class
        // reference plus the four-byte value of a schema 1 note.
        ar.ReadOwnedObjectList<TNote>(minBytes, [&](size_t n) {
            count = n;
            block.reset(new TNote[n]);
            return block.get();
        });
    } catch (...) {
        // Frees the notes before the exception goes on. The count is left alone, so after a throw
        // it may be nonzero though no block exists.
        block.reset();
        throw;
    }
    return block;
}

TEST(ArchiveTest, OwnedObjectListReadsInPlaceAndKeepsTheIndices) {
    // Two lists of their own (the second names the class by reference), then
    // an object and a link back to it: the link finds it by the index it
    // took after the lists' elements.
    TNote a, b, c, after;
    a.value = 1;
    b.value = 2;
    b.text = "two";
    c.value = 3;
    TLink link;
    link.target = &after;
    link.mark = 5;
    after.value = 4;
    // Indices run through both lists: TNote 1, a 2, b 3, c 4, after 5, TLink 6, link 7. The link
    // therefore stores 5 as its target.
    Bytes bytes = Store([&](Archive& ar) {
        ar.WriteOwnedObjectList(std::vector<TNote*>{&a, &b});
        ar.WriteOwnedObjectList(std::vector<TNote*>{&c});
        ar.WriteObject(&after);
        ar.WriteObject(&link);
    });
    Archive ar(Archive::load, bytes);
    size_t count = 0;
    std::unique_ptr<TNote[]> first = ReadOwnedNotes(ar, count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(first[0].value, 1);
    EXPECT_EQ(first[1].value, 2);
    EXPECT_EQ(first[1].text, "two");
    // Elements read in place see the schema of their record just as separately created objects do.
    EXPECT_EQ(first[1].loadedSchema, 2u);
    // This list starts with the class reference 0x8001, so it loads only if the class seen in the
    // first list is still known.
    std::unique_ptr<TNote[]> second = ReadOwnedNotes(ar, count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(second[0].value, 3);
    std::unique_ptr<Object> note(ar.ReadObject(&TNote::classInfo));
    std::unique_ptr<Object> loaded(ar.ReadObject(&TLink::classInfo));
    auto* back = dynamic_cast<TLink*>(loaded.get());
    ASSERT_NE(back, nullptr);
    // The index leads to the object returned by the earlier read, which note owns; the link just
    // points at it.
    EXPECT_EQ(back->target, note.get());
    EXPECT_EQ(back->mark, 5);
    EXPECT_EQ(ar.BytesLeft(), 0u);

    // A stored schema 1 record is read as schema 1.
    Bytes old = Fixture().W(1).NewClass(1, "TNote").D(9).bytes;
    // The record ends right after the value. Trying to read a text here would run past the end and
    // throw.
    Archive oldAr(Archive::load, old);
    std::unique_ptr<TNote[]> oldNotes = ReadOwnedNotes(oldAr, count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(oldNotes[0].loadedSchema, 1u);
    EXPECT_EQ(oldNotes[0].value, 9);
}

TEST(ArchiveTest, OwnedObjectListRefusesWhatItCannotHoldAlone) {
    const Bytes one = Fixture().W(1).NewClass(2, "TNote").D(7).B(0).bytes;  // class 1, object 2
    auto then = [&one](const Fixture& more) {
        Bytes b = one;
        b.insert(b.end(), more.bytes.begin(), more.bytes.end());
        return b;
    };
    // The returned block is dropped at once; these cases are about the exception, not the notes.
    auto readList = [](Archive& ar) {
        size_t count = 0;
        ReadOwnedNotes(ar, count);
    };
    // For inputs made with then: the first list is good and sets up class 1 and object 2, and the
    // second must fail.
    auto readTwoLists = [&readList](Archive& ar) {
        readList(ar);
        readList(ar);
    };
    using C = ArchiveException;
    // An owned list needs a new object of the requested class in each slot, so nulls, repeats and
    // other classes are refused. The inputs are long enough to get past the count check where
    // another cause is expected. For the count of 4, 18 bytes remain and 4 * 6 = 24 are needed,
    // hence badCount.
    const BadInput cases[] = {
        {"null element", Fixture().W(1).W(0).D(0).B(0).bytes, C::badIndex, readList},
        {"element read before, again",
         Fixture().W(2).NewClass(2, "TNote").D(7).B(0).W(2).D(0).B(0).bytes, C::badIndex, readList},
        {"element of another class", Fixture().W(1).NewClass(1, "TLink").W(0).W(0).bytes,
         C::badClass, readList},
        {"element of an unknown class", Fixture().W(1).NewClass(1, "TNone").D(0).B(0).bytes,
         C::badClass, readList},
        {"class reference to another class",
         then(Fixture().NewClass(1, "TLink").W(0).W(0).W(1).W(0x8003).D(0).B(0)), C::badClass,
         [](Archive& ar) {
             // The good list takes indices 1 and 2 and the link makes TLink class 3, so the tag
             // 0x8003 in the second list is a valid reference, but to the wrong class.
             size_t count = 0;
             ReadOwnedNotes(ar, count);
             std::unique_ptr<Object> link(ar.ReadObject());
             ReadOwnedNotes(ar, count);
         }},
        {"class reference to an object", then(Fixture().W(1).W(0x8002).D(0).B(0)), C::badIndex,
         readTwoLists},
        {"class index never seen", Fixture().W(1).W(0x8009).D(0).B(0).bytes, C::badIndex, readList},
        {"count beyond the data", Fixture().W(4).NewClass(2, "TNote").D(7).B(0).W(0).bytes,
         C::badCount, readList},
        {"element cut short", Fixture().W(2).NewClass(2, "TNote").D(7).B(0).W(0x8001).W(1).bytes,
         C::endOfFile, readList},
        {"later reference to an element", then(Fixture().W(2)), C::badIndex,
         [&readList](Archive& ar) {
             // The note in the list took index 2, yet a later tag of 2 must fail: the caller owns
             // such elements, and the archive gives out no second pointer to them.
             readList(ar);
             std::unique_ptr<Object> o(ar.ReadObject());
         }},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = c.bytes;
        Archive ar(Archive::load, bytes);
        std::optional<ArchiveException::Cause> caught;
        try {
            c.read(ar);
        } catch (const ArchiveException& e) {
            caught = e.cause;
        }
        ASSERT_TRUE(caught.has_value()) << "no exception";
        EXPECT_EQ(*caught, c.cause);
    }
    // A failed list leaves the archive refusing further reads.
    Bytes bytes = Fixture().W(1).W(0).NewClass(2, "TNote").D(7).B(0).bytes;
    // The null element fails first and leaves a complete note record behind it. That record would
    // load normally, so the second throw comes from the archive's failed state and not from the
    // data.
    Archive ar(Archive::load, bytes);
    EXPECT_THROW(readList(ar), ArchiveException);
    EXPECT_THROW(ar.ReadObject(), ArchiveException);
}

TEST(ArchiveTest, NothingIsReadAfterAnObjectFailedToLoad) {
    // The box fails on its last field, which leaves a reference to the box
    // (object 2, deleted by now) as the next thing to read.
    Bytes bytes = Fixture().NewClass(3, "TBox").W(0).W(2).bytes;
    Archive ar(Archive::load, bytes);
    EXPECT_THROW(ar.ReadObject(), ArchiveException);
    // The box took its null child, then wanted four bytes for its last field and found two. Those
    // two are left in place, and they hold the tag for object 2.
    EXPECT_EQ(ar.BytesLeft(), 2u);
    EXPECT_THROW(ar.ReadObject(), ArchiveException);
    // Nor a plain field, though its bytes are there.
    WORD w = 0;
    // Two bytes would be enough for this WORD, so the refusal is not a lack of data.
    EXPECT_THROW(ar >> w, ArchiveException);
    EXPECT_EQ(ar.BytesLeft(), 2u);
}

TEST(ArchiveTest, NothingIsReadAfterClose) {
    Bytes memory{1, 2, 3, 4};
    Archive ar(Archive::load, memory);
    BYTE b = 0;
    ar >> b;
    EXPECT_TRUE(ar.Close());
    WORD w = 0;
    EXPECT_THROW(ar >> w, ArchiveException);
    // Even a single byte is refused although three remain, and the count of bytes left still
    // answers after Close.
    EXPECT_THROW(ar >> b, ArchiveException);
    EXPECT_EQ(ar.BytesLeft(), 3u);
}

// ---------------------------------------------------------------------------
// Files

TEST(ArchiveTest, FileStoreWritesOnCloseAndLoadReadsIt) {
    kivtest::Harness harness;
    const std::string path = harness.TempPath("show.dat");
    // Gives the path old contents, so the test can tell when the new bytes replace them.
    ASSERT_TRUE(WriteFileAtomic(path, "old", 3));

    auto out = Archive::OpenFile(Archive::store, path);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->IsStoring());
    EXPECT_EQ(out->GetFilePath(), path);
    *out << DWORD(0x04030201) << "Cue";
    Bytes onDisk;
    // Read while the archive is still open: inserted data must not reach the path before Close.
    ASSERT_TRUE(ReadWholeFile(path, onDisk));
    EXPECT_EQ(onDisk, (Bytes{'o', 'l', 'd'})) << "written before Close";
    std::string error;
    EXPECT_TRUE(out->Close(&error)) << error;
    out.reset();

    const Bytes expected = Fixture().D(0x04030201).B(3).Raw("Cue").bytes;
    ASSERT_TRUE(ReadWholeFile(path, onDisk));
    EXPECT_EQ(onDisk, expected);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(harness.TempDir()))
        ++entries;
    // Only show.dat may be in the directory; a leftover from writing the new contents would make
    // it two.
    EXPECT_EQ(entries, 1u) << "temporary file left behind";

    auto in = Archive::OpenFile(Archive::load, path);
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(in->IsLoading());
    EXPECT_EQ(in->BytesLeft(), expected.size());
    DWORD d = 0;
    std::string s;
    *in >> d >> s;
    EXPECT_EQ(d, 0x04030201u);
    EXPECT_EQ(s, "Cue");
    EXPECT_TRUE(in->Close());
}

TEST(ArchiveTest, FileStoreAbandonedOrFailedLeavesOldFile) {
    kivtest::Harness harness;
    const std::string path = harness.TempPath("show.dat");
    ASSERT_TRUE(WriteFileAtomic(path, "old", 3));
    {
        // The scope ends without Close, and the destructor must then discard the data instead of
        // saving half a file.
        auto out = Archive::OpenFile(Archive::store, path);
        ASSERT_NE(out, nullptr);
        *out << DWORD(1);
        // Destroyed without Close, as when a save throws half way.
    }
    Bytes onDisk;
    ASSERT_TRUE(ReadWholeFile(path, onDisk));
    EXPECT_EQ(onDisk, (Bytes{'o', 'l', 'd'}));

    auto out = Archive::OpenFile(Archive::store, harness.TempPath("missing/show.dat"));
    // Opening for storing succeeds even though the directory does not exist; the failure comes out
    // of Close, so callers must check its result.
    ASSERT_NE(out, nullptr);
    *out << DWORD(1);
    std::string error;
    EXPECT_FALSE(out->Close(&error));
    EXPECT_FALSE(error.empty());
    // A failed Close still ends the archive, so further inserts throw.
    EXPECT_THROW(*out << DWORD(2), ArchiveException);
}

TEST(ArchiveTest, FileLoadOfMissingFileFails) {
    kivtest::Harness harness;
    std::string error;
    // Loading differs from storing here: a missing file is reported at once, by a null result and
    // a message.
    EXPECT_EQ(Archive::OpenFile(Archive::load, harness.TempPath("none.dat"), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
