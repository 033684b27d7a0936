// "MenuScene" as a player uses it: taps on the canvas and the back key only, drawn offscreen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "account/verify_otp_popup.h"
#include "lobby/lobby_fixture.h"
#include "lobby/set_my_data.h"
#include "platform/render/render_target.h"
#include "platform/render/scene_renderer.h"
#include "scenes/menu_scene.h"
#include "scenes/ui_kit.h"
#include "wallet/deposit_popup.h"

namespace ludo::test {
namespace {

// The result is in canvas units, as input().tap expects. The drawing test halves it, because its
// target of 540 by 960 pixels has half the canvas's height of 1920.
Vec2 centre(ObjectRef o) {
    const Vec2 size = o->size();
    return o->toCanvas().apply({size.x / 2, size.y / 2});
}

// Compares red, green and blue one by one and ignores alpha. With the default tolerance a channel
// of 200 matches 203 but not 204.
bool near(Color a, Color b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Builds the menu with default options. A test that needs others changes options, registers the
// scene again and reloads it, because by then the constructor has already built a menu with the
// defaults.
struct MenuApp : LobbyApp {
    MenuApp() {
        // Set before the scene is loaded, so that the menu finds the name it shows as
        // "PlayerName".
        engine.settings().SetString(StaticStrings::Username, "Asha");
        // Stands in for the real game and counts its loads, so a test can tell that a match was
        // started without building a board.
        engine.RegisterScene("GameScene", [this](Engine&) { gameScenes++; });
        RegisterMenuScene(engine, options);
        engine.LoadScene("MenuScene");
        engine.RegisterScene("Capture", [](Engine&) {});
        step();
        menu = [this] {
            // The builder ran inside the load; find its objects by name.
            return engine.Find("MainMenu");
        }();
        step();
    }
    void tap(ObjectRef o) {
        ASSERT_TRUE(o) << "no such control";
        engine.input().tap(centre(o));
        step();
    }
    void tapNamed(const std::string& name) { tap(engine.Find(name)); }
    // Gives null both when no object has the name and when the object carries no label. Callers
    // use the result directly, so they must ask for a label that is there.
    Label* label(const std::string& path) {
        ObjectRef o = engine.Find(path);
        return o ? o->GetComponent<Label>() : nullptr;
    }
    MenuSceneOptions options;
    ObjectRef menu;
    int gameScenes = 0;
};

TEST(MenuScene, TheMenuShowsThePlayerAndOpensATableScreenWithEntryAndPrize) {
    MenuApp app;
    ASSERT_TRUE(app.menu);
    EXPECT_EQ(app.label("PlayerName")->text, "Asha");
    EXPECT_FALSE(shown(app.engine.Find("MatchPlayersCanvas", true)));
    app.setBalance(120, 30);
    // Changing the balance does not by itself refresh the strip; this event does. No step follows
    // before the labels are read, so the listeners must update them during the dispatch.
    MyEventManager::Instance(app.engine).OnCoinsUpdated.Dispatch(GetCoin::Lobby);
    ObjectRef strip = app.engine.Find("CurrencyPanel");
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->findChild("TextGoldCoin")->GetComponent<Label>()->text, "120");
    EXPECT_EQ(strip->findChild("TextBonusCoin")->GetComponent<Label>()->text, "30");

    app.tapNamed("TwoPlayers");
    ObjectRef screen = app.engine.Find("GameConfigurationScreenTwoPlayer");
    ASSERT_TRUE(shown(screen));
    EXPECT_EQ(app.gm().MyGameType, MyGameType::TwoPlayer);
    EXPECT_EQ(app.gm().BetAmount, 50);
    // The prize is nine tenths of both stakes: 2 x 50 = 100 gives 90, and after Plus 2 x 100 = 200
    // gives 180.
    EXPECT_EQ(app.label("Prize")->text, "90");
    app.tap(screen->findChild("EntryCard")->findChild("Plus"));
    EXPECT_EQ(app.gm().BetAmount, 100);
    EXPECT_EQ(screen->findChild("EntryCard")->findChild("Bid")->GetComponent<Label>()->text, "100");
    // The bid is checked straight after the tap, while the prize is given one more step to follow
    // the new amount.
    app.step();
    EXPECT_EQ(screen->findChild("EntryCard")->findChild("Prize")->GetComponent<Label>()->text, "180");
    app.tap(screen->findChild("ModeTabs")->findChild("QuickTab"));
    EXPECT_EQ(app.gm().MyGameMode, MyGameMode::Quick);
    app.tap(screen->findChild("Colours")->findChild("Green"));
    EXPECT_EQ(app.gm().colorSelection, GameManager::PawnColor::Green);

    // Closed and opened again: Classic, 50, blue.
    app.tap(screen->findChild("Close"));
    EXPECT_FALSE(shown(screen));
    // The screen was left on Quick, 100 and green, so finding the defaults again proves that
    // opening it resets the choices.
    app.tapNamed("TwoPlayers");
    EXPECT_EQ(app.gm().MyGameMode, MyGameMode::Classic);
    EXPECT_EQ(app.gm().BetAmount, 50);

    // Back once closes it after the window.
    app.pressBack();
    // A single press takes effect once the window for another has passed, and a full second is
    // enough for that. The press must be used up by the screen, so the app is not asked to quit.
    app.runFor(1.0);
    EXPECT_FALSE(shown(screen));
    EXPECT_FALSE(app.engine.quitRequested());
}

TEST(MenuScene, ThePrivateScreenOpensTheCodeDialogWhoseJoinWaitsForEightDigits) {
    MenuApp app;
    app.tapNamed("PrivateRoom");
    ObjectRef screen = app.engine.Find("PrivateConfigurationScreen");
    ASSERT_TRUE(shown(screen));
    EXPECT_EQ(app.gm().MyGameType, MyGameType::Private);
    app.tap(screen->findChild("JoinWithCode"));
    ObjectRef dialog = app.engine.Find("EnterPrivateCodeDialog");
    ASSERT_TRUE(shown(dialog));
    ObjectRef join = dialog->findChild("Card")->findChild("Actions")->findChild("Join");
    EXPECT_FALSE(join->GetComponent<Button>()->interactable);
    // The tap puts the focus on the field. The text sent afterwards is appended to what is there,
    // so seven digits and then one more make eight.
    app.tap(app.engine.Find("Field"));
    app.engine.input().text("1234567");
    app.step();
    EXPECT_FALSE(join->GetComponent<Button>()->interactable);
    app.engine.input().text("8");
    app.step();
    EXPECT_TRUE(join->GetComponent<Button>()->interactable);
    // Too few coins for the smallest room: the not-enough-coins dialog.
    app.setBalance(10, 0);
    app.tap(join);
    EXPECT_TRUE(shown(app.gm().dialog));
}

TEST(MenuScene, TheOfflineButtonsPlayTheComputerWithoutServices) {
    for (const auto& [button, seats] : std::vector<std::pair<std::string, int>>{{"PlayVsComputer", 2}, {"FourVsComputer", 4}}) {
        SCOPED_TRACE(button);
        // A new app for each button, because the tap leaves the menu for the game scene and the
        // load count has to start from zero again.
        MenuApp app;
        app.tapNamed(button);
        // Gives the scene change a further step before the loads are counted.
        app.step();
        EXPECT_EQ(app.gameScenes, 1);
        EXPECT_TRUE(app.gm().offlineMode);
        EXPECT_EQ(app.gm().requiredPlayers, seats);
    }
}

TEST(MenuScene, SettingsOpensTheMenusWindowOrTheAppsAndTheOneTimeCodeLandsInItsPopup) {
    // Declared ahead of the app whose callback holds it by reference, so it outlives that
    // callback.
    int opened = 0;
    {
        MenuApp app;
        app.tapNamed("Settings");
        ObjectRef window = app.engine.Find("SettingsWindow");
        ASSERT_TRUE(shown(window));
        EXPECT_TRUE(shown(window->findChild("Card")->findChild("Actions")->findChild("Logout")));
        app.tap(window->findChild("Card")->findChild("Close"));
        EXPECT_FALSE(shown(window));

        // The one-time code the backend sends for a new number lands in its popup.
        MyEventManager::Instance(app.engine).VerifyOTP.Dispatch(std::string("9000000001"), std::string("123456"));
        app.step();
        ObjectRef otp = app.engine.Find("VerifyOTPPopup");
        ASSERT_TRUE(shown(otp));
        EXPECT_EQ(otp->GetComponent<VerifyOTPPopup>()->newMobile, "9000000001");
        EXPECT_EQ(otp->GetComponent<VerifyOTPPopup>()->OTP, "123456");
    }
    MenuApp app;
    // With this callback set, the button hands over to the app and the menu's own window must stay
    // closed. The scene is registered and loaded again so that the menu is built with it.
    app.options.openSettings = [&](Engine&) { ++opened; };
    RegisterMenuScene(app.engine, app.options);
    app.engine.LoadScene("MenuScene");
    app.step();
    app.step();
    app.tapNamed("Settings");
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(shown(app.engine.Find("SettingsWindow", true)));
}

TEST(MenuScene, WithoutTheServicesOnlyTheComputerTablesSettingsShareAndQuitAreUsable) {
    MenuApp app;
    app.options.services = false;
    RegisterMenuScene(app.engine, app.options);
    app.engine.LoadScene("MenuScene");
    app.step();
    app.step();
    for (const char* name : {"TwoPlayers", "FourPlayers", "PrivateRoom", "FreePlay", "Wallet", "Deposit", "Profile", "Refer"}) {
        SCOPED_TRACE(name);
        ObjectRef control = app.engine.Find(name);
        EXPECT_FALSE(control->GetComponent<Button>()->interactable);
        // Tapping the disabled controls as well shows that they do nothing; the table screen and
        // the wallet popup must still be hidden after the loop.
        app.tap(control);
    }
    EXPECT_FALSE(shown(app.engine.Find("GameConfigurationScreenTwoPlayer", true)));
    EXPECT_FALSE(shown(app.engine.Find("WalletPopup", true)));
    for (const char* name : {"PlayVsComputer", "FourVsComputer", "Settings", "ShareGame", "Quit"})
        EXPECT_TRUE(app.engine.Find(name)->GetComponent<Button>()->interactable) << name;
    app.tapNamed("Settings");
    ObjectRef window = app.engine.Find("SettingsWindow");
    ASSERT_TRUE(shown(window));
    // The settings window still opens without the services, but there is no account to leave, so
    // its logout button is hidden.
    EXPECT_FALSE(shown(window->findChild("Card")->findChild("Actions")->findChild("Logout")));
}

TEST(MenuScene, ThePaymentPageTakesTheWindowsHeightInPixelsOrTheCanvasHeight) {
    struct Case {
        std::function<int()> windowHeight;
        // No function and a height of 0 both fall back to the canvas height of 1920; a positive
        // height such as 1000 is used as it is.
        int expected;
    } cases[] = {{nullptr, 1920}, {[] { return 0; }, 1920}, {[] { return 1000; }, 1000}};
    for (const Case& c : cases) {
        MenuApp app;
        app.options.windowHeight = c.windowHeight;
        RegisterMenuScene(app.engine, app.options);
        app.engine.LoadScene("MenuScene");
        app.step();
        // The popup has not been opened, so the lookup passes true to find it while it is hidden.
        auto* deposit = app.engine.Find("DepositPopup", true)->GetComponent<DepositPopup>();
        ASSERT_TRUE(deposit->screenHeight);
        EXPECT_EQ(deposit->screenHeight(), c.expected);
    }
}

TEST(MenuScene, TheMenuTableScreenAndMatchingScreenDrawInTheHouseLook) {
    MenuApp app;
    // Half the canvas in each direction, so canvas positions are divided by two before a pixel is
    // read.
    OffscreenTarget target(540, 960, app.engine.log());
    SceneRenderer renderer(app.engine, target);
    // The renderer is attached after the menu was built, so a step has to follow before the target
    // holds a picture to read.
    renderer.attachToEngine();
    app.step();
    const char* dir = std::getenv("LUDO_TEST_SHOTS");
    auto save = [&](const char* name) {
        // Pictures are written only when the environment variable names a folder. The pixel checks
        // run either way.
        if (dir) target.savePng(std::filesystem::path(dir) / name);
    };
    // Both points lie 5 pixels from the left edge, one in the header at the top and one on the
    // page near the bottom, clear of the controls.
    EXPECT_TRUE(near(target.pixel(5, 5), ui::kHeader));
    EXPECT_TRUE(near(target.pixel(5, 900), ui::kPage));
    // Halves the button's canvas height for the row and reads near its left end, at x = 40,
    // instead of at its centre, where the caption could be hit.
    EXPECT_TRUE(near(target.pixel(40, static_cast<int>(centre(app.engine.Find("TwoPlayers")).y / 2)), ui::kGreen));
    save("menu.png");
    app.tapNamed("Settings");
    app.runFor(0.3);
    save("settings.png");
    app.tap(app.engine.Find("SettingsWindow")->findChild("Card")->findChild("Close"));
    app.tapNamed("FourPlayers");
    app.step();
    // Reads 40 pixels below the card's centre, which is 80 canvas units. The two-player screen has
    // an "EntryCard" too, so this lookup relies on finding the one on the open screen.
    EXPECT_TRUE(near(target.pixel(270, static_cast<int>(centre(app.engine.Find("EntryCard")).y / 2) + 40), ui::kCream));
    save("table_four.png");
    app.tap(app.engine.Find("GameConfigurationScreenFourPlayer")->findChild("Close"));
    app.tapNamed("FreePlay");
    app.step();
    // The chosen count is ringed in gold round its blue button.
    const Vec2 two = centre(app.engine.Find("TwoMarker"));
    // From the marker's centre, 40 pixels to the left is still the blue button, while 42 pixels up
    // is already on the gold ring around it.
    EXPECT_TRUE(near(target.pixel(static_cast<int>(two.x / 2) - 40, static_cast<int>(two.y / 2)), ui::kBlue));
    EXPECT_TRUE(near(target.pixel(static_cast<int>(two.x / 2), static_cast<int>(two.y / 2) - 42), ui::kGold));
    save("table_free.png");
    app.tap(app.engine.Find("FreePlayConfigurationScreen")->findChild("Close"));
    app.tapNamed("PrivateRoom");
    app.tap(app.engine.Find("JoinWithCode"));
    app.runFor(0.3);
    save("code_dialog.png");
    app.tap(app.engine.Find("EnterPrivateCodeDialog")->findChild("Card")->findChild("Close"));
    app.tap(app.engine.Find("PrivateConfigurationScreen")->findChild("Close"));
    // The matching screen is opened by calling MatchPlayer directly, so no room or service is
    // needed. The stake and the table type are set first because the screen is laid out from them.
    app.gm().BetAmount = 100;
    app.gm().MyGameType = MyGameType::FourPlayer;
    app.gm().matchPlayerObject->GetComponent<SetMyData>()->MatchPlayer();
    app.step();
    EXPECT_TRUE(near(target.pixel(5, 900), ui::kPage));
    EXPECT_TRUE(shown(app.engine.Find("OppoAvatar1")));
    // Three free seats at a table of four: the two empty seat cards and one placeholder make a
    // centred row of three, cream across the row and page past its ends.
    EXPECT_TRUE(shown(app.engine.Find("FreeSeat0")));
    EXPECT_FALSE(shown(app.engine.Find("FreeSeat1", true)));
    // The three points are 210 pixels apart and centred on 270, the middle of the 540 pixel width.
    // The points at 20 and 520 lie just outside the row.
    for (int x : {60, 270, 480}) EXPECT_TRUE(near(target.pixel(x, 315), ui::kCream)) << x;
    for (int x : {20, 520}) EXPECT_TRUE(near(target.pixel(x, 315), ui::kPage)) << x;
    save("matching.png");

    // A table of two: one placeholder while waiting; when the bot takes the seat its card shows
    // the bot's name in place of the waiting note, and the note under the row goes.
    app.gm().MyGameType = MyGameType::TwoPlayer;
    // Just the player is at the table, so one of its two seats is free and one placeholder is
    // expected.
    app.gm().currentPlayersCount = 1;
    app.gm().matchPlayerObject->GetComponent<SetMyData>()->MatchPlayer();
    app.step();
    EXPECT_TRUE(shown(app.engine.Find("FreeSeat0")));
    EXPECT_FALSE(shown(app.engine.Find("OppoAvatar0", true)));
    EXPECT_TRUE(shown(app.engine.Find("Loading")));
    save("matching_two_waiting.png");
    // Both lists have three places, one for each possible opponent, with empty text for a free
    // one. They are filled before PlayerJoined, which is given the index and the id but not the
    // name.
    app.gm().opponentsIDs = {"bot-1", "", ""};
    app.gm().opponentsNames = {"Rohit", "", ""};
    app.gm().matchPlayerObject->GetComponent<ControlAvatars>()->PlayerJoined(0, "bot-1");
    app.step();
    ObjectRef botSeat = app.engine.Find("OppoAvatar0");
    ASSERT_TRUE(shown(botSeat));
    EXPECT_FALSE(shown(app.engine.Find("FreeSeat0", true)));
    // The name and the waiting note sit on the same card and are switched by enabling their
    // labels, so enabled() is checked here and not whether the object is shown.
    EXPECT_TRUE(botSeat->findChild("SeatName")->GetComponent<Label>()->enabled());
    EXPECT_EQ(botSeat->findChild("SeatName")->GetComponent<Label>()->text, "Rohit");
    EXPECT_FALSE(botSeat->findChild("Waiting")->GetComponent<Label>()->enabled());
    EXPECT_FALSE(shown(app.engine.Find("Loading", true)));
    // Dark name text is drawn on the card where the muted waiting note was.
    const Vec2 nameAt = centre(botSeat->findChild("SeatName"));
    bool dark = false;
    // Where the strokes of the letters fall depends on the font, so an area of 81 by 13 pixels
    // around the label's centre is searched. One dark pixel is enough and ends both loops.
    for (int dx = -40; dx <= 40 && !dark; ++dx)
        for (int dy = -6; dy <= 6 && !dark; ++dy)
            dark = near(target.pixel(static_cast<int>(nameAt.x / 2) + dx, static_cast<int>(nameAt.y / 2) + dy), ui::kHeader);
    EXPECT_TRUE(dark);
    save("matching_two_full.png");
    // Emptied so that the bot does not reach the private table opened next in the same app.
    app.gm().opponentsIDs.clear();
    app.gm().opponentsNames.clear();

    // The creator of a private room: its code with share and start, and the leave button.
    app.gm().MyGameType = MyGameType::Private;
    // Marks the player as the creator and not as someone who joined by code, which decides whether
    // the panel with the code is shown. It must be set before MatchPlayer.
    app.gm().JoinedByID = false;
    app.gm().matchPlayerObject->GetComponent<SetMyData>()->MatchPlayer();
    auto* seats = app.gm().matchPlayerObject->GetComponent<ControlAvatars>();
    // No real room exists here, so the code and the leave button are supplied by hand after the
    // screen has opened.
    seats->updateRoomID("12345678");
    seats->setCancelButton();
    app.step();
    EXPECT_TRUE(shown(app.engine.Find("RoomIDObject")));
    for (const char* name : {"Share", "Start"})  // touch-sized, like every button
        EXPECT_GE(app.engine.Find("RoomIDObject")->findChild(name)->size().y, ui::kButtonHeight) << name;
    EXPECT_TRUE(shown(app.engine.Find("CancelButton")));
    // At a private table the leave button takes the place of Back, so the two must not be visible
    // together.
    EXPECT_FALSE(shown(app.engine.Find("MatchPlayersCanvas")->findChild("Back")));
    // The bot's name from the table before is not drawn at the new, empty table.
    EXPECT_FALSE(app.engine.Find("OpponentName")->GetComponent<Label>()->enabled());
    save("matching_private.png");
}

}  // namespace
}  // namespace ludo::test
