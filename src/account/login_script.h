// The controller of the sign-in scene: signs a returning player in from the stored sign-in flags,
// offers login by a 10-character mobile number, and after the player-data login decides between
// the first-run step (referral code, then profile details) and the main menu.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

struct LoginData;

class LoginScript : public Component {
public:
    ObjectRef LoginCanvas;  // may be unset
    ObjectRef MobileLoginDialog;
    ObjectRef OTPDialog;
    ObjectRef UpdateDetailsDialog;  // carries the ProfilePopup
    ObjectRef ReferDialog;
    Ref<InputField> MobileInput, OTPInput, EmailInput, NameInput, ReferText;
    Ref<Label> MobileText, PlayerIdText;

    void StartGame();
    void LoginWithMobile();
    void OnLoginResponse(bool success, LoginData& loginData);
    void OnPlayfabLoggedIn();
    void CheckForFirstTime();
    // The referral dialog's buttons: apply (true) and skip (false).
    void AddReferCode(bool refer);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    void showLoginCanvas();
};

}  // namespace ludo
