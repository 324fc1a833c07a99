#pragma once
// A recent-files list kept in the profile ("File1", "File2", ... or another
// entry format) and shown as numbered items in a menu, in place of the item
// whose command is the list's first id. User-interface thread only.
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace plat {

class CmdUI;

class RecentFileList {
public:
    // `firstNumber` is the number shown before the first entry (1: "&1 ...").
    RecentFileList(UINT firstNumber, const std::string& section, const std::string& entryFormat,
                   int size, int maxDisplayLength = 30);

    int GetSize() const { return size_; }
    int GetCount() const { return int(paths_.size()); }
    const std::string& operator[](int index) const { return paths_[size_t(index)]; }
    // Moves (or puts) the path to the top; the oldest falls off a full list.
    void Add(const std::string& path);
    void Remove(int index);
    // The name shown in the menu: the file name alone when the path lies in
    // `currentFolder`, else the path shortened to the display length.
    std::string GetDisplayName(int index, const std::string& currentFolder) const;
    void ReadList();
    void WriteList() const;
    // Replaces the menu items from the update's item on by one per entry
    // ("&1 name", commands firstId, firstId + 1, ...); an empty list shows
    // the item disabled with its original text.
    void UpdateMenu(CmdUI* ui, const std::string& currentFolder = {}) const;

private:
    std::string EntryName(int index) const;
    UINT firstNumber_;
    std::string section_;
    std::string entryFormat_;  // "File%d"
    int size_;
    int maxDisplayLength_;
    std::vector<std::string> paths_;
};

}  // namespace plat
