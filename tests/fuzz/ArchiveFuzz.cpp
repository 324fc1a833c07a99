// The archive's readers over any bytes. The input is its own script: an
// operation byte, then what that operation reads (primitives, strings of
// every encoding, counts, raw bytes, object references and lists of two
// small classes), repeated until the archive throws or the bytes run out.
//
// Whatever was read is then written back with the archive's writers, op
// bytes included, and read once more: the second reading must give the same
// values, strings and object graphs (shared objects and cycles included).
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Archive.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using plat::Archive;
using plat::Object;

// Every object of the two classes that is alive. The classes own nothing,
// as a reference may be a back-reference to any object, the one being built
// included; the run deletes what is left at its end.
std::set<Object*>& Live() {
    static std::set<Object*> live;
    return live;
}

// Nodes nest only this deep: the stored classes nest a few levels at most,
// and a deeper chain would only measure the stack.
constexpr int kMaxDepth = 40;
int g_depth = 0;

class FuzzNode : public Object {
    PLAT_DECLARE_SERIAL(FuzzNode)
    FuzzNode() { Live().insert(this); }
    ~FuzzNode() override { Live().erase(this); }
    void Serialize(Archive& ar) override {
        // Storing meets each object at the depth reading met it: both walk in the same order.
        struct Nest {
            Nest() { ++g_depth; }
            ~Nest() { --g_depth; }
        } nest;
        if (ar.IsStoring()) {
            ar.WriteString(name);
            if (g_depth > kMaxDepth) return;
            ar.WriteObjectList(children);
            ar.WriteObject(link);
        } else {
            name = ar.ReadString();
            if (g_depth > kMaxDepth) return;
            children = ar.ReadObjectList();
            link = ar.ReadObject();
        }
    }
    std::string name;
    std::vector<Object*> children;
    Object* link = nullptr;
};

class FuzzLeaf : public Object {
    PLAT_DECLARE_SERIAL(FuzzLeaf)
    FuzzLeaf() { Live().insert(this); }
    ~FuzzLeaf() override { Live().erase(this); }
    void Serialize(Archive& ar) override {
        if (ar.IsStoring())
            ar << value << text;
        else
            ar >> value >> text;
    }
    plat::LONG value = 0;
    std::string text;
};

PLAT_IMPLEMENT_SERIAL(FuzzNode, 1)
PLAT_IMPLEMENT_SERIAL(FuzzLeaf, 3)

using Op = kivfuzz::ArchiveOp;
using namespace kivfuzz;  // the operation codes

// One operation that read without throwing.
struct Step {
    uint8_t op = 0;
    uint64_t bits = 0;  // primitives (floats by their bits), the count, the BYTE argument
    uint64_t arg = 0;
    std::string text;  // string; raw bytes
    std::vector<Object*> objects;
};

template <class T>
uint64_t Bits(T v) {
    uint64_t out = 0;
    std::memcpy(&out, &v, sizeof v);
    return out;
}
template <class T>
T FromBits(uint64_t bits) {
    T v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

template <class T>
uint64_t ReadBits(Archive& ar) {
    T v{};
    ar >> v;
    return Bits(v);
}

Step ReadStep(Archive& ar) {
    Step s;
    plat::BYTE op = 0;
    ar >> op;
    s.op = op % kOps;
    switch (s.op) {
        case kByte:
            s.bits = ReadBits<plat::BYTE>(ar);
            break;
        case kWord:
            s.bits = ReadBits<plat::WORD>(ar);
            break;
        case kShort:
            s.bits = ReadBits<int16_t>(ar);
            break;
        case kDword:
            s.bits = ReadBits<plat::DWORD>(ar);
            break;
        case kLong:
            s.bits = ReadBits<plat::LONG>(ar);
            break;
        case kInt64:
            s.bits = ReadBits<int64_t>(ar);
            break;
        case kFloat:
            s.bits = ReadBits<float>(ar);
            break;
        case kDouble:
            s.bits = ReadBits<double>(ar);
            break;
        case kString:
            s.text = ar.ReadString();
            break;
        case kCount: {
            plat::BYTE perItem = 0;
            ar >> perItem;
            s.arg = perItem;
            s.bits = ar.ReadCount(perItem);
            break;
        }
        case kRaw: {
            plat::BYTE n = 0;
            ar >> n;
            s.arg = n;
            s.text.resize(n);
            ar.Read(s.text.data(), n);
            break;
        }
        case kObject:
            s.objects.push_back(ar.ReadObject());
            break;
        case kNode:
            s.objects.push_back(ar.ReadObject(&FuzzNode::classInfo));
            break;
        case kList:
            s.objects = ar.ReadObjectList();
            break;
        case kLeafList: {
            for (FuzzLeaf* leaf : ar.ReadObjectList<FuzzLeaf>()) s.objects.push_back(leaf);
            break;
        }
    }
    return s;
}

void WriteStep(Archive& ar, const Step& s) {
    ar << plat::BYTE(s.op);
    switch (s.op) {
        case kByte:
            ar << FromBits<plat::BYTE>(s.bits);
            break;
        case kWord:
            ar << FromBits<plat::WORD>(s.bits);
            break;
        case kShort:
            ar << FromBits<int16_t>(s.bits);
            break;
        case kDword:
            ar << FromBits<plat::DWORD>(s.bits);
            break;
        case kLong:
            ar << FromBits<plat::LONG>(s.bits);
            break;
        case kInt64:
            ar << FromBits<int64_t>(s.bits);
            break;
        case kFloat:
            ar << FromBits<float>(s.bits);
            break;
        case kDouble:
            ar << FromBits<double>(s.bits);
            break;
        case kString:
            ar.WriteString(s.text);
            break;
        case kCount:
            ar << plat::BYTE(s.arg);
            ar.WriteCount(size_t(s.bits));
            break;
        case kRaw:
            ar << plat::BYTE(s.arg);
            ar.Write(s.text.data(), s.text.size());
            break;
        case kObject:
        case kNode:
            ar.WriteObject(s.objects.at(0));
            break;
        case kList:
        case kLeafList:
            ar.WriteObjectList(s.objects);
            break;
    }
}

// An object graph as text, objects numbered in the order first met, so that
// two readings compare whatever addresses their objects got.
class Describer {
public:
    std::string Of(const Object* o) {
        if (!o) return "null";
        auto found = ids_.find(o);
        if (found != ids_.end()) return "#" + std::to_string(found->second);
        const int id = int(ids_.size()) + 1;
        ids_[o] = id;
        std::string out = "#" + std::to_string(id) + "=";
        if (auto* node = dynamic_cast<const FuzzNode*>(o)) {
            out += "node(" + node->name + ",[";
            for (const Object* child : node->children) out += Of(child) + ",";
            out += "]," + Of(node->link) + ")";
        } else if (auto* leaf = dynamic_cast<const FuzzLeaf*>(o)) {
            out += "leaf(" + std::to_string(leaf->value) + "," + leaf->text + ")";
        } else {
            out += "?";
        }
        return out;
    }

private:
    std::map<const Object*, int> ids_;
};

std::vector<std::string> Describe(const std::vector<Step>& steps) {
    Describer describer;
    std::vector<std::string> out;
    for (const Step& s : steps) {
        std::string line = std::to_string(s.op) + ":" + std::to_string(s.bits) + ":" +
                           std::to_string(s.arg) + ":" + s.text + ":";
        for (const Object* o : s.objects) line += describer.Of(o) + ";";
        out.push_back(line);
    }
    return out;
}

void DeleteLive() {
    std::set<Object*> left;
    left.swap(Live());
    for (Object* o : left) delete o;  // their destructors find them gone from Live()
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    std::vector<Step> steps;
    {
        Archive ar(Archive::load, input);
        try {
            while (ar.BytesLeft() > 0) steps.push_back(ReadStep(ar));
        } catch (const plat::ArchiveException&) {
            // What came before the damage stands.
        }
        KIV_FUZZ_CHECK(ar.Position() + ar.BytesLeft() == input.size());
    }

    std::vector<uint8_t> stored;
    {
        Archive ar(Archive::store, stored);
        for (const Step& s : steps) WriteStep(ar, s);
        KIV_FUZZ_CHECK(ar.Position() == stored.size());
    }
    // A count was checked against the bytes left after it; the rewritten
    // record carries no items behind its counts, so room is added at the end.
    std::vector<uint8_t> again = stored;
    again.resize(stored.size() + size, 0);
    std::vector<Step> reread;
    {
        Archive ar(Archive::load, again);
        try {
            for (size_t i = 0; i < steps.size(); ++i) reread.push_back(ReadStep(ar));
        } catch (const plat::ArchiveException& e) {
            std::fprintf(stderr, "the archive's own record does not read back: %s\n", e.what());
            KIV_FUZZ_CHECK(false);
        }
        KIV_FUZZ_CHECK(ar.Position() == stored.size());
    }
    KIV_FUZZ_CHECK(Describe(steps) == Describe(reread));
    DeleteLive();
    return 0;
}
