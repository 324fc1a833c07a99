#pragma once
// Taking ownership of the elements of an object list read from an archive.
#include <memory>
#include <vector>

#include "platform/core/Archive.h"

// Every element must be an object this load created: a null would leave a
// hole, and a back-reference to an object already held (by this list or by
// another one read earlier) would be owned twice. Such a record is damaged:
// the objects this load created are deleted and the archive exception goes to
// the caller, whose own list stays as it was. T has a `bool m_owned` that is
// set once a list holds the object.
template <class T>
std::vector<T*> AdoptLoadedList(const std::vector<T*>& loaded, const char* what) {
    std::vector<std::unique_ptr<T>> created;
    bool damaged = false;
    for (T* element : loaded) {
        if (element == nullptr || element->m_owned) {
            damaged = true;
            continue;
        }
        element->m_owned = true;
        created.emplace_back(element);
    }
    if (damaged) throw plat::ArchiveException(plat::ArchiveException::badIndex, what);
    std::vector<T*> adopted;
    adopted.reserve(created.size());
    for (auto& element : created) adopted.push_back(element.release());
    return adopted;
}
