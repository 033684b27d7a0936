// On a popup's card: each time the card becomes active it scales in from `fromScale` to its
// normal size over `seconds`, eased out, so a popup appears with a short, calm motion.
#pragma once

#include "platform/engine/engine.h"

namespace ludo::ui {

class PopIn : public Component {
public:
    float fromScale = 0.85f;
    double seconds = 0.15;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    TweenId tween_;
};

}  // namespace ludo::ui
