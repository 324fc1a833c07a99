/*
 * Stores and loads a graph of objects as little-endian bytes in a memory buffer, either the
 * caller's or the archive's own, which OpenFile fills from a file or Close writes to one. New
 * classes and new objects take numbers from one shared sequence, and later mentions are written as
 * that number. Loading must therefore fill loaded_ in the very order in which storing gave the
 * numbers out. Serialize calls back into the archive, so records nest, and schema_ holds the class
 * version of the innermost one. An exception from Serialize during loading sets failed_, after
 * which CheckMode refuses further use.
 */
#include "platform/core/Archive.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/core/Files.h"
#include "platform/core/Strings.h"

namespace plat {

namespace {

// A class tag is 0x8000 with an index below 0x7FFF, so it reaches 0xFFFE at most and cannot be
// taken for the new-class tag. 0x7FFF as a tag says that a 32-bit index follows.
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kBigIndexTag = 0x7FFF;
constexpr WORD kClassTagBit = 0x8000;
constexpr DWORD kBigClassBit = 0x80000000;
constexpr DWORD kMaxIndex = 0x7FFFFFFF;
// A length equal to an escape value is no longer a plain length and has to go out in the next
// wider form.
constexpr BYTE kByteLengthEscape = 0xFF;
constexpr WORD kWordLengthEscape = 0xFFFF;
// This value is taken from the WORD lengths of strings, so WriteString moves to the DWORD form at
// 0xFFFE, one earlier than WriteCount does.
constexpr WORD kUtf16Marker = 0xFFFE;

const char* CauseText(ArchiveException::Cause cause) {
    switch (cause) {
        case ArchiveException::endOfFile:
            return "unexpected end of file";
        case ArchiveException::badIndex:
            return "bad object reference";
        case ArchiveException::badClass:
            return "unknown or unexpected class";
        case ArchiveException::badSchema:
            return "unsupported class version";
        case ArchiveException::badCount:
            return "count larger than the data";
        case ArchiveException::badTag:
            return "bad tag";
        case ArchiveException::generic:
            break;
    }
    return "archive error";
}

}  // namespace

ArchiveException::ArchiveException(Cause c, std::string detail) : cause(c), message_(CauseText(c)) {
    if (!detail.empty()) message_ += ": " + detail;
}

// Storing appends to what the buffer already holds, and start_ lets Position count from there. The
// buffer is kept by pointer and must outlive the archive.
Archive::Archive(Mode mode, std::vector<uint8_t>& memory)
    : mode_(mode), memory_(&memory), start_(mode == store ? memory.size() : 0) {}

Archive::Archive(Mode mode, const std::string& path)
    : mode_(mode), memory_(&ownBuffer_), path_(path) {}

// Writes nothing: what was stored for a file stays in memory until Close is called.
Archive::~Archive() = default;

std::unique_ptr<Archive> Archive::OpenFile(Mode mode, const std::string& path, std::string* error) {
    std::unique_ptr<Archive> archive(new Archive(mode, path));
    // A file to load is read whole before anything is parsed. Storing does not touch the disk
    // here, so a bad path shows only in Close.
    if (mode == load && !ReadWholeFile(path, archive->ownBuffer_, error)) return nullptr;
    return archive;
}

bool Archive::Close(std::string* error) {
    // A second Close does not write again; it repeats the result of the first.
    if (closed_) {
        if (!closeResult_ && error) *error = "archive already closed after a failed write";
        return closeResult_;
    }
    // Set before the write, so a failed write is not tried again and CheckMode refuses further
    // fields either way.
    closed_ = true;
    if (mode_ == store && memory_ == &ownBuffer_)
        closeResult_ = WriteFileAtomic(path_, ownBuffer_.data(), ownBuffer_.size(), error);
    return closeResult_;
}

size_t Archive::BytesLeft() const {
    return mode_ == load ? memory_->size() - pos_ : 0;
}

size_t Archive::Position() const {
    return mode_ == load ? pos_ : memory_->size() - start_;
}

void Archive::CheckMode(Mode wanted) const {
    if (closed_) throw ArchiveException(ArchiveException::generic, "archive is closed");
    if (failed_)
        throw ArchiveException(ArchiveException::generic, "archive unusable after a failed load");
    if (mode_ != wanted)
        throw ArchiveException(ArchiveException::generic, wanted == load
                                                              ? "reading from a storing archive"
                                                              : "writing to a loading archive");
}

namespace {

// Appends to the stored bytes. A snapshot of a large show writes a million
// small fields on the user-interface thread: this stays in this file, where
// it is inlined.
inline void Append(std::vector<uint8_t>& memory, const void* data, size_t size) {
    // Growing may move the buffer, so data must not point into it, and no pointer into it may be
    // kept across a write.
    const size_t at = memory.size();
    memory.resize(at + size);
    std::memcpy(memory.data() + at, data, size);
}

}  // namespace

void Archive::Write(const void* data, size_t size) {
    CheckMode(store);
    if (size == 0) return;
    Append(*memory_, data, size);
}

void Archive::Read(void* data, size_t size) {
    CheckMode(load);
    // Tested before anything is copied, so a read that is too long leaves both the target and the
    // position as they were.
    if (size > BytesLeft()) throw ArchiveException(ArchiveException::endOfFile);
    if (size == 0) return;
    std::memcpy(data, memory_->data() + pos_, size);
    pos_ += size;
}

template <class U>
void Archive::WriteLE(U v) {
    // The flags are tested here so that the normal case makes no call; CheckMode then chooses the
    // message and throws.
    if (mode_ != store || closed_ || failed_) CheckMode(store);
    uint8_t bytes[sizeof(U)];
    // Shifting gives the same bytes on any host: the WORD 0x1234 is stored as 34 12.
    for (size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    Append(*memory_, bytes, sizeof bytes);
}

Archive& Archive::operator<<(BYTE v) {
    WriteLE<uint8_t>(v);
    return *this;
}
Archive& Archive::operator<<(WORD v) {
    WriteLE<uint16_t>(v);
    return *this;
}
Archive& Archive::operator<<(int16_t v) {
    WriteLE<uint16_t>(uint16_t(v));
    return *this;
}
Archive& Archive::operator<<(DWORD v) {
    WriteLE<uint32_t>(v);
    return *this;
}
Archive& Archive::operator<<(LONG v) {
    WriteLE<uint32_t>(uint32_t(v));
    return *this;
}
Archive& Archive::operator<<(int64_t v) {
    WriteLE<uint64_t>(uint64_t(v));
    return *this;
}
Archive& Archive::operator<<(float v) {
    // The bit pattern is stored, not a converted number, so negative zero and NaN keep their bits.
    WriteLE(std::bit_cast<uint32_t>(v));
    return *this;
}
Archive& Archive::operator<<(double v) {
    WriteLE(std::bit_cast<uint64_t>(v));
    return *this;
}

void Archive::WriteString(std::string_view s) {
    CheckMode(store);
    const size_t n = s.size();
    // A length of 200 is written as C8, 300 as FF 2C 01, and 70000 as FF FF FF 70 11 01 00.
    if (n < kByteLengthEscape) {
        WriteLE<uint8_t>(uint8_t(n));
    } else if (n < kUtf16Marker) {
        WriteLE<uint8_t>(kByteLengthEscape);
        WriteLE<uint16_t>(uint16_t(n));
    } else {
        if (n > 0xFFFFFFFFu) throw ArchiveException(ArchiveException::generic, "string too long");
        WriteLE<uint8_t>(kByteLengthEscape);
        WriteLE<uint16_t>(kWordLengthEscape);
        WriteLE<uint32_t>(uint32_t(n));
    }
    if (n > 0) Append(*memory_, s.data(), n);
}

// One byte below 0xFF, else 0xFF and a WORD below 0xFFFF, else 0xFF 0xFFFF and
// a DWORD. 0xFF 0xFFFE in front marks UTF-16; the length that follows it is
// in code units and uses the same scheme, where 0xFFFE is a plain length.
size_t Archive::ReadStringLength(bool* wide) {
    *wide = false;
    const BYTE b = ReadLE<uint8_t>();
    if (b < kByteLengthEscape) return b;
    WORD w = ReadLE<uint16_t>();
    if (w == kUtf16Marker) {
        *wide = true;
        const BYTE b2 = ReadLE<uint8_t>();
        if (b2 < kByteLengthEscape) return b2;
        w = ReadLE<uint16_t>();
    }
    if (w < kWordLengthEscape) return w;
    return ReadLE<uint32_t>();
}

std::string Archive::ReadString() {
    CheckMode(load);
    bool wide = false;
    const size_t n = ReadStringLength(&wide);
    const size_t bytes = wide ? n * 2 : n;  // n < 2^32: no overflow
    // The length comes from the data, so it is compared with what is left before any text is built
    // from it.
    if (bytes > BytesLeft())
        throw ArchiveException(ArchiveException::endOfFile, "string longer than the data");
    const uint8_t* data = memory_->data() + pos_;
    pos_ += bytes;
    if (!wide) return TextFromFileBytes(std::string_view(reinterpret_cast<const char*>(data), n));
    std::u16string units(n, u'\0');
    // Code units are stored low byte first: 41 00 is U+0041.
    for (size_t i = 0; i < n; ++i) units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    return Utf16ToUtf8(units.data(), units.size());
}

void Archive::WriteCount(size_t count) {
    CheckMode(store);
    if (count < kWordLengthEscape) {
        WriteLE<uint16_t>(uint16_t(count));
    } else {
        if (count > 0xFFFFFFFFu)
            throw ArchiveException(ArchiveException::generic, "count too large");
        WriteLE<uint16_t>(kWordLengthEscape);
        WriteLE<uint32_t>(uint32_t(count));
    }
}

// Gives a count that the remaining bytes can hold, so the caller may reserve memory for it.
// minBytesPerItem is the smallest size an item can have; a larger value than that would refuse
// good data.
size_t Archive::ReadCount(size_t minBytesPerItem) {
    CheckMode(load);
    size_t count = ReadLE<uint16_t>();
    if (count == kWordLengthEscape) count = ReadLE<uint32_t>();
    if (minBytesPerItem == 0) minBytesPerItem = 1;
    // Dividing avoids the overflow that count * minBytesPerItem could have. With 10 bytes left and
    // 4 per item, 10 / 4 = 2, so a count of 3 is refused.
    if (count > BytesLeft() / minBytesPerItem)
        throw ArchiveException(ArchiveException::badCount,
                               Format("%zu items announced, %zu bytes left", count, BytesLeft()));
    return count;
}

// Loading ignores the returned number, since the place in loaded_ gives it, but calls this to keep
// the same limit as storing. Each call there goes with one push_back to loaded_.
DWORD Archive::TakeIndex() {
    if (nextIndex_ > kMaxIndex)
        throw ArchiveException(ArchiveException::generic, "too many objects in one archive");
    return nextIndex_++;
}

// Class 5 is written as the WORD 0x8005 and object 5 as 0x0005. Index 40000 does not fit: the WORD
// 0x7FFF goes first, then 0x80009C40 for a class or 0x00009C40 for an object.
void Archive::WriteReference(DWORD index, bool isClass) {
    if (index < kBigIndexTag) {
        WriteLE<uint16_t>(uint16_t(isClass ? (kClassTagBit | index) : index));
    } else {
        WriteLE<uint16_t>(kBigIndexTag);
        WriteLE<uint32_t>(isClass ? (kBigClassBit | index) : index);
    }
}

void Archive::WriteObject(const Object* object) {
    CheckMode(store);
    if (object == nullptr) {
        WriteLE<uint16_t>(0);
        return;
    }
    // Objects are known by address, so they must stay alive until storing ends: a new object at a
    // freed address would be written as a reference to the old one.
    if (auto it = storedObjects_.find(object); it != storedObjects_.end()) {
        WriteReference(it->second, false);
        return;
    }
    WriteNewObject(object, true);
}

// Writes a full record: the class, new or by reference, then the contents. Without remember the
// address is not kept, so no reference to the object can follow, but it still takes an index, as
// ReadOwnedObject does when loading.
void Archive::WriteNewObject(const Object* object, bool remember) {
    CheckMode(store);
    const ClassInfo* info = object->GetRuntimeClass();
    if (auto it = storedClasses_.find(info); it != storedClasses_.end()) {
        WriteReference(it->second, true);
    } else {
        const size_t nameLength = std::strlen(info->name);
        if (nameLength >= kWordLengthEscape)
            throw ArchiveException(ArchiveException::generic, "class name too long");
        WriteLE<uint16_t>(kNewClassTag);
        WriteLE<uint16_t>(info->schema);
        WriteLE<uint16_t>(uint16_t(nameLength));
        if (nameLength > 0) Append(*memory_, info->name, nameLength);
        storedClasses_.emplace(info, TakeIndex());
    }
    // The object takes its index before its contents so that references back
    // to it from inside are written as references.
    const DWORD index = TakeIndex();
    if (remember) storedObjects_.emplace(object, index);
    // Serialize may store further objects, each of which sets schema_ to its own version; the
    // outer one is put back for the fields that follow.
    const UINT outerSchema = schema_;
    schema_ = info->schema;
    // Serialize is used for storing and loading alike and is not const, hence the cast.
    const_cast<Object*>(object)->Serialize(*this);
    schema_ = outerSchema;
}

Object* Archive::ReadObject(const ClassInfo* expected) {
    bool created = false;
    return ReadObjectImpl(expected, &created);
}

namespace {

// Two descriptors with equal names count as one class. The match is exact: a class derived from
// the expected one is refused.
bool SameClass(const ClassInfo* a, const ClassInfo* b) {
    return a == b || std::strcmp(a->name, b->name) == 0;
}

struct IndexTag {
    bool isClass;
    DWORD index;
};

// A reference tag as WriteReference writes it: an index with the class bit,
// in the tag itself or, past the tag's range, in the 32-bit value after it.
IndexTag SplitIndexTag(WORD tag, DWORD big) {
    // The class bit sits at the top of whichever value holds the index: 0x8005 gives class 5, and
    // 0x7FFF with 0x80009C40 gives class 40000.
    if (tag == kBigIndexTag) return {(big & kBigClassBit) != 0, big & ~kBigClassBit};
    return {(tag & kClassTagBit) != 0, DWORD(tag & ~kClassTagBit)};
}

}  // namespace

// Reads a null, a reference to an earlier object, or a class followed by the contents of a new
// object. Only for a new object is created set, and then the caller owns the result. A referenced
// object already has an owner, so deleting it here would free it twice.
Object* Archive::ReadObjectImpl(const ClassInfo* expected, bool* created) {
    CheckMode(load);
    *created = false;
    const WORD tag = ReadLE<uint16_t>();
    const ClassInfo* info = nullptr;
    WORD schema = 0;
    if (tag == kNewClassTag) {
        schema = ReadLE<uint16_t>();
        const WORD nameLength = ReadLE<uint16_t>();
        if (nameLength > BytesLeft())
            throw ArchiveException(ArchiveException::endOfFile, "class name longer than the data");
        std::string name(reinterpret_cast<const char*>(memory_->data() + pos_), nameLength);
        pos_ += nameLength;
        info = FindClass(name);
        if (info == nullptr) throw ArchiveException(ArchiveException::badClass, name);
        if (info->create == nullptr)
            throw ArchiveException(ArchiveException::badClass, name + " cannot be created");
        TakeIndex();
        ReserveLoadedEntries();
        // The class comes before its object in the table. If a file starts with two objects of one
        // class, the class is 1 and the objects are 2 and 3.
        loaded_.push_back({info, nullptr, schema});
    } else {
        const auto [isClass, index] =
            SplitIndexTag(tag, tag == kBigIndexTag ? ReadLE<uint32_t>() : 0);
        // Zero is the null pointer, which is why indexes start at 1 and entry n lies at loaded_[n
        // - 1].
        if (!isClass && index == 0) return nullptr;
        // Only entries already read can be named, so a forward reference ends here.
        if (index == 0 || index > loaded_.size())
            throw ArchiveException(ArchiveException::badIndex, Format("index %u", index));
        const Loaded& entry = loaded_[index - 1];
        if (!isClass) {
            if (entry.heldByList)
                throw ArchiveException(ArchiveException::badIndex,
                                       Format("index %u is held by its list alone", index));
            if (entry.object == nullptr)
                throw ArchiveException(ArchiveException::badIndex,
                                       Format("index %u is a class, not an object", index));
            if (expected && !SameClass(entry.object->GetRuntimeClass(), expected))
                throw ArchiveException(ArchiveException::badClass, Format("index %u", index));
            return entry.object;
        }
        if (entry.classInfo == nullptr)
            throw ArchiveException(ArchiveException::badIndex,
                                   Format("index %u is an object, not a class", index));
        // Copied out of the entry, because loaded_ grows below and may move it.
        info = entry.classInfo;
        schema = entry.schema;
    }
    if (expected && !SameClass(info, expected))
        throw ArchiveException(ArchiveException::badClass,
                               Format("%s where %s was expected", info->name, expected->name));

    std::unique_ptr<Object> object(info->create());
    if (!object) throw ArchiveException(ArchiveException::badClass, info->name);
    TakeIndex();
    // Entered before Serialize, so that a reference from inside, as in a cycle, finds the object.
    // At that moment it is only partly loaded. The table does not own it.
    loaded_.push_back({nullptr, object.get(), schema});
    const UINT outerSchema = schema_;
    schema_ = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        // The object, and whatever it had taken, is deleted on the way out while
        // the index table still points at it: nothing may be read afterwards.
        failed_ = true;
        schema_ = outerSchema;
        throw;
    }
    schema_ = outerSchema;
    *created = true;
    return object.release();
}

void Archive::ReserveLoadedEntries() {
    // The index table grows by one entry per object: a large show holds
    // hundreds of thousands, and growing the table copies it each time. An
    // object's record takes at least a tag and a field or two.
    constexpr size_t kBytesPerObject = 16;
    constexpr size_t kMostReserved = size_t(1) << 20;
    // Runs for new classes only, which is enough: the first entry of the table is always a class.
    // With 1600000 bytes left it reserves 100001 entries; the upper limit stops a huge file from
    // claiming more memory than that at the start.
    if (loaded_.capacity() == 0)
        loaded_.reserve(std::min(BytesLeft() / kBytesPerObject + 1, kMostReserved));
}

// Loads into an object the caller already has, so nothing is created and the class needs no create
// function. The record has the same form as in ReadObjectImpl, but a null or a reference to an
// object is refused, as neither has contents to load.
void Archive::ReadOwnedObject(const ClassInfo& expected, Object& object) {
    CheckMode(load);
    const WORD tag = ReadLE<uint16_t>();
    WORD schema = 0;
    if (tag == kNewClassTag) {
        schema = ReadLE<uint16_t>();
        const WORD nameLength = ReadLE<uint16_t>();
        if (nameLength > BytesLeft())
            throw ArchiveException(ArchiveException::endOfFile, "class name longer than the data");
        const std::string_view name(reinterpret_cast<const char*>(memory_->data() + pos_),
                                    nameLength);
        pos_ += nameLength;
        // Resolved as any class record is, so later references to it find the
        // class that loading by name would.
        const ClassInfo* info = FindClass(name);
        if (info == nullptr) throw ArchiveException(ArchiveException::badClass, std::string(name));
        if (!SameClass(info, &expected))
            throw ArchiveException(ArchiveException::badClass,
                                   Format("%s where %s was expected", info->name, expected.name));
        TakeIndex();
        ReserveLoadedEntries();
        loaded_.push_back({info, nullptr, schema});
    } else {
        const auto [isClass, index] =
            SplitIndexTag(tag, tag == kBigIndexTag ? ReadLE<uint32_t>() : 0);
        if (!isClass)
            throw ArchiveException(ArchiveException::badIndex,
                                   index == 0 ? std::string("null element in a list of its own")
                                              : Format("index %u: an element of a list of its "
                                                       "own read before",
                                                       index));
        if (index == 0 || index > loaded_.size())
            throw ArchiveException(ArchiveException::badIndex, Format("index %u", index));
        const Loaded& entry = loaded_[index - 1];
        if (entry.classInfo == nullptr)
            throw ArchiveException(ArchiveException::badIndex,
                                   Format("index %u is an object, not a class", index));
        if (!SameClass(entry.classInfo, &expected))
            throw ArchiveException(
                ArchiveException::badClass,
                Format("%s where %s was expected", entry.classInfo->name, expected.name));
        schema = entry.schema;
    }
    TakeIndex();
    // The entry holds no pointer and only keeps later indexes in step. Its last field, true, makes
    // ReadObjectImpl refuse a reference to this element.
    loaded_.push_back({nullptr, nullptr, schema, true});
    const UINT outerSchema = schema_;
    schema_ = schema;
    try {
        object.Serialize(*this);
    } catch (...) {
        // Part of the contents may have been read and entered in the table, so the archive cannot
        // go on from here.
        failed_ = true;
        schema_ = outerSchema;
        throw;
    }
    schema_ = outerSchema;
}

// Returns the list in stored order, where one object may occur more than once. The caller takes
// over the objects first met here; those read earlier keep their owner. Without accepts every
// element is taken, nulls included.
std::vector<Object*> Archive::ReadObjectListChecked(bool (*accepts)(const Object*)) {
    // Each element takes at least a WORD tag.
    const size_t count = ReadCount(2);
    std::vector<Object*> result;
    std::vector<std::unique_ptr<Object>> created;
    result.reserve(count);
    try {
        for (size_t i = 0; i < count; ++i) {
            bool isNew = false;
            Object* object = ReadObjectImpl(nullptr, &isNew);
            // Only new objects are held for deletion on failure; a repeated one is either held
            // already or belongs to someone else.
            if (isNew) created.emplace_back(object);
            if (accepts && !accepts(object))
                throw ArchiveException(
                    ArchiveException::badClass,
                    Format("list element of class %s", object->GetRuntimeClass()->name));
            result.push_back(object);
        }
    } catch (...) {
        failed_ = true;  // the index table may point at the objects deleted now
        throw;
    }
    // Ownership is given up only once the whole list is read and accepted. Until then an exception
    // deletes all new objects, so the caller gets either the full list or nothing.
    for (auto& owned : created) owned.release();
    return result;
}

}  // namespace plat
