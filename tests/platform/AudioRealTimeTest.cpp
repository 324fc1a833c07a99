// The mixer runs on the audio callback: it must neither allocate nor free,
// whatever the buffers ask of it. The sanitizer build reports every
// allocation to a hook, which counts those made on the mixing thread.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/audio/TestDevice.h"
#include "tests/platform/AudioFixtures.h"

#if defined(__SANITIZE_ADDRESS__)
// Counts heap traffic inside the mix call alone. The hooks see every allocation and free in the
// process, but they add to the shared counter only while the calling thread has its flag raised.
// The test raises that flag just around MixInto, so the buffers, the format changes and gtest
// itself can allocate freely between periods.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

namespace {

using namespace kivtest::audio;
using plat::audio::ConverterType;
using plat::audio::DS_OK;
using plat::audio::TestDevice;

std::atomic<int> g_allocations{0};

#if defined(__SANITIZE_ADDRESS__)
// Per thread, so a logger or other thread allocating during a mix is not counted.
thread_local bool t_watching = false;
void OnMalloc(const volatile void*, size_t) {
    if (t_watching) ++g_allocations;
}
// Frees go into the same counter, so one expectation of zero covers both.
void OnFree(const volatile void*) {
    if (t_watching) ++g_allocations;
}
bool InstallHooks() {
    // The static installs the pair once per process. Each converter type runs this test again, and
    // a second pair would count everything twice. The call returns 0 on failure.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
    return installed;
}
#endif

class AudioRealTimeTest : public ::testing::TestWithParam<ConverterType> {};

TEST_P(AudioRealTimeTest, MixingNeitherAllocatesNorFrees) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocation hooks come with the sanitizer build";
#else
    ASSERT_TRUE(InstallHooks());
    TestDevice device(WaveFormat::Pcm(48000, 2, 16));
    device.SetConverterType(GetParam());
    std::vector<std::unique_ptr<Buffer> > buffers;
    buffers.push_back(
        MakeBuffer(device, WaveFormat::Pcm(44100, 2, 16), Sine(440, 44100, 5000, 2, 9000)));
    buffers.push_back(
        MakeBuffer(device, WaveFormat::Pcm(22050, 1, 8), Sine(300, 22050, 3000, 1, 100)));
    buffers.push_back(
        MakeBuffer(device, WaveFormat::Pcm(48000, 2, 24), Sine(200, 48000, 4000, 2, 1e6)));
    buffers.push_back(
        MakeBuffer(device, WaveFormat::Pcm(96000, 6, 32), Sine(100, 96000, 9000, 6, 1e8)));
    buffers.push_back(
        MakeBuffer(device, WaveFormat::Pcm(8000, 1, 16), Sine(250, 8000, 1000, 1, 5000)));
    buffers.push_back(
        MakeBuffer(device, WaveFormat::Pcm(44100, 2, 16), Samples(300, 77)));  // short
    std::unique_ptr<Buffer> duplicate;
    ASSERT_EQ(buffers[0]->Duplicate(device, &duplicate), DS_OK);
    buffers.push_back(std::move(duplicate));

    std::vector<float> out(4096 * 2);
    const WaveFormat formats[] = {WaveFormat::Pcm(48000, 2, 16), WaveFormat::Pcm(22050, 1, 8),
                                  WaveFormat::Pcm(44100, 2, 24)};
    // Seven buffers and six actions share no factor, so 42 rounds bring every action to every
    // buffer.
    for (int round = 0; round < 60; ++round) {
        // Everything a caller can ask between two periods.
        Buffer& b = *buffers[size_t(round) % buffers.size()];
        switch (round % 6) {
            case 0:
                b.Play(round % 4 == 0);
                break;
            case 1:
                // The minus applies before the remainder, which keeps its sign: round 7 gives
                // -679, never above 0.
                b.SetVolume(-(round * 97) % 10001);
                break;
            case 2:
                b.SetPan((round * 331) % 20001 - 10000);
                break;
            case 3:
                b.SetCurrentPosition(plat::DWORD(round * 1000) % b.GetSize());
                break;
            case 4:
                ASSERT_EQ(device.SetFormat(formats[size_t(round / 6) % 3]), DS_OK);
                break;
            default:
                b.Stop();
                break;
        }
        // Stops and one-shot plays would leave ever fewer voices to mix, so every tenth round sets
        // them all looping again.
        if (round % 10 == 9)
            for (auto& each : buffers) each->Play(true);
        t_watching = true;
        // The period grows from 100 to 3699 frames (59 * 61 + 100), within the 4096 stereo frames
        // allocated before the loop.
        device.MixInto(out.data(), 100 + uint32_t(round) * 61);
        t_watching = false;
    }
    EXPECT_EQ(g_allocations.load(), 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Converters, AudioRealTimeTest, kivtest::audio::kEveryConverter,
                         kivtest::audio::ConverterName);

}  // namespace
