// The player's profile: shows the stored name, e-mail address, mobile number, id and referral code,
// and sends changes. It serves the first-run details step of the sign-in scene and the menu. In
// the menu a changed mobile number is confirmed with a one-time code: when the backend keeps the
// code to itself (its answer carries none), this popup opens the code popup after the update.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

struct ProfileData;
class VerifyOTPPopup;

class ProfilePopup : public Component {
public:
    Ref<InputField> PlayerName, PlayerEmail, PlayerMobile;
    ObjectRef UnderlineName, UnderlineEmail, UnderlineMobile;
    Ref<Label> PlayerId;
    Ref<Label> ReferText;  // may be unset
    // The menu's one-time-code popup; unset in the sign-in scene.
    Ref<VerifyOTPPopup> verifyOTPPopup;

    void OnProfileUpdated(ProfileData& profile);
    void ShowProfile();
    void TurnOffEditing();
    void TurnOnEditing();
    void AlertNameChange();
    void UpdateProfileDetails();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace ludo
