// APIManager against a scripted HTTP server: the request shapes, the answers' branches, transport
// and HTTP errors, malformed bodies, slow answers and the winner report's resend.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <set>

#include "backend/api_manager.h"
#include "backend/backend_fixture.h"
#include "foundations/game_manager.h"
#include "platform/services/http/scripted_http_server.h"
#include "support/temp_dir.h"

namespace ludo::test {
namespace {

using Reply = ScriptedReply;

// Answers the ad configuration with nothing to build; every other path through `script`.
ScriptedHttpServer::Script withAds(ScriptedHttpServer::Script script) {
    // The script is captured by value because the returned function outlives this call's
    // parameter. A script that captures by reference still needs its variables to outlive the
    // server. The ad path is matched anywhere in the target, so the inner script is never asked
    // about it and a call counter inside a script counts only other requests.
    return [script](const ReceivedRequest& r) {
        if (r.target.find("addmob_admin") != std::string::npos) return Reply::http(200, R"({"success":1,"adtype":"none"})");
        return script(r);
    };
}

// Copies the matching requests in the order the server lists them. The target must equal the path
// exactly, so one with a query string would not be found. The copies stay valid while the server
// goes on receiving.
std::vector<ReceivedRequest> to(const ScriptedHttpServer& server, const std::string& path) {
    std::vector<ReceivedRequest> out;
    for (auto& r : server.requests())
        if (r.target == "/" + path) out.push_back(r);
    return out;
}

TEST(APIManagerEmail, PatternTable) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"", false},
        {"ab@cd.com", true},
        {"a@cd.com", true},            // one letter alone is a local part
        {"1@cd.com", false},           // one non-letter is not
        {"a.b-c@cd.co.in", true},
        {"a@b.co", false},             // a domain label needs two characters
        {"ab@cd.museum", false},       // the last label is 2-4 letters
        {"ab@cd.c0m", false},
        {"ab@1.2.3.4", true},
        {"ab@255.249.0.10", true},
        {"ab@256.1.1.1", false},
        {"ab@1.2.3", false},
        {"ñandú@correo.com", true},    // \w takes letters of any script
        {"名前@example.com", true},
        {"ab@例子.com", false},         // the domain's labels start with a Latin letter
        {"a b@cd.com", false},
        {"ab@@cd.com", false},
        {"ab@cd.com\n", false},
        {"ab.@cd.com", false},
        {"\xff@cd.com", false},        // not UTF-8
    };
    // EXPECT rather than ASSERT, so one bad row does not hide the others; the text is printed to
    // tell the rows apart.
    for (const auto& c : cases) EXPECT_EQ(APIManager::IsValidEmailString(c.text), c.valid) << c.text;
}

TEST(APIManagerShare, ReferTextAndEmptyLink) {
    const std::string text = APIManager::referShareText("AB12CD34", "");
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with this"
    // without searching the rest of the text.
    EXPECT_EQ(text.rfind("Hi, I am using ORU Ludo GAME and earning 500-2000 daily", 0), 0u);
    EXPECT_NE(text.find("my Referral Code -\nAB12CD34\n\nand get 10 as SIGN UP BONUS."), std::string::npos);
    EXPECT_NE(text.find("DON'T FORGOT TO ENTER MY REFERRAL CODE : 'AB12CD34'"), std::string::npos);
    const std::string tail = "\nDownload ORU Ludo GAME NOW! ";
    // With an empty link nothing may follow the download line, not even a placeholder, so the text
    // has to end exactly with this tail, space included.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// The pinned values fit a doubling from 0.25 s with a ceiling: attempt 5 gives 0.25 * 2^4 = 4.0,
// and attempt 50 must still give 4.0 instead of growing on. Attempts count from 1.
TEST(APIManagerWinner, ResendWaitsGrowToFourSeconds) {
    EXPECT_DOUBLE_EQ(APIManager::winnerResendDelay(1), 0.25);
    EXPECT_DOUBLE_EQ(APIManager::winnerResendDelay(2), 0.5);
    EXPECT_DOUBLE_EQ(APIManager::winnerResendDelay(5), 4.0);
    EXPECT_DOUBLE_EQ(APIManager::winnerResendDelay(50), 4.0);
}

TEST(APIManager, OffsetRedrawnEveryFrameInRange) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest&) { return Reply::http(404, "{}"); }));
    BackendApp app(server.url("/"));
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        // One step is one frame, and the value is read after each, so the set collects what
        // successive frames drew.
        app.engine().Step();
        const int v = app.api().offsetVal();
        ASSERT_GE(v, -1000);
        ASSERT_LE(v, 999);
        seen.insert(v);
    }
    // An offset drawn once would leave a single entry here. If the draws are even over the 2000
    // possible values, 300 of them give about 279 distinct ones, so 100 leaves wide room for
    // chance repeats.
    EXPECT_GT(seen.size(), 100u);
}

// An answer with success 2 is neither a login nor a refusal: the message is shown, the download
// address is kept for the OK button, and OnLoginResponse must stay silent.
TEST(APIManager, LoginUpdateRequiredArmsDownloadAddress) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest&) {
        return Reply::http(200, R"({"success":2,"message":"Please update","download":"http://127.0.0.1/dl","data":{}})");
    }));
    BackendApp app(server.url("/"));
    int responses = 0;
    // The counter's address serves as the listener's key, which gives each listener an identity
    // without a separate object.
    app.events().OnLoginResponse.AddListener(MyEvent<bool, LoginData&>::Listener::Keyed(
        &responses, [&](bool, LoginData&) { ++responses; }));
    LoginData login(LoginType::Mobile);
    login.mobile = "9876543210";
    app.events().LoginAPI.Dispatch(login);
    // Checked before any pumping, so the loading panel has to be raised within the dispatch itself
    // and not when the request gets going.
    EXPECT_TRUE(app.loadingShown());
    ASSERT_TRUE(app.pumpUntil([&] { return app.messageShown(); }));
    EXPECT_EQ(app.messageText(), "Please update");
    EXPECT_EQ(app.api().appDownloadUrl, "http://127.0.0.1/dl");
    EXPECT_FALSE(app.loadingShown());
    // The message alone does not prove that no event follows. The extra 50 ms give a late
    // OnLoginResponse the chance to arrive before the count is checked.
    app.pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(responses, 0);

    auto sent = to(server, "login.php");
    ASSERT_EQ(sent.size(), 1u);
    const Form form = decodeForm(sent[0].body);
    // Comparing the list of names pins their order and also that no further field is sent. The
    // values of ver and device_id are left unchecked.
    EXPECT_EQ(names(form), (std::vector<std::string>{"ver", "device_id", "device_type", "mobile", "otp"}));
    EXPECT_EQ(field(form, "device_type"), "android");
    EXPECT_EQ(field(form, "otp"), "no");

    // OK does two things here: it closes the message and, because the answer left a download
    // address, opens that address in the browser.
    app.api().OnOkClicked();
    EXPECT_FALSE(app.messageShown());
    EXPECT_EQ(app.browser->opened, (std::vector<std::string>{"http://127.0.0.1/dl"}));
}

TEST(APIManager, RefusedEmailLoginClearsBothSignInFlags) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest&) {
        return Reply::http(200, R"({"success":0,"message":"Wrong password"})");
    }));
    BackendApp app(server.url("/"));
    // The flag and the token are stored first so that their removal can be seen; on empty
    // preferences the checks at the end would pass even if the refusal cleared nothing.
    app.prefs().UpdateBoolpref(StaticStrings::MobileVerified, true);
    app.prefs().UpdateStringPref(StaticStrings::Token, "old");
    // ok starts as true, so the false checked below can only have come from the event.
    bool answered = false, ok = true;
    app.events().OnLoginResponse.AddListener(MyEvent<bool, LoginData&>::Listener::Keyed(
        &answered, [&](bool success, LoginData&) { answered = true; ok = success; }));
    LoginData login(LoginType::Email);
    login.Email = "ab@cd.com";
    login.Password = "secret1";
    app.api().AttemptLogin(login);
    ASSERT_TRUE(app.pumpUntil([&] { return answered; }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(app.messageText(), "Wrong password");
    EXPECT_FALSE(app.prefs().GetBoolPref(StaticStrings::MobileVerified));
    EXPECT_FALSE(app.prefs().GetBoolPref(StaticStrings::EmailVerified));
    // HasKey tells a deleted token from one overwritten with an empty string; the refusal must
    // delete it.
    EXPECT_FALSE(app.engine().settings().HasKey(StaticStrings::Token));
}

// Only the HTTP status decides the probe. The body is the same unparsable text both times, yet 500
// gives false and 200 gives true.
TEST(APIManager, ProbeFalseOnHttp500TrueOn200WithAnyBody) {
    // Atomic because the test changes it while the server's script may be reading it. It is
    // declared before the server and so destroyed after it, which the script's capture by
    // reference depends on.
    std::atomic<int> status{500};
    ScriptedHttpServer server(withAds([&](const ReceivedRequest&) { return Reply::http(status, "not json at all"); }));
    BackendApp app(server.url("/"));
    std::vector<bool> results;
    app.events().OnInternetConnectionChecked.AddListener(
        MyEvent<bool>::Listener::Keyed(&results, [&](bool online) { results.push_back(online); }));
    app.events().CheckforInternetConnection.Dispatch();
    // The first result must be in before the status changes, or the first probe could be answered
    // with 200 as well.
    ASSERT_TRUE(app.pumpUntil([&] { return results.size() == 1; }));
    status = 200;
    app.events().CheckforInternetConnection.Dispatch();
    ASSERT_TRUE(app.pumpUntil([&] { return results.size() == 2; }));
    // The vector keeps each event, so this also shows that a probe reported once, not several
    // times.
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_TRUE(to(server, "checknet.php")[0].body.empty());
}

TEST(APIManager, RefusedBalanceOpensErrorPanelWhoseOkSignsOut) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest&) {
        return Reply::http(200, R"({"success":0,"message":"Please login again"})");
    }));
    BackendApp app(server.url("/"));
    app.prefs().UpdateStringPref(StaticStrings::UserId, "7");
    app.prefs().UpdateStringPref(StaticStrings::Token, "tok");
    app.prefs().UpdateStringPref(StaticStrings::Coins, "40");
    app.api().UpdateCoins(GetCoin::Lobby);
    // The tag is stored by the call itself; no frame has been pumped yet and no answer can have
    // been handled.
    EXPECT_EQ(app.api().coinState, GetCoin::Lobby);
    ASSERT_TRUE(app.pumpUntil([&] { return app.errorShown(); }));
    // The panel shows a fixed text, not the server's own "Please login again". The stored balance
    // of 40 must survive the refusal.
    EXPECT_EQ(app.api().ErrorMessage->text, "Unable to Update Balance\nPlease Login Again");
    EXPECT_EQ(app.prefs().GetStringPref(StaticStrings::Coins), "40");
    // at(0) throws if no request was received, which fails the test cleanly where [0] on an empty
    // vector would be undefined.
    const Form form = decodeForm(to(server, "getcoins.php").at(0).body);
    EXPECT_EQ(form, (Form{{"user_id", "7"}, {"token", "tok"}}));

    // The sign-out loads this scene by name, so it has to be registered first; an empty builder is
    // enough. The scene is checked only after one more step.
    app.engine().RegisterScene("LoginSplash", [](Engine&) {});
    app.api().OnErrorOkClicked();
    app.engine().Step();
    EXPECT_EQ(app.engine().activeSceneName(), "LoginSplash");
    EXPECT_FALSE(app.engine().settings().HasKey(StaticStrings::UserId));
    EXPECT_FALSE(app.engine().settings().HasKey(StaticStrings::Token));
    // The API object does not survive the sign-out, so nothing may go through app.api() from here
    // on.
    EXPECT_FALSE(app.apiAlive());
}

TEST(APIManager, BalanceStoredBeforeCoinsUpdatedFires) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest&) {
        // Coins and bonus come as strings and the limits as numbers, and "extra" is a key the
        // reader has to tolerate.
        return Reply::http(200, R"({"success":1,"coins":"120","bonus":"5","minDeposit":10,"maxDeposit":10000,
            "minWithdraw":100,"maxWithdraw":10000,"gameBitlyUrl":"http://127.0.0.1/ludo","message":"","extra":[1]})");
    }));
    BackendApp app(server.url("/"));
    std::string coinsSeen;
    std::optional<GetCoin> tag;
    app.events().OnCoinsUpdated.AddListener(MyEvent<GetCoin>::Listener::Keyed(&tag, [&](GetCoin g) {
        tag = g;
        // The balance is read inside the listener because the order is what is tested. Read after
        // the wait, it would be 120 whether it was stored before or after the event.
        coinsSeen = PrefManager::Instance(app.engine()).GetStringPref(StaticStrings::Coins);
    }));
    app.api().GetCoins(GetCoin::Game);
    ASSERT_TRUE(app.pumpUntil([&] { return tag.has_value(); }));
    EXPECT_EQ(*tag, GetCoin::Game);
    EXPECT_EQ(coinsSeen, "120");
    EXPECT_EQ(app.prefs().GetStringPref(StaticStrings::Bonus), "5");
    // Coins and bonus go to the preferences, while the limits and the share link are kept as
    // fields of the API object.
    EXPECT_EQ(app.api().minWithdraw, 100);
    EXPECT_EQ(app.api().gameBitlyUrl, "http://127.0.0.1/ludo");
    EXPECT_FALSE(app.loadingShown());
}

TEST(APIManager, WinnerReportsBackToBackSendOne) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest& r) {
        if (r.target == "/getwinner.php") {
            Reply reply = Reply::http(200, R"({"success":1,"message":"18 coins credited to your wallet"})");
            // The answer is held back so that the first report is certainly still open when the
            // flag and the second dispatch are judged.
            reply.holdUntilReleased = true;
            return reply;
        }
        return Reply::http(200, R"({"success":1,"coins":"1","bonus":"0"})");
    }));
    BackendApp app(server.url("/"));
    WinApiData win{"18", "7", "room-1"};
    // The record is stored by the test, as neither dispatch is shown to do it; its removal after
    // the credited answer is checked further down.
    app.prefs().UpdateCustomPref(StaticStrings::WinData, std::optional<WinApiData>(win));
    app.events().WinnerAPI.Dispatch(win);
    app.events().WinnerAPI.Dispatch(win);
    // The flag is raised within the first dispatch and is what marks a report as under way; the
    // second dispatch must add no request.
    EXPECT_TRUE(app.api().WinApiInQueue);
    ASSERT_TRUE(app.pumpUntil([&] { return server.requestCount() >= 2; }));  // ads + winner
    server.release();
    // A credited win is followed by a balance request, so its arrival is the sign that the
    // winner's answer was handled. Only then can the report count, the flag and the record be
    // judged.
    ASSERT_TRUE(app.pumpUntil([&] { return !to(server, "getcoins.php").empty(); }));
    EXPECT_EQ(to(server, "getwinner.php").size(), 1u);
    EXPECT_FALSE(app.api().WinApiInQueue);
    EXPECT_FALSE(app.prefs().GetCustomPref<WinApiData>(StaticStrings::WinData).has_value());
    const Form form = decodeForm(to(server, "getwinner.php")[0].body);
    EXPECT_EQ(names(form), (std::vector<std::string>{"userid", "winningamount", "tabletype", "gameid", "token"}));
    // The table type comes from GameManager, not from the win data, which carries only the amount,
    // the user and the game.
    EXPECT_EQ(field(form, "tabletype"), GameManager::Instance(app.engine()).getGameTypeString());
}

// A 503 means the report is still unsettled, so it is sent again and the record kept. A 200 ends
// it even when it is a refusal: the message is shown, the record dropped and the flag lowered.
TEST(APIManager, WinnerReportAnswered503IsResentKeepingTheRecord) {
    std::atomic<int> winnerCalls{0};
    ScriptedHttpServer server(withAds([&](const ReceivedRequest& r) {
        // The counter is raised before the comparison, so calls 1 and 2 get 503 and call 3 gets
        // the final answer.
        if (r.target == "/getwinner.php")
            return ++winnerCalls <= 2 ? Reply::http(503, R"({"success":0,"message":"busy"})")
                                      : Reply::http(200, R"({"success":0,"message":"This game has already been settled"})");
        return Reply::http(404, "");
    }));
    BackendApp app(server.url("/"));
    WinApiData win{"18", "7", "room-1"};
    app.prefs().UpdateCustomPref(StaticStrings::WinData, std::optional<WinApiData>(win));
    app.api().CallWinApi(win);
    ASSERT_TRUE(app.pumpUntil([&] { return winnerCalls >= 1; }));
    ASSERT_TRUE(app.pumpUntil([&] { return winnerCalls >= 2; }));
    // By now the first 503 has been handled, since a second report was sent. The record must still
    // be there and the "busy" text must not have reached the player.
    EXPECT_TRUE(app.prefs().GetCustomPref<WinApiData>(StaticStrings::WinData).has_value());
    EXPECT_FALSE(app.messageShown());
    ASSERT_TRUE(app.pumpUntil([&] { return app.messageShown(); }));
    EXPECT_EQ(winnerCalls, 3);
    EXPECT_EQ(app.messageText(), "This game has already been settled");
    EXPECT_FALSE(app.prefs().GetCustomPref<WinApiData>(StaticStrings::WinData).has_value());
    EXPECT_FALSE(app.api().WinApiInQueue);
}

TEST(APIManager, FreeTableSendsNeitherBetNorWinner) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest&) { return Reply::http(200, "{}"); }));
    BackendApp app(server.url("/"));
    GameManager::Instance(app.engine()).isFreePlay = true;
    BidData bid{"50", "7", "room-1", "111"};
    WinApiData win{"90", "7", "room-1"};
    app.events().MakeBid.Dispatch(bid);
    app.events().WinnerAPI.Dispatch(win);
    // A request that must not happen cannot be waited for, so the test pumps for a fixed time and
    // then looks for traces of either report.
    app.pumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(to(server, "bet.php").empty());
    EXPECT_TRUE(to(server, "getwinner.php").empty());
}

TEST(APIManager, BetTransportErrorShowsMessageWithReason) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest& r) {
        // The last flag makes the exchange fail at the transport level, so the client gets no HTTP
        // status at all.
        if (r.target == "/bet.php") return Reply{"", false, true};
        return Reply::http(404, "");
    }));
    BackendApp app(server.url("/"));
    app.prefs().UpdateStringPref(StaticStrings::Token, "tok");
    BidData bid{"50", "7", "room-1", "111"};
    app.events().MakeBid.Dispatch(bid);
    // Unlike a login, placing a bet raises no loading panel.
    EXPECT_FALSE(app.loadingShown());
    ASSERT_TRUE(app.pumpUntil([&] { return app.messageShown(); }));
    EXPECT_EQ(app.messageText().rfind("Unable to make bid due to ", 0), 0u);
    // The reason comes from the transport and may vary, so only its presence is checked: the text
    // must be longer than its fixed opening.
    EXPECT_GT(app.messageText().size(), std::string("Unable to make bid due to ").size());
    EXPECT_EQ(decodeForm(to(server, "bet.php").at(0).body),
              (Form{{"tabletype", "111"}, {"betamount", "50"}, {"userid", "7"}, {"gameid", "room-1"}, {"token", "tok"}}));
}

// HTTP 200 with a body that is not JSON is treated like a refusal. The two histories report it
// differently: game history shows a message, transactions fire their event with an empty list.
TEST(APIManager, MalformedBodiesEndAsRefusals) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest&) { return Reply::http(200, "<html>oops"); }));
    BackendApp app(server.url("/"));
    // The optional separates "event not fired yet" from "fired with rows", which a plain bool
    // could not.
    std::optional<bool> transactionsEmpty;
    app.events().OnTransactionFetched.AddListener(MyEvent<std::vector<TransactionResponseData>&>::Listener::Keyed(
        &transactionsEmpty, [&](std::vector<TransactionResponseData>& rows) { transactionsEmpty = rows.empty(); }));
    app.api().FetchGameHistory();
    ASSERT_TRUE(app.pumpUntil([&] { return app.messageShown(); }));
    EXPECT_EQ(app.messageText(), "No Game History at the moment");
    EXPECT_FALSE(app.loadingShown());
    app.api().FetchTransactionHistory();
    ASSERT_TRUE(app.pumpUntil([&] { return transactionsEmpty.has_value(); }));
    EXPECT_TRUE(*transactionsEmpty);
    EXPECT_FALSE(app.loadingShown());
}

TEST(APIManager, SlowAnswerDoesNotHoldOtherRequests) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest& r) {
        if (r.target == "/gamehistory.php") {
            Reply reply = Reply::http(200, R"({"success":1,"message":"","data":[{"tid":"1","trntype":"Bet","crdr":"Dr"}]})");
            // The history answer stays open until release(), while the probe sent after it is
            // answered at once. If requests waited for each other, the probe would never report
            // and the first wait would fail.
            reply.holdUntilReleased = true;
            return reply;
        }
        return Reply::http(200, R"({"success":1,"message":"ok"})");
    }));
    BackendApp app(server.url("/"));
    std::vector<GameHistoryResponseData> rows;
    std::optional<bool> online;
    app.events().OnGameHistoryFetched.AddListener(MyEvent<std::vector<GameHistoryResponseData>&>::Listener::Keyed(
        &rows, [&](std::vector<GameHistoryResponseData>& r) { rows = r; }));
    app.events().OnInternetConnectionChecked.AddListener(
        MyEvent<bool>::Listener::Keyed(&online, [&](bool v) { online = v; }));
    app.api().FetchGameHistory();
    app.api().CheckforInternetConnection();
    ASSERT_TRUE(app.pumpUntil([&] { return online.has_value(); }));
    EXPECT_TRUE(rows.empty());
    // The finished probe must not take down the loading panel, which still belongs to the open
    // history request.
    EXPECT_TRUE(app.loadingShown());
    server.release();
    ASSERT_TRUE(app.pumpUntil([&] { return !rows.empty(); }));
    EXPECT_EQ(rows[0].trntype, "Bet");
    EXPECT_EQ(rows[0].crdr, "Dr");
    EXPECT_FALSE(app.loadingShown());
}

TEST(APIManager, ProfileUpdateFieldsFollowWhatChanged) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest&) {
        return Reply::http(200, R"({"success":1,"message":"Code sent","image":"","data":{"otp":""}})");
    }));
    BackendApp app(server.url("/"));
    app.prefs().UpdateStringPref(StaticStrings::UserId, "7");
    app.prefs().UpdateStringPref(StaticStrings::Token, "tok");
    app.prefs().UpdateStringPref(StaticStrings::Mobile, "9876543210");
    app.prefs().UpdateStringPref(StaticStrings::Username, "old name");

    // The mobile number equals the stored one and the name and email are empty, so none of them
    // counts as a change: only userid, refercode and token are sent. The message is then the fixed
    // text, not the server's "Code sent".
    ProfileData same{"", "", "9876543210", ""};
    app.events().UpdateProfile.Dispatch(same);
    ASSERT_TRUE(app.pumpUntil([&] { return app.messageShown(); }));
    EXPECT_EQ(app.messageText(), "Profile Info Updated Succesfully");
    EXPECT_EQ(app.prefs().GetStringPref(StaticStrings::Username), "old name");
    EXPECT_EQ(decodeForm(to(server, "refer.php").at(0).body),
              (Form{{"userid", "7"}, {"refercode", ""}, {"token", "tok"}}));

    // The first message has to be closed, or the next wait would end at once on the old text.
    app.api().OnOkClicked();
    ProfileData changed{"New Name", "n@cd.com", "9123456780", ""};
    app.events().UpdateProfile.Dispatch(changed);
    ASSERT_TRUE(app.pumpUntil([&] { return app.messageShown(); }));
    EXPECT_EQ(app.messageText(), "Code sent");
    EXPECT_EQ(names(decodeForm(to(server, "refer.php").at(1).body)),
              (std::vector<std::string>{"userid", "name", "email", "new_mobile", "new_mobile_number", "refercode", "token"}));
    // The new name is stored on this answer, but the stored number stays the old one; with a
    // changed number the server's own message is shown.
    EXPECT_EQ(app.prefs().GetStringPref(StaticStrings::Username), "New Name");
    EXPECT_EQ(app.prefs().GetStringPref(StaticStrings::Mobile), "9876543210");
}

TEST(APIManager, KycMapSendsOnlyItsEntries) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest&) { return Reply::http(500, "{}"); }));
    BackendApp app(server.url("/"));
    app.prefs().UpdateStringPref(StaticStrings::UserId, "7");
    app.prefs().UpdateStringPref(StaticStrings::Token, "tok");
    std::optional<int> added;
    app.events().OnKYCDetailsAdded.AddListener(MyEvent<KYCDetailsResponse&>::Listener::Keyed(
        &added, [&](KYCDetailsResponse& r) { added = r.success; }));
    app.api().AddKYCDetails({{KYCKey::paytm_id, "9876543210"}});
    ASSERT_TRUE(app.pumpUntil([&] { return added.has_value(); }));
    // A failed request still fires the event, with success 0, so listeners are not left waiting.
    EXPECT_EQ(*added, 0);
    EXPECT_EQ(decodeForm(to(server, "kyc.php").at(0).body),
              (Form{{"user_id", "7"}, {"paytm_id", "9876543210"}, {"token", "tok"}}));
}

TEST(APIManager, PictureUploadHttp500ShowsImageNotSupported) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest&) { return Reply::http(500, "boom"); }));
    BackendApp app(server.url("/"));
    std::vector<std::uint8_t> bytes{1, 2, 3};
    app.events().UpdateProfileImage.Dispatch(bytes, nullptr);
    ASSERT_TRUE(app.pumpUntil([&] { return app.messageShown(); }));
    EXPECT_EQ(app.messageText(), "Image not supported");
    // The picture travels as base64: bytes 01 02 03 split into the 6-bit groups 0, 16, 8, 3, which
    // are A, Q, I, D.
    EXPECT_EQ(field(decodeForm(to(server, "profilepic.php").at(0).body), "img"), "AQID");
}

TEST(APIManager, AdConfigurationAppliesTermsAndBuildsTheNamedManager) {
    // withAds is not used here, since it would answer the ad request itself before this script saw
    // it.
    ScriptedHttpServer server([](const ReceivedRequest& r) {
        if (r.target == "/addmob_admin/api.php")
            return Reply::http(200, R"({"success":1,"counter":3,"adtype":"admob","tc":"http://127.0.0.1/terms"})");
        return Reply::http(404, "");
    });
    // Both are declared outside the block so they outlive the app. The engine behind seen is gone
    // after the block, so the pointer may only be compared, not followed.
    Engine* seen = nullptr;
    std::optional<AdsResponse> passed;
    {
        BackendApp app(server.url("/"));
        app.api().adsPrefab[0] = [&](ObjectRef parent, const AdsResponse& ads) {
            seen = &parent->engine();
            passed = ads;
        };
        ASSERT_TRUE(app.pumpUntil([&] { return app.api().privacyUrl == "http://127.0.0.1/terms"; }));
        // The wait above watches only the terms address; these extra milliseconds let the ad
        // template run before the app is destroyed.
        app.pumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(decodeForm(server.requests().at(0).body), (Form{{"package_name", "com.oru.ludo"}}));
    }
    // The template is set after the first frame started the fetch, but before its answer.
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(passed->counter, 3);
    EXPECT_NE(seen, nullptr);
}

TEST(APIManager, ScreenshotSharedOnceTheCaptureIsWritten) {
    ScriptedHttpServer server(withAds([](const ReceivedRequest&) { return Reply::http(404, ""); }));
    TempDir dir;
    BackendApp app(server.url("/"));
    // The settings are copied and handed back with one change, so the server address and the rest
    // stay as the fixture set them.
    BackendSettings s = app.api().settings();
    s.persistentDir = dir.path().string();
    app.api().configure(s);
    std::filesystem::path asked;
    // The replacement only notes the path and writes nothing, which lets the test decide when the
    // capture appears.
    app.engine().Instance<Services>().captureScreen = [&](const std::filesystem::path& p) { asked = p; };
    // A leftover from an earlier capture has the same name. Since the file's existence is the
    // signal to share, keeping it would send the old picture.
    std::ofstream(dir.path() / "Screenshotoru.png") << "stale";
    app.api().ShareScreenshotWithText("I won!");
    EXPECT_EQ(asked, dir.path() / "Screenshotoru.png");
    EXPECT_FALSE(std::filesystem::exists(asked));  // the old capture is removed first
    app.engine().RunFor(0.5);
    EXPECT_TRUE(app.share->shared.empty());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the next frame looks for it.
    std::ofstream(asked) << "png";
    app.engine().RunFor(0.1);
    ASSERT_EQ(app.share->shared.size(), 1u);
    EXPECT_EQ(app.share->shared[0].subject, "ORU Ludo");
    EXPECT_EQ(app.share->shared[0].text, "I won!");
    EXPECT_EQ(app.share->shared[0].attachment, asked.string());

    app.api().gameBitlyUrl = "http://127.0.0.1/ludo";
    // The referral share has no capture to wait for, so it is expected straight after the
    // dispatch, without a frame in between.
    app.events().OnShareClicked.Dispatch("CODE1234");
    ASSERT_EQ(app.share->shared.size(), 2u);
    EXPECT_EQ(app.share->shared[1].text, APIManager::referShareText("CODE1234", "http://127.0.0.1/ludo"));
    EXPECT_EQ(app.share->shared[1].attachment, app.api().GameIconPath);
}

// The fixed texts of the account and referral requests, per outcome.
TEST(APIManager, MessageTextsPerOutcome) {
    // errorPanel tells which of the two windows must open: the plain message or the error panel.
    // The text is compared only as an opening because some messages go on with a reason from the
    // transport.
    struct Case {
        const char* name;
        std::function<void(APIManager&)> start;
        Reply reply;
        std::string message;  // starts with this
        bool errorPanel = false;
    };
    const Reply drop{"", false, true};
    auto changePassword = [](APIManager& api) {
        ChangePasswordData d{"7", "secret1", "secret2"};
        api.ChangePassword(d);
    };
    auto reg = [](APIManager& api) {
        RegisterUserData d{"ab@cd.com", "Ab", "", "secret1"};
        api.RegisterNewUser(d);
    };
    auto mobileLogin = [](APIManager& api) {
        LoginData d(LoginType::Mobile);
        d.mobile = "9876543210";
        api.AttemptLogin(d);
    };
    const std::vector<Case> cases = {
        {"forgot ok", [](APIManager& a) { a.ForgotPassword("ab@cd.com"); }, Reply::http(200, R"({"success":1})"),
         "Password has been sent to your email address"},
        {"forgot refused", [](APIManager& a) { a.ForgotPassword("ab@cd.com"); }, Reply::http(200, R"({"success":0})"),
         "Unable to reset Password\nPlease try again"},
        {"forgot error", [](APIManager& a) { a.ForgotPassword("ab@cd.com"); }, Reply::http(503, "{}"),
         "Network error!\nUnable to process request\nplease try again\nHTTP/1.1 503"},
        {"change ok", changePassword, Reply::http(200, R"({"success":1})"),
         "Password changed successfully\nPlease Login Again", true},
        {"change refused", changePassword, Reply::http(200, R"({"success":0})"), "Unable to change Password\nPlease try again"},
        {"register refused", reg, Reply::http(200, R"({"success":0,"message":"Email taken"})"),
         "Registeration Failed\nEmail taken\nPlease try again"},
        {"register error", reg, drop, "Unable to Register at the moment\n please try again"},
        {"login error", mobileLogin, drop, "Internet Connectivity Error\nPlease Try Again "},
        {"refer page refused", [](APIManager& a) { a.FetchDisplayData(); }, Reply::http(200, R"({"success":0})"),
         "Unable to get Refer Details\nPlease try again"},
        {"game history error", [](APIManager& a) { a.FetchGameHistory(); }, Reply::http(500, ""),
         "Unable to fetch game history at the moment\nPlease try again"},
        {"verify error", [](APIManager& a) { a.NotifyVerified("9123456780", "123456"); }, Reply::http(500, ""),
         "Error while Verifying OTP\nplease try again"},
    };
    // Each case gets its own server and app, so an open window or stored preference cannot carry
    // over into the next. The script refers to c, which lives in the vector and outlasts the
    // server.
    for (const Case& c : cases) {
        ScriptedHttpServer server(withAds([&](const ReceivedRequest&) { return c.reply; }));
        BackendApp app(server.url("/"));
        c.start(app.api());
        // Waiting for either window makes a wrong choice show up as a mismatch on the next line
        // instead of a timeout. A real timeout ends the whole test, skipping the remaining cases.
        ASSERT_TRUE(app.pumpUntil([&] { return app.messageShown() || app.errorShown(); })) << c.name;
        EXPECT_EQ(app.errorShown(), c.errorPanel) << c.name;
        const std::string shown = c.errorPanel ? app.api().ErrorMessage->text : app.messageText();
        EXPECT_EQ(shown.rfind(c.message, 0), 0u) << c.name << ": " << shown;
        EXPECT_FALSE(app.loadingShown()) << c.name;
    }
}

TEST(APIManager, WithdrawalNetworkErrorAndAnswerMessage) {
    std::atomic<int> calls{0};
    ScriptedHttpServer server(withAds([&](const ReceivedRequest&) {
        // The first withdrawal fails in transport and the second gets a refusal over HTTP 200, so
        // one test covers both messages.
        return ++calls == 1 ? Reply{"", false, true}
                            : Reply::http(200, R"({"success":0,"coins":0,"message":"Please Add KYC Details First"})");
    }));
    BackendApp app(server.url("/"));
    int hidden = 0;
    app.api().hideWithdrawalPopup = [&] { ++hidden; };
    app.api().Withdraw({{"userid", "7"}, {"amount", "100"}, {"getaway", "upi"}});
    ASSERT_TRUE(app.pumpUntil([&] { return app.messageShown(); }));
    EXPECT_EQ(app.messageText().rfind("Network error! please try again\n", 0), 0u);
    app.api().OnOkClicked();
    app.api().Withdraw({{"userid", "7"}, {"amount", "100"}, {"getaway", "upi"}});
    ASSERT_TRUE(app.pumpUntil([&] { return app.messageShown(); }));
    EXPECT_EQ(app.messageText(), "Please Add KYC Details First");
    // The popup is hidden once per withdrawal, whether the request failed or was refused.
    EXPECT_EQ(hidden, 2);
    auto sent = to(server, "withdraw.php");
    ASSERT_EQ(sent.size(), 2u);
    const Form a = decodeForm(sent[0].body), b = decodeForm(sent[1].body);
    EXPECT_EQ(names(a), (std::vector<std::string>{"userid", "amount", "getaway", "token", "request_id"}));
    // Both calls passed identical entries, so the differing request_id must be added by the API
    // for each request.
    EXPECT_NE(field(a, "request_id"), field(b, "request_id"));
}

}  // namespace
}  // namespace ludo::test
