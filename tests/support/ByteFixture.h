#pragma once
// Byte fixtures are written by hand, field by field, little-endian, from the
// documented record layouts; never produced by the code under test.
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kivtest {

using Bytes = std::vector<uint8_t>;

// ByteFixture<> builds a record; a test adds fields of its own format by
// deriving `struct Record : ByteFixture<Record>`, and the calls still chain.
template <class Self = void>
class ByteFixture {
    using Chain = std::conditional_t<std::is_void_v<Self>, ByteFixture, Self>;

public:
    Chain& U8(uint8_t v) {
        bytes.push_back(v);
        return Me();
    }
    Chain& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    Chain& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    Chain& I32(int32_t v) { return U32(uint32_t(v)); }
    // The characters alone.
    Chain& Raw(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return Me();
    }
    // A text shorter than 255 bytes: one length byte, then the characters.
    Chain& Text(std::string_view s) { return U8(uint8_t(s.size())).Raw(s); }
    // A class name: a 16-bit length, then the characters.
    Chain& Name(std::string_view s) { return U16(uint16_t(s.size())).Raw(s); }
    // A class's first use in an archive: the new-class tag, schema, name.
    Chain& NewClass(std::string_view name, uint16_t schema = 1) {
        return U16(0xFFFF).U16(schema).Name(name);
    }

    Bytes bytes;

private:
    Chain& Me() { return static_cast<Chain&>(*this); }
};

}  // namespace kivtest
