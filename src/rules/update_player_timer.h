// A seat's turn clock: a ring that empties over the length of a turn, pauses while a dice rolls or
// a pawn walks, refills when the player must act again, warns once when a quarter is left, and on
// running out applies the missed-turn rule and, on the local player's own clock, ends his turn.
#pragma once

#include <vector>

#include "platform/engine/engine.h"

namespace ludo {

class GameManager;
class Image;
class SoundSource;

class UpdatePlayerTimer : public Component {
public:
    float playerTime = 10.0f;
    Ref<Image> timer;
    bool timeSoundsStarted = false;  // never cleared: one warning per clock per match
    std::vector<Ref<SoundSource>> audioSources;  // [0] is the warning sound
    ObjectRef GUIController;
    bool myTimer = false;
    bool paused = false;

    void Pause();
    void restartTimer();
    void SkipMove();
    float fill() const;

protected:
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    // Frames passed over count down as frames do, up to a frame before the warning or the end.
    std::uint64_t SkippableFrames(double dt) const override;
    void UpdateSkippedFrame() override { Update(); }

private:
    // The app's game state (GameManager::Instance).
    GameManager& game() const;
    void stopWarning();
    void setFill(float value);
    float fill_ = 1.0f;  // kept here as well, so a clock without a ring picture still runs
    bool expired_ = false;
    mutable GameManager* game_ = nullptr;
};

}  // namespace ludo
