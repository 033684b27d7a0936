// The holder of the app's shared pictures (avatars, emoji) on the scene object named
// "StaticGameVariablesContainer". It survives scene loads and goes away on Logout (the next player
// gets the holder made afresh).
#pragma once

#include <vector>

#include "foundations/my_event_manager.h"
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

    // Destroys the holder's object (at the end of the frame) if it still exists.
    void destroy() {
        if (!gameObject().isDestroyed()) engine().Destroy(objectRef());
    }

protected:
    void Awake() override { gameObject().DontDestroyOnLoad(); }
    void OnEnable() override {
        logout_ = MyEventManager::Instance(engine()).Logout.AddListener(this, &StaticGameVariablesController::destroy);
    }
    void OnDisable() override { logout_.reset(); }

private:
    ScopedConnection logout_;
};

inline StaticGameVariablesController* StaticGameVariablesController::Find(Engine& engine) {
    ObjectRef holder = engine.Find("StaticGameVariablesContainer", true);
    return holder ? holder->GetComponent<StaticGameVariablesController>() : nullptr;
}

}  // namespace ludo
