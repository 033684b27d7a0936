#include "rules/update_player_timer.h"

#include <algorithm>
#include <cmath>

#include "foundations/game_manager.h"
#include "platform/engine/ui_elements.h"
#include "rules/game_table.h"

namespace ludo {

void UpdatePlayerTimer::OnEnable() { timer = gameObject().GetComponent<Image>(); }

void UpdatePlayerTimer::OnDisable() {
    setFill(1.0f);
    paused = false;
    expired_ = false;
    stopWarning();
}

float UpdatePlayerTimer::fill() const { return fill_; }

void UpdatePlayerTimer::setFill(float value) {
    fill_ = value;
    if (auto* image = timer.get()) image->fillAmount = value;
}

void UpdatePlayerTimer::stopWarning() {
    if (!audioSources.empty())
        if (auto* warning = audioSources.front().get()) warning->Stop();
}

void UpdatePlayerTimer::Pause() {
    paused = true;
    stopWarning();
}

void UpdatePlayerTimer::restartTimer() {
    paused = false;
    expired_ = false;
    setFill(1.0f);
}

void UpdatePlayerTimer::SkipMove() { setFill(0.0f); }

std::uint64_t UpdatePlayerTimer::SkippableFrames(double dt) const {
    if (paused) return kAnyFrames;
    const float time = GameManager::Instance(engine()).playerTime;
    if (time <= 0 || dt <= 0) return kAnyFrames;
    // The next frame whose Update does more than count: the warning, then the end.
    float threshold = 0;
    if (!timeSoundsStarted) {
        if (fill_ < 0.25f) return 0;  // warns in the next Update
        threshold = 0.25f;
    } else if (expired_) {
        return kAnyFrames;  // empty, or emptying with nothing more to do
    }
    const double step = (1.0 / time) * dt;
    // Frames until the threshold, less two: the countdown rounds each step to float.
    const double frames = std::floor((static_cast<double>(fill_) - threshold) / step) - 2;
    return frames > 0 ? static_cast<std::uint64_t>(frames) : 0;
}

void UpdatePlayerTimer::Update() {
    if (paused) return;
    playerTime = GameManager::Instance(engine()).playerTime;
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
