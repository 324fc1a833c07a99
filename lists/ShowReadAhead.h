#pragma once
// The show given on the command line, read on a thread of its own from the
// first moment of the program's start, while the toolkit and the main window
// are set up: the document that opens the same file adopts the list record
// read (CEffectList::AdoptRecord) instead of reading the file again. Only a
// clean read of a current-format list document, of the file as it still is,
// is adopted; in every other case the document reads the file on the
// user-interface thread as it always has, messages and all.
//
// User-interface thread only (the thread that starts the program): Start,
// Take and Discard.
#include <memory>
#include <string>

class CListRecord;

class CShowReadAhead {
public:
    // Starts reading `path` when it names a list document (.kiv, .sou,
    // .sounds) that is not an autosave copy. One at a time: a start while
    // one is pending lets the pending one go first.
    static void Start(const std::string& path);
    // The record read ahead of `path` (whatever way the path is written),
    // when the read was clean, the file begins with `header` and is the same
    // file, unchanged, as when it was read; null otherwise, and then the
    // caller reads the file itself. Waits for a read still going. The first
    // call for the read-ahead's path uses it up, whatever it answers.
    static std::unique_ptr<CListRecord> Take(const std::string& path, const std::string& header);
    // Lets a read-ahead nobody took go: stops it at its next row and frees
    // what it read.
    static void Discard();
    // True while a read-ahead waits to be taken.
    static bool IsPending();
    // Returns once the pending read-ahead has read what it reads.
    static void WaitUntilRead();
};
