#include "lobby/shell/loading_anim_controller.h"

#include <cmath>

namespace ludo {

void LoadingAnimController::Update() {
    float& angle = gameObject().rect().rotationZ;
    // Kept within one turn so a spinner left on for hours keeps its precision.
    angle = std::fmod(angle + DegreesPerSecond * static_cast<float>(engine().deltaTime()), 360.0f);
}

}  // namespace ludo
