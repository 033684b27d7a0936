/*
 * Puts the client together. WireClient sets up messages, vibration, sound and the scenes and, when
 * a backend is configured, the backend client with its services, panels and ads. Shared services
 * sit in per-engine instances, where the back key finds the toast. WireDesktopWindows adds the web
 * view and the gallery, and StartOfflineMatch prepares a table and loads the game scene directly.
 */
#include "app/client.h"

#include <SDL.h>

#include "ads/ad_templates.h"
#include "app/toast_overlay.h"
#include "foundations/game_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "match/game_gui_controller.h"
#include "match/player_info_controller.h"
#include "platform/engine/settings_store.h"
#include "platform/render/screen_shake.h"
#include "platform/services/desktop/desktop_gallery.h"
#include "platform/services/desktop/desktop_helper.h"
#include "platform/services/desktop/desktop_platform.h"
#include "platform/services/desktop/desktop_webview.h"
#include "platform/services/device/device_identity.h"
#include "platform/services/services.h"
#include "rules/board_event_channel.h"
#include "scenes/backend_panels.h"
#include "scenes/game_scene.h"
#include "scenes/menu_scene.h"
#include "scenes/shared_pictures.h"

namespace ludo {
namespace {

// Escape in a match: closes the window that is open over the board; with none open, a first
// press warns and a second one within two seconds leaves the match (the result window opens);
// on the result window it goes back to the menu.
class MatchBackKey : public Component {
public:
    GameSceneObjects scene;

protected:
    void Update() override {
        if (!engine().input().backPressed()) return;
        auto* table = scene.table.get();
        if (!table) return;
        // Checked before the windows, so on the result window Escape leads straight to the menu
        // and never to the leave warning.
        if (table->FinishWindowActive) {
            table->GoBackToMenuScene();
            return;
        }
        const ObjectRef seatWindow = scene.playerInfo ? scene.playerInfo->objectRef() : ObjectRef{};
        // One press closes one window, the first active one in this order. It returns before the
        // warning below, so that press does not count towards leaving.
        for (ObjectRef window : {table->ChatWindow, scene.infoPanel, seatWindow})
            if (window && window->activeSelf()) {
                window->SetActive(false);
                return;
            }
        // Measured from the last warning: after a press at 10.0, one at 11.5 leaves the match (1.5
        // is under 2), while one at 12.5 only warns again.
        if (engine().time() - warnedAt_ < 2.0) {
            table->LeaveGame(true);
            return;
        }
        warnedAt_ = engine().time();
        if (auto toast = engine().Instance<Services>().toast) toast->Show("Press Esc again to leave the match", 2);
    }

private:
    // Far enough back that a press at time 0 gives a gap of 10 seconds, so the first press warns
    // instead of leaving.
    double warnedAt_ = -10;
};

}  // namespace

void ApplySoundSetting(Engine& engine) {
    // Only a stored 1 turns the sound off; the default of 0 leaves it on.
    const bool off = PrefManager::Instance(engine).GetIntPref(StaticStrings::SoundsKey, 0) == 1;
    engine.audio().setGlobalVolume(off ? 0.0f : 1.0f);
}

std::shared_ptr<ToastOverlay> WireClient(Engine& engine, const ClientOptions& options) {
    auto toast = std::make_shared<ToastOverlay>(engine);
    engine.Instance<Services>().toast = toast;
    Engine* e = &engine;
    engine.Instance<BoardServices>().vibrate = [e] {
        // The preference is read at each vibration, so a change applies to the next one. The
        // desktop shakes the picture in place of vibrating.
        if (PrefManager::Instance(*e).GetIntPref(StaticStrings::VibrationsKey, 0) != 1)
            e->Instance<ScreenShakeSlot>().Shake();
    };
    ApplySoundSetting(engine);
    engine.RegisterScene("GameScene", [](Engine& en) {
        GameSceneObjects scene = BuildGameScene(en);
        // The key is added after the scene is built because it needs the references that
        // BuildGameScene returns.
        en.CreateObject("BackKey")->AddComponent<MatchBackKey>().scene = scene;
    });
    MenuSceneOptions menu;
    menu.offlineTable = options.table;
    menu.windowHeight = options.windowHeight;
    // Without the backend client only the tables against the computer can be played.
    menu.services = options.backend.has_value();
    RegisterMenuScene(engine, menu);
    if (options.backend) {
        auto& services = engine.Instance<Services>();
        services.share = std::make_shared<DesktopShare>(engine.log(), toast);
        services.browser = std::make_shared<DesktopBrowser>(engine.log(), detachedLauncher(engine.log()));
        services.push = std::make_shared<DesktopPush>(engine.log(), detachedLauncher(engine.log()));
        // Works on a copy, so filling in the device id leaves the caller's options unchanged.
        BackendSettings settings = *options.backend;
        DeviceIdentitySources sources;
        sources.fallbackDir = engine.settings().dataDir();
        // An id already in the settings wins; one is derived only when it is empty.
        if (settings.deviceId.empty()) settings.deviceId = deviceUniqueIdentifier(settings.packageIdentifier, sources, engine.log());
        ObjectRef holder = engine.CreateObject("APIManager");
        // Keeps the backend client alive when the menu and match scenes replace each other.
        holder->DontDestroyOnLoad();
        auto& api = holder->AddComponent<APIManager>();
        // Must come before InstallHouseAds, which derives the ad service folder from these
        // settings.
        api.configure(settings);
        BuildBackendPanels(engine, api);
        InstallHouseAds(api);
    }
    return toast;
}

std::function<ScreenRect()> ScreenRectOf(SDL_Window* window) {
    // Each call asks SDL afresh, so the rectangle follows a moved or resized window. Only the
    // pointer is captured, so the window must exist whenever the function is called.
    return [window] {
        ScreenRect r;
        SDL_GetWindowPosition(window, &r.x, &r.y);
        SDL_GetWindowSize(window, &r.w, &r.h);
        return r;
    };
}

void WireDesktopWindows(Engine& engine, std::function<ScreenRect()> windowRect) {
    auto helper = std::make_shared<DesktopHelper>(engine.log());
    // The web view and the gallery share this one helper, which is handed to the engine once for
    // both.
    engine.addServiced(helper);
    auto& services = engine.Instance<Services>();
    services.webView = std::make_shared<DesktopWebView>(helper, std::move(windowRect));
    services.gallery = std::make_shared<DesktopGallery>(helper);
}

WindowAppOptions ClientWindowOptions(int width, int height) {
    WindowAppOptions wo;
    wo.window.width = width;
    wo.window.height = height;
    wo.renderer.clearColor = Color::rgb(0x10243a);
    wo.renderer.smoothPictures = true;
    return wo;
}

void StartOfflineMatch(Engine& engine, const OfflineTableOptions& table) {
    // The computer seats take their avatars from the shared pictures, so they must exist first.
    EnsureSharedPictures(engine);
    // The table is set up before the load because LoadScene is given only the scene, not the
    // options.
    PrepareOfflineTable(engine, table);
    engine.LoadScene(GameManager::Instance(engine).GameScene);
}

}  // namespace ludo
