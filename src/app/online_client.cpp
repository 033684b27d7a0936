#include "app/online_client.h"

#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "lobby/connection_lost_controller.h"
#include "matchmaking/play_fab_manager.h"
#include "platform/engine/settings_store.h"
#include "platform/services/device/device_identity.h"
#include "scenes/login_scene.h"
#include "scenes/shared_pictures.h"
#include "scenes/shell_dialogs.h"
#include "scenes/ui_kit.h"

namespace ludo {
namespace {

// The sign-in scene the app shows when no sign-in screens are built in: it says so and leads to
// the menu, whose offline tables need no account.
void buildPlainLoginSplash(Engine& e) {
    using namespace ui;
    ObjectRef page = addPageBackground(e);
    addHeaderBar(e, page, "Sign in");
    addLabel(e, page, "Message", rowAt(200 * kPx, 120 * kPx), "Sign-in is not available in this build.", kBodyFont);
    KitButton go = addButton(e, page, "Continue", rowAt(360 * kPx, kButtonHeight), "Continue");
    Engine* engine = &e;
    go.button->onClick.add([engine] { engine->LoadScene("MenuScene"); });
}

// Makes whichever long-lived object is missing: at start, and again after a logout removed some.
class LongLivedObjects : public Component {
public:
    explicit LongLivedObjects(OnlineOptions options) : options_(std::move(options)) {}

    void ensure() {
        Engine& e = engine();
        EnsureSharedPictures(e);
        if (!e.FindObjectOfType<APIManager>(true)) {
            ObjectRef holder = e.CreateObject("APIManager");
            holder->DontDestroyOnLoad();
            // Its message panels and loading overlay cover the whole screen.
            holder->rect() = RectTransform::stretch();
            holder->AddComponent<APIManager>().configure(backendSettings());
        }
        if (!GameManager::Instance(e).connectionLost) {
            ObjectRef holder = e.CreateObject("ConnectionLostController");
            holder->rect() = RectTransform::stretch();
            holder->SetActive(false);  // configured before it first runs
            auto& controller = holder->AddComponent<ConnectionLostController>();
            controller.probeUrl = options_.probeUrl.empty() ? options_.backend.BaseURL + "checknet.php" : options_.probeUrl;
            BuildConnectionLostDialog(e, controller, holder);
            holder->SetActive(true);
        }
        if (!e.FindObjectOfType<PlayFabManager>(true)) {
            MatchmakingSettings settings = options_.matchmaking;
            connectBackendHooks(e, settings);
            Engine* ep = &e;
            settings.showConnectionLost = [ep] {
                if (auto controller = GameManager::Instance(*ep).connectionLost) controller->showDialog();
            };
            ObjectRef holder = e.CreateObject("PlayFabManager");
            holder->AddComponent<PlayFabManager>(std::move(settings));
        }
    }

protected:
    void Awake() override {
        gameObject().DontDestroyOnLoad();
        keepConnection(MyEventManager::Instance(engine()).Logout.AddListener(
            MyEvent<>::Listener::Keyed(this, [this] {
                // After the logout's own steps (the backend client and the shared pictures
                // remove themselves): the next sign-in finds everything again.
                Invoke("EnsureLongLivedObjects", 0, [this] { ensure(); });
            })));
        // A sign-in after the matchmaking manager signed the player out (switching users removes
        // it): made again before the backend's answer is looked for.
        keepConnection(MyEventManager::Instance(engine()).LoginAPI.AddListener(
            MyEvent<LoginData&>::Listener::Keyed(this, [this](LoginData&) { ensure(); })));
    }

private:
    BackendSettings backendSettings() {
        BackendSettings s = options_.backend;
        if (s.deviceId.empty()) {
            DeviceIdentitySources sources;
            sources.fallbackDir = engine().settings().dataDir();
            s.deviceId = deviceUniqueIdentifier(s.packageIdentifier, sources, engine().log());
            options_.backend.deviceId = s.deviceId;
        }
        return s;
    }
    OnlineOptions options_;
};

}  // namespace

void StartOnlineClient(Engine& engine, const OnlineOptions& options) {
    RegisterFirstScene(engine, options.firstScene);
    // The account screens replace this scene when they register theirs.
    engine.RegisterScene("LoginSplash", buildPlainLoginSplash);
    RegisterLoginSplashScene(engine);
    // The lobby in place of WireClient's offline menu, with the settings window its Settings
    // button opens.
    engine.RegisterScene("MenuScene", [menu = options.menu](Engine& e) {
        BuildLobbyMenu(e, menu);
        BuildSettingsWindow(e);
    });
    ObjectRef holder = engine.CreateObject("LongLivedObjects");
    holder->AddComponent<LongLivedObjects>(options).ensure();
    engine.LoadScene(options.firstScene.sceneName);
}

}  // namespace ludo
