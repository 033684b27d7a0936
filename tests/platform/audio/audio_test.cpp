/*
 * Checks the synthesised sound clips and the sink that plays them through SDL. The clip test needs
 * no audio device: it works on the sample vectors alone. The sink tests attach to an engine's log,
 * and the first also plays through the engine's audio interface. The last one changes process-wide
 * state, the driver variable and the standard error descriptor, so it puts both back before it
 * judges what was printed.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/audio/mixer_audio_sink.h"
#include "platform/audio/sound_synth.h"
#include "platform/engine/engine.h"

using namespace ludo;

TEST(SoundSynth, EveryClipIsShortAudibleAndRepeatable) {
    for (const auto& name : allClipNames()) {
        auto samples = synthesizeClip(name, 22050);
        ASSERT_FALSE(samples.empty()) << name;
        // At 22050 samples a second the bound is 66150 samples, three seconds of a single channel.
        EXPECT_LT(samples.size(), 22050u * 3) << name;
        int peak = 0;
        for (auto s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 3000) << name;
        EXPECT_EQ(samples, synthesizeClip(name, 22050)) << name;
    }
    EXPECT_TRUE(synthesizeClip("NoSuchClip", 22050).empty());
}

TEST(MixerAudioSink, PlaysThroughTheEngineOnTheDummyDriver) {
    Engine engine;
    auto sink = std::make_shared<MixerAudioSink>(engine.log());
    ASSERT_TRUE(sink->ready());  // tests run with SDL_AUDIODRIVER=dummy
    engine.audio().setSink(sink);
    engine.audio().play(clips::Move, 1.0f);
    engine.audio().play(clips::ClockWarning, 0.5f, true);
    engine.audio().stop(clips::ClockWarning);
    engine.audio().play("unknown", 1.0f);  // ignored
    // The record counts the three play calls, the unknown name included; stop adds nothing.
    EXPECT_EQ(engine.audio().played().size(), 3u);
}

// On a machine without sound, ALSA prints its device search on standard error unless it is kept
// quiet. Whatever the machine has, opening the sound prints at most our one warning.
TEST(MixerAudioSink, WithoutASoundDeviceOnlyOurOneWarningIsShown) {
    // SDL picks its driver when audio is opened, so changing the variable after that would test
    // nothing.
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) GTEST_SKIP() << "sound already open in this process";
    const char* was = std::getenv("SDL_AUDIODRIVER");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string previous = was ? was : "";
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    std::string path = (std::filesystem::temp_directory_path() / "ludo-audio-stderr-XXXXXX").string();
    const int file = mkstemp(path.data());
    ASSERT_GE(file, 0);
    std::fflush(stderr);
    // The library writes to descriptor 2 directly, so the descriptor itself is swapped. The flush
    // before it keeps earlier buffered text out of the file.
    const int saved = dup(2);
    dup2(file, 2);
    Engine engine;
    LogCapture capture(engine.log());
    {
        MixerAudioSink sink(engine.log());
        std::fflush(stderr);
        // Standard error returns as soon as the sink is built, so failure messages from the checks
        // below reach the terminal and not the file.
        dup2(saved, 2);
        close(saved);
        EXPECT_LE(capture.count(LogLevel::Warning), 1u);
        if (!sink.ready()) {
            EXPECT_TRUE(capture.contains(LogLevel::Warning, "without sound"));
        }
    }
    // A variable that was unset is removed again, not left behind as an empty one.
    if (was) setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    std::string printed(static_cast<std::size_t>(lseek(file, 0, SEEK_END)), '\0');
    // pread takes its own offset, so it reads from the start although lseek left the position at
    // the end.
    const bool read = pread(file, printed.data(), printed.size(), 0) == static_cast<ssize_t>(printed.size());
    close(file);
    unlink(path.c_str());
    EXPECT_TRUE(read);
    // Our log prints its warning there too: that one line and nothing of the library's.
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    EXPECT_LE(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}
