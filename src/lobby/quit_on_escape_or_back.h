// Quits the app on any frame in which the back key is pressed; placed on scenes where back
// leaves the app directly.
#pragma once

#include "platform/engine/engine.h"

namespace ludo {

class QuitOnEscapeOrBack : public Component {
protected:
    void Update() override {
        if (engine().input().backPressed()) engine().Quit();
    }
};

}  // namespace ludo
