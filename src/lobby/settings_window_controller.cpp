#include "lobby/settings_window_controller.h"

#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"

namespace ludo {

void SettingsWindowController::setting() {
    Engine& e = engine();
    PrefManager& prefs = PrefManager::Instance(e);
    // The switches may outlive the controller: the handlers hold it by handle.
    Ref<SettingsWindowController> self = this;
    auto changed = [self] {
        if (self && self->switchesChanged) self->switchesChanged();
    };
    // Stored 1 means off; 0 or absent means on. The switches are set without notifying: showing
    // the window must not write the settings or change the volume.
    if (auto* sounds = Sounds.get()) {
        sounds->setIsOnWithoutNotify(prefs.GetIntPref(StaticStrings::SoundsKey, 0) != 1);
        sounds->onValueChanged.removeAll();
        sounds->onValueChanged.add([changed, &e](bool on) {
            PrefManager::Instance(e).UpdateIntPref(StaticStrings::SoundsKey, on ? 0 : 1);
            e.audio().setGlobalVolume(on ? 1.0f : 0.0f);
            changed();
        });
    }
    if (auto* vibrations = Vibrations.get()) {
        if (prefs.GetIntPref(StaticStrings::VibrationsKey, 0) == 1) vibrations->setIsOnWithoutNotify(false);
        vibrations->onValueChanged.removeAll();
        vibrations->onValueChanged.add([changed, &e](bool on) {
            PrefManager::Instance(e).UpdateIntPref(StaticStrings::VibrationsKey, on ? 0 : 1);
            changed();
        });
    }
    if (switchesChanged) switchesChanged();
}

void SettingsWindowController::Logout() { MyEventManager::Instance(engine()).Logout.Dispatch(); }

}  // namespace ludo
