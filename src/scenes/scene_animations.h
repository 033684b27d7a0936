// Small animation components of the match scene. They only change how things look (pictures,
// scale, tint, offsets), never game state. Those that run for a bounded moment hold a timed
// sequence while they run: the window loop draws at full rate only while work is pending, and
// idles otherwise.
#pragma once

#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/picture.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

// On the dice's roll object: swaps the roll frames on its Image while the Animator plays the
// roll state, tumbling through the frames `cycles` times over the state.
class DiceRollFrames : public Component {
public:
    std::vector<PicturePtr> frames;
    int cycles = 2;

protected:
    void OnEnable() override;
    void Update() override;
    std::uint64_t SkippableFrames(double) const override { return kAnyFrames; }
    void UpdateSkippedFrame() override { Update(); }

private:
    void show();
};

// On a chat bubble: pops in (overshooting scale) when its Animator starts a state and shrinks
// away just before the state ends.
class BubblePop : public Component {
public:
    double stateSeconds = 2.5;  // the bubble state's length
    double popSeconds = 0.25;
    double shrinkSeconds = 0.18;

protected:
    void OnEnable() override;
    void Update() override;

private:
    void apply();
    bool holding_ = false;
};

// A gentle breathing scale around the object's scale when the component first ran (tap
// highlights, the dice pointer). Drawn at whatever rate the frame loop runs.
class Pulse : public Component {
public:
    float amplitude = 0.1f;
    double period = 0.9;
    // Also bob up and down by this many layout units (the dice pointer).
    float bob = 0;

protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    Vec2 baseScale_{1, 1};
    Vec2 basePosition_{0, 0};
    bool started_ = false;
};

// Tints the turn clock ring from green through yellow to red as it empties; with a clock on the
// ring, first sets the ring's fill to the clock's.
class RingTint : public Component {
public:
    Color full = Color::rgb(0x3cc46b);
    Color half = Color::rgb(0xf2c030);
    Color empty = Color::rgb(0xe0413a);

protected:
    void Update() override;
    // The colour is mixed for the fill each frame that runs; nothing sees it in between.
    std::uint64_t SkippableFrames(double) const override { return kAnyFrames; }

private:
    float tintedFill_ = -1;  // the fill the colour was last mixed for
};

// Colour between a and b, t in 0..1.
Color mixColor(Color a, Color b, float t);

}  // namespace ludo
