#pragma once
// The reader service of the media cues, in the shape of a disk butler: a few
// named reader threads take the jobs that need work (a wave cue to prepare,
// a consumed region of its ring to fill, a MIDI file to read) from one
// queue, so every file read happens on them and never on the user-interface
// thread or under the effect timer service's lock. Several threads serve the
// queue, so one file that stalls (a slow network share, a sleeping disk)
// holds up only its own cue.
//
// Threads: Submit is safe from any thread and never waits for a read. A job
// is served by one reader thread at a time; a job submitted while it is
// being served is served again afterwards. The threads start with the first
// Submit and are joined when the process ends.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What a reader thread does for one cue. The reader service keeps a job
// alive while it is queued or served, so its owner may let go at any time.
class CReaderJob {
public:
    virtual ~CReaderJob() = default;
    // Reader thread: everything the job was submitted for since it was last served.
    virtual void Serve() = 0;

    // The reader service's mark that the job is queued or being served.
    std::atomic<int> m_nScheduled{0};
};

class CWaveReader {
public:
    static constexpr int kThreads = 3;

    static CWaveReader& Instance();
    ~CWaveReader();
    CWaveReader(const CWaveReader&) = delete;
    CWaveReader& operator=(const CWaveReader&) = delete;

    void Submit(const std::shared_ptr<CReaderJob>& job);
    // Until nothing is queued and every reader thread is idle, or held (see
    // Held). For tests, which step time by hand.
    void WaitIdle();

    // Runs before every read of a file on a reader thread, with the file's
    // path. For tests that stall a reader; an empty hook removes it.
    using ReadHook = std::function<void(const std::string& path)>;
    static void SetReadHook(ReadHook hook);
    static void RunReadHook(const std::string& path);
    // Made by a read hook on its reader thread for as long as it stalls the
    // reader on purpose: WaitIdle does not wait for that thread meanwhile.
    class Held {
    public:
        Held();
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    };

private:
    CWaveReader() = default;
    void Work(int index);
    void Start();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::shared_ptr<CReaderJob>> m_queue;
    int m_nServing = 0;
    int m_nHeld = 0;
    bool m_bStop = false;
    std::vector<std::thread> m_threads;
};
