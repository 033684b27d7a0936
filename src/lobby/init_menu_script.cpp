/*
 * Runs the main menu: it publishes the menu's objects to GameManager, opens the table screens,
 * handles the back key and sends referral codes. Start fills in name, picture and volume, replays
 * a stored win record and asks for the lobby balance. ShowGameConfiguration sets the game type and
 * remembers the opened screen's controller in GCcontroller, which singleBackTask later uses to
 * close it. Profile, picture and code-verification updates arrive as events while the menu is
 * enabled. Back presses pass from Update to the quitWindow coroutine, with clickedBefore allowing
 * one window at a time.
 */
#include "lobby/init_menu_script.h"

#include <nlohmann/json.hpp>

#include "ads/ad_placements.h"
#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "lobby/backend_client.h"
#include "matchmaking/play_fab_manager.h"
#include "platform/engine/settings_store.h"
#include "platform/services/services.h"

namespace ludo {
namespace {

void show(ObjectRef object, bool on) {
    if (object) object->SetActive(on);
}
bool shown(ObjectRef object) { return object && object->activeSelf(); }

}  // namespace

bool InitMenuScript::parseDetailsUpdateRequest(const std::string& body, DetailsUpdateRequest& out) {
    // Exceptions are switched off, so malformed text gives a discarded value, which fails the
    // object test instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object()) return false;
    auto text = [&](const char* key) -> std::string {
        auto it = j.find(key);
        if (it == j.end()) return {};
        if (it->is_string()) return it->get<std::string>();
        // Integers become text, so {"success":1} and {"success":"1"} both give "1". Missing keys
        // and other types, such as true or 1.5, give an empty string.
        if (it->is_number_integer()) return std::to_string(it->get<long long>());
        return {};
    };
    out.success = text("success");
    out.message = text("message");
    return true;
}

void InitMenuScript::OnEnable() {
    MyEventManager& events = MyEventManager::Instance(engine());
    // Each listener added here has its matching removal in OnDisable; without that pairing,
    // showing the menu again would register the handlers twice.
    events.OnProfileUpdated.AddListener(this, &InitMenuScript::OnProfileUpdated);
    events.OnProfilePictureUpdated.AddListener(this, &InitMenuScript::OnProfilePictureUpdated);
    events.VerifyOTP.AddListener(this, &InitMenuScript::ShowOtpDialog);
}

void InitMenuScript::OnDisable() {
    // A window cut short by hiding the menu leaves no press pending.
    clickedBefore = false;
    // Searched for rather than taken through Instance, since the event holder may already be gone
    // while the app closes.
    if (auto* events = engine().FindObjectOfType<MyEventManager>(true)) {
        events->OnProfileUpdated.RemoveListener(this, &InitMenuScript::OnProfileUpdated);
        events->OnProfilePictureUpdated.RemoveListener(this, &InitMenuScript::OnProfilePictureUpdated);
        events->VerifyOTP.RemoveListener(this, &InitMenuScript::ShowOtpDialog);
    }
}

void InitMenuScript::Start() {
    Engine& e = engine();
    GameManager& gm = GameManager::Instance(e);
    if (matchPlayer) {
        // The own card gets its full scale back and stays hidden until matching starts.
        matchPlayer->rect().scale = {1, 1};
        matchPlayer->SetActive(false);
    }
    gm.isFreePlay = false;
    // The stored value means muted: nonzero gives volume 0, and a missing setting reads as 0 and
    // gives full volume.
    e.audio().setGlobalVolume(PrefManager::Instance(e).GetIntPref(StaticStrings::SoundsKey, 0) != 0 ? 0.0f : 1.0f);
    // Table selection and the matching screen find the own card through this reference, so it has
    // to be set before play can be pressed.
    gm.matchPlayerObject = matchPlayer;
    if (auto* label = playerName.get()) label->text = e.settings().GetString(StaticStrings::Username);
    gm.MatchPlayersCanvas = MatchPlayersCanvas;
    if (auto* image = playerAvatar.get()) {
        // A random picture stands in for a missing avatar on this label only; avatarMy stays
        // empty, so a later profile picture can still replace it.
        if (gm.avatarMy)
            image->picture = gm.avatarMy;
        else if (auto* manager = gm.playfabManager.get())
            image->picture = manager->GetRandomSprite();
    }
    gm.initMenuScript = this;
    MyEventManager& events = MyEventManager::Instance(e);
    events.DeactivateOTPPopup.Dispatch();
    // A win record still in storage is sent out again through WinnerAPI. The loading display is
    // switched on only when a backend client exists.
    if (auto record = PrefManager::Instance(e).GetCustomPref<WinApiData>(StaticStrings::WinData)) {
        e.log().info("Found Win Data");
        events.WinnerAPI.Dispatch(*record);
        if (APIManager* api = backendClient(e)) api->ActivateLoading(true);
    }
    // The Lobby tag keeps table screens from taking this answer as a press of play.
    requestCoins(e, GetCoin::Lobby);
    AdsMenuStarted(e);
}

void InitMenuScript::Update() {
    // While a window is open, quitWindow reads the back key itself; without the flag a second
    // press would start another coroutine.
    if (!engine().input().backPressed() || clickedBefore) return;
    clickedBefore = true;
    StartCoroutine(quitWindow());
}

// The window counts frame time from the frame after the first press, so the press that opened it
// is never taken for the second one.
Sequence InitMenuScript::quitWindow() {
    co_await NextFrame{};
    double elapsed = 0;
    while (elapsed < kQuitWindowSeconds) {
        // Tested before the frame's time is added, so a press in any frame that begins inside the
        // window quits the app.
        if (engine().input().backPressed()) {
            Quit();
            co_return;
        }
        co_await NextFrame{};
        elapsed += engine().deltaTime();
    }
    // No second press came, so the next one may open a new window and this one counts as a plain
    // step back.
    clickedBefore = false;
    singleBackTask();
}

void InitMenuScript::singleBackTask() {
    GameConfigrationController* open = GCcontroller.get();
    // One step back closes one layer, tried in this order. Table screens are closed through the
    // controller remembered when they were opened, so without one nothing happens.
    if (shown(GameConfigurationScreenTwoPlayer) || shown(GameConfigurationScreenFourPlayer) ||
        shown(PrivateConfigurationScreen)) {
        if (open) {
            open->HideThisScreen();
            // On a screen without bid stepping this call returns at once, so both kinds can share
            // the branch.
            open->ResetPlusMinus();
        }
    } else if (shown(FreePlayConfigurationScreen)) {
        if (open) open->HideThisScreen();
    } else if (shown(PlayerMatchHide)) {
        show(PlayerMatchHide, false);
    }
}

void InitMenuScript::ShowGameConfiguration(int index) {
    // The screen opens at once; the video plays over it when the network has one.
    AdsTableScreenOpened(engine());
    GameManager& gm = GameManager::Instance(engine());
    // Free play uses the TwoPlayer type as well, so this flag is what sets index 3 apart from
    // index 0.
    gm.isFreePlay = index == 3;
    MyGameType type;
    ObjectRef screen;
    switch (index) {
        case 0: type = MyGameType::TwoPlayer; screen = GameConfigurationScreenTwoPlayer; break;
        case 1: type = MyGameType::FourPlayer; screen = GameConfigurationScreenFourPlayer; break;
        case 2: type = MyGameType::Private; screen = PrivateConfigurationScreen; break;
        case 3: type = MyGameType::TwoPlayer; screen = FreePlayConfigurationScreen; break;
        default: return;
    }
    gm.MyGameType = type;
    // Replaces the controller of the screen opened before, so the back key acts on the current
    // one; a missing screen leaves it empty.
    GCcontroller = screen ? screen->GetComponent<GameConfigrationController>() : nullptr;
    show(screen, true);
}

void InitMenuScript::openBuyCoinDirectly() {
    // Whichever table screen is open gets hidden, so the deposit popup does not share the display
    // with it.
    for (ObjectRef screen : {GameConfigurationScreenTwoPlayer, GameConfigurationScreenFourPlayer,
                             PrivateConfigurationScreen, FreePlayConfigurationScreen})
        show(screen, false);
    show(depositPopupScreen, true);
}

void InitMenuScript::ShowReferralDialog() { show(referralDialog, true); }

void InitMenuScript::showMessage(const std::string& text) {
    MyEventManager::Instance(engine()).ShowMessage.Dispatch(text, false);
}

void InitMenuScript::AddReferCode() {
    const std::string code = NewReferralCode ? NewReferralCode->text() : std::string();
    if (code.empty()) {
        showMessage("Please enter a referal code!");
        return;
    }
    CompleteRegistrationRequest(code);
}

void InitMenuScript::CompleteRegistrationRequest(const std::string& code) {
    APIManager* api = backendClient(engine());
    if (!api) {
        engine().log().warning("no backend client: referral code not sent");
        return;
    }
    // The client is made on the first referral and kept for later ones; registering it with the
    // engine is what gets it serviced.
    if (!http_) {
        http_ = std::make_shared<HttpClient>();
        engine().addServiced(http_);
    }
    const SettingsStore& store = engine().settings();
    // The backend takes a player's change only with his login token.
    const HttpFields form{{"userid", store.GetString(StaticStrings::UserId)},
                          {"token", store.GetString(StaticStrings::Token)},
                          {"refercode", code}};
    // The answer may arrive after the menu is gone, so the callback goes through a Ref and does
    // not touch a destroyed object.
    Ref<InitMenuScript> self(this);
    http_->postForm(
        api->BaseURL + "refer.php", form,
        [self](const HttpResponse& response) {
            if (auto* me = self.get()) me->onReferAnswer(response);
        },
        lifetime());
}

void InitMenuScript::onReferAnswer(const HttpResponse& response) {
    // Transport errors and statuses from 400 up are logged and the player sees no message; other
    // answers are read as the backend's reply.
    if (response.networkError || response.status >= 400) {
        engine().log().warning("referral request failed: " +
                               (response.networkError ? response.errorText : "HTTP " + std::to_string(response.status)));
        return;
    }
    DetailsUpdateRequest answer;
    if (!parseDetailsUpdateRequest(response.body, answer))
        engine().log().warning("referral answer is no JSON object (" + std::to_string(response.body.size()) + " bytes)");
    // Success is decided by the text "1", which a numeric 1 also becomes in parsing. Otherwise the
    // backend's own message is shown.
    showMessage(answer.success == "1" ? std::string("Referral Code Succesfully Added") : answer.message);
}

void InitMenuScript::OnShareClicked() {
    MyEventManager::Instance(engine()).OnShareClicked.Dispatch(MyReferralCode ? MyReferralCode->text : std::string());
}

void InitMenuScript::Share() {
    if (APIManager* api = backendClient(engine()))
        api->ShareGame();
    else
        engine().log().warning("no backend client: nothing shared");
}

void InitMenuScript::ShowOtpDialog(std::string mobile, std::string otp) {
    // An installed handler takes over with the number and code; the plain popup is the fallback
    // and receives neither.
    if (showOtpDialogOnPopup)
        showOtpDialogOnPopup(mobile, otp);
    else
        show(verifyOTPPopup, true);
}

void InitMenuScript::OnProfileUpdated(ProfileData& profile) {
    // An update without a name leaves the displayed one as it is.
    if (!profile.name.empty())
        if (auto* label = playerName.get()) label->text = profile.name;
}

void InitMenuScript::OnProfilePictureUpdated() {
    const GameManager& gm = GameManager::Instance(engine());
    // The event carries no picture, so avatarMy must be set before it is sent; otherwise the
    // current image stays.
    if (gm.avatarMy)
        if (auto* image = playerAvatar.get()) image->picture = gm.avatarMy;
}

void InitMenuScript::TakeScreenshot() {
    // The name is fixed, so each capture is directed to the same path in the data directory.
    const auto path = engine().settings().dataDir() / "TestScreenshot.png";
    if (auto capture = engine().Instance<Services>().captureScreen)
        capture(path);
    else
        engine().log().warning("no screen capture");
}

void InitMenuScript::playOffline() {
    GameManager& gm = GameManager::Instance(engine());
    // Offline play makes the local player the room owner and drops a pending friend invitation;
    // backToMenuFromTableSelect resets offlineMode but leaves the other two flags.
    gm.offlineMode = true;
    gm.roomOwner = true;
    gm.inviteFriendActivated = false;
}

void InitMenuScript::backToMenuFromTableSelect() { GameManager::Instance(engine()).offlineMode = false; }

void InitMenuScript::showSelectTableScene(bool challengeFriend) {
    // Only clears the invitation flag; passing true leaves it as it was and does not switch it on.
    if (!challengeFriend) GameManager::Instance(engine()).inviteFriendActivated = false;
}

void InitMenuScript::Quit() { engine().Quit(); }

}  // namespace ludo
