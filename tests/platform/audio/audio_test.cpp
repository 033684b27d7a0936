#include <gtest/gtest.h>

#include "platform/audio/mixer_audio_sink.h"
#include "platform/audio/sound_synth.h"
#include "platform/engine/engine.h"

using namespace ludo;

TEST(SoundSynth, EveryClipIsShortAudibleAndRepeatable) {
    for (const auto& name : allClipNames()) {
        auto samples = synthesizeClip(name, 22050);
        ASSERT_FALSE(samples.empty()) << name;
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
    EXPECT_EQ(engine.audio().played().size(), 3u);
}
