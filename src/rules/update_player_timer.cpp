#include "rules/update_player_timer.h"

#include <algorithm>

#include "foundations/game_manager.h"
#include "platform/engine/ui_elements.h"
#include "rules/game_table.h"

namespace ludo {

GameManager& UpdatePlayerTimer::game() const {
    // One per engine, kept until after the last scene object is gone: looked up once.
    if (!game_) game_ = &GameManager::Instance(engine());
    return *game_;
}

void UpdatePlayerTimer::OnEnable() { timer = gameObject().GetComponent<Image>(); }

void UpdatePlayerTimer::OnDisable() {
    setFill(1.0f);
    paused = false;
    SetUpdating(true);  // listed again when next enabled
    expired_ = false;
    stopWarning();
}

float UpdatePlayerTimer::fill() const { return fill_; }

void UpdatePlayerTimer::setFill(float value) {
    fill_ = value;
    // The ring picture only shows in drawn frames. Without drawing it is left as it is (the
    // clock counts down most frames); the ring's RingTint brings it up to the clock in a drawn
    // frame's Update, before the frame is drawn.
    if (engine().drawsFrames())
        if (auto* image = timer.get()) image->fillAmount = value;
}

void UpdatePlayerTimer::stopWarning() {
    if (!audioSources.empty())
        if (auto* warning = audioSources.front().get()) warning->Stop();
}

void UpdatePlayerTimer::Pause() {
    paused = true;
    // A paused clock's Update does nothing: it leaves the frame's update list until restarted
    // (a turn's clock is paused for every roll and walk).
    SetUpdating(false);
    stopWarning();
}

void UpdatePlayerTimer::restartTimer() {
    paused = false;
    SetUpdating(true);
    expired_ = false;
    setFill(1.0f);
}

void UpdatePlayerTimer::SkipMove() { setFill(0.0f); }

std::uint64_t UpdatePlayerTimer::SkippableFrames(double dt) const {
    if (paused) return kAnyFrames;
    const float length = game().playerTime;
    if (length <= 0 || dt <= 0) return kAnyFrames;
    // Far from the warning and the end a bound will do (the engine asks again once it is used
    // up); near them, the frames before the one whose Update does more than count, counted down
    // as Update counts them.
    const float threshold = !timeSoundsStarted ? 0.25f : 0.0f;
    const double left = (static_cast<double>(fill_) - threshold) * length / dt;
    if (!(timeSoundsStarted && expired_) && left > 8) return static_cast<std::uint64_t>(left) - 4;
    double time = engine().time();
    float f = fill_;
    std::uint64_t frames = 0;
    for (; frames < 100000; ++frames) {
        f = std::max(0.0f, f - (1.0f / length) * static_cast<float>(Engine::nextFrameDelta(time, dt)));
        if ((f < 0.25f && !timeSoundsStarted) || (f <= 0.0f && !expired_)) break;
        if (f <= 0.0f) return kAnyFrames;  // empty and expired: nothing more happens
    }
    return frames;
}

void UpdatePlayerTimer::Update() {
    if (paused) return;
    playerTime = game().playerTime;
    if (playerTime <= 0) return;
    setFill(std::max(0.0f, fill_ - (1.0f / playerTime) * static_cast<float>(engine().deltaTime())));
    if (fill_ < 0.25f && !timeSoundsStarted) {
        if (!audioSources.empty())
            if (auto* warning = audioSources.front().get()) warning->Play();
        timeSoundsStarted = true;
    }
    // Runs once per countdown: a clock left at zero (a remote seat's, or one whose hand-over the
    // table refused) must not count a missed turn every frame.
    if (fill_ <= 0.0f && !expired_) {
        expired_ = true;
        IGameTable* table = findGameTable(GUIController);
        if (table) table->checkForEndingGame();
        stopWarning();
        if (myTimer && (table = findGameTable(GUIController))) table->SendFinishTurn();
    }
}

}  // namespace ludo
