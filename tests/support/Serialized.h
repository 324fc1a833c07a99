#pragma once
// An object's record through a memory archive, for comparing with a
// hand-written byte fixture and loading one.
#include "platform/core/Object.h"
#include "support/ByteFixture.h"

namespace kivtest {

// What object.Serialize stores into an empty archive.
Bytes Store(plat::Object& object);
// Loads the object from the bytes; what the archive throws passes through.
void Load(plat::Object& object, Bytes bytes);

}  // namespace kivtest
