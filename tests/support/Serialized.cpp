/*
 * Runs an object's own Serialize against a byte buffer in memory, one function per direction.
 */
#include "support/Serialized.h"

#include "platform/core/Archive.h"

namespace kivtest {

Bytes Store(plat::Object& object) {
    Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    object.Serialize(ar);
    return bytes;
}

// The archive works on this by-value copy, not the caller's buffer.
void Load(plat::Object& object, Bytes bytes) {
    plat::Archive ar(plat::Archive::load, bytes);
    object.Serialize(ar);
}

}  // namespace kivtest
