/*
 * Shows the stored profile, lets it be edited and fires UpdateProfile with the changes.
 * ShowProfile copies the preferences into the fields and locks them, and TurnOnEditing unlocks
 * them. UpdateProfileDetails checks the input and sends it without storing it. The answer arrives
 * in OnProfileUpdated, which closes the popup and may open the code popup.
 */
#include "account/profile_popup.h"

#include "account/account_events.h"
#include "account/verify_otp_popup.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "lobby/shell/toast_helper.h"

namespace ludo {
namespace {

// The default name the backend gives a new account.
const char* const kDefaultName = "oruuser";

// Keeps a field and its underline in step, so the underline shows exactly when the field can be
// edited. Either one may be unset.
void editable(const Ref<InputField>& field, const ObjectRef& underline, bool on) {
    if (field) field->readOnly = !on;
    if (underline) underline->SetActive(on);
}

}  // namespace

void ProfilePopup::OnEnable() {
    MyEventManager::Instance(engine()).OnProfileUpdated.AddListener(this, &ProfilePopup::OnProfileUpdated);
}

void ProfilePopup::OnDisable() {
    if (auto* ev = account::liveEvents(engine())) ev->OnProfileUpdated.RemoveListener(this, &ProfilePopup::OnProfileUpdated);
}

void ProfilePopup::OnProfileUpdated(ProfileData& profile) {
    gameObject().SetActive(false);
    // The stored number changes only once the code is confirmed; a code that came with the answer
    // reaches the popup through VerifyOTP right after this.
    const std::string stored = PrefManager::Instance(engine()).GetStringPref(StaticStrings::Mobile);
    // An unchanged number needs no code. In the menu a different one opens the code popup for the
    // new number, with an empty code because none is known at this point.
    if (profile.mobile != stored && engine().activeSceneName() == "MenuScene")
        if (auto* popup = verifyOTPPopup.get()) popup->ShowOtpDialog(profile.mobile, "");
}

void ProfilePopup::ShowProfile() {
    gameObject().SetActive(true);
    auto& prefs = PrefManager::Instance(engine());
    if (PlayerEmail) PlayerEmail->setText(prefs.GetStringPref(StaticStrings::UserEmail));
    if (PlayerName) PlayerName->setText(prefs.GetStringPref(StaticStrings::Username));
    if (PlayerId) PlayerId->text = prefs.GetStringPref(StaticStrings::UserId);
    if (PlayerMobile) PlayerMobile->setText(prefs.GetStringPref(StaticStrings::Mobile));
    if (ReferText) ReferText->text = prefs.GetStringPref(StaticStrings::MyReferCode);
    if (PlayerMobile) PlayerMobile->contentType = ContentType::IntegerNumber;
    // Each showing starts locked, even if the popup was left in edit mode before.
    TurnOffEditing();
}

void ProfilePopup::TurnOffEditing() {
    editable(PlayerName, UnderlineName, false);
    editable(PlayerEmail, UnderlineEmail, false);
    editable(PlayerMobile, UnderlineMobile, false);
}

void ProfilePopup::TurnOnEditing() {
    editable(PlayerName, UnderlineName, true);
    editable(PlayerEmail, UnderlineEmail, true);
    // Outside the menu the mobile field keeps the locked state that ShowProfile gave it.
    if (engine().activeSceneName() == "MenuScene") editable(PlayerMobile, UnderlineMobile, true);
    if (PlayerMobile) PlayerMobile->contentType = ContentType::IntegerNumber;
}

// Makes a player who still has the default name choose one. "oruuser" is cleared and editing
// turned on, and the empty field is then refused by UpdateProfileDetails. The match is exact, so a
// name such as "oruuser1" is left alone.
void ProfilePopup::AlertNameChange() {
    if (!PlayerName || PlayerName->text() != kDefaultName) return;
    PlayerName->setText("");
    TurnOnEditing();
}

void ProfilePopup::UpdateProfileDetails() {
    auto toast = [&](const std::string& text) { ToastHelper::ShowToast(engine(), text, 2); };
    const std::string name = PlayerName ? PlayerName->text() : std::string();
    const std::string email = PlayerEmail ? PlayerEmail->text() : std::string();
    const std::string mobile = PlayerMobile ? PlayerMobile->text() : std::string();
    if (name.empty()) {
        toast("Please enter player name!");
        return;
    }
    // The number must have exactly 10 characters; what they are is not tested here. The e-mail
    // address is sent as it stands, even when empty.
    if (mobile.empty() || account::characterCount(mobile) != 10) {
        toast("Please enter valid mobile number!");
        return;
    }
    ProfileData data;
    data.name = name;
    data.email = email;
    data.mobile = mobile;
    MyEventManager::Instance(engine()).UpdateProfile.Dispatch(data);
}

}  // namespace ludo
