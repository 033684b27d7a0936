/*
 * Reads the stored user id and the three password inputs, then either shows the first problem
 * found or fires ChangePassword. Nothing is stored here, and the old password is only compared
 * with the new one, not checked for being right.
 */
#include "account/change_password_panel.h"

#include "account/account_events.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"

namespace ludo {
namespace {
std::string textOf(const Ref<InputField>& field) { return field ? field->text() : std::string(); }
}  // namespace

void ChangePasswordPanel::ChangePassword() {
    ChangePasswordData data;
    data.userid = PrefManager::Instance(engine()).GetStringPref(StaticStrings::UserId);
    data.oldPassword = textOf(OldPassword);
    data.newPassword = textOf(NewPassword);
    const std::string confirm = textOf(ConfirmPassword);
    // The first test that fails picks the message, so emptiness comes before the comparisons. Old
    // "a1", new "b2" and confirmation "b3" gives the mismatch text; "a1" in all three passes that
    // test and stops at the last one.
    const char* problem = data.userid.empty()                   ? "Enter your user id"
                          : data.oldPassword.empty()            ? "Enter your Old Password"
                          : data.newPassword.empty()            ? "Enter a new password"
                          : confirm.empty()                     ? "Please confirm your password"
                          : data.newPassword != confirm         ? "Passwords do no match\nPlease check again"
                          : data.newPassword == data.oldPassword ? "New password cannot be same as old password"
                                                                : nullptr;
    if (problem) {
        account::showMessage(engine(), problem);
        return;
    }
    MyEventManager::Instance(engine()).ChangePassword.Dispatch(data);
}

}  // namespace ludo
