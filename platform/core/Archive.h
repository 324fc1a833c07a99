#pragma once
// Binary archive of the stored records: little-endian primitives, length-
// prefixed strings, counts, and object references with class records.
//
// Loading never trusts a length: every count is checked against the bytes
// left before anything is allocated, and malformed input throws
// ArchiveException. Only the archive throws; code outside catches at the
// place where a file is loaded.
//
// Ownership of loaded objects: whoever receives a pointer from ReadObject or
// ReadObjectList owns it (a back-reference hands out a pointer already owned
// elsewhere). When loading throws:
//  - ReadObject deletes the object it was building when that object's
//    Serialize throws; that object's destructor releases whatever nested
//    objects its Serialize had already taken (so keep them in owning members
//    as soon as they are read);
//  - ReadObjectList deletes the objects it created before rethrowing.
// The archive itself never owns objects. After such a failure the archive
// refuses further reads (its reference table may point at deleted objects).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Types.h"

namespace plat {

class ArchiveException : public std::exception {
public:
    enum Cause { endOfFile, badIndex, badClass, badSchema, badCount, badTag, generic };

    explicit ArchiveException(Cause cause, std::string detail = {});
    const char* what() const noexcept override { return message_.c_str(); }

    Cause cause;

private:
    std::string message_;
};

class Archive {
public:
    enum Mode { load, store };

    // store: appends to memory; load: reads memory from its start. The vector
    // must outlive the archive.
    Archive(Mode mode, std::vector<uint8_t>& memory);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // load: reads the whole file now; store: buffers, and Close() writes the
    // file atomically. nullptr (and *error set) when the file cannot be read.
    static std::unique_ptr<Archive> OpenFile(Mode mode, const std::string& path,
                                             std::string* error = nullptr);
    // For a file being stored: writes it (temporary file, then rename) and
    // returns false when that fails. A store archive destroyed without
    // Close() writes nothing, so a failed save leaves the old file intact.
    // Further reads or writes after Close() throw.
    bool Close(std::string* error = nullptr);

    bool IsLoading() const { return mode_ == load; }
    bool IsStoring() const { return mode_ == store; }
    const std::string& GetFilePath() const { return path_; }
    // Loading: bytes not yet read; storing: 0.
    size_t BytesLeft() const;
    // Bytes read, or bytes written by this archive.
    size_t Position() const;

    // Raw bytes. Read throws endOfFile, reading nothing, when fewer are left.
    void Write(const void* data, size_t size);
    void Read(void* data, size_t size);

    // Primitives, little-endian. BOOL is a LONG; bool and char have no stored
    // width and are refused at compile time, as is size_t (cast it to DWORD).
    Archive& operator<<(BYTE v);
    Archive& operator<<(WORD v);
    Archive& operator<<(int16_t v);
    Archive& operator<<(DWORD v);
    Archive& operator<<(LONG v);
    Archive& operator<<(int64_t v);
    Archive& operator<<(float v);
    Archive& operator<<(double v);
    Archive& operator<<(bool) = delete;
    Archive& operator<<(char) = delete;
    Archive& operator<<(signed char) = delete;
    Archive& operator<<(uint64_t) = delete;
    // A show's record is mostly these fields, hundreds of thousands of them:
    // they are read here, inlined into their callers.
    Archive& operator>>(BYTE& v) {
        v = ReadLE<uint8_t>();
        return *this;
    }
    Archive& operator>>(WORD& v) {
        v = ReadLE<uint16_t>();
        return *this;
    }
    Archive& operator>>(int16_t& v) {
        v = int16_t(ReadLE<uint16_t>());
        return *this;
    }
    Archive& operator>>(DWORD& v) {
        v = ReadLE<uint32_t>();
        return *this;
    }
    Archive& operator>>(LONG& v) {
        v = LONG(ReadLE<uint32_t>());
        return *this;
    }
    Archive& operator>>(int64_t& v) {
        v = int64_t(ReadLE<uint64_t>());
        return *this;
    }
    Archive& operator>>(float& v) {
        v = std::bit_cast<float>(ReadLE<uint32_t>());
        return *this;
    }
    Archive& operator>>(double& v) {
        v = std::bit_cast<double>(ReadLE<uint64_t>());
        return *this;
    }
    Archive& operator>>(bool&) = delete;
    Archive& operator>>(char&) = delete;
    Archive& operator>>(signed char&) = delete;
    Archive& operator>>(uint64_t&) = delete;

    // Length-prefixed text, written as UTF-8. Reading accepts UTF-16 strings
    // and takes 8-bit text that is not valid UTF-8 as Windows-1252.
    void WriteString(std::string_view s);
    std::string ReadString();
    Archive& operator<<(std::string_view s) {
        WriteString(s);
        return *this;
    }
    Archive& operator<<(const char* s) {
        WriteString(s);
        return *this;
    }
    Archive& operator>>(std::string& s) {
        s = ReadString();
        return *this;
    }

    // Element counts: WORD, or 0xFFFF then DWORD when >= 0xFFFF. ReadCount
    // throws badCount when count * minBytesPerItem exceeds the bytes left, so
    // callers can reserve or loop on the result safely (0 counts as 1).
    void WriteCount(size_t count);
    size_t ReadCount(size_t minBytesPerItem);

    // Object references. ReadObject returns nullptr for a null reference;
    // with expected set, an object of any other class throws badClass.
    void WriteObject(const Object* object);
    Object* ReadObject(const ClassInfo* expected = nullptr);

    // A count, then one reference per element (null elements allowed).
    template <class T>
    void WriteObjectList(const std::vector<T*>& list);
    // Every non-null element must be a T, else badClass.
    template <class T = Object>
    std::vector<T*> ReadObjectList();
    // The same record as WriteObjectList, for elements only the list holds
    // (a mixer's channels, a list's segments: loading refuses a second
    // taker): each element is written whole, as an object met for the first
    // time, and not remembered for references back to it. A large show
    // holds hundreds of thousands of them, and remembering each costs the
    // snapshot an allocation and a hash lookup.
    template <class T>
    void WriteOwnedObjectList(const std::vector<T*>& list);
    // The same record for `count` elements side by side in one array.
    template <class T>
    void WriteOwnedObjects(const T* objects, size_t count);
    // Reads that record into objects the caller makes all at once: make(count)
    // returns `count` default-made Ts in one block the caller owns, and each
    // element is read into its place, with no look-up of its class by name and
    // no allocation of its own. `minBytes` is the least an element's record
    // takes, so a damaged count is refused before anything is made. Every
    // element must be a new T: a null, a reference back to an object read
    // before or another class is a damaged record (badIndex, badClass). The
    // elements take their indices as new objects do; a later reference back
    // to one is refused (the list holds it alone). After a throw the archive
    // refuses further reads and the caller deletes what make gave.
    template <class T, class Make>
    void ReadOwnedObjectList(size_t minBytes, Make&& make);

    // Schema of the class record of the object whose Serialize is running
    // (the stored one when loading, the class's own when storing); restored
    // after a nested object. UINT(-1) outside any Serialize. A class reads
    // the records of its older schemas itself: no schema is refused here.
    UINT GetObjectSchema() const { return schema_; }

    void* userContext = nullptr;  // free for callers, e.g. the list that is being loaded

private:
    struct Loaded {
        const ClassInfo* classInfo;  // set for a class record
        Object* object;              // set for an object
        WORD schema;
        bool heldByList = false;  // an object read by ReadOwnedObjectList
    };

    Archive(Mode mode, const std::string& path);  // file archive with its own buffer
    void CheckMode(Mode wanted) const;
    void WriteReference(DWORD index, bool isClass);
    // Writes an object not stored before: its class, its index, its contents.
    void WriteNewObject(const Object* object, bool remember);
    DWORD TakeIndex();
    Object* ReadObjectImpl(const ClassInfo* expected, bool* created);
    size_t ReadStringLength(bool* wide);
    std::vector<Object*> ReadObjectListChecked(bool (*accepts)(const Object*));
    // One element of ReadOwnedObjectList: a class record of `expected` (new
    // or a reference), then the object read into `object`.
    void ReadOwnedObject(const ClassInfo& expected, Object& object);
    void ReserveLoadedEntries();

    template <class U>
    void WriteLE(U v);
    // A field of the loading archive. Anything but a plain read of bytes
    // that are there (storing, closed, failed, too few bytes left) goes
    // through Read, which refuses it.
    template <class U>
    U ReadLE() {
        uint8_t bytes[sizeof(U)];
        if (mode_ == load && !closed_ && !failed_ && memory_->size() - pos_ >= sizeof(U))
            [[likely]] {
            std::memcpy(bytes, memory_->data() + pos_, sizeof(U));
            pos_ += sizeof(U);
        } else {
            Read(bytes, sizeof bytes);
        }
        U v = 0;
        for (size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(U(bytes[i]) << (8 * i));
        return v;
    }

    Mode mode_;
    std::vector<uint8_t> ownBuffer_;  // for OpenFile
    std::vector<uint8_t>* memory_;
    size_t start_ = 0;  // store: size of memory when the archive began
    size_t pos_ = 0;    // load: read position
    std::string path_;
    bool closed_ = false;
    bool closeResult_ = true;
    bool failed_ = false;  // an object load threw: its index entries may dangle
    UINT schema_ = UINT(-1);

    DWORD nextIndex_ = 1;
    std::unordered_map<const ClassInfo*, DWORD> storedClasses_;
    std::unordered_map<const Object*, DWORD> storedObjects_;
    std::vector<Loaded> loaded_;  // loaded_[i] has index i + 1
};

template <class T>
void Archive::WriteObjectList(const std::vector<T*>& list) {
    WriteCount(list.size());
    for (const T* element : list) WriteObject(element);
}

template <class T>
void Archive::WriteOwnedObjectList(const std::vector<T*>& list) {
    WriteCount(list.size());
    for (const T* element : list) {
        if (element == nullptr)
            WriteObject(nullptr);
        else
            WriteNewObject(element, false);
    }
}

template <class T>
void Archive::WriteOwnedObjects(const T* objects, size_t count) {
    WriteCount(count);
    for (size_t i = 0; i < count; ++i) WriteNewObject(&objects[i], false);
}

template <class T, class Make>
void Archive::ReadOwnedObjectList(size_t minBytes, Make&& make) {
    const size_t count = ReadCount(minBytes);
    T* objects = make(count);
    try {
        for (size_t i = 0; i < count; ++i) ReadOwnedObject(T::classInfo, objects[i]);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

template <class T>
std::vector<T*> Archive::ReadObjectList() {
    if constexpr (std::is_same_v<T, Object>) {
        return ReadObjectListChecked(nullptr);
    } else {
        std::vector<Object*> objects = ReadObjectListChecked(
            [](const Object* o) { return o == nullptr || dynamic_cast<const T*>(o) != nullptr; });
        std::vector<T*> result;
        result.reserve(objects.size());
        for (Object* o : objects) result.push_back(dynamic_cast<T*>(o));
        return result;
    }
}

}  // namespace plat
