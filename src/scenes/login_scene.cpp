#include "scenes/login_scene.h"

namespace ludo {

void RegisterLoginSplashScene(Engine&) {}

}  // namespace ludo
