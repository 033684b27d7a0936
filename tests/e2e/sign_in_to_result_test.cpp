// A new player's whole way through the game in the real window, with the mouse and the keyboard
// only: sign-in with a new mobile number, the first-run referral and profile step, the two-player
// table of 50, the matching screen until the bot takes the seat, the match to its result, and
// back in the menu the balance moved by exactly the entry and the prize, on the backend and on
// screen. On the way the profile popup shows what the first-run step saved. Screenshots of each
// screen are saved and checked at a few pixels.
#include "e2e/e2e_world.h"

#include "wallet/currency_panel.h"

namespace ludo::e2e {
namespace {

// House colours (the look every screen shares).
constexpr Color kPage{29, 59, 92, 255};
constexpr Color kHeader{20, 43, 69, 255};
constexpr Color kCream{250, 248, 240, 255};
constexpr Color kGreen{46, 166, 78, 255};
constexpr Color kBlue{47, 111, 214, 255};
constexpr Color kRed{214, 69, 69, 255};
constexpr Color kGold{242, 192, 48, 255};

// The colour the capture shows at a point of an object, against the one expected there.
struct PixelCheck {
    const char* what;
    ObjectRef object;
    Vec2 fraction;
    Color expected;
};
void checkPixels(GameWindow& w, const Picture& shot, const std::string& screen, const std::vector<PixelCheck>& checks) {
    for (const auto& c : checks) {
        ASSERT_TRUE(c.object) << screen << ": no " << c.what;
        const Color seen = pixelAt(shot, w.targetPixel(c.object, c.fraction));
        EXPECT_TRUE(near(seen, c.expected)) << screen << ": " << c.what << " is " << describe(seen) << ", expected "
                                            << describe(c.expected);
    }
}

int labelNumber(ObjectRef o) {
    auto* l = o ? o->GetComponent<Label>() : nullptr;
    return l ? std::atoi(l->text.c_str()) : -1;
}

TEST(EndToEnd, ANewNumberSignsInPlaysTheTableOfFiftyAgainstABotAndIsSettled) {
    LUDO_E2E_REQUIRE_DISPLAY();
    LocalServices services;
    ASSERT_TRUE(services.running()) << services.error();
    const auto shots = screenshotDir(services.dir() / "screenshots");
    GameWindow w(services, services.dir() / "player", 11);
    ASSERT_TRUE(w.valid()) << "no window";

    signUpNewNumber(w, "9123400001", "Asha", [&] {
        PicturePtr shot = w.screenshot(shots / "sign-in.png");
        ASSERT_TRUE(shot);
        checkPixels(w, *shot, "sign-in", {
            {"header bar", w.find({"HeaderBar"}), {0.02f, 0.5f}, kHeader},
            {"page corner", w.find({"LoginCanvas"}), {0.01f, 0.99f}, kPage},
            {"card", w.find({"LoginCanvas", "Card"}), {0.03f, 0.5f}, kCream},
            {"sign-in button", w.find({"MobileLoginDialog", "SignIn"}), {0.06f, 0.5f}, kGreen},
        });
    });
    ASSERT_FALSE(HasFatalFailure());

    // The menu, its coins strip showing what the backend holds for the new player.
    const std::string userId = w.userId(), token = w.token();
    ASSERT_FALSE(userId.empty());
    const auto before = services.balance(userId, token);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->bonus, 500);  // the sign-up coins
    auto* strip = w.engine().FindObjectOfType<CurrencyPanel>();
    ASSERT_TRUE(strip) << "no coins strip in the menu";
    auto shown = [&] { return Balance{labelNumber(strip->Coins ? strip->Coins->objectRef() : ObjectRef{}),
                                      labelNumber(strip->Bonus ? strip->Bonus->objectRef() : ObjectRef{})}; };
    ASSERT_TRUE(runUntil({&w}, [&] { return shown().total() == before->total(); }, 10))
        << "the strip shows " << shown().coins << " + " << shown().bonus << ", the backend " << before->total();
    for (int i = 0; i < 30; ++i) w.frame();
    ObjectRef twoPlayers = w.find({"MainMenu", "TwoPlayers"});
    {
        PicturePtr shot = w.screenshot(shots / "menu.png");
        ASSERT_TRUE(shot);
        checkPixels(w, *shot, "menu", {
            {"header bar", w.find({"MainMenu", "HeaderBar"}), {0.02f, 0.5f}, kHeader},
            {"two-player button", twoPlayers, {0.05f, 0.5f}, kGreen},
            {"four-player button", w.find({"MainMenu", "FourPlayers"}), {0.05f, 0.5f}, kBlue},
            {"private-room button", w.find({"MainMenu", "PrivateRoom"}), {0.05f, 0.5f}, kGold},
            {"quit button", w.find({"MainMenu", "Quit"}), {0.05f, 0.5f}, kRed},
        });
    }

    // The profile popup over the dimmed menu, with the name and number just given; closed again.
    w.click(w.find({"MainMenu", "Profile"}));
    ObjectRef profile = w.find({"ProfilePopup"});
    ObjectRef profileCard = GameWindow::findUnder(profile, "Card");
    ASSERT_TRUE(runUntil({&w}, [&] { return profile && profile->activeInHierarchy(); }, 5)) << "no profile popup";
    for (int i = 0; i < 30; ++i) w.frame();
    {
        auto* name = GameWindow::findUnder(profile, "PlayerName")->GetComponentInChildren<InputField>(true);
        auto* number = GameWindow::findUnder(profile, "PlayerMobile")->GetComponentInChildren<InputField>(true);
        ASSERT_TRUE(name && number);
        EXPECT_EQ(name->text(), "Asha");
        EXPECT_EQ(number->text(), "9123400001");
        PicturePtr shot = w.screenshot(shots / "profile.png");
        ASSERT_TRUE(shot);
        constexpr Color dimmedPage{12, 24, 37, 255};  // the page under black at 60 %
        checkPixels(w, *shot, "profile", {
            {"dimmed page", profile, {0.01f, 0.99f}, dimmedPage},
            {"card", profileCard, {0.02f, 0.5f}, kCream},
            {"close control", GameWindow::findUnder(profileCard, "Close"), {0.5f, 0.2f}, kHeader},
            {"update button", GameWindow::findUnder(profile, "Update"), {0.06f, 0.5f}, kGreen},
        });
    }
    w.click(GameWindow::findUnder(profileCard, "Close"));
    ASSERT_TRUE(runUntil({&w}, [&] { return !profile->activeInHierarchy(); }, 5)) << "the profile popup stays";

    // The two-player table: entry 50 and its prize on the card; Play.
    w.click(twoPlayers);
    ObjectRef table = w.find({"GameConfigurationScreenTwoPlayer"});
    ObjectRef play = w.find({"GameConfigurationScreenTwoPlayer", "Play"});
    ASSERT_TRUE(runUntil({&w}, [&] { return GameWindow::clickable(play); }, 10)) << "no table screen";
    for (int i = 0; i < 30; ++i) w.frame();
    EXPECT_EQ(labelNumber(GameWindow::findUnder(table, "Bid")), 50);
    const int prize = labelNumber(GameWindow::findUnder(table, "Prize"));
    EXPECT_EQ(prize, prizeAfterFee(100));
    {
        PicturePtr shot = w.screenshot(shots / "table.png");
        ASSERT_TRUE(shot);
        checkPixels(w, *shot, "table", {
            {"page", table, {0.02f, 0.6f}, kPage},
            {"entry card", GameWindow::findUnder(table, "EntryCard"), {0.03f, 0.5f}, kCream},
            {"blue colour", GameWindow::findUnder(table, "Blue"), {0.5f, 0.5f}, kBlue},
            {"red colour", GameWindow::findUnder(table, "Red"), {0.5f, 0.5f}, kRed},
            {"play button", play, {0.05f, 0.5f}, kGreen},
        });
    }
    w.click(play);

    // The matching screen until the bot takes the free seat (after 2 s), then the match.
    ObjectRef matching = w.find({"MatchPlayersCanvas"});
    ASSERT_TRUE(runUntil({&w}, [&] { return matching && matching->activeInHierarchy(); }, 10)) << "no matching screen";
    const double matchingFrom = w.engine().time();
    for (int i = 0; i < 12; ++i) w.frame();
    {
        PicturePtr shot = w.screenshot(shots / "matching.png");
        ASSERT_TRUE(shot);
        checkPixels(w, *shot, "matching", {
            {"page", matching, {0.02f, 0.6f}, kPage},
            {"own card", GameWindow::findUnder(matching, "MyCard"), {0.02f, 0.5f}, kCream},
            {"cancel button", GameWindow::findUnder(matching, "Back"), {0.05f, 0.5f}, kRed},
        });
    }
    // The bot's seat fills on the matching screen before the match loads.
    ObjectRef botSeat = GameWindow::findUnder(matching, "OppoAvatar0");
    ASSERT_TRUE(runUntil({&w}, [&] { return (botSeat && botSeat->activeInHierarchy()) || w.scene() == "GameScene"; }, 30))
        << "neither the bot's seat nor the match";
    if (w.scene() != "GameScene") {
        PicturePtr shot = w.screenshot(shots / "matching-bot.png");
        ASSERT_TRUE(shot);
        checkPixels(w, *shot, "matching with the bot", {{"bot's seat card", botSeat, {0.04f, 0.5f}, kCream}});
    }
    ASSERT_TRUE(runUntil({&w}, [&] { return w.scene() == "GameScene"; }, 30)) << "the match did not start";
    EXPECT_GE(w.engine().time() - matchingFrom, 1.95);  // the 2 s wait for people before the bot

    // The match, played with the mouse to the result window.
    auto gui = [&] { return w.gm().gameGUIController.get(); };
    runUntil({&w}, [] { return false; }, 8, 30, [&] { w.playTurnStep(); });
    EXPECT_TRUE(w.screenshot(shots / "match.png"));
    ASSERT_TRUE(runUntil({&w}, [&] { return gui() && gui()->FinishWindowActive; }, 3600, 400, [&] { w.playTurnStep(); }))
        << "no result after " << w.engine().time() << " s of game time";
    EXPECT_GT(w.diceClicks, 3);
    ASSERT_FALSE(gui()->playersFinished.empty());
    const bool won = gui()->playersFinished.front()->id == gui()->myId;
    for (int i = 0; i < 60; ++i) w.frame();
    {
        PicturePtr shot = w.screenshot(shots / "result.png");
        ASSERT_TRUE(shot);
    }

    // Home leads to the menu, where the strip shows the settled balance.
    ObjectRef home = w.find({"HomeButton"});
    ASSERT_TRUE(GameWindow::clickable(home));
    w.click(home);
    ASSERT_TRUE(runUntil({&w}, [&] { return w.scene() == "MenuScene"; }, 30));
    const int expected = before->total() - 50 + (won ? prize : 0);
    ASSERT_TRUE(runUntil({&w}, [&] {
        auto now = services.balance(userId, token);
        return now && now->total() == expected;
    }, 30)) << "backend balance " << services.balance(userId, token).value_or(Balance{}).total() << ", expected "
            << expected << (won ? " (won)" : " (lost)");
    strip = w.engine().FindObjectOfType<CurrencyPanel>();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(runUntil({&w}, [&] { return shown().total() == expected; }, 10))
        << "the strip shows " << shown().coins << " + " << shown().bonus << ", expected " << expected;
    for (int i = 0; i < 30; ++i) w.frame();
    EXPECT_TRUE(w.screenshot(shots / "menu-after.png"));
}

TEST(EndToEnd, TheNextStartOfTheSameDataFolderSignsInWithoutTheScreens) {
    LUDO_E2E_REQUIRE_DISPLAY();
    LocalServices services;
    ASSERT_TRUE(services.running()) << services.error();
    std::string userId;
    {
        GameWindow first(services, services.dir() / "player", 12);
        ASSERT_TRUE(first.valid()) << "no window";
        signUpNewNumber(first, "9123400002", "Ravi");
        ASSERT_FALSE(HasFatalFailure());
        userId = first.userId();
    }
    // The window closed (settings saved); the same folder opens the menu with no input at all.
    GameWindow again(services, services.dir() / "player", 13);
    ASSERT_TRUE(again.valid()) << "no window";
    ASSERT_TRUE(runUntil({&again}, [&] { return again.scene() == "MenuScene"; }, 30)) << "scene " << again.scene();
    EXPECT_EQ(again.userId(), userId);
    for (int i = 0; i < 30; ++i) again.frame();
    ObjectRef name = GameWindow::findUnder(again.find({"MainMenu"}), "PlayerName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->GetComponent<Label>()->text, "Ravi");
}

}  // namespace
}  // namespace ludo::e2e
