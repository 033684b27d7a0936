/*
 * Turns the typed address and password into a LoginAPI event, or shows the first problem found;
 * the answer is not handled here. While enabled, the panel also listens for CheckForFirstTime,
 * which LoginScript fires after the player-data login. The register and forgotten-password methods
 * open their panel and hide this one.
 */
#include "account/login_with_email.h"

#include "account/account_events.h"
#include "backend/api_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"

namespace ludo {

void LoginWithEmail::OnEnable() {
    MyEventManager::Instance(engine()).CheckForFirstTime.AddListener(this, &LoginWithEmail::CheckForFirstTime);
    if (Email) Email->contentType = ContentType::EmailAddress;
    if (Password) Password->contentType = ContentType::Password;
}

void LoginWithEmail::OnDisable() {
    if (auto* ev = account::liveEvents(engine())) ev->CheckForFirstTime.RemoveListener(this, &LoginWithEmail::CheckForFirstTime);
}

void LoginWithEmail::CheckForFirstTime() {
    // Only the exact value "YES" hides the panel; with any other value it stays as it is.
    if (PrefManager::Instance(engine()).GetStringPref(StaticStrings::FirstTime) == "YES") gameObject().SetActive(false);
}

void LoginWithEmail::Login() {
    const std::string address = Email ? Email->text() : std::string();
    const std::string password = Password ? Password->text() : std::string();
    // The address is judged before the password, so with both wrong only the address message
    // appears. The password is tested for emptiness alone.
    const char* problem = address.empty()                            ? "Please enter an email address"
                          : !APIManager::IsValidEmailString(address) ? "Enter a valid email address"
                          : password.empty()                         ? "Please enter an password"
                                                                     : nullptr;
    if (problem) {
        account::showMessage(engine(), problem);
        return;
    }
    // Unlike the stored login in LoginScript::StartGame, this uses the typed values and does not
    // save them.
    LoginData data(LoginType::Email);
    data.Email = address;
    data.Password = password;
    MyEventManager::Instance(engine()).LoginAPI.Dispatch(data);
}

void LoginWithEmail::OnRegister() {
    if (RegisterPanel) RegisterPanel->SetActive(true);
    gameObject().SetActive(false);
}

void LoginWithEmail::OnForgotPassword() {
    if (ForgotPasswordPanel) ForgotPasswordPanel->SetActive(true);
    gameObject().SetActive(false);
}

}  // namespace ludo
