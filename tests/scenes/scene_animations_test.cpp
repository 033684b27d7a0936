#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"
#include "rules/update_player_timer.h"
#include "scenes/scene_animations.h"

using namespace ludo;

namespace {

// What mixColor has always meant: each channel rounded half away from zero by std::lround.
std::uint8_t lroundMix(std::uint8_t x, std::uint8_t y, float t) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
}

}  // namespace

TEST(MixColor, RoundsEveryChannelAsLroundDoes) {
    // Pairs whose mixes land on exact halves (0 and 1, 0 and 3 at one half), rising and falling
    // channels, the ring's own colours and the extremes.
    const Color pairs[][2] = {
        {{0, 0, 0, 0}, {1, 3, 255, 255}},
        {{255, 254, 1, 255}, {0, 1, 0, 255}},
        {Color::rgb(0xf2c030), Color::rgb(0x3cc46b)},
        {Color::rgb(0xe0413a), Color::rgb(0xf2c030)},
        {{7, 200, 128, 17}, {8, 13, 129, 250}},
    };
    for (const auto& pair : pairs)
        for (int k = -2; k <= 4098; ++k) {
            const float t = static_cast<float>(k) / 4096;  // also past both ends, which clamp
            const float c = std::clamp(t, 0.0f, 1.0f);
            const Color got = mixColor(pair[0], pair[1], t);
            ASSERT_EQ(got.r, lroundMix(pair[0].r, pair[1].r, c)) << "t " << t;
            ASSERT_EQ(got.g, lroundMix(pair[0].g, pair[1].g, c)) << "t " << t;
            ASSERT_EQ(got.b, lroundMix(pair[0].b, pair[1].b, c)) << "t " << t;
            ASSERT_EQ(got.a, lroundMix(pair[0].a, pair[1].a, c)) << "t " << t;
        }
    // Exact halves round up, away from zero.
    EXPECT_EQ(mixColor({0, 0, 0, 0}, {1, 3, 5, 7}, 0.5f).r, 1);
    EXPECT_EQ(mixColor({0, 0, 0, 0}, {1, 3, 5, 7}, 0.5f).g, 2);
    EXPECT_EQ(mixColor({0, 0, 0, 0}, {1, 3, 5, 7}, 0.5f).b, 3);
    EXPECT_EQ(mixColor({0, 0, 0, 0}, {1, 3, 5, 7}, 0.5f).a, 4);
    // A fill that is not a number mixes to 0 in every channel, as lround's result narrowed does.
    const Color nan = mixColor(Color::rgb(0xf2c030), Color::rgb(0x3cc46b), std::nanf(""));
    EXPECT_EQ(nan.r, 0);
    EXPECT_EQ(nan.g, 0);
    EXPECT_EQ(nan.b, 0);
    EXPECT_EQ(nan.a, 0);
}

// Without drawing the ring's tint and the rolling dice's picture are left alone; the first drawn
// frame must still show them as if every frame before had been drawn.
TEST(DrawnOnly, TheFirstDrawnFrameShowsTheTintAndTheRollFrameOfTheMoment) {
    Engine e;
    ObjectRef ring = e.CreateObject("Ring");
    auto& ringImage = ring->AddComponent<Image>();
    auto& tint = ring->AddComponent<RingTint>();
    ObjectRef dice = e.CreateObject("Dice");
    auto& animator = dice->AddComponent<Animator>();
    animator.AddState("Roll", 1.0);
    auto& diceImage = dice->AddComponent<Image>();
    auto& rollFrames = dice->AddComponent<DiceRollFrames>();
    for (int i = 0; i < 6; ++i) rollFrames.frames.push_back(Picture::make(1, 1, {}, "roll" + std::to_string(i)));
    e.Step(0.1);
    animator.Play("Roll");
    for (float fill : {0.9f, 0.6f, 0.4f}) {
        ringImage.fillAmount = fill;
        e.Step(0.1);
    }
    ringImage.fillAmount = 0.3f;

    Color seenTint{};
    PicturePtr seenFrame;
    float seenTurn = -1;
    e.setRenderHook([&] {
        seenTint = ringImage.color;
        seenFrame = diceImage.picture;
        seenTurn = dice->rect().rotationZ;
    });
    e.Step(0.1);
    EXPECT_EQ(seenTint, mixColor(tint.empty, tint.half, 0.3f * 2));
    const float t = animator.normalizedTime();
    ASSERT_TRUE(animator.isPlaying());
    EXPECT_EQ(seenFrame, rollFrames.frames[static_cast<std::size_t>(t * 12) % 6]);
    EXPECT_FLOAT_EQ(seenTurn, 14.0f * std::sin(6.283185307179586f * 2 * t));
}

// The turn clock leaves its ring's fill alone while no frame is drawn, also while it is paused
// (when its own Update does not run); the first drawn frame shows the clock's fill and its tint.
TEST(DrawnOnly, TheFirstDrawnFrameShowsTheClocksFillOnItsRing) {
    for (const bool pausedWhenDrawn : {false, true}) {
        SCOPED_TRACE(pausedWhenDrawn ? "paused" : "running");
        Engine e;
        ObjectRef ring = e.CreateObject("Clock");
        auto& ringImage = ring->AddComponent<Image>();
        auto& clock = ring->AddComponent<UpdatePlayerTimer>();
        auto& tint = ring->AddComponent<RingTint>();
        for (int frame = 0; frame < 30; ++frame) e.Step(0.1);
        if (pausedWhenDrawn) clock.Pause();
        float seenFill = -1;
        Color seenTint{};
        e.setRenderHook([&] {
            seenFill = ringImage.fillAmount;
            seenTint = ringImage.color;
        });
        e.Step(0.1);
        ASSERT_LT(clock.fill(), 0.75f);
        EXPECT_EQ(seenFill, clock.fill());
        EXPECT_EQ(seenTint, mixColor(tint.half, tint.full, (clock.fill() - 0.5f) * 2));
    }
}
