/*
 * Checks the registration form and passes a valid one on as an event. RegisterNewUser copies the
 * fields into a RegisterUserData, stops with a message at the first problem, and otherwise
 * dispatches RegisterUser. BackToEmailLogin swaps this panel for the login one.
 */
#include "account/register_panel.h"

#include "account/account_events.h"
#include "backend/api_manager.h"

namespace ludo {
namespace {
// An unassigned field reads as empty text, so it is treated like one left blank.
std::string textOf(const Ref<InputField>& field) { return field ? field->text() : std::string(); }
}  // namespace

void RegisterPanel::OnEnable() {
    if (Email) Email->contentType = ContentType::EmailAddress;
    if (Mobile) Mobile->contentType = ContentType::IntegerNumber;
    if (Name) Name->contentType = ContentType::Alphanumeric;
}

void RegisterPanel::RegisterNewUser() {
    RegisterUserData data;
    data.name = textOf(Name);
    data.email = textOf(Email);
    data.mobile = textOf(Mobile);
    data.password = textOf(Password);
    const std::string confirm = textOf(ConfirmPassword);
    // The conditions run top to bottom and the first true one picks the message, so the format
    // checks see only non-empty text. A number of 9 characters passes the empty check but fails
    // the comparison with 10.
    const char* problem = data.name.empty()                               ? "Please enter your name"
                          : data.email.empty()                            ? "Enter an email address"
                          : !APIManager::IsValidEmailString(data.email)   ? "Enter a valid email address"
                          : data.mobile.empty()                           ? "Please enter your mobile number"
                          : account::characterCount(data.mobile) != 10    ? "Please enter valid mobile number"
                          : data.password.empty()                         ? "Enter password"
                          : data.password != confirm ? "Passwords do not match. Confirm password again"
                                                     : nullptr;
    if (problem) {
        account::showMessage(engine(), problem);
        return;
    }
    MyEventManager::Instance(engine()).RegisterUser.Dispatch(data);
}

void RegisterPanel::BackToEmailLogin() {
    gameObject().SetActive(false);
    if (LoginWithEmailPanel) LoginWithEmailPanel->SetActive(true);
}

}  // namespace ludo
