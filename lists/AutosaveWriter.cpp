/*
 * Hands byte buffers from callers to one worker thread, which puts them on disk in queue order.
 * Write queues a job; Run moves it from queue_ to current_, writes it with the mutex released,
 * then retakes the mutex to commit the file and leave the outcome in results_ for TakeResult.
 * Dropping a job only sets a flag on it, which Run checks before and after the write. Finished
 * buffers go back through spare_ to TakeBuffer.
 */
#include "lists/AutosaveWriter.h"

#include <cstdio>

#include "platform/core/Files.h"
#include "platform/core/Thread.h"

CAutosaveWriter::~CAutosaveWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the worker cannot test its wait condition, miss this change and
        // sleep through the notify, which would leave the join waiting forever.
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

CAutosaveWriter& CAutosaveWriter::Instance() {
    static CAutosaveWriter writer;
    return writer;
}

unsigned CAutosaveWriter::Write(const std::string& path, std::vector<uint8_t> bytes,
                                plat::HWND notify) {
    auto job = std::make_shared<Job>();
    job->path = path;
    job->bytes = std::move(bytes);
    job->notify = notify;
    unsigned serial;
    {
        std::lock_guard lock(mutex_);
        serial = job->serial = nextSerial_++;
        // Serials skip 0 when the counter wraps: with a 32-bit unsigned, 4294967295 is followed by
        // 1.
        if (nextSerial_ == 0) nextSerial_ = 1;
        // A newer snapshot of the same file makes a queued older one pointless.
        for (auto& queued : queue_)
            if (queued->path == path) queued->discarded = true;
        // Queued after the loop above, or the job would mark itself discarded. A job already in
        // current_ is left alone: the single worker finishes it first, then this one replaces its
        // file.
        queue_.push_back(std::move(job));
        if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
    return serial;
}

void CAutosaveWriter::Discard(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto& queued : queue_)
        if (queued->path == path) queued->discarded = true;
    if (current_ && current_->path == path) current_->discarded = true;
    for (auto it = results_.begin(); it != results_.end();)
        it = it->second.path == path ? results_.erase(it) : std::next(it);
    // Under the lock: the worker renames under it too, so nothing renames
    // a copy into place after this.
    std::remove(path.c_str());
}

bool CAutosaveWriter::TakeResult(unsigned serial, Result& out) {
    std::lock_guard lock(mutex_);
    auto it = results_.find(serial);
    if (it == results_.end()) return false;
    out = std::move(it->second);
    results_.erase(it);
    return true;
}

void CAutosaveWriter::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !current_; });
}

std::vector<uint8_t> CAutosaveWriter::TakeBuffer() {
    std::vector<uint8_t> buffer;
    std::lock_guard lock(mutex_);
    buffer.swap(spare_);
    return buffer;
}

void CAutosaveWriter::Run() {
    plat::SetThreadName("kiv-autosave");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, with everything written
        current_ = std::move(queue_.front());
        queue_.pop_front();
        std::shared_ptr<Job> job = current_;
        Result result;
        result.path = job->path;
        bool skipped = job->discarded;
        if (!skipped) {
            lock.unlock();
            std::string temporary;
            bool written = plat::WriteTemporaryFile(job->path, job->bytes.data(), job->bytes.size(),
                                                    temporary, &result.error);
            lock.lock();
            // Asked again because Discard may have set the flag while the lock was released.
            if (written && job->discarded) {
                std::remove(temporary.c_str());
                skipped = true;
            } else if (written) {
                result.ok = plat::CommitTemporaryFile(temporary, job->path, &result.error);
            }
        }
        if (!skipped) {
            // Stored before the post, so TakeResult finds it however soon the window handles the
            // message.
            results_[job->serial] = std::move(result);
            if (job->notify != 0) {
                // Flush returns only after the post: current_ stays set until then.
                lock.unlock();
                plat::PostMessage(job->notify, WM_AUTOSAVE_WRITTEN, job->serial, 0);
                lock.lock();
            }
        }
        // The larger buffer is kept: with a 4 MB spare, a 6 MB one replaces it, while a 3 MB one
        // is freed with its job.
        if (job->bytes.capacity() > spare_.capacity()) {
            job->bytes.clear();
            spare_ = std::move(job->bytes);
        }
        current_.reset();
        idle_.notify_all();
    }
}
