// The one client of the web backend. Every request is its own timed sequence on the engine's main
// thread: build the form, post it, wait (without blocking the frame) for the answer, parse it into
// its record, store what it carries and fire a result event or show a message. Also owns the
// app-wide message panel, the error panel that signs the player out, the loading overlay, the
// connectivity probe, the ad-configuration fetch and the per-frame masking offset of SafeInt.
//
// Every request that names a user also carries the stored login token as "token": the backend
// refuses money, payout and profile requests without the named user's live token.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundations/api_records.h"
#include "foundations/enums.h"
#include "foundations/safe_int.h"
#include "foundations/singleton_component.h"
#include "platform/engine/random.h"
#include "platform/engine/sequence.h"
#include "platform/engine/ui_elements.h"
#include "platform/services/http/http_client.h"

namespace ludo {

// The ad configuration (a top-level record, read by the ad managers).
struct AdsResponse {
    int success = 0;
    int counter = 0;
    std::string adtype, banner_key, interstitial_key, rewarded, native_key, fb_native, fb_native_banner,
        fb_interstitial, fb_banner, fb_medium_rectangle, Message, image, redirect_url, tc;
};
bool fromJsonText(std::string_view text, AdsResponse& record);

// The values the scene object carries: where the backend is and what this build is.
struct BackendSettings {
    std::string BaseURL = "http://127.0.0.1:8086/";
    std::string adConfigURL = "http://127.0.0.1:8086/addmob_admin/api.php";
    std::string Version_Code = "1";
    std::string defaultAvatarUrl;
    std::string privacyUrl = "http://127.0.0.1:8086/privacy";
    std::string customIdentifier;
    std::string pushApplicationId = "00000000-0000-0000-0000-000000000000";
    std::string appVersion = "1.0";
    std::string productName = "ORU Ludo";
    std::string packageIdentifier = "com.oru.ludo";
    std::string deviceId;       // the device's unique identifier
    std::string persistentDir;  // where screenshots are captured (empty: the settings' folder)
    std::string cacheDir;       // where the icon is written (empty: the system's temporary folder)

    // The web backend at `base` (a "/" is added when missing): every endpoint, the ad
    // configuration and the privacy page under it.
    static BackendSettings at(std::string base);
};

class APIManager : public SingletonComponent<APIManager> {
public:
    static constexpr const char* TypeName = "APIManager";
    using GetCoin = ludo::GetCoin;
    using KYCKey = ludo::KYCKey;

    // --- response records ------------------------------------------------------------------
    struct LoginResponseData {
        std::string userId, user_name, user_image, token, otp, email, points, mobile, refer, refercode, firsttime,
            coins, bonus, device_id, device_type;
    };
    struct LoginResponse {
        int success = 0;
        std::string message, download;
        std::optional<LoginResponseData> data;
    };
    struct ProfileUpdateResponseData {
        std::string otp;
    };
    struct ProfileUpdateResponse {
        int success = 0;
        std::string message, image;
        std::optional<ProfileUpdateResponseData> data;
    };
    struct ProfileInfo {
        int success = 0;
        std::string message, image;
    };
    struct Envelope {
        int success = 0;
        std::string message;
    };
    using ForgotPasswordResponse = Envelope;
    using ChangePasswordResponse = Envelope;
    using RegisterUserResponse = Envelope;
    struct GetCoinResponse {
        int success = 0;
        std::string coins, bonus;
        int minDeposit = 0, maxDeposit = 0, minWithdraw = 0, maxWithdraw = 0;
        std::string gameBitlyUrl, message;
    };
    struct BidDetails {
        std::string gameID, bat_price, room_type, status;
    };
    struct BidResponse {
        std::string success;  // a JSON string in this one answer
        std::string message;
        std::optional<BidDetails> data;
    };
    struct WithdrawResponse {
        int success = 0;
        int coins = 0;
        std::string message;
    };
    struct TransactionResponse {
        int success = 0;
        std::string message;
        std::vector<TransactionResponseData> data;
    };
    struct GameHistoryResponse {
        int success = 0;
        std::string message;
        std::vector<GameHistoryResponseData> data;
    };
    using ProfileData = ludo::ProfileData;
    using BidData = ludo::BidData;
    using WinApiData = ludo::WinApiData;

    // --- fields ----------------------------------------------------------------------------
    bool WinApiInQueue = false;
    ObjectRef loading;
    ObjectRef MessagePanel;
    ObjectRef ErrorMessagePanel;
    Ref<Label> Message;
    Ref<Label> ErrorMessage;
    GetCoin coinState = GetCoin::Login;
    PicturePtr gameIcon;
    std::string GameIconPath;
    Ref<Label> gameVersion;
    std::string BaseURL;
    std::string Version_Code;
    std::int32_t minDeposit = 0, maxDeposit = 0, minWithdraw = 0, maxWithdraw = 0;
    // Ad-manager templates for "admob" (0) and "facebook" (1): each makes the manager as a child
    // of the given object and hands it the configuration. Empty: that network is not built in.
    std::array<std::function<void(ObjectRef parent, const AdsResponse&)>, 2> adsPrefab;
    std::string gameBitlyUrl;
    std::string privacyUrl;
    std::string customIdentifier;
    std::string ScreenshotName = "Screenshotoru.png";
    std::string appDownloadUrl;
    // The main menu's deposit screen, opened by the message panel's OK after "enough balance".
    std::function<void()> openBuyCoinDirectly;
    // Hides the withdrawal popup (hiding it asks for a balance refresh).
    std::function<void()> hideWithdrawalPopup;

    static const char* const MatchEmailPattern;

    // The masking offset of this frame, from −1000 up to and including 999.
    int offsetVal() const;
    const std::string& defaultAvatarUrl() const;
    void setDefaultAvatarUrl(std::string url);

    // Applies the scene object's settings; call before the component first runs.
    void configure(const BackendSettings& settings);
    const BackendSettings& settings() const { return settings_; }

    // --- shared operations -----------------------------------------------------------------
    void ShowMessage(std::string text, bool showKYC = false);
    void OnOkClicked();
    void ShowErrorDialog(const std::string& text);
    void OnErrorOkClicked();
    void ShowToastMsg(const std::string& text, int duration);
    void ActivateLoading(bool on);
    void LoadMenuScene();
    static bool IsValidEmailString(const std::string& text);
    // A sprite is a picture with a source rectangle and a pivot; the whole picture, centred.
    struct Sprite {
        PicturePtr picture;
        Vec2 rectOrigin, rectSize;
        Vec2 pivot;
    };
    static Sprite CreateSpriteFromTexture(PicturePtr picture);
    void CheckforInternetConnection();
    void ShareScreenshotWithText(const std::string& text);

    // --- account --------------------------------------------------------------------------
    void AttemptLogin(LoginData& data);
    void RegisterNewUser(RegisterUserData& data);
    void ForgotPassword(std::string email);
    void ChangePassword(ChangePasswordData& data);
    void UpdateProfile(ProfileData& data);
    void UpdateProfilePic(std::vector<std::uint8_t>& bytes, PicturePtr picture);
    // otp: the code the player typed; the backend checks it.
    void NotifyVerified(const std::string& mobile, const std::string& otp);
    void LogOut();

    // --- wallet, match, referral ----------------------------------------------------------
    void UpdateCoins(GetCoin getCoin);
    void GetCoins(GetCoin getCoin);
    void BidBet(BidData& data);
    void CallWinApi(WinApiData& data);
    // Entries in order ("userid", "amount", "getaway"); "token" and a "request_id" (the same for
    // every resend of this request) are added.
    void Withdraw(const std::vector<std::pair<std::string, std::string>>& entries);
    void AddKYCDetails(const std::vector<std::pair<KYCKey, std::string>>& entries);
    void FetchKYCDetails();
    void FetchTransactionHistory();
    void FetchGameHistory();
    void FetchDisplayData();
    void ShareReferCode(std::string code);
    void ShareGame();
    static std::string referShareText(const std::string& code, const std::string& gameBitlyUrl);

    // Waits of the winner report's resend after a transport error: 0.25 s doubling up to 4 s.
    static double winnerResendDelay(int failedAttempts);

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Pending {
        bool done = false;
        HttpResponse response;
    };
    // Posts the form to the address; the request ends with this component.
    std::shared_ptr<Pending> post(const std::string& url, const HttpFields& fields, bool chunked = true);
    static bool failed(const HttpResponse& r) { return r.networkError || r.status >= 400; }
    static std::string errorText(const HttpResponse& r);
    std::string stored(const std::string& key) const;
    // The form of the requests that name only the signed-in player: "user_id" and "token".
    HttpFields userAndToken() const;
    void store(const std::string& key, const std::string& value);
    void removeAccountKeys();
    void saveSettings();
    void ensurePanels();
    void openInBrowser(const std::string& url);
    void share(const std::string& text, const std::string& attachment);
    void InitAdvertiseManager();

    Sequence attemptLoginSeq(LoginData data);
    void ProccedToLudo(const LoginResponse& response, LoginData& data);
    Sequence registerSeq(RegisterUserData data);
    Sequence forgotPasswordSeq(std::string email);
    Sequence changePasswordSeq(ChangePasswordData data);
    Sequence updateProfileSeq(ProfileData data);
    Sequence updateProfilePicSeq(std::string base64, PicturePtr picture);
    Sequence notifyVerifiedSeq(std::string mobile, std::string otp);
    Sequence getCoinsSeq(GetCoin getCoin);
    Sequence bidSeq(BidData data);
    Sequence winSeq(WinApiData data);
    Sequence withdrawSeq(HttpFields fields);
    Sequence addKycSeq(HttpFields fields);
    Sequence fetchKycSeq();
    Sequence transactionSeq();
    Sequence gameHistorySeq();
    Sequence displayDataSeq();
    Sequence checkNetSeq();
    Sequence adsSeq(std::string package);
    Sequence delayedShare(std::string path, std::string text);

    BackendClientState& state() const;
    BackendSettings settings_;
    bool configured_ = false;
    // The masking offset's own stream, seeded once from the engine's source: drawing it every
    // frame from the shared source would make dice and bots depend on the frame rate.
    Random offsetRandom_;
    std::shared_ptr<HttpClient> http_;
    int winFailures_ = 0;
    std::uint64_t requestCounter_ = 0;
};

}  // namespace ludo
