// "MenuScene" against the real web backend, player-data and realtime services on loopback: the
// balance the backend reports decides where the player may sit down, a random table fills with a
// bot and starts the match, and the referral dialog applies a friend's code through "refer.php".
#include <gtest/gtest.h>

#include <fstream>

#include "backend/backend_fixture.h"
#include "lobby/lobby_fixture.h"
#include "matchmaking/matchmaking_world.h"
#include "platform/engine/parse_number.h"
#include "scenes/menu_scene.h"
#include "server/store/sql_connection.h"
#include "server/web/web_command.h"
#include "server/web/web_store.h"
#include "support/temp_dir.h"

namespace ludo::test {
namespace {

using ludo::testing::MatchmakingWorld;

// Takes the middle of the object's own rectangle and carries it through toCanvas, because
// input().tap is aimed in canvas coordinates. Half the size is the middle only while local
// coordinates start at a corner, so an object of 200 by 80 gives the local point (100, 40).
Vec2 centre(ObjectRef o) {
    const Vec2 size = o->size();
    return o->toCanvas().apply({size.x / 2, size.y / 2});
}

// Each test builds its own Lobby, so balances, codes and rooms never carry over from one test to
// the next. Clients made by signIn share one backend and one message list. Failures in the
// constructor and in signIn are thrown, since neither can use a fatal ASSERT, which needs a
// function returning void.
struct Lobby {
    Lobby() {
        // These numbers carry the balance test: a new player holds 60 bonus and 0 main coins, so
        // an entry of 50 is covered by the bonus but not by main coins. The file has to exist
        // before startWebService is given its path.
        std::ofstream(dir.path() / "web.json") << R"({"entryAmounts":[50],"signupBonus":60,"referralReward":5})";
        server::ServiceOptions options;
        options.dataDir = dir.path() / "server";
        server::WebOptions web;
        web.configFile = (dir.path() / "web.json").string();
        std::string error;
        service = server::startWebService(options, web, error);
        if (!service) throw std::runtime_error("web backend did not start: " + error);
        // The port is asked of the running service because the options above name none. The
        // clients' base address can therefore be built only after the start has succeeded.
        base = "http://127.0.0.1:" + std::to_string(service->port()) + "/";
        // Must be set before the first signIn, since addClient makes the clients this prepares. It
        // captures this and reads base when it runs, so the Lobby must stay where it was built.
        world.prepareClient = [this](MatchmakingWorld::Client& c) {
            Engine& e = *c.engine;
            e.Instance<Services>().share = std::make_shared<RecordingShare>();
            ObjectRef holder = e.CreateObject("APIManager");
            // signIn loads "MenuScene" after the login, and tap still looks up this APIManager
            // afterwards. Without this call the scene change would take the backend client away.
            holder->DontDestroyOnLoad();
            BackendSettings settings = BackendSettings::at(base);
            // The device id follows the client's data folder, so clients with different folders
            // reach the backend as different devices.
            settings.deviceId = "device-" + c.dataDir.filename().string();
            holder->AddComponent<APIManager>().configure(settings);
            RegisterMenuScene(e, {});
            // Each engine has its own event manager, but the listeners append to the same list.
            // With two clients signed in, a message does not tell which of them showed it.
            MyEventManager::Instance(e).ShowMessage.AddListener(MyEvent<std::string, bool>::Listener::Keyed(
                this, [this](std::string text, bool) { messages.push_back(std::move(text)); }));
        };
    }
    // The body runs before the members are destroyed, so the backend is stopped while the clients
    // in world still exist.
    ~Lobby() {
        if (service) service->stop();
    }

    // Signs a new number in through the backend and the player-data service, then opens the menu.
    MatchmakingWorld::Client& signIn(const std::string& mobile) {
        // The reference is handed to the test, and a test with two players goes on using the first
        // one after the second has been added. Clients must therefore keep their address when
        // world takes in another.
        auto& c = world.addClient();
        LoginData login(LoginType::Mobile);
        login.mobile = mobile;
        MyEventManager::Instance(*c.engine).LoginAPI.Dispatch(login);
        // Two services have to be ready: the room client in the lobby and the chat connection.
        // chatClient is tested for null first because it may not exist yet while the login is
        // under way.
        if (!world.runUntil([&] { return c.room().inLobby() && c.pfm().chatClient && c.pfm().chatClient->isConnected(); }))
        {
            // A timeout alone would not say which service held the login up, so the error gathers
            // the messages shown, the client's log lines and the text on the backend client's
            // panel.
            std::string why = "not in the lobby; messages:";
            for (const auto& m : messages) why += " [" + m + "]";
            for (const auto& [t, line] : *c.lines) why += "\n" + line;
            if (auto* api = c.engine->FindObjectOfType<APIManager>(true); api && api->Message) why += "\npanel: " + api->Message->text;
            throw std::runtime_error(why);
        }
        c.engine->LoadScene("MenuScene");
        // The menu has run its start once it registered itself.
        world.runUntil([&] { return static_cast<bool>(c.gm().initMenuScript); }, 2);
        return c;
    }
    // A tap as the player makes it: once the backend client's loading overlay is gone.
    void tap(MatchmakingWorld::Client& c, ObjectRef o) {
        // A fatal assertion in this helper returns from the helper alone. The calling test carries
        // on and fails at its own next check.
        ASSERT_TRUE(o);
        auto* api = c.engine->FindObjectOfType<APIManager>(true);
        // The overlay may be missing altogether or present but inactive, and both count as gone.
        // api is used without a null check, which relies on the APIManager made in prepareClient.
        ASSERT_TRUE(world.runUntil([&] { return !api->loading || !api->loading->activeInHierarchy(); }, 5));
        c.engine->input().tap(centre(o));
        world.step();
        world.step();
    }
    // Main coins for a player, booked as a paid deposit in the backend's ledger.
    void deposit(MatchmakingWorld::Client& c, std::int64_t amount) {
        // Opens the database file inside the service's own data folder, so the coins are booked
        // where the running backend keeps its ledger and no payment provider is needed.
        server::web::WebStore ledger(store::openSqlConnection((dir.path() / "server" / "web.sqlite").string()), {},
                                     [] { return std::int64_t{0}; });
        // The user id is read from the client's settings, so the player must be signed in first.
        // Text that is not a number gives an empty result and stops the deposit.
        const auto id = parseNumber<std::int64_t>(c.engine->settings().GetString(StaticStrings::UserId));
        ASSERT_TRUE(id);
        auto order = ledger.createDeposit(*id, amount, "test");
        // createDeposit returns a variant, and get_if gives null unless it holds an order. The
        // order is then completed as paid in a second step, using the id it was given.
        auto* made = std::get_if<server::web::DepositOrder>(&order);
        ASSERT_TRUE(made);
        ASSERT_TRUE(ledger.completeDeposit(made->orderId, true));
    }
    // Searches the whole list, not just what arrived after the call. A text already shown earlier
    // makes it return true at once, so clear messages first when a repeat matters.
    bool heard(const std::string& text) {
        return world.runUntil([&] { return std::find(messages.begin(), messages.end(), text) != messages.end(); }, 5);
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the service
    // and the world that work with files in it.
    TempDir dir;
    std::unique_ptr<server::RunningService> service;
    std::string base;
    MatchmakingWorld world;
    std::vector<std::string> messages;
};

TEST(MenuWithBackend, TheReportedBalanceDecidesTheSeatAndARandomTableFillsWithABotAndStarts) {
    Lobby lobby;
    auto& c = lobby.signIn("9300000001");
    Engine& e = *c.engine;
    // Being in the lobby does not mean the balance has arrived. Waiting for the bonus of 60 makes
    // the following check for 0 main coins speak of a reported balance, not of one still unset.
    ASSERT_TRUE(lobby.world.runUntil([&] { return e.settings().GetString(StaticStrings::Bonus) == "60"; }, 5));
    EXPECT_EQ(c.gm().GetCoins(), 0);

    // Private room of 50 with 60 bonus and no main coins: refused.
    lobby.tap(c, e.Find("PrivateRoom"));
    ObjectRef privateScreen = e.Find("PrivateConfigurationScreen");
    ASSERT_TRUE(shown(privateScreen));
    lobby.tap(c, privateScreen->findChild("CreateRoom"));
    ASSERT_TRUE(lobby.heard("For playing in private mode you must have main coins!"));
    EXPECT_FALSE(c.room().inRoom());
    lobby.tap(c, privateScreen->findChild("Close"));

    // The same 50 at a two-player table: the bonus counts, a bot fills the seat after 2 s and the
    // master starts the match.
    lobby.tap(c, e.Find("TwoPlayers"));
    ObjectRef twoScreen = e.Find("GameConfigurationScreenTwoPlayer");
    ASSERT_TRUE(shown(twoScreen));
    lobby.tap(c, twoScreen->findChild("Play"));
    ObjectRef matching = e.Find("MatchPlayersCanvas", true);
    ASSERT_TRUE(lobby.world.runUntil([&] { return c.room().inRoom(); }, 5));
    EXPECT_TRUE(shown(matching));
    EXPECT_EQ(matching->findChild("MyCard")->findChild("Amount")->GetComponent<Label>()->text, "Entry Coin : 50");
    EXPECT_TRUE(shown(matching->findChild("Back")));
    // The master's wait, the bots' announcement and the bot's think time: a few seconds.
    ASSERT_TRUE(lobby.world.runUntil([&] { return shown(matching->findChild("OppoAvatar0")); }, 15));
    // The player and the bot make two, which fills the table. The room must then be closed so that
    // nobody else can join.
    EXPECT_EQ(c.gm().currentPlayersCount, 2);
    EXPECT_FALSE(c.room().currentRoom()->open);
    ASSERT_TRUE(lobby.world.runUntil([&] { return e.activeSceneName() == "GameScene"; }, 6));
    EXPECT_EQ(c.gm().BetAmount, 50);
    // Counts one text instead of expecting an empty list, because the refusal of the private room
    // is still in messages.
    EXPECT_EQ(std::count(lobby.messages.begin(), lobby.messages.end(), "You do not have enough balance"), 0);
}

TEST(MenuWithBackend, TheReferralDialogAsksForACodeAndShowsTheBackendsAnswer) {
    Lobby lobby;
    // The first player is there to own a code that the backend knows. The code is copied before
    // the second player signs in and tries it.
    auto& friendApp = lobby.signIn("9300000011");
    const std::string friendCode = friendApp.engine->settings().GetString(StaticStrings::MyReferCode);
    ASSERT_FALSE(friendCode.empty());
    auto& c = lobby.signIn("9300000012");
    Engine& e = *c.engine;
    lobby.tap(c, e.Find("Refer"));
    ObjectRef dialog = e.Find("ReferralDialog");
    ASSERT_TRUE(shown(dialog));
    EXPECT_EQ(e.Find("MyReferralCode")->GetComponent<Label>()->text, e.settings().GetString(StaticStrings::MyReferCode));
    InputField* field = dialog->GetComponentInChildren<InputField>();
    ObjectRef apply = dialog->findChild("Card")->findChild("Actions")->findChild("Apply");
    // The cases run in order on the same open dialog and for the same player: no code, an unknown
    // code, then the first player's code.
    struct Case {
        std::string code;
        std::string message;  // empty: the backend's refusal, whatever its words
    } cases[] = {
        {"", "Please enter a referal code!"},
        {"NOSUCH99", ""},
        {friendCode, "Referral Code Succesfully Added"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.code);
        // Cleared before the tap, so the wait below cannot be satisfied by the answer to the
        // previous case.
        lobby.messages.clear();
        field->setText(tc.code);
        lobby.tap(c, apply);
        ASSERT_TRUE(lobby.world.runUntil([&] { return !lobby.messages.empty(); }, 5));
        // Runs on after the first message so that a second one would be caught. The size check
        // then means exactly one answer to each tap.
        lobby.world.runFor(0.3);
        ASSERT_EQ(lobby.messages.size(), 1u);
        if (tc.message.empty()) {
            EXPECT_NE(lobby.messages[0], "Referral Code Succesfully Added");
            EXPECT_FALSE(lobby.messages[0].empty());
        } else {
            EXPECT_EQ(lobby.messages[0], tc.message);
        }
    }
}

TEST(MenuWithBackend, TwoPlayersMeetInAPrivateRoomByTheCodeOnItsLabel) {
    Lobby lobby;
    auto& host = lobby.signIn("9300000021");
    auto& guest = lobby.signIn("9300000022");
    // The private room takes main coins and not the sign-up bonus, so both players need a deposit.
    // 100 covers the stake of 50.
    lobby.deposit(host, 100);
    lobby.deposit(guest, 100);

    // The host creates the room; its code replaces "Fetching..." on the matching screen.
    Engine& h = *host.engine;
    lobby.tap(host, h.Find("PrivateRoom"));
    lobby.tap(host, h.Find("CreateRoom"));
    ASSERT_TRUE(lobby.world.runUntil([&] { return host.room().inRoom(); }, 5));
    ObjectRef hostMatching = h.Find("MatchPlayersCanvas", true);
    ASSERT_TRUE(shown(hostMatching));
    Label* codeLabel = h.Find("RoomIDText")->GetComponent<Label>();
    // The label shows its placeholder until the code is known, so being in the room is not enough.
    // The code is the room's name, which the guest's room list is searched for below.
    ASSERT_TRUE(lobby.world.runUntil([&] { return codeLabel->text != "Fetching..."; }, 2));
    const std::string code = codeLabel->text;
    EXPECT_EQ(code, host.room().currentRoom()->name);
    Button* start = h.Find("RoomIDObject")->findChild("Start")->GetComponent<Button>();
    EXPECT_FALSE(start->interactable);

    // The guest types the code from the label into the private screen's dialog.
    Engine& g = *guest.engine;
    // The new room reaches the guest's list some time after the host has entered it. Typing the
    // code earlier would make the outcome depend on timing.
    ASSERT_TRUE(lobby.world.runUntil([&] {
        for (const RoomInfo& r : guest.room().roomList())
            if (r.name == code) return true;
        return false;
    }));
    lobby.tap(guest, g.Find("PrivateRoom"));
    lobby.tap(guest, g.Find("JoinWithCode"));
    // The tap gives the field the focus that input().text needs, and the step after the text lets
    // the dialog take it in before Join is tapped.
    lobby.tap(guest, g.Find("EnterPrivateCodeDialog")->findChild("Card")->findChild("Body")->findChild("Code"));
    g.input().text(code);
    lobby.world.step();
    lobby.tap(guest, g.Find("EnterPrivateCodeDialog")->findChild("Card")->findChild("Actions")->findChild("Join"));
    ASSERT_TRUE(lobby.world.runUntil([&] { return guest.room().inRoom(); }, 5));
    EXPECT_EQ(guest.room().currentRoom()->name, code);
    ASSERT_TRUE(lobby.world.runUntil([&] { return shown(g.Find("MatchPlayersCanvas", true)); }, 5));
    // The guest sees the matching screen without the panel that holds the code and the Start
    // button.
    EXPECT_FALSE(shown(g.Find("RoomIDObject", true)));

    // Two stakes in the pot, and only the host may start.
    ASSERT_TRUE(lobby.world.runUntil([&] {
        // The property is missing until it has been set, hence the null check. Two stakes of 50
        // make the expected 100.
        const PropertyValue* pot = findProperty(host.room().currentRoom()->properties, "pc");
        return pot && propertyText(*pot) == "100";
    }));
    ASSERT_TRUE(lobby.world.runUntil([&] { return start->interactable; }));
    lobby.tap(host, h.Find("RoomIDObject")->findChild("Start"));
    // The host alone taps Start, yet both engines must arrive in the game scene, which shows that
    // the start travels through the room.
    ASSERT_TRUE(lobby.world.runUntil([&] { return h.activeSceneName() == "GameScene" && g.activeSceneName() == "GameScene"; }, 6));
    // Covers both players, as they share the list. front() on an empty list would be undefined,
    // but the streamed text is evaluated only when the expectation fails.
    EXPECT_TRUE(lobby.messages.empty()) << lobby.messages.front();
}

}  // namespace
}  // namespace ludo::test
