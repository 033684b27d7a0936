// The loading spinner: turns its object clockwise at 60 degrees per second of frame time.
#pragma once

#include "platform/engine/engine.h"

namespace ludo {

class LoadingAnimController : public Component {
public:
    static constexpr float DegreesPerSecond = 60.0f;

protected:
    void Update() override;
};

}  // namespace ludo
