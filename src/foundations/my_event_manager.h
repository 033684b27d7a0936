// The holder of the app's 29 events. Screens, the match table and the backend client talk through
// these; records travel by reference, so every listener sees (and may change) the same record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundations/api_records.h"
#include "foundations/my_event.h"
#include "foundations/singleton_component.h"
#include "platform/engine/picture.h"

namespace ludo {

// Gathers the events as plain members, so sender and listener need to share only this component
// and not know each other. Each member keeps its own listener list and dispatch count. Reach it
// through Instance(engine): a second manager would have separate lists, and a dispatch on one
// would not reach listeners added to the other.
class MyEventManager : public SingletonComponent<MyEventManager> {
public:
    // Instance() builds the name of a newly made object from this, here "MyEventManager -
    // singleton".
    static constexpr const char* TypeName = "MyEventManager";

    // The record goes by value, so each listener gets its own copy and cannot alter what the next
    // one sees.
    MyEvent<GetCoin> OnCoinsUpdated;                                        // 1
    MyEvent<> Logout;                                                       // 2
    // The caller's record must live until Dispatch returns; a listener that needs it later has to
    // copy it. Listeners run in the order added, so a change made by an earlier one is what later
    // ones read.
    MyEvent<bool, LoginData&> OnLoginResponse;                              // 3
    MyEvent<> ShowKYCPanel;                                                 // 4
    MyEvent<> CheckForFirstTime;                                            // 5
    MyEvent<ProfileData&> OnProfileUpdated;                                 // 6
    MyEvent<RegisterUserData&> RegisterUser;                                // 7
    MyEvent<bool> OnUserRegistered;                                         // 8
    MyEvent<> OnPlayfabLoggedIn;                                            // 9
    MyEvent<> CheckforInternetConnection;                                   // 10
    MyEvent<bool> OnInternetConnectionChecked;                              // 11
    MyEvent<std::string> ForgotPassword;                                    // 12
    MyEvent<ChangePasswordData&> ChangePassword;                            // 13
    MyEvent<BidData&> MakeBid;                                              // 14
    MyEvent<WinApiData&> WinnerAPI;                                         // 15
    MyEvent<LoginData&> LoginAPI;                                           // 16
    MyEvent<std::vector<std::uint8_t>&, PicturePtr> UpdateProfileImage;     // 17
    MyEvent<ProfileData&> UpdateProfile;                                    // 18
    MyEvent<> DeactivateOTPPopup;                                           // 19
    MyEvent<std::string> OnShareClicked;                                    // 20
    MyEvent<std::string, bool> ShowMessage;                                 // 21
    MyEvent<std::string> ShowErrorMessage;                                  // 22
    MyEvent<std::vector<TransactionResponseData>&> OnTransactionFetched;    // 23
    MyEvent<std::vector<GameHistoryResponseData>&> OnGameHistoryFetched;    // 24
    MyEvent<std::vector<KYCDetailsData>&> OnKYCDetailsFetched;              // 25
    MyEvent<KYCDetailsResponse&> OnKYCDetailsAdded;                         // 26
    MyEvent<DisplayDataResponse&> OnDisplayDataFetched;                     // 27
    MyEvent<> OnProfilePictureUpdated;                                      // 28
    // The one event here whose parameters share a type, so HasDuplicateParameterTypes() is true
    // for it. Swapped arguments would still compile, so sender and listener must agree on their
    // order.
    MyEvent<std::string, std::string> VerifyOTP;                            // 29

    // All 29 in their order, for code that walks them.
    std::vector<AbstractEvent*> allEvents();

protected:
    // Keeps a manager that was placed in a scene alive across scene loads; Instance() does this
    // itself only for an object it creates. Without it a scene load would take the registered
    // listeners away with the manager.
    void Awake() override { gameObject().DontDestroyOnLoad(); }
};

}  // namespace ludo
