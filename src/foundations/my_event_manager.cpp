/*
 * Lists the manager's events as base pointers, so code can walk them without knowing their
 * argument types.
 */
#include "foundations/my_event_manager.h"

namespace ludo {

// The pointers aim at this manager's own members, so they are good only while it lives. A newly
// declared event must be added here by hand, at its place in the order.
std::vector<AbstractEvent*> MyEventManager::allEvents() {
    return {&OnCoinsUpdated, &Logout, &OnLoginResponse, &ShowKYCPanel, &CheckForFirstTime,
            &OnProfileUpdated, &RegisterUser, &OnUserRegistered, &OnPlayfabLoggedIn,
            &CheckforInternetConnection, &OnInternetConnectionChecked, &ForgotPassword,
            &ChangePassword, &MakeBid, &WinnerAPI, &LoginAPI, &UpdateProfileImage, &UpdateProfile,
            &DeactivateOTPPopup, &OnShareClicked, &ShowMessage, &ShowErrorMessage,
            &OnTransactionFetched, &OnGameHistoryFetched, &OnKYCDetailsFetched, &OnKYCDetailsAdded,
            &OnDisplayDataFetched, &OnProfilePictureUpdated, &VerifyOTP};
}

}  // namespace ludo
