// The wallet screens built by BuildWalletPopups and BuildCurrencyPanel, driven headless against
// `ludo-server web` in this process on a free loopback port: balances after each refresh, the
// transaction and game histories, the deposit through the web view and the test payment page,
// payout details and withdrawals with the operator's refund.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "backend/backend_fixture.h"
#include "foundations/game_manager.h"
#include "scenes/wallet_popups.h"
#include "server/store/sql_connection.h"
#include "server/web/web_command.h"
#include "server/web/web_store.h"
#include "support/temp_dir.h"
#include "wallet/game_history_item.h"
#include "wallet/transaction_item.h"

namespace ludo::test {
namespace {

// One app with the wallet screens built and every message it shows recorded.
struct WalletApp {
    // Filled by signedIn(); engine() and stored() dereference it and need it set.
    std::unique_ptr<BackendApp> app;
    // Shared with the app's Services, so a test can see which addresses the screens opened and
    // report a page as finished.
    std::shared_ptr<RecordingWebView> web = std::make_shared<RecordingWebView>();
    WalletPopups popups;
    ObjectRef panel;
    // In the order shown. The listener that fills it keeps a plain pointer to this struct, so a
    // WalletApp has to stay at one address; signedIn() returns it in a unique_ptr for that.
    std::vector<std::string> messages;

    Engine& engine() { return app->engine(); }
    std::string lastMessage() const { return messages.empty() ? "" : messages.back(); }
    std::string stored(const std::string& key) { return app->prefs().GetStringPref(key); }
    // The name must exist in the panel and carry a Label, as neither lookup is checked.
    Label& panelLabel(const char* name) { return *panel->findChild(name)->GetComponent<Label>(); }
};

// Counts active children, so a row that is hidden but still in the list is not taken for one the
// player sees.
int shownRows(ObjectRef content) {
    int n = 0;
    for (int i = 0; i < content->childCount(); ++i)
        if (ObjectRef row = content->child(i); row && row->activeSelf()) ++n;
    return n;
}

// Applies the same filter as shownRows() and keeps the child order. The pointers are borrowed from
// the scene, so fetch them again after the list has been refilled.
template <class Item>
std::vector<Item*> rowsOf(ObjectRef content) {
    std::vector<Item*> out;
    for (int i = 0; i < content->childCount(); ++i)
        if (ObjectRef row = content->child(i); row && row->activeSelf()) out.push_back(row->GetComponent<Item>());
    return out;
}

// Finds a payment method by the name of its toggle's object. When there is none the test is marked
// failed and the first toggle stands in, so the caller still gets a valid reference; the group
// must not be empty.
Toggle& method(ObjectRef group, const char* code) {
    for (Toggle* t : group->GetComponent<ToggleGroup>()->toggles())
        if (t->gameObject().name() == code) return *t;
    ADD_FAILURE() << "no method " << code;
    return *group->GetComponent<ToggleGroup>()->toggles().front();
}

// Each test gets its own web service, database and configuration in a temporary folder. A test
// signs in one or two players with signedIn(), works their popups, and compares the screens with
// the stored preferences and with ledger().
class WalletScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // Service and screens share this process, so one fixed zone keeps local times from
        // depending on the machine; tzset makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        // Written before the service starts, since it is passed as the configuration below. The
        // withdrawal cases rely on 100 and 150, and the bets on an entry of 10.
        std::ofstream(dir_.path() / "web.json") << R"({"entryAmounts":[10],"minWithdraw":100,"maxWithdraw":150})";
        server::ServiceOptions options;
        options.bind = "127.0.0.1";
        // Port 0 takes a free port, so base_ has to be built from service_->port() after the
        // start.
        options.port = 0;
        options.dataDir = dir_.path() / "server";
        server::WebOptions web;
        web.configFile = (dir_.path() / "web.json").string();
        std::string error;
        service_ = server::startWebService(options, web, error);
        ASSERT_TRUE(service_) << error;
        // The trailing slash is part of the value: tests append page names directly, and
        // playPaymentPage() cuts the address at this length.
        base_ = "http://127.0.0.1:" + std::to_string(service_->port()) + "/";
    }
    void TearDown() override {
        // SetUp may have failed before there was a service, and then there are no books to check.
        if (!service_) return;
        // Stopping first means the ledger is checked with no request still at work on it. The
        // check runs after each test with a service, so a flow that unbalances the accounts fails
        // even if its screens looked right.
        service_->stop();
        auto report = ledger().check();
        EXPECT_TRUE(report.balanced) << (report.problems.empty() ? "" : report.problems[0]);
    }

    // The operator's view of the same database, on a second connection.
    server::web::WebStore ledger() {
        // Each call opens the database anew; keep the result in a variable when several steps
        // should share one connection.
        return server::web::WebStore(store::openSqlConnection((dir_.path() / "server" / "web.sqlite").string()), {},
                                     [] { return std::int64_t{0}; });
    }

    // Signs a new mobile number in and builds the coins strip and the popups.
    std::unique_ptr<WalletApp> signedIn(const std::string& mobile) {
        auto w = std::make_unique<WalletApp>();
        auto folder = dir_.path() / mobile;
        // A folder for each number keeps two players' stored ids and balances apart when one test
        // signs in both.
        std::filesystem::create_directories(folder);
        w->app = std::make_unique<BackendApp>(base_, "", folder.string());
        w->app->engine().RegisterScene("LoginSplash", [](Engine&) {});
        // Installed before the popups are built and before a deposit can open a page, so the pages
        // land in the recorder.
        w->engine().Instance<Services>().webView = w->web;
        WalletApp* raw = w.get();
        w->app->events().ShowMessage.AddListener(MyEvent<std::string, bool>::Listener::Keyed(
            raw, [raw](std::string text, bool) { raw->messages.push_back(text); }));
        // Empty means no answer yet, which is different from an answer of false.
        std::optional<bool> result;
        w->app->events().OnLoginResponse.AddListener(
            MyEvent<bool, LoginData&>::Listener::Keyed(&result, [&](bool ok, LoginData&) { result = ok; }));
        LoginData m(LoginType::Mobile);
        m.mobile = mobile;
        w->app->events().LoginAPI.Dispatch(m);
        // The && reads the result only after the wait has succeeded, so an unanswered login is a
        // failed check and not a read of an empty optional.
        EXPECT_TRUE(w->app->pumpUntil([&] { return result.has_value(); }) && *result);
        // The listener refers to the local result and must go before this function returns. It is
        // found by its key, so the empty callback given here does not matter.
        w->app->events().OnLoginResponse.RemoveListener(MyEvent<bool, LoginData&>::Listener::Keyed(&result, {}));
        w->panel = BuildCurrencyPanel(w->engine(), {}, RectTransform::topLeft({0, 0}, {1000, 120}));
        w->popups = BuildWalletPopups(w->engine(), {});
        // Runs after the panel and the popups exist, so that they are there to receive the first
        // balance.
        refresh(*w);
        return w;
    }

    // A balance refresh as the menu asks for one, answered.
    static void refresh(WalletApp& w) {
        bool done = false;
        // Connected before the request goes out, so the answer cannot slip by unnoticed.
        auto c = w.app->events().OnCoinsUpdated.AddListener(
            MyEvent<GetCoin>::Listener::Keyed(&done, [&](GetCoin) { done = true; }));
        w.app->api().UpdateCoins(GetCoin::Lobby);
        EXPECT_TRUE(w.app->pumpUntil([&] { return done; }));
        // The callback writes to the local flag, so it may not outlive this call.
        c.disconnect();
        w.app->pumpFor(std::chrono::milliseconds(20));  // refreshes asked for on the way
    }

    // Presses the test payment page's button ("pay" or "decline") over HTTP, as the page would;
    // answers the address the web view then finishes loading.
    std::string playPaymentPage(const std::string& pageUrl, const std::string& action) {
        // rfind with position 0 tests for a prefix: the address must begin with the service's own
        // deposit page.
        EXPECT_EQ(pageUrl.rfind(base_ + "deposit.php?", 0), 0u) << pageUrl;
        httplib::Client c("127.0.0.1", service_->port());
        c.set_read_timeout(10);
        // Cuts off base_ with its slash and puts one slash back: base_ + "deposit.php?x=1" is
        // requested as "/deposit.php?x=1".
        auto page = c.Get(("/" + pageUrl.substr(base_.size())).c_str());
        if (!page || page->status != 200) {
            ADD_FAILURE() << "payment page not served";
            return "";
        }
        // Takes a form value straight out of the HTML, so it depends on name standing directly
        // before value in double quotes. From name="order" value="42" it returns 42; a missing
        // field gives an empty string.
        auto field = [&](const std::string& name) {
            const std::string marker = "name=\"" + name + "\" value=\"";
            const auto start = page->body.find(marker);
            if (start == std::string::npos) return std::string();
            return page->body.substr(start + marker.size(), page->body.find('"', start + marker.size()) - start - marker.size());
        };
        // Order and signature go back just as the page supplied them, along with the chosen
        // button.
        auto pressed = c.Post("/deposit.php", formEncode({{"order", field("order")}, {"sig", field("sig")}, {"action", action}}),
                              "application/x-www-form-urlencoded");
        // httplib does not follow redirects unless told to, so the 303 itself arrives here and its
        // target can be handed to the web view.
        if (!pressed || pressed->status != 303) {
            ADD_FAILURE() << "the page's button was not answered with a redirect";
            return "";
        }
        // Location is joined to base_ as a relative address, because the web view reports full
        // ones.
        return base_ + pressed->get_header_value("Location");
    }

    // Types the amount, picks UPI and presses Deposit; answers the opened view (0 when none).
    static WebViewId startDeposit(WalletApp& w, const std::string& amount) {
        auto& deposit = *w.popups.deposit;
        deposit.ShowDepositPopup();
        // Runs a frame between showing the popup and filling it in, so what the popup does on
        // appearing comes before the test's input.
        w.engine().Step();
        method(deposit.RazorPayDetails, "upi").setIsOn(true);
        deposit.InputAmount->setText(amount);
        // A click that is refused opens no view and leaves last() as it was, which is how the
        // return value of 0 comes about.
        const WebViewId before = w.web->last();
        deposit.OnDepositClicked();
        return w.web->last() != before ? w.web->last() : 0;
    }

    // A whole deposit through the page; answers the message it ended with.
    std::string deposit(WalletApp& w, int amount, const std::string& action) {
        const WebViewId view = startDeposit(w, std::to_string(amount));
        EXPECT_NE(view, 0u);
        if (!view) return "";
        const std::string finished = playPaymentPage(w.web->open[view].loaded.front(), action);
        // Drops what was shown up to now, so the first message left afterwards is the one caused
        // by the finished page.
        w.messages.clear();
        w.web->finish(view, finished);
        w.app->pumpFor(std::chrono::milliseconds(20));
        // Leaves the stored coins and the labels up to date, so callers can compare them right
        // away.
        refresh(w);
        // The first message and not the last, so that one shown during the refresh cannot take its
        // place.
        return w.messages.empty() ? "" : w.messages.front();
    }

    // Payout details straight through the KYC popup's fields.
    static void addUpi(WalletApp& w, const std::string& upi) {
        auto& kyc = *w.popups.kyc;
        kyc.ShowKYCPopup();
        kyc.InputUPDId->setText(upi);
        // Cleared just before the press, so the wait below ends on this request's answer and not
        // on an older message.
        w.messages.clear();
        kyc.AddBank();
        EXPECT_TRUE(w.app->pumpUntil([&] { return !w.messages.empty(); }));
        EXPECT_EQ(w.lastMessage(), "Account Details Added Succesfully");
        // The popup is closed again so the caller can go on to another one.
        w.popups.kycPopup->SetActive(false);
    }

    // Declared before service_ and so destroyed after it: the folder outlives the service that
    // keeps its database there.
    TempDir dir_;
    std::unique_ptr<server::RunningService> service_;
    std::string base_;
};

TEST_F(WalletScreens, CoinsStripAndWalletShowTheBackendsBalanceAfterEachRefresh) {
    auto w = signedIn("9100000001");
    w->engine().Step();
    // A new account starts with no main coins and a bonus of 10, which is just enough for one
    // entry of 10.
    EXPECT_EQ(w->panelLabel("TextGoldCoin").text, "0");
    EXPECT_EQ(w->panelLabel("TextBonusCoin").text, "10");
    w->popups.wallet->ShowWallet();
    w->app->pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(w->popups.wallet->Balance->text, "0");
    EXPECT_EQ(w->popups.wallet->PromoBalance->text, "10");

    // Coins arrive by deposit; the next refresh shows them on both.
    EXPECT_EQ(deposit(*w, 100, "pay"), "100 coins deposited succesfully in your wallet.");
    // deposit() has already refreshed, so both places can be read without another wait.
    EXPECT_EQ(w->panelLabel("TextGoldCoin").text, "100");
    EXPECT_EQ(w->popups.wallet->Balance->text, "100");

    // An entry fee takes the bonus on the backend; the screens follow the refresh, not the bet.
    BidData bet{"10", w->stored(StaticStrings::UserId), "room-1", "111"};
    w->app->events().MakeBid.Dispatch(bet);
    // Time for the bet to reach the backend. No balance is asked for meanwhile, so the strip must
    // still show the old 10.
    w->app->pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(w->panelLabel("TextBonusCoin").text, "10");
    // A tap on the bonus asks for the refresh.
    w->panel->findChild("BonusButton")->GetComponent<Button>()->Click();
    // The click merely sends a request; the label changes when its answer arrives.
    ASSERT_TRUE(w->app->pumpUntil([&] { return w->panelLabel("TextBonusCoin").text == "0"; }));
    EXPECT_EQ(w->popups.wallet->PromoBalance->text, "0");
    // The fee of 10 was covered by the bonus of 10, so the 100 main coins are untouched.
    EXPECT_EQ(w->panelLabel("TextGoldCoin").text, "100");

    w->popups.wallet->ShowPromoPopup();
    EXPECT_EQ(w->lastMessage(), "Bonus coins is only applicable for playing games. It cannot be withdrawn.");
}

TEST_F(WalletScreens, TransactionListHoldsExactlyTheLastAnswersRows) {
    auto w = signedIn("9100000002");
    auto& wallet = *w->popups.wallet;
    wallet.ShowWallet();
    // A fixed wait, because an empty answer adds no row that could be waited for.
    w->app->pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(shownRows(wallet.ContentHolder), 0);
    // The notice sits beside the row holder and not inside it, so it does not count as a row.
    ObjectRef empty = wallet.ContentHolder->parent()->findChild("Empty");
    EXPECT_TRUE(empty->activeSelf());  // the empty list says so

    EXPECT_EQ(deposit(*w, 200, "pay"), "200 coins deposited succesfully in your wallet.");
    // A declined payment leaves a row as well, which gives the list two different states to show.
    EXPECT_EQ(deposit(*w, 50, "decline"), "Payment declined");
    // The second round shows that opening the wallet again replaces the rows; appending would give
    // four.
    for (int showing = 0; showing < 2; ++showing) {
        wallet.ShowWallet();
        // The old rows must go as soon as the wallet is shown, before the new answer is in.
        EXPECT_EQ(shownRows(wallet.ContentHolder), 0);
        ASSERT_TRUE(w->app->pumpUntil([&] { return shownRows(wallet.ContentHolder) > 0; }));
        w->app->pumpFor(std::chrono::milliseconds(50));
        // In the order the backend answered.
        const auto answer = ledger().transactions(std::stoll(w->stored(StaticStrings::UserId)));
        auto rows = rowsOf<TransactionItem>(wallet.ContentHolder);
        // Both sizes are asserted because the loop below indexes the two lists together.
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(answer.size(), 2u);
        // Checks the contents without regard to order; the comparison with the ledger above covers
        // the order.
        std::multiset<std::string> shown;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]->Amount->text, std::to_string(answer[i].amount));
            EXPECT_EQ(rows[i]->Remarks->text, answer[i].status);
            shown.insert(rows[i]->Amount->text + " " + rows[i]->Remarks->text);
        }
        EXPECT_EQ(shown, (std::multiset<std::string>{"200 Success", "50 Failed"}));
        EXPECT_FALSE(empty->activeSelf());
    }
    // Rows stacked downwards, one under the other.
    w->engine().Step();
    // Fetched again after the loop, and after a step, so that the rows have been laid out before
    // their positions are read.
    auto rows = rowsOf<TransactionItem>(wallet.ContentHolder);
    // Here y grows downwards, so the second row has the larger value.
    EXPECT_GT(rows[1]->gameObject().rect().anchoredPosition.y, rows[0]->gameObject().rect().anchoredPosition.y);
    EXPECT_EQ(shownRows(wallet.ContentHolder), wallet.ContentHolder->childCount());  // the old rows are gone
}

TEST_F(WalletScreens, DepositChecksInOrderWithInclusiveLimits) {
    auto w = signedIn("9100000003");
    // This local name hides the fixture's deposit() method, which would have to be called through
    // this-> here.
    auto& deposit = *w->popups.deposit;
    // The configuration file sets neither limit. They are asserted first because the amounts and
    // messages in the table are built on 10 and 10000.
    ASSERT_EQ(w->app->api().minDeposit, 10);
    ASSERT_EQ(w->app->api().maxDeposit, 10000);
    deposit.ShowDepositPopup();
    w->engine().Step();
    // The checks themselves, whatever the amount field lets through.
    deposit.InputAmount->contentType = ContentType::Standard;
    // The rows follow the order of the checks: method, empty text, number, zero, limits.
    // 99999999999 is beyond a 32-bit int, so it counts as no valid number and not as too large; -5
    // gets the message for zero. 9 and 10001 lie one outside the limits, while 10 and 10000
    // themselves pass.
    struct Case {
        bool chosen;
        const char* amount;
        const char* message;  // null: the payment page opens
    } cases[] = {
        {false, "100", "Please Select a deposit method first"},
        {true, "", "Please enter amount to deposit"},
        {true, "abc", "Please enter a valid number"},
        {true, "1.5", "Please enter a valid number"},
        {true, "99999999999", "Please enter a valid number"},
        {true, "0", "Amount cannot be 0"},
        {true, "-5", "Amount cannot be 0"},
        {true, "9", "Minimum deposit coins should be 10"},
        {true, "10001", "Maximum deposit coins should be 10000"},
        {true, "10", nullptr},
        {true, "10000", nullptr},
    };
    Toggle& upi = method(deposit.RazorPayDetails, "upi");
    for (const auto& c : cases) {
        upi.setIsOn(c.chosen);
        deposit.InputAmount->setText(c.amount);
        w->messages.clear();
        deposit.OnDepositClicked();
        if (c.message) {
            EXPECT_EQ(w->lastMessage(), c.message) << c.amount;
            // A refused amount must not open a page.
            EXPECT_TRUE(w->web->open.empty()) << c.amount;
        } else {
            EXPECT_TRUE(w->messages.empty()) << c.amount << ": " << w->lastMessage();
            ASSERT_EQ(w->web->open.size(), 1u) << c.amount;
            const auto& view = w->web->open.begin()->second;
            // The ampersands on both sides pin the whole value; a search for "amount=10" would
            // also accept 10000.
            EXPECT_NE(view.loaded.front().find("&amount=" + std::string(c.amount) + "&"), std::string::npos);
            deposit.onCloseBtnClick();
            EXPECT_TRUE(w->web->open.empty());
            EXPECT_FALSE(w->popups.depositPopup->activeSelf());
            EXPECT_EQ(deposit.InputAmount->text(), "");  // hiding empties the amount
            // Closing the page hid the popup, so it is shown again for the next row.
            deposit.ShowDepositPopup();
            w->engine().Step();
        }
    }
}

TEST_F(WalletScreens, DepositOpensThePaymentPageAndReadsItsOutcome) {
    auto w = signedIn("9100000004");
    // The address carries the stored account values, each one percent-encoded value.
    w->app->prefs().UpdateStringPref(StaticStrings::Username, "Asha & Ravi");
    w->app->prefs().UpdateStringPref(StaticStrings::UserEmail, "asha rao+1@example.com");
    auto& deposit = *w->popups.deposit;
    const WebViewId view = startDeposit(*w, "100");
    ASSERT_NE(view, 0u);
    const std::string url = w->web->open[view].loaded.front();
    const std::string query = url.substr(url.find('?') + 1);
    // A raw space would mean that a value had been put into the address without encoding.
    EXPECT_EQ(query.find(' '), std::string::npos);
    const Form fields = decodeForm(query);
    // Compares names, spelling and order in one go, so a renamed, added or dropped field fails
    // here.
    EXPECT_EQ(names(fields), (std::vector<std::string>{"userid", "token", "amount", "contact", "email", "name", "getaway"}));
    EXPECT_EQ(field(fields, "userid"), w->stored(StaticStrings::UserId));
    EXPECT_EQ(field(fields, "amount"), "100");
    EXPECT_EQ(field(fields, "contact"), "9100000004");
    EXPECT_EQ(field(fields, "name"), "Asha & Ravi");
    EXPECT_EQ(field(fields, "email"), "asha rao+1@example.com");
    EXPECT_EQ(field(fields, "getaway"), "upi");
    EXPECT_NE(url.find("name=Asha%20%26%20Ravi&"), std::string::npos);
    // The plus must travel as %2B, because form decoding turns a bare + into a space and would
    // change the address.
    EXPECT_NE(url.find("email=asha%20rao%2B1%40example.com&"), std::string::npos);

    // The page covers all but the bottom tenth, where the close button shows while it is open.
    const int height = static_cast<int>(w->engine().canvasSize().y);
    // Integer division, so a canvas 1925 high would leave a margin of 192.
    EXPECT_EQ(w->web->open[view].margins, (WebViewMargins{0, 0, 0, height / 10}));
    EXPECT_EQ(w->engine().Find("WebViewObject"), deposit.webViewObject);
    // The close button is brought in line with the open page during a step, so it cannot be
    // checked right after the click.
    w->engine().Step();
    EXPECT_TRUE(deposit.closeBtn->activeSelf());

    // Pages on the way change nothing; the success page ends it and the backend holds 100 more.
    w->web->finish(view, base_ + "deposit.php");
    w->engine().Step();
    // The deposit page's own address is not an outcome, so the popup has to stay.
    EXPECT_TRUE(w->popups.depositPopup->activeSelf());
    const std::string finished = playPaymentPage(url, "pay");
    EXPECT_NE(finished.find("success.php?orderid="), std::string::npos);
    w->web->finish(view, finished);
    // Read with no pumping in between: the outcome is handled while finish() runs.
    EXPECT_EQ(w->messages.back(), "100 coins deposited succesfully in your wallet.");
    EXPECT_TRUE(w->web->open.empty());
    EXPECT_FALSE(w->popups.depositPopup->activeSelf());
    // The success page by itself does not update the stored coins in this check; they are compared
    // after a refresh, with the ledger and the label beside them.
    refresh(*w);
    EXPECT_EQ(w->stored(StaticStrings::Coins), "100");
    EXPECT_EQ(ledger().balance(std::stoll(w->stored(StaticStrings::UserId))).coins, 100);
    EXPECT_EQ(w->panelLabel("TextGoldCoin").text, "100");

    // Decline: the failure page's message is shown and nothing is credited.
    EXPECT_EQ(deposit.InputAmount->text(), "");
    // Needs this-> because the local variable of the same name is the popup.
    EXPECT_EQ(this->deposit(*w, 300, "decline"), "Payment declined");
    EXPECT_EQ(w->stored(StaticStrings::Coins), "100");
    deposit.ShowDepositPopup();
    w->engine().Step();
    EXPECT_FALSE(deposit.closeBtn->activeSelf());  // no page open
}

TEST_F(WalletScreens, FinishedPageAddressesDecideTheOutcome) {
    auto w = signedIn("9100000005");
    // The outcome is looked for anywhere in the address and without regard to case, as FAILED.PHP
    // and the query value Success.php show. A msg parameter is decoded and shown, and a general
    // text replaces it when absent. The 25 in the success message comes from the typed amount,
    // since the address carries none.
    struct Case {
        const char* address;
        const char* message;  // null: still paying
    } cases[] = {
        {"http://pay.example/FAILED.PHP?msg=Card%20declined", "Card declined"},
        {"http://pay.example/failed.php", "Error while deposit coin into wallet"},
        {"http://pay.example/pay?next=Success.php", "25 coins deposited succesfully in your wallet."},
        {"http://pay.example/checkout?step=2", nullptr},
    };
    for (const auto& c : cases) {
        // Each row needs a fresh deposit, because the previous one closed both the page and the
        // popup.
        const WebViewId view = startDeposit(*w, "25");
        ASSERT_NE(view, 0u);
        w->messages.clear();
        w->web->finish(view, c.address);
        if (c.message) {
            EXPECT_EQ(w->lastMessage(), c.message) << c.address;
            EXPECT_FALSE(w->web->open.count(view)) << c.address;
        } else {
            EXPECT_TRUE(w->messages.empty()) << c.address;
            // The back key leaves the page and the popup.
            w->engine().input().key(Key::Escape);
            // The key is acted on in the next step, so the view is checked after it.
            w->engine().Step();
            EXPECT_FALSE(w->web->open.count(view));
        }
        EXPECT_FALSE(w->popups.depositPopup->activeSelf()) << c.address;
    }
}

TEST_F(WalletScreens, PayoutDetailsAreCheckedForABankPayoutOnly) {
    auto w = signedIn("9100000006");
    auto& kyc = *w->popups.kyc;
    // The first row passes and the bank rows after it break one field at a time; an empty PAN is
    // accepted where a malformed one is not. The UPI and Paytm rows leave the bank fields empty
    // and are not asked for them.
    struct Case {
        const char *pan, *name, *bank, *account, *confirm, *ifsc, *paytm, *upi;
        const char* message;
    } cases[] = {
        {"ABCDE1234F", "Asha", "HDFC Bank", "123456789", "123456789", "HDFC0001234", "", "", "Account Details Added Succesfully"},
        {"ABC", "Asha", "HDFC Bank", "123456789", "123456789", "HDFC0001234", "", "", "Invalid PAN Number"},
        {"", "Asha", "HDFC Bank", "123456789", "123456789", "HDFC0001234", "", "", "Account Details Added Succesfully"},
        {"", "", "HDFC Bank", "123456789", "123456789", "HDFC0001234", "", "", "Enter name"},
        {"", "Asha", "", "123456789", "123456789", "HDFC0001234", "", "", "Enter bank name"},
        {"", "Asha", "HDFC Bank", "", "", "HDFC0001234", "", "", "Fill account number"},
        {"", "Asha", "HDFC Bank", "123456789", "123456780", "HDFC0001234", "", "", "Account Number do not match"},
        {"", "Asha", "HDFC Bank", "123456789", "123456789", "", "", "", "Enter IFSC code"},
        {"", "", "", "", "", "", "", "asha@upi", "Account Details Added Succesfully"},
        // No check stops a UPI payout here; the backend then refuses the malformed PAN itself.
        {"ABC", "", "", "", "", "", "", "asha@upi", "Unable to add Account Details\nPlease Try Again"},
        {"", "", "", "", "", "", "9876543210", "", "Account Details Added Succesfully"},
        // The backend refuses what it cannot pay out to.
        {"", "", "", "", "", "", "", "not-an-id", "Unable to add Account Details\nPlease Try Again"},
    };
    kyc.ShowKYCPopup();
    // Lets the fetch started by showing the popup finish, so a late answer cannot overwrite the
    // fields typed below.
    w->app->pumpFor(std::chrono::milliseconds(50));
    for (const auto& c : cases) {
        // The eight fields are set for each row, so nothing is left over from the row before.
        kyc.InputPANNumber->setText(c.pan);
        kyc.InputName->setText(c.name);
        kyc.InputBankName->setText(c.bank);
        kyc.InputAccountNo->setText(c.account);
        kyc.InputConfirmAccountNo->setText(c.confirm);
        kyc.InputIFSC->setText(c.ifsc);
        kyc.InputPaytmId->setText(c.paytm);
        kyc.InputUPDId->setText(c.upi);
        w->messages.clear();
        kyc.AddBank();
        // Covers both kinds of refusal: a local check answers at once, the backend after a round
        // trip.
        ASSERT_TRUE(w->app->pumpUntil([&] { return !w->messages.empty(); })) << c.message;
        EXPECT_EQ(w->lastMessage(), c.message) << c.pan << "/" << c.account << "/" << c.upi;
    }

    // A fresh showing fills the fields from the stored record (the last one sent: the Paytm id).
    kyc.InputPaytmId->setText("");
    kyc.InputConfirmAccountNo->setText("1234");
    w->popups.kycPopup->SetActive(false);
    kyc.ShowKYCPopup();
    // The number comes back although a refused UPI id was sent after it, so a refusal leaves the
    // stored record alone.
    ASSERT_TRUE(w->app->pumpUntil([&] { return kyc.InputPaytmId->text() == "9876543210"; }));
    // The field last held "not-an-id". It ends up empty because the stored Paytm record has no UPI
    // id.
    EXPECT_EQ(kyc.InputUPDId->text(), "");
    // The confirmation is not filled from the record, so the typed 1234 stays.
    EXPECT_EQ(kyc.InputConfirmAccountNo->text(), "1234");
}

TEST_F(WalletScreens, WithdrawalChecksInOrderThenMovesTheCoinsUntilTheOperatorRefunds) {
    auto w = signedIn("9100000007");
    auto& withdrawal = *w->popups.withdrawal;

    // Without payout details the player is sent to the KYC popup.
    withdrawal.ShowWithdrawalPopup();
    ASSERT_TRUE(w->app->pumpUntil([&] { return !w->messages.empty(); }));
    EXPECT_EQ(w->lastMessage(), "Please Add KYC Details First");
    EXPECT_FALSE(w->popups.withdrawalPopup->activeSelf());
    EXPECT_TRUE(w->popups.kycPopup->activeSelf());
    w->popups.kycPopup->SetActive(false);

    EXPECT_EQ(deposit(*w, 200, "pay"), "200 coins deposited succesfully in your wallet.");
    addUpi(*w, "asha@upi");
    withdrawal.ShowWithdrawalPopup();
    // The panel appears when the stored details have arrived, so it doubles as the sign that the
    // popup is ready.
    ASSERT_TRUE(w->app->pumpUntil([&] { return withdrawal.UPIDetails->activeSelf(); }));
    EXPECT_EQ(withdrawal.TextUPIDetails->text, "UPI ID\nasha@upi");
    EXPECT_FALSE(withdrawal.BankDetails->activeSelf());
    EXPECT_FALSE(withdrawal.PaytmDetails->activeSelf());

    // Lets texts such as "12a" and "-1" through the field, so that they reach the checks behind
    // the button.
    withdrawal.InputAmount->contentType = ContentType::Standard;
    Toggle& upi = method(withdrawal.ToggleWithdrawMethod->objectRef(), "upi");
    // With 200 coins and limits of 100 and 150, 201 breaks both the balance and the maximum; its
    // message shows that the balance is checked first. A negative amount has its own message,
    // while 0 falls through to the minimum. 99 and 151 lie one outside the limits.
    struct Case {
        bool chosen;
        const char* amount;
        const char* message;
    } cases[] = {
        {false, "120", "Please Choose Withdraw Options!"},
        {true, "", "Please enter coin to withdraw"},
        {true, "12a", "Please enter a valid number"},
        {true, "-1", "Please provide a valid amount"},
        {true, "201", "Withdraw coins needs to be equal or less than your account balance!"},
        {true, "0", "Minimum withdraw request is 100"},
        {true, "99", "Minimum withdraw request is 100"},
        {true, "151", "Maximum withdraw request is 150"},
    };
    for (const auto& c : cases) {
        upi.setIsOn(c.chosen);
        withdrawal.InputAmount->setText(c.amount);
        w->messages.clear();
        withdrawal.OnWithdrawClicked();
        EXPECT_EQ(w->lastMessage(), c.message) << c.amount;
    }
    // Gives a request sent by mistake the time to arrive, since an immediate look at the ledger
    // could miss it.
    w->app->pumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(ledger().withdrawals("").empty());  // nothing was sent

    // 120 of the 200 main coins go to the payout account; the answer hides the popup.
    upi.setIsOn(true);
    withdrawal.InputAmount->setText("120");
    w->messages.clear();
    withdrawal.OnWithdrawClicked();
    // Waits for the backend's answer, which is also what closes the popup.
    ASSERT_TRUE(w->app->pumpUntil([&] { return !w->messages.empty(); }));
    EXPECT_FALSE(w->popups.withdrawalPopup->activeSelf());
    refresh(*w);
    // 200 - 120 = 80: the coins leave the player when the request is made, not when the operator
    // deals with it.
    EXPECT_EQ(w->stored(StaticStrings::Coins), "80");
    EXPECT_EQ(w->panelLabel("TextGoldCoin").text, "80");
    // Kept in a variable so that reading, rejecting and checking again use one connection.
    auto operatorView = ledger();
    const auto pending = operatorView.withdrawals("");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].amount, 120);
    EXPECT_EQ(pending[0].method, "upi");
    // The coins are not gone but parked in the payout account, which keeps the books balanced.
    EXPECT_EQ(operatorView.accountBalance("payout"), 120);

    // The operator rejects it: the coins come back to the player's main coins.
    ASSERT_TRUE(std::holds_alternative<server::web::WithdrawalInfo>(operatorView.rejectWithdrawal(pending[0].id)));
    // Rejecting moves the same 120 back, so the payout account is empty and the player has 80 +
    // 120 = 200 again.
    EXPECT_EQ(operatorView.accountBalance("payout"), 0);
    refresh(*w);
    EXPECT_EQ(w->stored(StaticStrings::Coins), "200");
    EXPECT_EQ(w->panelLabel("TextGoldCoin").text, "200");
}

TEST_F(WalletScreens, PayoutMethodPanelsShowEachStoredRecord) {
    auto w = signedIn("9100000008");
    auto& withdrawal = *w->popups.withdrawal;
    withdrawal.ShowWithdrawalPopup();
    w->app->pumpFor(std::chrono::milliseconds(100));
    // A new player has no payout details, so the first showing leads to the KYC popup; it is put
    // away and the withdrawal popup shown once more.
    w->popups.kycPopup->SetActive(false);
    withdrawal.ShowWithdrawalPopup();
    // Hidden on purpose, so that finding it active later proves that the records brought it back.
    withdrawal.BankDetails->SetActive(false);
    KYCDetailsData bankAndUpi;
    bankAndUpi.name = "Asha";
    bankAndUpi.bankname = "hdfc bank";
    bankAndUpi.account = "12345";
    bankAndUpi.ifsc = "HDFC0001234";
    bankAndUpi.upi_id = "asha@upi";
    KYCDetailsData paytm;
    paytm.paytm_id = "9876543210";
    // One record may fill several panels, and several records add up: the first brings bank and
    // UPI, the second Paytm.
    std::vector<KYCDetailsData> records{bankAndUpi, paytm};
    // Sent straight to the screens without the backend and without pumping afterwards, so the
    // checks below see the effect of these records and not of a fetch.
    w->app->events().OnKYCDetailsFetched.Dispatch(records);
    EXPECT_TRUE(withdrawal.BankDetails->activeSelf());
    // The bank name is put in capitals. An account number of five digits is still shown whole.
    EXPECT_EQ(withdrawal.TextBankDetails->text, "HDFC BANK\nEnding With - 12345");
    EXPECT_EQ(withdrawal.TextUPIDetails->text, "UPI ID\nasha@upi");
    EXPECT_EQ(withdrawal.TextPaytmDetails->text, "PAYTM\n9876543210");
    EXPECT_TRUE(withdrawal.PaytmDetails->activeSelf());
    EXPECT_TRUE(withdrawal.UPIDetails->activeSelf());

    std::vector<KYCDetailsData> six{bankAndUpi};
    six[0].account = "123456";
    w->app->events().OnKYCDetailsFetched.Dispatch(six);
    // With six digits the text is cut to the last four: 123456 becomes 3456.
    EXPECT_EQ(withdrawal.TextBankDetails->text, "HDFC BANK\nEnding With - 3456");
}

TEST_F(WalletScreens, GameHistoryRowsShowWinAndLossFromCrdr) {
    // Two players with separate apps are needed, because a pot is made of two entries.
    auto a = signedIn("9100000009");
    auto b = signedIn("9100000010");
    auto& history = *a->popups.gameHistory;
    history.ShowGameHistory();
    // An empty history is announced in the message box, which has to be confirmed before the test
    // goes on.
    ASSERT_TRUE(a->app->pumpUntil([&] { return a->app->messageShown(); }));
    EXPECT_EQ(a->app->messageText(), "No Game History at the moment");
    a->app->api().OnOkClicked();
    EXPECT_EQ(shownRows(history.ContentHolder), 0);
    EXPECT_TRUE(history.ContentHolder->parent()->findChild("Empty")->activeSelf());

    // Both pay the entry from their bonus; a wins the pot less the fee.
    const std::string idA = a->stored(StaticStrings::UserId);
    BidData betA{"10", idA, "room-9", "111"};
    BidData betB{"10", b->stored(StaticStrings::UserId), "room-9", "111"};
    a->app->events().MakeBid.Dispatch(betA);
    b->app->events().MakeBid.Dispatch(betB);
    // The refresh sits inside the condition because the stored bonus follows refreshes, not bets.
    // Each try asks again until the fee of 10 has been taken.
    ASSERT_TRUE(a->app->pumpUntil([&] {
        refresh(*a);
        return a->stored(StaticStrings::Bonus) == "0";
    }));
    // Both entries must be booked before the win is reported, or the pot would not yet hold 20.
    ASSERT_TRUE(b->app->pumpUntil([&] {
        refresh(*b);
        return b->stored(StaticStrings::Bonus) == "0";
    }));
    // Two entries of 10 make 20, and 18 is what remains after a fee of 2.
    WinApiData win{"18", idA, "room-9"};
    a->app->events().WinnerAPI.Dispatch(win);
    // No refresh in this condition, unlike the two above: reporting the win must bring the new
    // balance by itself.
    ASSERT_TRUE(a->app->pumpUntil([&] { return a->stored(StaticStrings::Coins) == "18"; }));

    a->popups.gameHistoryPopup->SetActive(false);
    history.ShowGameHistory();
    // Player a has two entries in the history, the win and the fee paid to enter.
    ASSERT_TRUE(a->app->pumpUntil([&] { return shownRows(history.ContentHolder) == 2; }));
    auto rows = rowsOf<GameHistoryItem>(history.ContentHolder);
    // The win comes first although it was booked last. The fee of 10 is the row shown as Loss,
    // even though a won this game: a row reflects the direction of its coins, not the result of
    // the match.
    EXPECT_EQ(rows[0]->ResultStatus->text, "Win");
    EXPECT_EQ(rows[0]->Amount->text, "18");
    EXPECT_EQ(rows[0]->ResultStatus->color, GameHistoryItem::WinColor);
    EXPECT_EQ(rows[1]->ResultStatus->text, "Loss");
    EXPECT_EQ(rows[1]->Amount->text, "10");
    EXPECT_EQ(rows[1]->ResultStatus->color, GameHistoryItem::LossColor);
    EXPECT_FALSE(rows[1]->DateTime->text.empty());
    EXPECT_FALSE(history.ContentHolder->parent()->findChild("Empty")->activeSelf());
}

}  // namespace
}  // namespace ludo::test
