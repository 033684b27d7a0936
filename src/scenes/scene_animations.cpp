#include "scenes/scene_animations.h"

#include <algorithm>
#include <cmath>

#include "rules/game_dice_controller.h"
#include "rules/update_player_timer.h"

namespace ludo {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// 0 → 1 with an overshoot to about 1.12 at two thirds of the way.
float popCurve(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float c = 2.2f;
    const float u = t - 1;
    // The ends are exact: t = 0 gives 1 - 3.2 + 2.2 = 0 and t = 1 gives 1. A larger c raises the
    // overshoot.
    return 1 + (c + 1) * u * u * u + c * u * u;
}

// std::lround of a mixed channel without the library call (the turn ring mixes a colour most
// frames): the value is 0 to 255, where a float plus one half is exact in double and truncation
// rounds half away from zero as lround does. Never negative or NaN (see mixColor).
std::uint8_t roundChannel(float v) {
    return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(v) + 0.5));
}

}  // namespace

Color mixColor(Color a, Color b, float t) {
    // A t that is not a number mixes to 0 in every channel, as lround's result narrowed does.
    // Tested once here, each channel then rounds without a branch: x + (y - x) * t with t in
    // 0..1 rounds to a value between x and y.
    if (std::isnan(t)) return {0, 0, 0, 0};
    t = std::clamp(t, 0.0f, 1.0f);
    auto m = [t](std::uint8_t x, std::uint8_t y) { return roundChannel(x + (y - x) * t); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// --- DiceRollFrames ---------------------------------------------------------------------------

void DiceRollFrames::OnEnable() {
    // The frame shown is only seen when frames are drawn; a drawn frame's Update picks it
    // before the frame is drawn.
    if (!engine().drawsFrames()) return;
    show();
    // The roll plays right after the object is shown; keep drawn frames coming until it ends.
    StartCoroutine([](DiceRollFrames* self) -> Sequence {
        co_await NextFrame{};
        co_await WaitUntil([self] {
            auto* a = self->gameObject().GetComponent<Animator>();
            return !a || !a->isPlaying();
        });
    }(this));
}

void DiceRollFrames::Update() {
    if (engine().drawsFrames()) show();
}

void DiceRollFrames::show() {
    auto* animator = gameObject().GetComponent<Animator>();
    auto* image = gameObject().GetComponent<Image>();
    if (!animator || !image || frames.empty()) return;
    const float t = animator->isPlaying() ? std::clamp(animator->normalizedTime(), 0.0f, 0.999f) : 0.0f;
    const auto n = frames.size();
    // With 6 frames and 2 cycles, t = 0.75 gives step 9 of 12, so frame 3. Capping t at 0.999
    // keeps the end of the roll from wrapping to frame 0.
    const auto index = static_cast<std::size_t>(t * static_cast<float>(n * static_cast<std::size_t>(std::max(1, cycles)))) % n;
    image->picture = frames[index];
    // A little wobble while it tumbles.
    gameObject().rect().rotationZ = animator->isPlaying() ? 14.0f * std::sin(static_cast<float>(kTwoPi) * 2 * t) : 0.0f;
}

// --- BubblePop ----------------------------------------------------------------------------------

void BubblePop::OnEnable() {
    holding_ = false;
    gameObject().rect().scale = {0, 0};
}

void BubblePop::Update() {
    auto* animator = gameObject().GetComponent<Animator>();
    if (animator && animator->isPlaying() && !holding_) {
        // Set before the coroutine starts, so one play holds one sequence, however many updates it
        // spans.
        holding_ = true;
        StartCoroutine([](BubblePop* self) -> Sequence {
            co_await WaitUntil([self] {
                auto* a = self->gameObject().GetComponent<Animator>();
                return !a || !a->isPlaying();
            });
            self->holding_ = false;
        }(this));
    }
    apply();
}

void BubblePop::apply() {
    auto* animator = gameObject().GetComponent<Animator>();
    if (!animator || !animator->isPlaying()) return;
    // normalizedTime is a fraction of the state; the state's length gives seconds.
    const float t = animator->normalizedTime();
    const double length = stateSeconds;
    const double seconds = t * length;
    float s = 1;
    if (seconds < popSeconds) s = popCurve(static_cast<float>(seconds / popSeconds));
    else if (seconds > length - shrinkSeconds) s = std::max(0.0f, static_cast<float>((length - seconds) / shrinkSeconds));
    gameObject().rect().scale = {s, s};
}

// --- Pulse --------------------------------------------------------------------------------------

void Pulse::Start() {
    baseScale_ = gameObject().rect().scale;
    basePosition_ = gameObject().rect().anchoredPosition;
    started_ = true;
}

void Pulse::Update() {
    if (!started_) return;
    const double phase = std::sin(kTwoPi * engine().time() / period);
    const float k = 1 + amplitude * static_cast<float>(phase);
    // Scaled from the saved base and not from the current value, so the pulse never accumulates.
    gameObject().rect().scale = {baseScale_.x * k, baseScale_.y * k};
    if (bob != 0) gameObject().rect().anchoredPosition = {basePosition_.x, basePosition_.y + bob * static_cast<float>(phase)};
}

void Pulse::OnDisable() {
    if (!started_) return;
    // Both values go back, even with bob at 0, so a position set elsewhere since Start is
    // overwritten here.
    gameObject().rect().scale = baseScale_;
    gameObject().rect().anchoredPosition = basePosition_;
}

// --- RingTint -----------------------------------------------------------------------------------

void RingTint::Update() {
    // The tint is only seen when frames are drawn. A drawn frame's Update mixes it for the fill
    // of the moment before the frame is drawn, however long it was left unmixed.
    if (!engine().drawsFrames()) return;
    auto* image = gameObject().GetComponent<Image>();
    if (!image) return;
    // The turn clock on the ring leaves the picture's fill alone while no frame is drawn.
    if (const auto* clock = gameObject().GetComponent<UpdatePlayerTimer>()) image->fillAmount = clock->fill();
    const float f = std::clamp(image->fillAmount, 0.0f, 1.0f);
    if (f == tintedFill_) return;
    tintedFill_ = f;
    image->color = f > 0.5f ? mixColor(half, full, (f - 0.5f) * 2) : mixColor(empty, half, f * 2);
}

}  // namespace ludo
