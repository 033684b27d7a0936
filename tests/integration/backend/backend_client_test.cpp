// APIManager against the real web backend (`ludo-server web` in this process on a free loopback
// port): accounts, balances, a bet and its prize, payout details, a withdrawal, histories, the
// referral page and logout, each through the bus or the operations the screens use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "backend/backend_fixture.h"
#include "foundations/game_manager.h"
#include "server/store/sql_connection.h"
#include "server/web/web_command.h"
#include "server/web/web_store.h"
#include "support/temp_dir.h"

namespace ludo::test {
namespace {

// Returns an empty string when the file can't be opened, so a check that a text is absent also
// passes for a missing file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs one backend per test and any number of client apps against it, each with its own folder
// under `dir_`. `dir_` is declared before `service_`, so the folder outlives the service that
// writes into it.
class BackendClient : public ::testing::Test {
protected:
    void SetUp() override { start(0); }
    // Starts the backend on the data folder; port 0 picks a free one.
    void start(std::uint16_t port) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the service reads it. The signup bonus of 10 is just enough for one
        // bet of the single entry amount.
        std::ofstream(dir_.path() / "web.json") << R"({"entryAmounts":[10],"minWithdraw":1,"signupBonus":10})";
        server::ServiceOptions options;
        options.bind = "127.0.0.1";
        options.port = port;
        // The same data folder is used on every start, so accounts, bets and balances carry over
        // when a test restarts the backend.
        options.dataDir = dir_.path() / "server";
        server::WebOptions web;
        web.configFile = (dir_.path() / "web.json").string();
        std::string error;
        service_ = server::startWebService(options, web, error);
        // A fatal assertion here leaves only `start`, not the test body that called it, so a test
        // that restarts the backend has to check `service_` again.
        ASSERT_TRUE(service_) << error;
        // Asks the service for its port, because the requested one may be 0.
        base_ = "http://127.0.0.1:" + std::to_string(service_->port()) + "/";
    }
    void TearDown() override {
        // `service_` is null when the start failed or when a test has reset it.
        if (service_) service_->stop();
    }

    // The name selects the folder, so apps with different names keep separate settings and
    // credentials and act as separate devices.
    std::unique_ptr<BackendApp> app(const std::string& name) {
        auto folder = dir_.path() / name;
        std::filesystem::create_directories(folder);
        auto made = std::make_unique<BackendApp>(base_, "", folder.string());
        // Empty scenes are enough here: logout, for one, switches to "LoginSplash" by name, and no
        // test looks at what a scene contains.
        made->engine().RegisterScene("LoginSplash", [](Engine&) {});
        made->engine().RegisterScene("MenuScene", [](Engine&) {});
        return made;
    }

    // Signs in through the event bus and waits for the answer. False means either a refusal or no
    // answer in time. The listener is connected before the dispatch, so even an immediate answer
    // is caught.
    static bool login(BackendApp& a, LoginData data) {
        std::optional<bool> result;
        auto c = a.events().OnLoginResponse.AddListener(
            MyEvent<bool, LoginData&>::Listener::Keyed(&result, [&](bool ok, LoginData&) { result = ok; }));
        a.events().LoginAPI.Dispatch(data);
        const bool answered = a.pumpUntil([&] { return result.has_value(); });
        // The listener writes to the local `result`, so it must be gone before this function
        // returns; a later login on the same app would otherwise write to a dead variable.
        c.disconnect();
        return answered && *result;
    }

    // Asks the backend for the balance and returns once the update is announced, after which
    // `coins` and `bonus` read the new values from the preferences. Without a refresh, those two
    // show only what was last stored.
    static bool refresh(BackendApp& a) {
        bool done = false;
        auto c = a.events().OnCoinsUpdated.AddListener(
            MyEvent<GetCoin>::Listener::Keyed(&done, [&](GetCoin) { done = true; }));
        a.api().UpdateCoins(GetCoin::Lobby);
        const bool ok = a.pumpUntil([&] { return done; });
        c.disconnect();
        return ok;
    }

    // Balances are kept as text, so the tests compare strings such as "18" and not numbers.
    static std::string coins(BackendApp& a) { return a.prefs().GetStringPref(StaticStrings::Coins); }
    static std::string bonus(BackendApp& a) { return a.prefs().GetStringPref(StaticStrings::Bonus); }

    TempDir dir_;
    std::unique_ptr<server::RunningService> service_;
    std::string base_;
};

// Follows one account's money from start to end: bonus 10, bet 10 leaves 0, prize makes 18 main
// coins, and a withdrawal of 5 leaves 13. The steps build on each other, so their order matters.
TEST_F(BackendClient, AccountsMoneyAndLogout) {
    // A new mobile number signs up and is signed in; the token goes to the credential store only.
    auto mobile = app("mobile");
    LoginData m(LoginType::Mobile);
    m.mobile = "9000000001";
    ASSERT_TRUE(login(*mobile, m));
    const std::string mobileId = mobile->prefs().GetStringPref(StaticStrings::UserId);
    const std::string token = mobile->prefs().GetStringPref(StaticStrings::Token);
    EXPECT_FALSE(mobileId.empty());
    EXPECT_EQ(token.size(), 64u);
    EXPECT_TRUE(mobile->prefs().GetBoolPref(StaticStrings::MobileVerified));
    EXPECT_EQ(mobile->prefs().GetStringPref(StaticStrings::FirstTime), "YES");
    EXPECT_EQ(bonus(*mobile), "10");
    // Writes the settings out now, since the next checks read the files and not the store in
    // memory.
    mobile->engine().settings().Save();
    const auto& dataDir = mobile->engine().settings().dataDir();
    // The two searches belong together: the token must be missing from the plain settings and
    // present in the credentials file, which also proves that the token was really saved.
    EXPECT_EQ(readFile(dataDir / "settings.json").find(token), std::string::npos);
    EXPECT_NE(readFile(dataDir / "credentials.json").find(token), std::string::npos);
    EXPECT_EQ(std::filesystem::status(dataDir / "credentials.json").permissions() & std::filesystem::perms::group_all,
              std::filesystem::perms::none);

    // Profile: a new name, the number unchanged.
    ProfileData profile{"Asha", "", "9000000001", ""};
    mobile->events().UpdateProfile.Dispatch(profile);
    ASSERT_TRUE(mobile->pumpUntil([&] { return mobile->messageShown(); }));
    EXPECT_EQ(mobile->messageText(), "Profile Info Updated Succesfully");
    EXPECT_EQ(mobile->prefs().GetStringPref(StaticStrings::Username), "Asha");
    // Closes the panel so that a later wait on `messageShown()` reacts to a new message and not to
    // this one.
    mobile->api().OnOkClicked();

    // E-mail registration signs in; a later e-mail login with the same details works too.
    auto email = app("email");
    RegisterUserData reg{"ravi@example.com", "Ravi", "", "secret12"};
    bool registered = false;
    // Registration reports through the login event. This listener stays connected, so the e-mail
    // login further down sets `registered` again, and the variable has to stay in scope until
    // then.
    email->events().OnLoginResponse.AddListener(
        MyEvent<bool, LoginData&>::Listener::Keyed(&registered, [&](bool ok, LoginData&) { registered = ok; }));
    email->events().RegisterUser.Dispatch(reg);
    ASSERT_TRUE(email->pumpUntil([&] { return registered; }));
    EXPECT_EQ(email->messageText(), "User Succesfully Registered");
    email->api().OnOkClicked();
    LoginData e(LoginType::Email);
    e.Email = "ravi@example.com";
    e.Password = "secret12";
    ASSERT_TRUE(login(*email, e));
    EXPECT_TRUE(email->prefs().GetBoolPref(StaticStrings::EmailVerified));
    const std::string emailId = email->prefs().GetStringPref(StaticStrings::UserId);

    // Both bet 10 at a two-player table; the bonus pays. The backend's balance is the only truth.
    BidData betA{"10", mobileId, "room-A", "111"};
    // Both bets name "room-A", which puts them into one pot of 20.
    BidData betB{"10", emailId, "room-A", "111"};
    mobile->events().MakeBid.Dispatch(betA);
    email->events().MakeBid.Dispatch(betB);
    // The bet's own answer isn't awaited. Instead each round of the wait requests a fresh balance,
    // with `refresh` pumping the app inside the predicate, until the bonus has dropped from 10 to
    // 0.
    ASSERT_TRUE(mobile->pumpUntil([&] { return refresh(*mobile) && bonus(*mobile) == "0"; }));
    ASSERT_TRUE(email->pumpUntil([&] { return refresh(*email) && bonus(*email) == "0"; }));
    EXPECT_EQ(coins(*mobile), "0");

    // The winner's report: pot 20 less the 10% fee is 18 main coins; "winData" is emptied.
    WinApiData win{"18", mobileId, "room-A"};
    // The record is stored before the report is sent, so an unanswered report leaves it behind for
    // another attempt. Its removal is the sign that the prize was accepted.
    mobile->prefs().UpdateCustomPref(StaticStrings::WinData, std::optional<WinApiData>(win));
    mobile->events().WinnerAPI.Dispatch(win);
    // No refresh is requested here: handling the report must itself bring the new balance into the
    // preferences.
    ASSERT_TRUE(mobile->pumpUntil([&] { return coins(*mobile) == "18"; }));
    EXPECT_FALSE(mobile->prefs().GetCustomPref<WinApiData>(StaticStrings::WinData).has_value());
    EXPECT_FALSE(mobile->api().WinApiInQueue);

    std::vector<GameHistoryResponseData> games;
    mobile->events().OnGameHistoryFetched.AddListener(MyEvent<std::vector<GameHistoryResponseData>&>::Listener::Keyed(
        &games, [&](std::vector<GameHistoryResponseData>& rows) { games = rows; }));
    mobile->api().FetchGameHistory();
    // Waits for rows, not merely for an answer, so an empty history would run into the timeout.
    ASSERT_TRUE(mobile->pumpUntil([&] { return !games.empty(); }));
    ASSERT_EQ(games.size(), 2u);
    // Rows arrive newest first, so the win precedes the bet that led to it.
    EXPECT_EQ(games[0].trntype, "Win");
    EXPECT_EQ(games[0].amount, "18");
    EXPECT_EQ(games[0].crdr, "Cr");
    EXPECT_EQ(games[1].trntype, "Bet");
    EXPECT_EQ(games[1].amount, "10");

    // Payout details, then a withdrawal of 5 of the 18 main coins.
    std::optional<int> kycAdded;
    mobile->events().OnKYCDetailsAdded.AddListener(MyEvent<KYCDetailsResponse&>::Listener::Keyed(
        &kycAdded, [&](KYCDetailsResponse& r) { kycAdded = r.success; }));
    mobile->api().AddKYCDetails({{KYCKey::paytm_id, "9876543210"}});
    ASSERT_TRUE(mobile->pumpUntil([&] { return kycAdded.has_value(); }));
    EXPECT_EQ(*kycAdded, 1);
    // The optional tells an answer with no rows from no answer at all, which leaves the row count
    // to the assertion below.
    std::optional<std::vector<KYCDetailsData>> kyc;
    mobile->events().OnKYCDetailsFetched.AddListener(MyEvent<std::vector<KYCDetailsData>&>::Listener::Keyed(
        &kyc, [&](std::vector<KYCDetailsData>& rows) { kyc = rows; }));
    mobile->api().FetchKYCDetails();
    ASSERT_TRUE(mobile->pumpUntil([&] { return kyc.has_value(); }));
    ASSERT_EQ(kyc->size(), 1u);
    EXPECT_EQ((*kyc)[0].paytm_id, "9876543210");

    // The amount of 5 lies above the configured minimum of 1 and within the 18 available.
    mobile->api().Withdraw({{"userid", mobileId}, {"amount", "5"}, {"getaway", "paytm"}});
    ASSERT_TRUE(mobile->pumpUntil([&] { return mobile->messageShown(); }));
    mobile->api().OnOkClicked();
    // The message text isn't checked; the fresh balance, 18 - 5 = 13, shows that the withdrawal
    // went through.
    ASSERT_TRUE(refresh(*mobile));
    EXPECT_EQ(coins(*mobile), "13");

    std::optional<std::vector<TransactionResponseData>> transactions;
    mobile->events().OnTransactionFetched.AddListener(MyEvent<std::vector<TransactionResponseData>&>::Listener::Keyed(
        &transactions, [&](std::vector<TransactionResponseData>& rows) { transactions = rows; }));
    mobile->api().FetchTransactionHistory();
    ASSERT_TRUE(mobile->pumpUntil([&] { return transactions.has_value(); }));
    // Just the withdrawal is listed here; the bet and the win appear in the game history instead.
    ASSERT_EQ(transactions->size(), 1u);
    EXPECT_EQ((*transactions)[0].trnstype, "Withdraw");
    EXPECT_EQ((*transactions)[0].amount, "5");

    // The referral page.
    std::optional<std::string> title;
    mobile->events().OnDisplayDataFetched.AddListener(MyEvent<DisplayDataResponse&>::Listener::Keyed(
        &title, [&](DisplayDataResponse& r) { title = r.title; }));
    mobile->api().FetchDisplayData();
    ASSERT_TRUE(mobile->pumpUntil([&] { return title.has_value(); }));
    EXPECT_EQ(*title, "Refer and earn");

    // Logout clears every stored setting, credentials included, and ends the client.
    mobile->events().Logout.Dispatch();
    // One step is enough for the scene change and the removal of the client to take effect. After
    // it `api()` has no client to return, so the remaining checks use the engine and its settings.
    mobile->engine().Step();
    EXPECT_EQ(mobile->engine().activeSceneName(), "LoginSplash");
    EXPECT_FALSE(mobile->apiAlive());
    EXPECT_FALSE(mobile->engine().settings().HasKey(StaticStrings::UserId));
    EXPECT_FALSE(mobile->engine().settings().HasKey(StaticStrings::Token));
    // No `Save()` precedes this read, so logout itself has to remove the token from disk.
    EXPECT_EQ(readFile(dataDir / "credentials.json").find(token), std::string::npos);
}

TEST_F(BackendClient, PictureUploadStoresAndLinksThePicture) {
    auto a = app("a");
    LoginData m(LoginType::Mobile);
    m.mobile = "9000000003";
    ASSERT_TRUE(login(*a, m));
    auto picture = Picture::make(16, 16, Color{200, 30, 30, 255});
    // The byte list stays empty because the image travels as a picture object in the second
    // argument.
    std::vector<std::uint8_t> none;
    bool updated = false;
    a->events().OnProfilePictureUpdated.AddListener(MyEvent<>::Listener::Keyed(&updated, [&] { updated = true; }));
    a->events().UpdateProfileImage.Dispatch(none, picture);
    ASSERT_TRUE(a->pumpUntil([&] { return updated; }));
    EXPECT_EQ(a->messageText(), "Succesfully Updated Profile Image");
    const auto& gm = GameManager::Instance(a->engine());
    // Matches only the script name and user id, leaving out the host, the port and whatever
    // follows the id.
    EXPECT_NE(gm.avatarMyurl.find("profilepic.php?user=" + a->prefs().GetStringPref(StaticStrings::UserId)),
              std::string::npos);
    // Compares the handles, not the pixels: the picture that was sent becomes the avatar itself,
    // with no downloaded copy in between.
    EXPECT_EQ(gm.avatarMy, picture);
}

TEST_F(BackendClient, WinnerReportWhileTheBackendIsDownIsPaidOnceWhenItReturns) {
    auto a = app("a");
    auto b = app("b");
    LoginData m(LoginType::Mobile);
    m.mobile = "9000000004";
    ASSERT_TRUE(login(*a, m));
    // The same login data is reused with another number, giving the second account that the
    // two-player pot needs.
    m.mobile = "9000000005";
    ASSERT_TRUE(login(*b, m));
    const std::string idA = a->prefs().GetStringPref(StaticStrings::UserId);
    BidData betA{"10", idA, "room-B", "111"};
    BidData betB{"10", b->prefs().GetStringPref(StaticStrings::UserId), "room-B", "111"};
    a->events().MakeBid.Dispatch(betA);
    b->events().MakeBid.Dispatch(betB);
    ASSERT_TRUE(a->pumpUntil([&] { return refresh(*a) && bonus(*a) == "0"; }));
    ASSERT_TRUE(b->pumpUntil([&] { return refresh(*b) && bonus(*b) == "0"; }));

    // The port is read while the service still exists. The apps keep the address they were built
    // with, so the backend must come back on this very port.
    const std::uint16_t port = service_->port();
    service_->stop();
    // Releases the old service completely before another one opens the same data folder.
    service_.reset();
    WinApiData win{"18", idA, "room-B"};
    a->prefs().UpdateCustomPref(StaticStrings::WinData, std::optional<WinApiData>(win));
    a->events().WinnerAPI.Dispatch(win);
    // A failed report gives no event to wait for, so the app just runs for a fixed time.
    // Afterwards the record must still be stored and the balance unchanged.
    a->pumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(a->prefs().GetCustomPref<WinApiData>(StaticStrings::WinData).has_value());
    EXPECT_EQ(coins(*a), "0");

    start(port);
    // Stops the test here if the restart failed, since the assertion inside `start` can't do that.
    ASSERT_TRUE(service_);
    // Nothing is dispatched again before this wait, so the client has to repeat the report by
    // itself. The longer limit leaves time for its next attempt.
    ASSERT_TRUE(a->pumpUntil([&] { return coins(*a) == "18"; }, std::chrono::seconds(15)));
    EXPECT_FALSE(a->prefs().GetCustomPref<WinApiData>(StaticStrings::WinData).has_value());
    // The same report again (as a lobby join would resend it) is the same prize, not a second one.
    a->events().WinnerAPI.Dispatch(win);
    // A repeated report changes no balance that could be awaited, so a fixed time passes before
    // the refresh. A second payment would then show as 36.
    a->pumpFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(refresh(*a));
    EXPECT_EQ(coins(*a), "18");
}

TEST_F(BackendClient, ChangedMobileNumberConfirmedWithTheCodeFromTheOutbox) {
    auto a = app("a");
    LoginData m(LoginType::Mobile);
    m.mobile = "9000000006";
    ASSERT_TRUE(login(*a, m));
    bool otpEvent = false;
    // This event must stay silent. The flag is read only after the message appears, when the
    // backend's answer has been handled.
    a->events().VerifyOTP.AddListener(
        MyEvent<std::string, std::string>::Listener::Keyed(&otpEvent, [&](std::string, std::string) { otpEvent = true; }));
    ProfileData change{"", "", "9000000007", ""};
    a->events().UpdateProfile.Dispatch(change);
    ASSERT_TRUE(a->pumpUntil([&] { return a->messageShown(); }));
    EXPECT_FALSE(otpEvent);  // the code never comes back to the device
    a->api().OnOkClicked();

    // The operator's outbox holds the code (read on a second connection to the same database).
    server::web::WebStore store(store::openSqlConnection((dir_.path() / "server" / "web.sqlite").string()), {},
                                [] { return std::int64_t{0}; });
    std::string code;
    for (const auto& message : store.outbox()) {
        // Looks for exactly six digits in a row with no digit on either side. The neighbour checks
        // keep parts of a phone number out: in "9000000007" the first window, "900000", is
        // followed by another digit and is rejected. Comparing `i + 6` with the size also skips
        // bodies shorter than six characters without unsigned underflow. The first match ends the
        // search.
        for (std::size_t i = 0; i + 6 <= message.body.size() && code.empty(); ++i)
            if (std::all_of(message.body.begin() + static_cast<long>(i), message.body.begin() + static_cast<long>(i) + 6,
                            [](char c) { return c >= '0' && c <= '9'; }) &&
                (i + 6 == message.body.size() || !std::isdigit(static_cast<unsigned char>(message.body[i + 6]))) &&
                (i == 0 || !std::isdigit(static_cast<unsigned char>(message.body[i - 1]))))
                code = message.body.substr(i, 6);
    }
    ASSERT_EQ(code.size(), 6u);

    // Picks a code that is sure to be wrong: "000000", or "111111" if the real code happens to be
    // all zeros.
    a->api().NotifyVerified("9000000007", code == "000000" ? "111111" : "000000");
    ASSERT_TRUE(a->pumpUntil([&] { return a->messageShown(); }));
    // A refused code leaves the old number stored. The panel is then closed, so the next wait sees
    // the answer to the correct code.
    EXPECT_EQ(a->prefs().GetStringPref(StaticStrings::Mobile), "9000000006");
    a->api().OnOkClicked();
    a->api().NotifyVerified("9000000007", code);
    ASSERT_TRUE(a->pumpUntil([&] { return a->messageShown(); }));
    EXPECT_EQ(a->prefs().GetStringPref(StaticStrings::Mobile), "9000000007");
}

TEST_F(BackendClient, RequestsWithoutTheTokenAreRefused) {
    auto a = app("a");
    LoginData m(LoginType::Mobile);
    m.mobile = "9000000002";
    ASSERT_TRUE(login(*a, m));
    // Replaces only the token on the device; the account and its user id stay as they were, so the
    // refusal can come only from the token.
    a->prefs().UpdateStringPref(StaticStrings::Token, "0000");
    a->api().UpdateCoins(GetCoin::Lobby);
    // The refusal arrives on the error panel, which is separate from the message panel the other
    // tests wait for.
    ASSERT_TRUE(a->pumpUntil([&] { return a->errorShown(); }));
    EXPECT_EQ(a->api().ErrorMessage->text, "Unable to Update Balance\nPlease Login Again");
}

}  // namespace
}  // namespace ludo::test
