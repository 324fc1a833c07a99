// The device backends where their device is missing: no ports, and a port
// made by hand fails to open and stays closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/midi/AlsaMidi.h"
#include "platform/midi/JackMidi.h"
#include "platform/midi/MidiPorts.h"

namespace {

using namespace plat::midi;

// Points libjack at a server that does not exist, for the test's length.
class NoJackServer {
public:
    // Keeps the old value, if there was one, before replacing it. The process id in the name makes
    // a match with a running server unlikely.
    NoJackServer() {
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) old_ = old;
        ::setenv("JACK_DEFAULT_SERVER", ("kiv-none-" + std::to_string(::getpid())).c_str(), 1);
    }
    ~NoJackServer() {
        if (old_)
            ::setenv("JACK_DEFAULT_SERVER", old_->c_str(), 1);
        else
            ::unsetenv("JACK_DEFAULT_SERVER");
    }

private:
    // Empty when the variable was not set, which the destructor answers by unsetting it; a
    // variable set to an empty string is restored as such.
    std::optional<std::string> old_;
};

// Serves outputs and inputs alike. Close must report an invalid handle, which shows that the
// failed Open left nothing half open.
template <typename Port>
void ExpectOpenFails(Port& port) {
    EXPECT_NE(port.Open(nullptr), MMSYSERR_NOERROR);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Close(), MMSYSERR_INVALHANDLE);
}

TEST(MidiBackendsTest, JackWithoutServerHasNoPortsAndOpenFails) {
    // Must come before the first JACK call, and stays in force until the ports below are
    // destroyed.
    NoJackServer none;
    EXPECT_EQ(JackServerClient(), nullptr);
    MidiSettings settings;
    settings.jack = true;
    MidiPorts ports(settings);
    EXPECT_EQ(ports.OutputCount(), 0u);
    EXPECT_EQ(ports.InputCount(), 0u);

    JackOutput out("kiv-midi-test-out");
    ExpectOpenFails(out);
    EXPECT_EQ(out.ShortMsg(0xF8), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(out.JackPortName(), "");
    JackInput in("kiv-midi-test-in");
    ExpectOpenFails(in);
    EXPECT_EQ(in.Start(), MMSYSERR_INVALHANDLE);
}

TEST(MidiBackendsTest, AlsaWithoutSequencerHasNoPortsAndOpenFails) {
    if (AlsaSequencerPresent()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    EXPECT_TRUE(AlsaListPorts(true).empty());
    EXPECT_TRUE(AlsaListPorts(false).empty());
    MidiSettings settings;
    settings.alsa = true;
    MidiPorts ports(settings);
    EXPECT_EQ(ports.OutputCount(), 0u);
    EXPECT_EQ(ports.InputCount(), 0u);

    // An address written by hand, since the list is empty. The last field marks it as hardware,
    // which Info() reports without opening the port.
    const AlsaPortEntry entry{{20, 0}, "Interface", true};
    AlsaOutput out(entry, "kiv");
    EXPECT_TRUE(out.Info().hardware);
    ExpectOpenFails(out);
    AlsaInput in(entry, "kiv");
    ExpectOpenFails(in);
}

}  // namespace
