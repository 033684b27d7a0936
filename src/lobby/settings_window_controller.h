// The settings window: the sound and vibration switches (stored at once, read again each time the
// window is shown) and the logout button.
#pragma once

#include <functional>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class SettingsWindowController : public Component {
public:
    Ref<Toggle> Sounds;
    Ref<Toggle> Vibrations;
    // Runs after the switches were set from the stored values and after each change (a scene's
    // look of the switches follows through it; the change handlers are the controller's own).
    std::function<void()> switchesChanged;

    // Sets the switches from the stored settings and gives each exactly one change handler, so
    // showing the window again never stacks handlers.
    void setting();
    // Fires Logout on the event bus.
    void Logout();

protected:
    void OnEnable() override { setting(); }
};

}  // namespace ludo
