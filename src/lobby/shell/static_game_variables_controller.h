// The holder of the app's shared pictures (avatars, emoji) on the scene object named
// "StaticGameVariablesContainer". It survives scene loads.
#pragma once

#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/picture.h"

namespace ludo {

class StaticGameVariablesController : public Component {
public:
    std::vector<PicturePtr> avatars;
    std::vector<PicturePtr> emoji;
    int emojiPerPack = 0;
    int packsCount = 0;

    // The controller on "StaticGameVariablesContainer", if that object exists.
    static StaticGameVariablesController* Find(Engine& engine);

protected:
    void Awake() override { gameObject().DontDestroyOnLoad(); }
};

inline StaticGameVariablesController* StaticGameVariablesController::Find(Engine& engine) {
    ObjectRef holder = engine.Find("StaticGameVariablesContainer", true);
    return holder ? holder->GetComponent<StaticGameVariablesController>() : nullptr;
}

}  // namespace ludo
