// The program's one JACK client on a JACK dummy server of the test's own,
// which the test stops and starts again: every sound output and MIDI port is
// a port of that one client, the loss is reported to the ports and to the
// listeners, MIDI cues' ports say they are lost, and everything comes back
// under its names when the server returns.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/Buffer.h"
#include "platform/audio/JackClient.h"
#include "platform/audio/JackDevice.h"
#include "platform/midi/JackMidi.h"
#include "platform/midi/MidiPorts.h"

extern char** environ;

namespace {

using plat::jack::Client;

bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A dummy server under a name of this test's own, started and stopped at will.
class PrivateServer {
public:
    explicit PrivateServer(std::string name) : name_(std::move(name)) {}
    ~PrivateServer() { Stop(); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool Start() {
        std::vector<std::string> args = {"jackd", "-n", name_, "--no-realtime", "-d", "dummy",
                                         "-r", "48000", "-p", "256", "-C", "2", "-P", "2"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed) {
            pid_ = 0;
            return false;
        }
        // Answering: a client of the test's own opens.
        return WaitFor([this] {
            jack_status_t status{};
            jack_client_t* probe =
                jack_client_open("kivlossprobe", JackOptions(JackNoStartServer | JackServerName),
                                 &status, name_.c_str());
            if (!probe) return false;
            jack_client_close(probe);
            return true;
        });
    }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    std::string name_;
    pid_t pid_ = 0;
};

class JackServerLossTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
        ASSERT_FALSE(Client::IsOpenNow()) << "another test still holds the client";
        previous_ = std::getenv("JACK_DEFAULT_SERVER");
        serverName_ = "kivloss-" + std::to_string(::getpid());
        ::setenv("JACK_DEFAULT_SERVER", serverName_.c_str(), 1);
        server_ = std::make_unique<PrivateServer>(serverName_);
        if (!server_->Start()) GTEST_SKIP() << "jackd could not be started";
        Client::SetName("kivloss");
    }
    void TearDown() override {
        server_.reset();
        Client::SetName("KIV");
        if (!previous_.empty()) ::setenv("JACK_DEFAULT_SERVER", previous_.c_str(), 1);
    }

    std::string previous_, serverName_;
    std::unique_ptr<PrivateServer> server_;
};

TEST_F(JackServerLossTest, OneClientLosesItsPortsAndGetsThemBack) {
    std::string error;
    auto device = plat::audio::JackDevice::Open("system", "system (JACK)", &error);
    ASSERT_TRUE(device) << error;
    std::unique_ptr<plat::audio::Buffer> buffer;
    ASSERT_EQ(device->CreateBuffer(plat::audio::WaveFormat::Pcm(48000, 2, 16), 48000, &buffer),
              plat::audio::DS_OK);
    plat::midi::MidiSettings settings;
    settings.jack = true;
    settings.jackClientName = "kivloss-midi";
    plat::midi::MidiPorts ports(settings);
    ASSERT_EQ(ports.OutputCount(), 1u);
    ASSERT_EQ(ports.InputCount(), 1u);
    auto* out = static_cast<plat::midi::JackOutput*>(ports.GetOutput(0));
    auto* in = static_cast<plat::midi::JackInput*>(ports.GetInput(0));
    ASSERT_EQ(out->Open(nullptr), plat::midi::MMSYSERR_NOERROR);
    ASSERT_EQ(in->Open(nullptr), plat::midi::MMSYSERR_NOERROR);

    std::shared_ptr<Client> client = Client::Acquire();
    ASSERT_TRUE(client);
    const std::string name = client->Name();
    // One client holds them all.
    EXPECT_EQ(device->PortNames(),
              (std::vector<std::string>{name + ":outport 0", name + ":outport 1"}));
    EXPECT_EQ(out->JackPortName(), name + ":kivloss-midi-out-1");
    EXPECT_EQ(in->JackPortName(), name + ":kivloss-midi-in-1");
    EXPECT_FALSE(device->IsLost());
    EXPECT_FALSE(out->IsLost());

    std::mutex mutex;
    std::vector<Client::Event> events;
    const int listener = client->AddListener([&](Client::Event event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    });
    // Taken off however the test ends: a failed assertion below returns
    // while the client, which outlives this scope's mutex and vector, may
    // still report to it.
    struct ListenerOff {
        Client& client;
        int id;
        ~ListenerOff() { client.RemoveListener(id); }
    } listenerOff{*client, listener};
    auto heard = [&] {
        std::lock_guard lock(mutex);
        return events;
    };

    server_->Stop();
    ASSERT_TRUE(WaitFor([&] { return !client->IsRunning(); })) << "the shutdown was not seen";
    EXPECT_TRUE(device->IsLost());
    EXPECT_TRUE(out->IsLost());
    EXPECT_TRUE(in->IsLost());
    EXPECT_EQ(out->ShortMsg(0x90 | 0x3C << 8 | 0x40 << 16), plat::midi::MMSYSERR_NODRIVER);
    ASSERT_TRUE(WaitFor([&] { return heard().size() == 1; }));
    EXPECT_EQ(heard(), std::vector<Client::Event>{Client::Event::Lost});

    const std::uint64_t generation = client->Generation();
    ASSERT_TRUE(server_->Start());
    ASSERT_TRUE(WaitFor([&] { return client->IsRunning(); })) << "the client did not come back";
    EXPECT_EQ(client->Generation(), generation + 1);
    ASSERT_TRUE(WaitFor([&] { return heard().size() == 2; }));
    EXPECT_EQ(heard(), (std::vector<Client::Event>{Client::Event::Lost, Client::Event::Back}));

    // The same ports under the same names, and the outputs connected again.
    const std::string again = client->Name();
    EXPECT_EQ(device->PortNames(),
              (std::vector<std::string>{again + ":outport 0", again + ":outport 1"}));
    EXPECT_EQ(out->JackPortName(), again + ":kivloss-midi-out-1");
    EXPECT_FALSE(out->IsLost());
    EXPECT_FALSE(in->IsLost());
    EXPECT_EQ(out->ShortMsg(0x90 | 0x3C << 8 | 0x40 << 16), plat::midi::MMSYSERR_NOERROR);
    std::string connections;
    client->CallLocked([&](jack_client_t* raw) {
        ASSERT_NE(raw, nullptr);
        jack_port_t* port = jack_port_by_name(raw, (again + ":outport 0").c_str());
        ASSERT_NE(port, nullptr);
        if (const char** to = jack_port_get_all_connections(raw, port)) {
            for (size_t i = 0; to[i]; ++i) connections += std::string(to[i]) + " ";
            jack_free(to);
        }
    });
    EXPECT_EQ(connections, "system:playback_1 ");
    // A buffer's restore finds the device running again.
    EXPECT_TRUE(device->IsLost()) << "until restored";
    EXPECT_EQ(buffer->Restore(), plat::audio::DS_OK);
    EXPECT_FALSE(device->IsLost());
    buffer.reset();

    out->Close();
    in->Close();
}

// The port table is read without the client's lock (the start does it ahead
// of the first listing of the outputs), so the watcher may close the raw
// client under it: readings go on through the server's going, the client's
// closing, its opening anew and the program's end, and never read through a
// closed client (that would read unmapped memory).
TEST_F(JackServerLossTest, ThePortTableIsReadSafelyWhileTheServerGoesAndComesBack) {
    Client::Prefetch(true);
    std::shared_ptr<Client> client = Client::Acquire();
    ASSERT_TRUE(client);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&client, &stop, &reads] {
        while (!stop.load()) {
            client->ReadPortTable();
            reads.fetch_add(1);
        }
    });
    struct Joined {
        std::atomic<bool>& stop;
        std::thread& reader;
        ~Joined() {
            stop = true;
            reader.join();
        }
    } joined{stop, reader};
    auto readsGoOn = [&reads] {
        const int before = reads.load();
        return WaitFor([&] { return reads.load() > before + 10; });
    };

    ASSERT_TRUE(readsGoOn());
    server_->Stop();
    ASSERT_TRUE(WaitFor([&] { return !client->IsRunning(); })) << "the shutdown was not seen";
    EXPECT_TRUE(readsGoOn()) << "while the server is gone";
    ASSERT_TRUE(server_->Start());
    ASSERT_TRUE(WaitFor([&] { return client->IsRunning(); })) << "the client did not come back";
    EXPECT_TRUE(readsGoOn()) << "once the server is back";
    EXPECT_EQ(plat::audio::JackDevice::ListTargets(), std::vector<std::string>{"system"});
    // The program's end lets the prefetched client go while the reader still
    // holds it: nothing is closed under the reader.
    Client::ReleasePrefetch();
    EXPECT_TRUE(readsGoOn());
    EXPECT_TRUE(client->IsRunning());
}

}  // namespace
