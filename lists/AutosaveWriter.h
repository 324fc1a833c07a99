#pragma once
// Writes the documents' autosave copies on a worker thread. The document
// takes its snapshot (the whole autosave file in memory) on the user-
// interface thread; the file is written here, to a temporary file that is
// renamed over the copy, so a failed write keeps the previous copy and the
// user-interface thread is held only for the snapshot.
//
// When a write ends, its result waits under its serial and the document's
// window is told with WM_AUTOSAVE_WRITTEN (wParam the serial); a window
// that has gone meanwhile gets nothing and the result is dropped with the
// copy (Discard).
//
// Discard deletes a copy for good: a write of that path still queued is
// dropped, and one in progress is thrown away instead of renamed, so a copy
// deleted on save never comes back from a write started before it.
//
// Threading: Write, Discard, TakeResult and Flush from any thread (the
// program calls them on the user-interface thread); the worker only writes
// files and posts. One mutex guards the queue, the results and the rename.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Types.h"
#include "platform/core/Window.h"

// Posted to the document's message window when a write has ended.
constexpr plat::UINT WM_AUTOSAVE_WRITTEN = plat::WM_APP + 0x40;

class CAutosaveWriter {
public:
    struct Result {
        bool ok = false;
        std::string path;
        std::string error;  // why the write failed
    };

    CAutosaveWriter() = default;
    // Finishes the writes still queued, then ends the worker.
    ~CAutosaveWriter();
    CAutosaveWriter(const CAutosaveWriter&) = delete;
    CAutosaveWriter& operator=(const CAutosaveWriter&) = delete;

    // The program's writer.
    static CAutosaveWriter& Instance();

    // Queues the bytes to become the file at `path`; returns the serial of
    // the write. `notify` (may be 0) hears WM_AUTOSAVE_WRITTEN when it ends.
    unsigned Write(const std::string& path, std::vector<uint8_t> bytes, plat::HWND notify);
    // Deletes the file at `path` and forgets every write and result of it.
    void Discard(const std::string& path);
    // The result of a write that has ended; false when there is none (yet).
    bool TakeResult(unsigned serial, Result& out);
    // Waits until every write queued so far has ended.
    void Flush();
    // An empty buffer for the next snapshot: the largest one a finished write
    // gave back, so a snapshot of a large show neither grows its buffer step
    // by step nor touches fresh pages (both cost the user-interface thread
    // more than the writing of the fields). Empty when there is none.
    std::vector<uint8_t> TakeBuffer();

private:
    struct Job {
        unsigned serial = 0;
        std::string path;
        std::vector<uint8_t> bytes;
        plat::HWND notify = 0;
        bool discarded = false;  // guarded by mutex_
    };

    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;  // a job came, or the writer ends
    std::condition_variable idle_;  // a job ended
    std::deque<std::shared_ptr<Job>> queue_;
    std::shared_ptr<Job> current_;
    std::map<unsigned, Result> results_;
    std::vector<uint8_t> spare_;  // a written job's buffer, emptied
    unsigned nextSerial_ = 1;
    bool stopping_ = false;
    std::thread worker_;  // started by the first write
};
