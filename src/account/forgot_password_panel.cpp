/*
 * Sends a password reset request for the typed address, or shows why it cannot. An unset Email
 * field counts as empty, and emptiness is tested first so that it gets its own message.
 */
#include "account/forgot_password_panel.h"

#include "account/account_events.h"
#include "backend/api_manager.h"

namespace ludo {

void ForgotPasswordPanel::ResetPassword() {
    std::string address = Email ? Email->text() : std::string();
    const char* problem = address.empty()                            ? "Enter an email address"
                          : !APIManager::IsValidEmailString(address) ? "Enter a valid email address"
                                                                     : nullptr;
    if (problem) {
        account::showMessage(engine(), problem);
        return;
    }
    MyEventManager::Instance(engine()).ForgotPassword.Dispatch(address);
}

}  // namespace ludo
