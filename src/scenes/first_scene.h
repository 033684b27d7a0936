// The first scene: the splash page (title, the four seat colours, a spinner) and the app's shared
// pictures. The splash then loads the scene it names.
#pragma once

#include <string>

#include "platform/engine/engine.h"

namespace ludo {

struct FirstSceneOptions {
    std::string sceneName = "SplashScene";
    double changeTime = 2.0;
    std::string nextScene = "LoginSplash";
};

// Registers the first scene under options.sceneName.
void RegisterFirstScene(Engine& engine, FirstSceneOptions options = {});

}  // namespace ludo
