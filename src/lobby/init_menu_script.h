// The main menu of "MenuScene": the player's name and avatar, the four table-selection screens,
// the deposit popup, the referral dialog and its request, the share buttons, and the back key.
// When it first runs it registers the matching screen and itself with GameManager, resends a
// stored winner report and asks for a fresh balance. Back once starts a 0.8 s window: a second
// press quits, otherwise one step back is taken when the window ends (the open table screen
// closes, or the panel PlayerMatchHide).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundations/api_records.h"
#include "lobby/game_configration_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"
#include "platform/services/http/http_client.h"

namespace ludo {



class InitMenuScript : public Component {
public:
    static constexpr double kQuitWindowSeconds = 0.8;

    // The referral request's answer.
    struct DetailsUpdateRequest {
        std::string success;
        std::string message;
    };
    // Reads the answer; false for a body that is not one JSON object. success may come as a
    // string or a number.
    static bool parseDetailsUpdateRequest(const std::string& body, DetailsUpdateRequest& out);

    Ref<Label> playerName;
    Ref<Image> playerAvatar;
    ObjectRef matchPlayer, MatchPlayersCanvas;
    ObjectRef GameConfigurationScreenTwoPlayer, GameConfigurationScreenFourPlayer, PrivateConfigurationScreen,
        FreePlayConfigurationScreen, depositPopupScreen;
    Ref<GameConfigrationController> GCcontroller;
    ObjectRef PlayerMatchHide, referralDialog;
    Ref<Label> MyReferralCode;
    Ref<InputField> NewReferralCode;
    ObjectRef verifyOTPPopup;
    bool clickedBefore = false;
    // The one-time-code popup's ShowOtpDialog; empty: the popup object is only shown.
    std::function<void(const std::string& mobile, const std::string& otp)> showOtpDialogOnPopup;

    void ShowGameConfiguration(int index);
    void openBuyCoinDirectly();
    void ShowReferralDialog();
    void AddReferCode();
    void OnShareClicked();
    void Share();
    void ShowOtpDialog(std::string mobile, std::string otp);
    void OnProfileUpdated(ProfileData& profile);
    void OnProfilePictureUpdated();
    void TakeScreenshot();
    void playOffline();
    void backToMenuFromTableSelect();
    void showSelectTableScene(bool challengeFriend);
    void Quit();
    // The step back at the end of the quit window.
    void singleBackTask();

protected:
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    Sequence quitWindow();
    void CompleteRegistrationRequest(const std::string& code);
    void onReferAnswer(const HttpResponse& response);
    void showMessage(const std::string& text);

    std::shared_ptr<HttpClient> http_;
};

}  // namespace ludo
