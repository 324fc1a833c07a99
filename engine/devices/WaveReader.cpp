/*
 * Passes jobs through one mutex-guarded queue to a small pool of threads. Submit marks the job,
 * starts the pool if it has none and queues the job; Work takes it off, runs Serve with the mutex
 * released and serves again if the mark shows a submission came in meanwhile. That mark,
 * m_nScheduled, keeps a job from standing in the queue twice or being served by two threads at
 * once. The read hook has a mutex of its own, apart from the queue's.
 */
#include "engine/devices/WaveReader.h"

#include <string>
#include <system_error>

#include "platform/core/Log.h"
#include "platform/core/Thread.h"

namespace {

// Real time, but below the effect timer thread (and far below the audio
// backends): a reader woken by a refill round never preempts the round.
constexpr int kReaderPriority = 2;

std::mutex g_hookMutex;
std::shared_ptr<CWaveReader::ReadHook> g_hook;

}  // namespace

CWaveReader& CWaveReader::Instance() {
    static CWaveReader reader;
    return reader;
}

CWaveReader::~CWaveReader() {
    {
        // Jobs still queued are dropped unserved, while one being served finishes first, because
        // join waits for its thread.
        std::lock_guard lock(m_mutex);
        m_bStop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
}

void CWaveReader::Start() {
    // Under m_mutex.
    if (!m_threads.empty()) return;
    for (int i = 0; i < kThreads; ++i) {
        try {
            m_threads.emplace_back([this, i] { Work(i); });
        } catch (const std::system_error&) {
            plat::log::Error("wave reader: cannot start reader thread " + std::to_string(i + 1));
        }
    }
}

void CWaveReader::Submit(const std::shared_ptr<CReaderJob>& job) {
    if (!job) return;
    // 0: idle, 1: queued or being served, 2: to be served again afterwards.
    int state = job->m_nScheduled.load();
    // A failed exchange reloads state, so each turn decides on the fresh value. Three submissions
    // during one Serve raise the mark from 1 to 2 once, and a single extra Serve covers them.
    for (;;) {
        if (state == 2) return;
        if (state == 1) {
            if (job->m_nScheduled.compare_exchange_weak(state, 2)) return;
            continue;
        }
        if (job->m_nScheduled.compare_exchange_weak(state, 1)) break;
    }
    {
        std::lock_guard lock(m_mutex);
        Start();
        m_queue.push_back(job);
    }
    m_wake.notify_one();
}

void CWaveReader::Work(int index) {
    plat::SetThreadName(("kiv-reader-" + std::to_string(index + 1)).c_str());
    if (!plat::RequestRealtimePriority(kReaderPriority) && index == 0)
        plat::log::Info("wave reader: no real-time priority; reading at normal priority");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
        if (m_bStop) return;
        std::shared_ptr<CReaderJob> job = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_nServing;
        lock.unlock();
        for (;;) {
            job->Serve();
            // Marked again while it was served: serve it once more.
            int expected = 1;
            if (job->m_nScheduled.compare_exchange_strong(expected, 0)) break;
            // Back to 1 before the next Serve, so a submission during that one can raise the mark
            // to 2 again.
            job->m_nScheduled.store(1);
        }
        job.reset();  // a cancelled cue's buffers go here, off the caller's thread
        lock.lock();
        --m_nServing;
        m_idle.notify_all();
    }
}

void CWaveReader::WaitIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_nServing == m_nHeld; });
}

void CWaveReader::SetReadHook(ReadHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_hook = hook ? std::make_shared<ReadHook>(std::move(hook)) : nullptr;
}

void CWaveReader::RunReadHook(const std::string& path) {
    std::shared_ptr<ReadHook> hook;
    {
        std::lock_guard lock(g_hookMutex);
        // The copy lets the hook run without the mutex and keeps it alive if SetReadHook replaces
        // it meanwhile.
        hook = g_hook;
    }
    if (hook) (*hook)(path);
}

CWaveReader::Held::Held() {
    CWaveReader& reader = Instance();
    std::lock_guard lock(reader.m_mutex);
    ++reader.m_nHeld;
    // A higher m_nHeld can by itself fulfil the condition WaitIdle sleeps on.
    reader.m_idle.notify_all();
}

CWaveReader::Held::~Held() {
    CWaveReader& reader = Instance();
    std::lock_guard lock(reader.m_mutex);
    --reader.m_nHeld;
}
