/*
 * Drives sign-in through events. Start fires LoginAPI from the stored flags, or shows the login
 * canvas when neither flag is set. OnLoginResponse handles the answer to a mobile login, and
 * OnPlayfabLoggedIn leads to CheckForFirstTime, which loads the menu or opens the referral dialog.
 * From there AddReferCode moves on to the profile popup. The listeners live only between OnEnable
 * and OnDisable.
 */
#include "account/login_script.h"

#include "account/account_events.h"
#include "account/profile_popup.h"
#include "backend/api_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"

namespace ludo {

void LoginScript::OnEnable() {
    auto& ev = MyEventManager::Instance(engine());
    ev.OnLoginResponse.AddListener(this, &LoginScript::OnLoginResponse);
    ev.OnPlayfabLoggedIn.AddListener(this, &LoginScript::OnPlayfabLoggedIn);
    if (EmailInput) EmailInput->contentType = ContentType::EmailAddress;
}

void LoginScript::OnDisable() {
    if (auto* ev = account::liveEvents(engine())) {
        ev->OnLoginResponse.RemoveListener(this, &LoginScript::OnLoginResponse);
        ev->OnPlayfabLoggedIn.RemoveListener(this, &LoginScript::OnPlayfabLoggedIn);
    }
}

// The soft keyboard's pan mode exists only on phones; the desktop window has nothing to adjust.
void LoginScript::Start() { StartGame(); }

void LoginScript::showLoginCanvas() {
    if (LoginCanvas) LoginCanvas->SetActive(true);
}

void LoginScript::StartGame() {
    auto& prefs = PrefManager::Instance(engine());
    auto& ev = MyEventManager::Instance(engine());
    // The mobile flag is tested first, so it wins when both flags are set. The canvas stays
    // untouched while a stored login is tried.
    if (prefs.GetBoolPref(StaticStrings::MobileVerified)) {
        LoginData data(LoginType::Mobile);
        data.mobile = prefs.GetStringPref(StaticStrings::Mobile);
        data.verifyOtp = false;
        ev.LoginAPI.Dispatch(data);
    } else if (prefs.GetBoolPref(StaticStrings::EmailVerified)) {
        LoginData data(LoginType::Email);
        data.Email = prefs.GetStringPref(StaticStrings::UserEmail);
        data.Password = prefs.GetStringPref(StaticStrings::Password);
        ev.LoginAPI.Dispatch(data);
    } else {
        showLoginCanvas();
    }
}

void LoginScript::LoginWithMobile() {
    const std::string number = MobileInput ? MobileInput->text() : std::string();
    // Only the length is tested: the field's content type limits what can be typed.
    if (number.empty() || account::characterCount(number) != 10) {
        account::showMessage(engine(), "Please enter valid mobile number!");
        return;
    }
    LoginData data(LoginType::Mobile);
    data.mobile = number;
    data.verifyOtp = false;
    MyEventManager::Instance(engine()).LoginAPI.Dispatch(data);
}

void LoginScript::OnLoginResponse(bool success, LoginData& loginData) {
    // Answers to other login types leave the flag and the canvas as they are.
    if (loginData.loginType != LoginType::Mobile) return;
    if (success)
        PrefManager::Instance(engine()).UpdateBoolpref(StaticStrings::MobileVerified, true);
    else
        showLoginCanvas();
}

void LoginScript::OnPlayfabLoggedIn() { CheckForFirstTime(); }

void LoginScript::CheckForFirstTime() {
    // Fired before the decision below so that LoginWithEmail can hide its panel before the
    // referral dialog opens.
    MyEventManager::Instance(engine()).CheckForFirstTime.Dispatch();
    // Only the exact value "NO" leads to the menu; any other value is treated as a first run.
    if (PrefManager::Instance(engine()).GetStringPref(StaticStrings::FirstTime) == "NO") {
        APIManager::Instance(engine()).LoadMenuScene();
        return;
    }
    if (OTPDialog) OTPDialog->SetActive(false);
    if (ReferDialog) ReferDialog->SetActive(true);
}

void LoginScript::AddReferCode(bool refer) {
    if (refer) {
        const std::string code = ReferText ? ReferText->text() : std::string();
        if (code.empty()) {
            const std::string text = "Please enter a referal code!";
            MyEventManager::Instance(engine()).ShowErrorMessage.Dispatch(text);
            // ShowErrorMessage has no listener: the message panel tells the player.
            account::showMessage(engine(), text);
        } else {
            // The code is only stored under NewReferCode; nothing is sent from here.
            PrefManager::Instance(engine()).UpdateStringPref(StaticStrings::NewReferCode, code);
        }
    }
    if (!UpdateDetailsDialog) return;
    if (auto* profile = UpdateDetailsDialog->GetComponent<ProfilePopup>()) {
        // The order matters: ShowProfile fills the name field and ends with editing off.
        // AlertNameChange then reads that field and may turn editing on, which ShowProfile would
        // undo if it ran second.
        profile->ShowProfile();
        profile->AlertNameChange();
    }
}

}  // namespace ludo
