#pragma once
// The operations of an archive script: an operation byte, then what the
// operation reads. The archive fuzz target runs scripts; the seed generator
// writes them, so both take the codes from here.
#include <cstdint>

namespace kivfuzz {

enum ArchiveOp : uint8_t {
    kByte,
    kWord,
    kShort,
    kDword,
    kLong,
    kInt64,
    kFloat,
    kDouble,
    kString,
    kCount,     // a BYTE of bytes per item, then the count
    kRaw,       // a BYTE of length, then that many bytes
    kObject,    // any class
    kNode,      // a FuzzNode or null
    kList,      // any classes
    kLeafList,  // FuzzLeaf elements or null
    kOps
};

}  // namespace kivfuzz
