// The shell's dialogs in the house look: the two-button alert, the settings window, the settings
// popup with the information pages, the loading spinner and the offline dialog. Each is built
// hidden under the given parent (none: a root of the active scene); showing it is the caller's
// step (Popup::show, or SetActive on the spinner).
#pragma once

#include "lobby/connection_lost_controller.h"
#include "lobby/settings_popup.h"
#include "lobby/settings_window_controller.h"
#include "lobby/shell/alert_view.h"
#include "platform/engine/engine.h"
#include "scenes/ui_kit.h"

namespace ludo {

struct AlertViewObjects {
    ui::Popup popup;
    Ref<AlertView> alert;
    ui::KitButton ok, cancel;
};
AlertViewObjects BuildAlertView(Engine& engine, ObjectRef parent = {});

struct SettingsPopupObjects {
    ui::Popup popup;
    Ref<SettingsPopup> controller;
    ui::KitButton faqs, support, privacy, terms;
};
SettingsPopupObjects BuildSettingsPopup(Engine& engine, ObjectRef parent = {});

// The window's root is named "SettingsWindow". Its information button opens the settings popup,
// built hidden beside it.
struct SettingsWindowObjects {
    ui::Popup popup;
    Ref<SettingsWindowController> controller;
    ui::ToggleRow sounds, vibrations;
    ui::KitButton information, logout;
    SettingsPopupObjects informationPopup;
};
SettingsWindowObjects BuildSettingsWindow(Engine& engine, ObjectRef parent = {});

// A dimmed page with a turning ring; built hidden.
ObjectRef BuildLoadingSpinner(Engine& engine, ObjectRef parent = {});

// The offline dialog: a message and one Quit button bound to controller.closeApp (no close
// control: offline, the player can only quit). Becomes the controller's canvas.
ui::Popup BuildConnectionLostDialog(Engine& engine, ConnectionLostController& controller, ObjectRef parent = {});

}  // namespace ludo
