/*
 * Keeps one JACK client for the whole program and reopens it when the server comes back. Acquire
 * opens it on a helper thread with a time limit and hands out shared references; dropping the last
 * one closes it. A watcher thread sleeps until the shutdown callback signals, closes the dead
 * client, tells the listeners and then retries the opening, which registers the kept ports again.
 * mutex_ guards the client, its ports and its listeners, while the process callback itself reads
 * atomics only. Where locks nest, notifying_ is taken before mutex_, and mutex_ before closing_.
 */
#include "platform/audio/JackClient.h"

#include <chrono>

#include "platform/core/Log.h"
#include "platform/core/Thread.h"

namespace plat::jack {

namespace {

// A server that has not answered by then is taken as absent.
constexpr auto kOpenTimeout = std::chrono::seconds(5);
// How often the watcher asks for a server that went away.
constexpr auto kRetryPeriod = std::chrono::seconds(1);
// How long RemoveProcessor waits for a cycle in progress.
constexpr auto kCycleWait = std::chrono::seconds(2);

std::mutex g_mutex;  // the three below
// Weak, so that only the users keep the client open; after the last of them is gone, the next
// Acquire opens a new one.
std::weak_ptr<Client> g_client;
std::string g_name = "KIV";

// Separate from g_mutex, which Acquire holds for a whole opening: with one lock for both, Prefetch
// could wait up to five seconds.
std::mutex g_prefetchMutex;
std::shared_ptr<Client> g_prefetched;
std::thread g_prefetch;

}  // namespace

// Empty while the port has no handle, as between a loss of the server and the reopening.
std::string Port::FullName() const {
    jack_port_t* port = Handle();
    return port ? jack_port_name(port) : std::string();
}

// ---------------------------------------------------------------- opening

std::shared_ptr<Client> Client::Acquire(std::string* error) {
    // Held through the whole opening, so a second caller waits and then gets the same client.
    // IsOpenNow and SetName wait just as long.
    std::lock_guard lock(g_mutex);
    if (std::shared_ptr<Client> client = g_client.lock()) return client;

    // Opened on a thread of its own: a server that hangs costs the timeout,
    // not the caller's thread.
    struct Opening {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::shared_ptr<Client> client;
        std::string error;
    };
    // Shared with the thread, which can outlive this call. After a timeout it still stores its
    // client here, and the last reference to the Opening then closes that late client.
    auto opening = std::make_shared<Opening>();
    // Copied here because the thread cannot take g_mutex while this call holds it.
    const std::string name = g_name;
    try {
        std::thread([opening, name] {
            SetThreadName("kiv-jack-open");
            std::shared_ptr<Client> client(new Client());
            std::string why;
            bool opened = false;
            {
                std::lock_guard clientLock(client->mutex_);
                client->name_ = name;
                opened = client->OpenNow(&why);
            }
            // Started only after a successful opening and once clientLock is released, since Watch
            // begins by locking mutex_. It gets a raw pointer: a shared one would keep the client
            // open forever. The destructor joins the thread before the object goes.
            if (opened) client->watcher_ = std::thread([raw = client.get()] { raw->Watch(); });
            std::lock_guard done(opening->mutex);
            if (opened) opening->client = std::move(client);
            opening->error = why;
            opening->finished = true;
            opening->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        if (error) *error = "no thread to open the JACK client on";
        return nullptr;
    }
    std::unique_lock wait(opening->mutex);
    if (!opening->done.wait_for(wait, kOpenTimeout, [&] { return opening->finished; })) {
        if (error) *error = "the JACK server does not answer";
        return nullptr;
    }
    if (!opening->client) {
        if (error) *error = opening->error;
        return nullptr;
    }
    // Set on success only: after a failure or a timeout it stays expired, and the next Acquire
    // tries again.
    g_client = opening->client;
    log::Info("JACK client \"" + opening->client->Name() + "\" opened at " +
              std::to_string(opening->client->SampleRate()) + " Hz, " +
              std::to_string(opening->client->BufferSize()) + " frames a period");
    return opening->client;
}

void Client::Prefetch(bool readPortTable) {
    std::lock_guard lock(g_prefetchMutex);
    // A thread that has ended stays joinable until ReleasePrefetch joins it, so a failed prefetch
    // is not repeated before then.
    if (g_prefetch.joinable() || g_prefetched) return;
    g_prefetch = std::thread([readPortTable] {
        SetThreadName("kiv-jack-open");
        std::shared_ptr<Client> client = Acquire();
        if (client && readPortTable) client->ReadPortTable();
        std::lock_guard held(g_prefetchMutex);
        g_prefetched = std::move(client);
    });
}

void Client::ReleasePrefetch() {
    std::thread prefetch;
    {
        std::lock_guard lock(g_prefetchMutex);
        prefetch = std::move(g_prefetch);
    }
    // Joined without the lock, because the thread's last step takes g_prefetchMutex and would
    // otherwise never end. Only after the join is its result sure to be in g_prefetched.
    if (prefetch.joinable()) prefetch.join();
    std::shared_ptr<Client> client;
    {
        std::lock_guard lock(g_prefetchMutex);
        client = std::move(g_prefetched);
    }
    // Closed here, outside the lock, when no one else holds it.
}

bool Client::IsOpenNow() {
    std::lock_guard lock(g_mutex);
    // Tells whether someone holds the client, not whether the server runs: it stays true while the
    // watcher is retrying.
    return !g_client.expired();
}

void Client::SetName(const std::string& name) {
    std::lock_guard lock(g_mutex);
    // Only Acquire uses this name; the watcher reopens a lost client under name_.
    g_name = name;
}

std::string Client::GetRequestedName() {
    std::lock_guard lock(g_mutex);
    return g_name;
}

Client::~Client() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // The watcher sleeps on the semaphore while the server runs and on wake_ while it is away, so
    // both are signalled. The join comes after mutex_ is released, as the watcher needs that lock
    // to see stop_ and leave.
    wake_.notify_all();
    watcherSignal_.release();
    if (watcher_.joinable()) watcher_.join();
    std::lock_guard lock(mutex_);
    CloseNow();
}

// Called with mutex_ held, for the first opening and for every retry.
bool Client::OpenNow(std::string* error) {
    jack_status_t status{};
    // With JackNoStartServer a missing server makes the call fail instead of being started by it.
    client_ = jack_client_open(name_.c_str(), JackNoStartServer, &status);
    if (!client_) {
        if (error) *error = "no JACK server answers";
        return false;
    }
    // The server may alter the name to keep it unique, so the real one is read back, and a
    // reopening asks for that one.
    name_ = jack_get_client_name(client_);
    jack_set_thread_init_callback(client_, &Client::ThreadInit, this);
    jack_set_process_callback(client_, &Client::ProcessCallback, this);
    jack_set_xrun_callback(client_, &Client::XrunCallback, this);
    jack_set_buffer_size_callback(client_, &Client::BufferSizeCallback, this);
    jack_on_shutdown(client_, &Client::ShutdownCallback, this);
    rate_ = jack_get_sample_rate(client_);
    bufferSize_ = jack_get_buffer_size(client_);
    // Ports kept from before a loss come back under their names.
    for (const auto& port : ports_)
        port->handle_.store(
            jack_port_register(client_, port->shortName_.c_str(), port->type_.c_str(),
                               port->flags_, 0),
            std::memory_order_release);
    // Cleared before activation: done afterwards, it could wipe out the mark of a shutdown that
    // came at once.
    shutDown_ = false;
    // Set before jack_activate, since cycles can start right away and pass this pointer to the
    // processors.
    live_.store(client_);
    if (jack_activate(client_) != 0) {
        CloseNow();
        if (error) *error = "the JACK server refused to run the client";
        return false;
    }
    running_ = true;
    return true;
}

void Client::CloseNow() {
    // Called with mutex_ held. The flag and the port handles go first, so the other methods stop
    // using them before the client is closed.
    running_ = false;
    for (const auto& port : ports_) port->handle_.store(nullptr, std::memory_order_release);
    // Waits for a ReadPortTable in progress, which uses the raw client without mutex_.
    std::lock_guard closing(closing_);
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
    }
    live_.store(nullptr);
    // A cycle cut short by the server's end may have left this set, and RemoveProcessor would wait
    // on it.
    inCycle_ = false;
}

// ---------------------------------------------------------------- the server going and coming

void Client::Watch() {
    SetThreadName("kiv-jack-watch");
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (running_) {
            // The shutdown handler's signal is counted, so one given before
            // the wait is not lost: no need to wake up to look.
            if (!shutDown_) {
                // Released for the wait, which can last as long as the server runs; the other
                // calls and the destructor need the lock meanwhile.
                lock.unlock();
                watcherSignal_.acquire();
                lock.lock();
            }
            if (stop_) break;
            // A signal can be left over when shutDown_ was seen before the wait. After the
            // reopening it wakes the thread once for nothing, and the loop goes back to waiting.
            if (!shutDown_) continue;
            CloseNow();
            lock.unlock();
            log::Warn("The JACK server went away: sound and MIDI on JACK stop until it returns");
            Notify(Event::Lost);
            lock.lock();
            continue;
        }
        // The destructor's notify ends this pause early; otherwise it runs its full second before
        // the next try.
        wake_.wait_for(lock, kRetryPeriod, [this] { return stop_; });
        if (stop_) break;
        if (!OpenNow(nullptr)) continue;
        // Counts reopenings only; the first opening leaves it alone.
        generation_.fetch_add(1);
        lock.unlock();
        log::Info("The JACK server is back: client \"" + Name() + "\" opened again");
        Notify(Event::Back);
        lock.lock();
    }
}

void Client::Notify(Event event) {
    // Held while the listeners run, so RemoveListener waits for the round to end. They are called
    // from a copy and without mutex_, which leaves the client usable meanwhile.
    std::lock_guard notifying(notifying_);
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : listeners_) listeners.push_back(entry.second);
    }
    for (const Listener& listener : listeners) listener(event);
}

void Client::ShutdownCallback(void* arg) {
    // On a thread of libjack: no JACK call here, only the mark and a wake-up.
    auto* self = static_cast<Client*>(arg);
    self->running_ = false;
    // Set before the signal: the watcher checks it on waking and would go back to sleep without
    // it.
    self->shutDown_ = true;
    self->watcherSignal_.release();
}

void Client::SimulateShutdownForTest() {
    // Runs the real handler, so the watcher closes a working client and opens it again about a
    // second later if the server still answers.
    ShutdownCallback(this);
}

int Client::XrunCallback(void* arg) {
    static_cast<Client*>(arg)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int Client::BufferSizeCallback(jack_nframes_t frames, void* arg) {
    static_cast<Client*>(arg)->bufferSize_.store(frames);
    return 0;
}

void Client::ThreadInit(void*) {
    SetThreadName("kiv-jack-process");
}

// ---------------------------------------------------------------- the cycle

int Client::ProcessCallback(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Client*>(arg);
    // Raised before any slot is read and lowered after the count goes up; RemoveProcessor relies
    // on both to know when a cycle is over.
    self->inCycle_.store(true);
    const int end = self->processorEnd_.load();
    for (int i = 0; i < end; ++i)
        if (Processor* processor = self->processors_[i].load())
            processor->Process(self->live_.load(), frames);
    self->cycles_.fetch_add(1);
    self->inCycle_.store(false);
    return 0;
}

void Client::AddProcessor(Processor* processor) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < kMaxProcessors; ++i) {
        if (processors_[i].load()) continue;
        processors_[i].store(processor);
        // The end moves only after the slot is filled. With slots 0 and 2 taken and the end at 3,
        // a new processor goes into slot 1 and the end stays.
        if (i >= processorEnd_.load()) processorEnd_.store(i + 1);
        return;
    }
    log::Error("JACK client: more than " + std::to_string(kMaxProcessors) +
               " ports at work; one is left out");
}

void Client::RemoveProcessor(Processor* processor) {
    {
        std::lock_guard lock(mutex_);
        for (std::atomic<Processor*>& slot : processors_)
            if (slot.load() == processor) slot.store(nullptr);
        // Empty slots at the tail are trimmed: with 0 and 2 in use, removing 2 brings the end from
        // 3 to 1, as slot 1 is empty too.
        int end = processorEnd_.load();
        while (end > 0 && !processors_[end - 1].load()) --end;
        processorEnd_.store(end);
    }
    // A cycle that began before the slot was cleared may still run it.
    const std::uint64_t cycle = cycles_.load();
    const auto until = std::chrono::steady_clock::now() + kCycleWait;
    while (inCycle_.load() && cycles_.load() == cycle && running_.load() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// ---------------------------------------------------------------- ports and the rest

Port* Client::RegisterPort(const std::string& shortName, const char* type, unsigned long flags) {
    std::lock_guard lock(mutex_);
    std::unique_ptr<Port> port(new Port(shortName, type, flags));
    // Without a running server the port is kept without a handle, and OpenNow registers it later.
    // A refusal by a running server returns null and keeps nothing.
    if (client_ && running_) {
        port->handle_.store(jack_port_register(client_, shortName.c_str(), type, flags, 0));
        if (!port->Handle()) return nullptr;
    }
    ports_.push_back(std::move(port));
    // The list holds pointers, so this address stays valid as the list grows, until
    // UnregisterPort.
    return ports_.back().get();
}

void Client::UnregisterPort(Port* port) {
    if (!port) return;
    std::lock_guard lock(mutex_);
    for (auto it = ports_.begin(); it != ports_.end(); ++it) {
        if (it->get() != port) continue;
        // While the server is away, dropping the entry is enough: OpenNow registers only ports
        // still in the list.
        if (jack_port_t* handle = port->Handle(); handle && client_ && running_)
            jack_port_unregister(client_, handle);
        port->handle_.store(nullptr);
        ports_.erase(it);
        return;
    }
}

void Client::ReadPortTable() {
    // Not under mutex_: the other calls on the client go on meanwhile. The
    // closing lock keeps the raw client open while it is read through.
    std::lock_guard closing(closing_);
    jack_client_t* raw = live_.load();
    if (raw == nullptr) return;
    // Null patterns and no flags match every port. The list is freed unread, by jack_free because
    // libjack allocated it.
    if (const char** ports = jack_get_ports(raw, nullptr, nullptr, 0)) jack_free(ports);
}

void Client::CallLocked(const std::function<void(jack_client_t*)>& call) {
    std::lock_guard lock(mutex_);
    // The function gets null while the server is away and has to check for it. mutex_ keeps the
    // client from being closed during the call, and a slow one holds up the other methods.
    call(running_ ? client_ : nullptr);
}

int Client::AddListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listeners_.emplace_back(nextListener_, std::move(listener));
    // Ids count up and are not reused, so a stale id does not remove someone else's listener.
    return nextListener_++;
}

void Client::RemoveListener(int id) {
    // Taken first, as in Notify: once this returns, no round is still running that could call the
    // removed listener.
    std::lock_guard notifying(notifying_);
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

std::string Client::Name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

jack_time_t Client::Now() {
    return jack_get_time();
}

jack_nframes_t Client::FramesAt(jack_time_t timeUs) const {
    std::lock_guard lock(mutex_);
    // The 0 returned without a server is also a possible frame number, so it does not prove a loss
    // by itself.
    return client_ && running_ ? jack_time_to_frames(client_, timeUs) : 0;
}

jack_time_t Client::TimeAtFrame(jack_nframes_t frame) const {
    std::lock_guard lock(mutex_);
    return client_ && running_ ? jack_frames_to_time(client_, frame) : 0;
}

jack_nframes_t Client::LastFrameTime() const {
    std::lock_guard lock(mutex_);
    return client_ && running_ ? jack_frame_time(client_) : 0;
}

}  // namespace plat::jack
