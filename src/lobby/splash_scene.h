// The first scene's splash: waits changeTime seconds, then loads the scene named mainMenuScene.
#pragma once

#include <string>

#include "platform/engine/engine.h"

namespace ludo {

class SplashScene : public Component {
public:
    double changeTime = 2.0;
    std::string mainMenuScene = "LoginSplash";

protected:
    void Start() override;
};

}  // namespace ludo
