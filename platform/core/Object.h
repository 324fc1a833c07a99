#pragma once
// Serializable objects and their class records. A class record gives the name
// and schema written to archives and the factory used to recreate an object
// of that class when loading.
#include <string_view>

#include "platform/core/Types.h"

namespace plat {

class Archive;
class Object;

struct ClassInfo {
    const char* name;     // ASCII, as stored in archives
    WORD schema;          // version of the stored layout, read back by Archive::GetObjectSchema
    Object* (*create)();  // nullptr for a class that is never loaded on its own
};

class Object {
public:
    virtual ~Object() = default;
    virtual const ClassInfo* GetRuntimeClass() const = 0;
    virtual void Serialize(Archive&) {}
};

// Registers by name; a later registration under the same name replaces the
// earlier one. Thread-safe; may run during static initialisation.
void RegisterClass(const ClassInfo* info);
const ClassInfo* FindClass(std::string_view name);

// Registers a class record when constructed; PLAT_IMPLEMENT_SERIAL makes one
// static instance of it in the class's own .cpp.
struct ClassRegistrar {
    explicit ClassRegistrar(const ClassInfo* info) { RegisterClass(info); }
};

}  // namespace plat

#define PLAT_SERIAL_CONCAT2(a, b) a##b
#define PLAT_SERIAL_CONCAT(a, b) PLAT_SERIAL_CONCAT2(a, b)

// In the class body. Leaves the access at public.
#define PLAT_DECLARE_SERIAL(Class)                           \
public:                                                      \
    static const plat::ClassInfo classInfo;                  \
    const plat::ClassInfo* GetRuntimeClass() const override; \
    static plat::Object* CreateObject();

// In the class's .cpp, at namespace scope, in the namespace of the class.
//
// The registration is a static object in that same .cpp. A static library
// only contributes the object files something refers to, so the record is
// linked whenever the class itself is used anywhere (constructor, vtable or
// classInfo). A class that is only ever created by loading, and named nowhere
// else, must be named once, e.g. plat::RegisterClass(&Class::classInfo) at
// start-up; registering twice is harmless.
#define PLAT_IMPLEMENT_SERIAL(Class, SchemaNo) PLAT_IMPLEMENT_SERIAL_NAMED(Class, #Class, SchemaNo)

// Same, with a stored name that differs from the C++ name.
#define PLAT_IMPLEMENT_SERIAL_NAMED(Class, Name, SchemaNo)                        \
    plat::Object* Class::CreateObject() {                                         \
        return new Class;                                                         \
    }                                                                             \
    const plat::ClassInfo Class::classInfo{Name, SchemaNo, &Class::CreateObject}; \
    const plat::ClassInfo* Class::GetRuntimeClass() const {                       \
        return &Class::classInfo;                                                 \
    }                                                                             \
    static const plat::ClassRegistrar PLAT_SERIAL_CONCAT(platClassRegistrar_,     \
                                                         __LINE__){&Class::classInfo};
