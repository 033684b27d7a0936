// What makes an engine the desktop client: the toast overlay, vibration as a screen shake, sound
// volume from the stored settings, and the scenes the client can show ("MenuScene", the lobby with
// the tables against the computer, and the match scene with the back key). Shared by `ludo` and
// the tests that drive it.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/window/window_app.h"
#include "backend/api_manager.h"
#include "match/offline_table.h"
#include "platform/engine/engine.h"
#include "platform/services/desktop/desktop_helper_protocol.h"

struct SDL_Window;

namespace ludo {

class ToastOverlay;

struct ClientOptions {
    // The table the menu's buttons and StartOfflineMatch prepare (seats are the button's).
    OfflineTableOptions table;
    // The web backend client and the desktop share sheet, browser and notifications; none: the
    // engine talks to no backend.
    std::optional<BackendSettings> backend;
    // The window's height in pixels once there is a window (the menu's payment page sizes itself
    // by it); unset, or no window yet: the canvas height.
    std::function<int()> windowHeight;
};

// Installs services and scenes. Call once, before the first scene load. Returns the toast overlay
// (also in engine.Instance<Services>().toast).
std::shared_ptr<ToastOverlay> WireClient(Engine& engine, const ClientOptions& options);

// Prepares the table against the computer and loads the match scene (at the end of the frame).
void StartOfflineMatch(Engine& engine, const OfflineTableOptions& table);

// The window `ludo` opens: its size in pixels, the table's colour round the canvas, smooth
// pictures. Tests of the window path start from it so they draw what the app draws.
WindowAppOptions ClientWindowOptions(int width, int height);

// The web view and the picture picker as windows of the `ludo-desktop` helper, which starts on the
// first page or pick. windowRect tells where the game window is on the screen at each page.
void WireDesktopWindows(Engine& engine, std::function<ScreenRect()> windowRect);
// Where the SDL window is on the screen, asked each time it is called.
std::function<ScreenRect()> ScreenRectOf(SDL_Window* window);

// Global volume from "EnableSounds": 1 means sounds off.
void ApplySoundSetting(Engine& engine);

}  // namespace ludo
