/*
 * Schedules the scene change a single time, as the component starts.
 */
#include "lobby/splash_scene.h"

namespace ludo {

void SplashScene::Start() {
    Invoke("ChangeScene", changeTime, [this] { engine().LoadScene(mainMenuScene); });
}

}  // namespace ludo
