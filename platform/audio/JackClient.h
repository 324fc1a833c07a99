#pragma once
// The program's one JACK client. Every sound output on a JACK server and
// every JACK MIDI port of the program is a port of it: one process thread
// serves them all, once a period.
//
// The client is opened by the first Acquire, on a thread of its own (a
// server that does not answer costs the caller a bounded wait, never a hang),
// with JackNoStartServer, and closed when the last holder lets it go. The
// program holds it for its whole run (see Prefetch), so it is opened once.
//
// Losing the server: the shutdown handler only marks the client lost and
// wakes the watcher thread ("kiv-jack-watch"), which writes it to the trace,
// tells the listeners, and asks for the server once a second. When it answers
// again, the client is opened anew, every port is registered again under its
// own name, the processors run again and the listeners hear that it is back
// (a sound output then connects its ports again).
//
// Real time: the process callback walks a fixed table of processors held in
// atomics; it never allocates, locks or touches a file. Remove waits for a
// cycle in progress, so a processor may be freed once Remove returns.
//
// Threading: every method but Process may be called from any thread except
// the process thread. Listeners run on the watcher thread.
#include <jack/jack.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace plat::jack {

// Work done on the process thread each cycle (a sound output's mix, a MIDI
// port's events). Real time: no allocation, lock or file.
class Processor {
public:
    virtual ~Processor() = default;
    // `client` is the raw client of this cycle (for jack_last_frame_time).
    virtual void Process(jack_client_t* client, jack_nframes_t frames) noexcept = 0;
};

// A port of the client: kept under its name across a reconnection, when the
// server gives it a new handle.
class Port {
public:
    // The handle for the process callback; null while the server is gone.
    jack_port_t* Handle() const noexcept { return handle_.load(std::memory_order_acquire); }
    const std::string& ShortName() const { return shortName_; }
    // "client:port" while registered, else empty.
    std::string FullName() const;

private:
    friend class Client;
    Port(std::string shortName, std::string type, unsigned long flags)
        : shortName_(std::move(shortName)), type_(std::move(type)), flags_(flags) {}
    const std::string shortName_;
    const std::string type_;
    const unsigned long flags_;
    std::atomic<jack_port_t*> handle_{nullptr};
};

class Client : public std::enable_shared_from_this<Client> {
public:
    enum class Event { Lost, Back };
    using Listener = std::function<void(Event)>;

    // The program's client, opened when no one holds it; null with the
    // reason in *error when no server answers within a few seconds.
    static std::shared_ptr<Client> Acquire(std::string* error = nullptr);
    // Starts opening the client on its own thread and holds it until
    // ReleasePrefetch (the program's start and end): later Acquires find it
    // open. With `readPortTable`, that thread then reads the server's port
    // table once (ReadPortTable), for a start that lists its sound outputs
    // soon. Returns at once.
    static void Prefetch(bool readPortTable = false);
    static void ReleasePrefetch();
    // Whether the program's client is open now (without opening it).
    static bool IsOpenNow();

    // The name the client asks the server for ("KIV" by default); the
    // server may add a number when the name is taken. From the next opening on.
    static void SetName(const std::string& name);
    static std::string GetRequestedName();

    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The name the server gave the client.
    std::string Name() const;
    // False while the server is gone.
    bool IsRunning() const { return running_.load(); }
    // Counts the server's returns: a port owner that saw another value must
    // connect again.
    std::uint64_t Generation() const { return generation_.load(); }
    jack_nframes_t SampleRate() const { return rate_.load(); }
    jack_nframes_t BufferSize() const { return bufferSize_.load(); }
    // Xruns the server reported since the client opened.
    std::uint64_t Xruns() const { return xruns_.load(); }

    // The raw client, for calls on the caller's thread (connections, time);
    // null while the server is gone. Valid until the next loss: the watcher
    // closes it only under the client's lock, which CallLocked holds.
    void CallLocked(const std::function<void(jack_client_t*)>& call);

    // Reads the server's port table once and forgets it. A process's first
    // reading of the table is slow: it walks every slot of it, in shared
    // memory the process has not touched yet (tens of milliseconds on a
    // virtual machine); later readings take well under a millisecond. Done
    // ahead, it spares the first listing of the sound outputs that wait. Runs
    // beside the client's other calls (it does not take the client's lock).
    void ReadPortTable();

    // Registers a port of `type` (JACK_DEFAULT_AUDIO_TYPE, ...) and `flags`;
    // null when the server refuses it. The port is the client's until
    // UnregisterPort.
    Port* RegisterPort(const std::string& shortName, const char* type, unsigned long flags);
    void UnregisterPort(Port* port);

    void AddProcessor(Processor* processor);
    // After it returns the processor is not running and will not run again.
    void RemoveProcessor(Processor* processor);

    // Returns an id for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int id);

    // Microseconds on the server's clock (jack_get_time) and the frame time
    // they fall on; 0 while the server is gone.
    static jack_time_t Now();
    jack_nframes_t FramesAt(jack_time_t timeUs) const;
    jack_time_t TimeAtFrame(jack_nframes_t frame) const;
    jack_nframes_t LastFrameTime() const;

    // For a test: behaves as if the server had shut the client down.
    void SimulateShutdownForTest();

private:
    Client() = default;
    bool OpenNow(std::string* error);  // under mutex_
    void CloseNow();                   // under mutex_
    void Watch();
    static int ProcessCallback(jack_nframes_t frames, void* arg);
    static void ShutdownCallback(void* arg);
    static int XrunCallback(void* arg);
    static int BufferSizeCallback(jack_nframes_t frames, void* arg);
    static void ThreadInit(void* arg);
    void Notify(Event event);

    static constexpr int kMaxProcessors = 256;

    mutable std::mutex mutex_;  // client_, ports_, listeners_, stop_
    // Taken after mutex_ by CloseNow while it closes the raw client, and
    // alone by ReadPortTable while it reads through the raw client.
    std::mutex closing_;
    std::condition_variable wake_;
    // Wakes the watcher from the shutdown handler (which takes no lock) or
    // for the end: it sleeps on it, without a deadline, while the server runs.
    std::counting_semaphore<> watcherSignal_{0};
    jack_client_t* client_ = nullptr;
    std::string name_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::vector<std::pair<int, Listener>> listeners_;
    std::mutex notifying_;  // a listener being called against RemoveListener
    int nextListener_ = 1;
    bool stop_ = false;
    std::thread watcher_;

    std::atomic<bool> running_{false};
    std::atomic<bool> shutDown_{false};  // set by the shutdown handler
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<jack_nframes_t> rate_{0};
    std::atomic<jack_nframes_t> bufferSize_{0};
    std::atomic<std::uint64_t> xruns_{0};
    // What the process callback runs, and the cycle it is in.
    std::atomic<Processor*> processors_[kMaxProcessors] = {};
    std::atomic<int> processorEnd_{0};  // past the highest slot in use
    std::atomic<bool> inCycle_{false};
    std::atomic<jack_client_t*> live_{nullptr};  // client_, for the process callback
    std::atomic<std::uint64_t> cycles_{0};
};

}  // namespace plat::jack
