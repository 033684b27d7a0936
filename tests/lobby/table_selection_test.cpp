// The table-selection screens: stepping, colours, modes, the sit-down decision on the balance
// answer, the private room's panel, the two-option panel and the fixed table buttons.
#include <gtest/gtest.h>

#include "lobby/control_avatars.h"
#include "lobby/lobby_fixture.h"
#include "lobby/private_room_game.h"
#include "lobby/select_single_bet.h"
#include "lobby/selected_tablu_button_clicked.h"
#include "lobby/set_my_data.h"
#include "matchmaking/play_fab_manager.h"

namespace ludo::test {
namespace {

// The app's matchmaking manager (no services: it only logs the table key it would join) and the
// matching screen it reports to.
struct Matching {
    // Puts the card and the seats on one screen object and points both at it. The screen gets one
    // frame while active, then becomes the game manager's matching screen and is hidden.
    // screenShown() can therefore be true only if something activated it afterwards.
    explicit Matching(LobbyApp& app) {
        manager = &app.object("PlayFabManager")->AddComponent<PlayFabManager>();
        ObjectRef screen = app.object("MatchPlayersCanvas");
        card = &screen->AddComponent<SetMyData>();
        seats = &screen->AddComponent<ControlAvatars>();
        card->controlAvatars = screen;
        seats->matchPlayersCanvas = screen;
        app.step();
        app.gm().matchPlayerObject = screen;
        screen->SetActive(false);
        // The join is observed through the log. rfind with position 0 tests for the prefix, and
        // substr(5) cuts off its five characters, so "---- key" is stored as "key".
        app.engine.log().addSink([this](const LogLine& line) {
            if (line.text.rfind("---- ", 0) == 0) joins.push_back(line.text.substr(5));
        });
    }
    bool screenShown() const { return card->gameObject().activeSelf(); }
    PlayFabManager* manager = nullptr;
    SetMyData* card = nullptr;
    ControlAvatars* seats = nullptr;
    std::vector<std::string> joins;  // table keys of the random joins asked for
};

TEST(GameConfigrationController, SteppingStopsAtBothEndsAndEveryShowingStartsAt50) {
    LobbyApp app;
    auto& screen = app.tableScreen("TwoPlayer", false);
    screen.gameObject().SetActive(true);
    app.step();
    EXPECT_EQ(app.gm().BetAmount, 50);
    EXPECT_EQ(screen.bidText->text, "50");
    // 50 is the first amount, so there is nothing below it to step to.
    EXPECT_FALSE(screen.MinusButton->interactable);
    // Called directly, past the disabled button: the method has to stop at the end of the list by
    // itself.
    screen.DecreaseBid();
    EXPECT_EQ(app.gm().BetAmount, 50);
    // The five amounts above 50. With 50 at index 0, the last one, 1000, is at index 5.
    const std::vector<std::pair<int, std::string>> up = {{100, "100"}, {200, "200"}, {250, "250"}, {500, "500"}, {1000, "1000"}};
    for (const auto& [amount, text] : up) {
        screen.IncreaseBid();
        EXPECT_EQ(app.gm().BetAmount, amount);
        EXPECT_EQ(screen.bidText->text, text);
        EXPECT_TRUE(screen.MinusButton->interactable);
    }
    EXPECT_FALSE(screen.PlusButton->interactable);
    // A press beyond the last amount changes neither the amount nor the index.
    screen.IncreaseBid();
    EXPECT_EQ(app.gm().BetAmount, 1000);
    EXPECT_EQ(screen.currentBidIndex, 5);

    // Hidden: the label goes back to "50", the amount stays; shown again: 50 and Classic.
    app.gm().MyGameMode = MyGameMode::Quick;
    screen.HideThisScreen();
    EXPECT_EQ(screen.bidText->text, "50");
    EXPECT_EQ(app.gm().BetAmount, 1000);
    screen.gameObject().SetActive(true);
    // No frame has run since the screen was activated, so the reset happens during the activation
    // itself.
    EXPECT_EQ(app.gm().BetAmount, 50);
    EXPECT_EQ(app.gm().MyGameMode, MyGameMode::Classic);
    // This click locks Plus even though the amount is back at 50. ResetPlusMinus() then restores
    // the state that fits the lowest amount: Plus usable, Minus not.
    screen.bottomBtnClick();
    EXPECT_FALSE(screen.PlusButton->interactable);
    screen.ResetPlusMinus();
    EXPECT_TRUE(screen.PlusButton->interactable);
    EXPECT_FALSE(screen.MinusButton->interactable);
}

TEST(GameConfigrationController, ThePlayerCountScreenLeavesTheAmountAtZero) {
    LobbyApp app;
    // A leftover amount, so that the zero below must have been written by the screen.
    app.gm().BetAmount = 500;
    auto& screen = app.tableScreen("FreePlay", true);
    screen.gameObject().SetActive(true);
    app.step();
    EXPECT_EQ(app.gm().BetAmount, 0);
    EXPECT_EQ(app.gm().MyGameType, MyGameType::TwoPlayer);
    EXPECT_TRUE(shown(screen._2Player));
    EXPECT_FALSE(shown(screen._4Player));
    screen.playerbuttonClick(4);
    EXPECT_EQ(app.gm().MyGameType, MyGameType::FourPlayer);
    EXPECT_FALSE(shown(screen._2Player));
    // Only 2 and 4 have a panel here. A 3 is ignored, so the earlier choice of 4 stays in both the
    // game type and the display.
    screen.playerbuttonClick(3);
    EXPECT_EQ(app.gm().MyGameType, MyGameType::FourPlayer);
    EXPECT_TRUE(shown(screen._4Player));
}

TEST(GameConfigrationController, ColourAndModeChoices) {
    LobbyApp app;
    auto& screen = app.tableScreen("TwoPlayer", false);
    screen.gameObject().SetActive(true);
    app.step();
    EXPECT_EQ(app.gm().colorSelection, GameManager::PawnColor::Blue);
    // Ordered by choice value, so that the index in this array equals the value passed to
    // buttonClick.
    const ObjectRef markers[] = {screen.bluePawn, screen.redPawn, screen.greenPawn, screen.yellowPawn};
    for (int value = 0; value < 4; ++value) {
        screen.buttonClick(value);
        EXPECT_EQ(static_cast<int>(app.gm().colorSelection), value);
        // Looks at all four markers after each choice: the chosen one is shown and the previous
        // one must have been hidden.
        for (int m = 0; m < 4; ++m) EXPECT_EQ(shown(markers[m]), m == value) << value << " " << m;
    }
    // A value outside 0 to 3 leaves the last choice, yellow, as it was.
    screen.buttonClick(7);
    EXPECT_TRUE(shown(screen.yellowPawn));
    screen.ChangeGameMode(true, MyGameMode::Master);
    EXPECT_EQ(app.gm().MyGameMode, MyGameMode::Master);
    // The flag says whether the mode was switched on. A false is ignored, so Quick does not
    // replace Master.
    screen.ChangeGameMode(false, MyGameMode::Quick);
    EXPECT_EQ(app.gm().MyGameMode, MyGameMode::Master);
}

TEST(GameConfigrationController, TheSitDownDecisionOnTheBalanceAnswer) {
    // A random table compares coins plus bonus with the amount, a private room the main coins
    // alone. With 40 coins and 20 bonus, 60 covers the 50 of a random table, but the private room
    // sees 40 and refuses. One step up asks for 100: 60 and 39 make 99, which is short, while 60
    // and 40 are just enough.
    struct Case {
        const char* name;
        MyGameType type;
        // True builds the free screen, whose amount is 0, so an empty balance passes.
        bool playerCount;
        int steps;  // plus presses from 50
        int coins, bonus;
        // What the balance was fetched for. Only Game leads to a decision; the Lobby and Login
        // rows have 500 coins and still start nothing.
        GetCoin tag;
        bool joinedById;
        std::string message;  // empty: no message
        // random means a join was asked for, matching that the matching screen came up. A private
        // room gives the second without the first.
        bool random;
        bool matching;
    } cases[] = {
        {"bonus counts at a random table", MyGameType::TwoPlayer, false, 0, 40, 20, GetCoin::Game, false, "", true, true},
        {"not at a private room", MyGameType::Private, false, 0, 40, 20, GetCoin::Game, false,
         "For playing in private mode you must have main coins!", false, false},
        {"main coins open a private room", MyGameType::Private, false, 0, 50, 0, GetCoin::Game, false, "", false, true},
        {"joined by code, main coins", MyGameType::Private, false, 0, 60, 0, GetCoin::Game, true, "", false, true},
        {"short of the amount", MyGameType::FourPlayer, false, 1, 60, 39, GetCoin::Game, false,
         "You do not have enough balance", false, false},
        {"exactly the amount", MyGameType::FourPlayer, false, 1, 60, 40, GetCoin::Game, false, "", true, true},
        {"a free screen passes with nothing", MyGameType::TwoPlayer, true, 0, 0, 0, GetCoin::Game, false, "", true, true},
        {"a lobby refresh starts nothing", MyGameType::TwoPlayer, false, 0, 500, 0, GetCoin::Lobby, false, "", false, false},
        {"a login refresh starts nothing", MyGameType::TwoPlayer, false, 0, 500, 0, GetCoin::Login, false, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case, so messages, joins and the game manager's choices do not carry
        // over.
        LobbyApp app;
        Matching matching(app);
        auto& screen = app.tableScreen("Table", c.playerCount);
        screen.gameObject().SetActive(true);
        app.step();
        // Pressed after the showing, because showing the screen puts the amount back to its start.
        for (int i = 0; i < c.steps; ++i) screen.IncreaseBid();
        // Set after the showing as well: a screen writes its own choices to the game manager when
        // it appears, and the player-count screen sets TwoPlayer.
        app.gm().MyGameType = c.type;
        app.gm().JoinedByID = c.joinedById;
        app.setBalance(c.coins, c.bonus);
        MyEventManager::Instance(app.engine).OnCoinsUpdated.Dispatch(c.tag);
        app.step();
        // Compares the whole list, so a message given twice fails as well as a wrong one.
        EXPECT_EQ(app.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        EXPECT_EQ(matching.joins.size(), c.random ? 1u : 0u);
        EXPECT_EQ(matching.screenShown(), c.matching);
    }
}

TEST(GameConfigrationController, AHiddenScreenIgnoresBalanceAnswers) {
    LobbyApp app;
    Matching matching(app);
    auto& screen = app.tableScreen("TwoPlayer", false);
    // Several showings, so that a subscription left behind by any of them would answer below.
    for (int showing = 0; showing < 3; ++showing) {
        screen.gameObject().SetActive(true);
        app.step();
        screen.HideThisScreen();
    }
    // An empty balance would bring the "not enough" message from any screen still listening, so
    // silence shows that none is.
    app.setBalance(0, 0);
    MyEventManager::Instance(app.engine).OnCoinsUpdated.Dispatch(GetCoin::Game);
    EXPECT_TRUE(app.messages.empty());
    // Shown again, one answer gives one message: one subscription after many showings.
    screen.gameObject().SetActive(true);
    MyEventManager::Instance(app.engine).OnCoinsUpdated.Dispatch(GetCoin::Game);
    EXPECT_EQ(app.messages.size(), 1u);
}

TEST(PrivateRoomGame, ColoursLightTheirCrossedHighlightsAndSteppingMatchesTheScreens) {
    LobbyApp app;
    // Created hidden so that its images, buttons and label are assigned before the panel is first
    // activated.
    ObjectRef panel = app.object("PrivatePanel", false);
    auto& p = panel->AddComponent<PrivateRoomGame>();
    p.BlueSelectImg = &app.object("BlueImg", true, panel)->AddComponent<Image>();
    p.RedSelectImg = &app.object("RedImg", true, panel)->AddComponent<Image>();
    p.GreenSelectImg = &app.object("GreenImg", true, panel)->AddComponent<Image>();
    p.YellowSelectImg = &app.object("YellowImg", true, panel)->AddComponent<Image>();
    p.PlusButton = &app.button("Plus", panel);
    p.MinusButton = &app.button("Minus", panel);
    p.bidText = &app.object("Bid", true, panel)->AddComponent<Label>();
    panel->SetActive(true);
    app.step();
    // Choice 1 selects Red but lights GreenSelectImg, and choice 2 selects Green but lights
    // RedSelectImg; blue and yellow light their own. The expected image is therefore listed apart
    // from the colour.
    struct Case {
        int value;
        GameManager::PawnColor colour;
        Image* lit;
    } cases[] = {
        {0, GameManager::PawnColor::Blue, p.BlueSelectImg.get()},
        {1, GameManager::PawnColor::Red, p.GreenSelectImg.get()},
        {2, GameManager::PawnColor::Green, p.RedSelectImg.get()},
        {3, GameManager::PawnColor::Yellow, p.YellowSelectImg.get()},
    };
    for (const Case& c : cases) {
        p.buttonClick(c.value);
        EXPECT_EQ(app.gm().colorSelection, c.colour);
        // Exactly one image may be enabled, so the highlight of the previous choice must have gone
        // out.
        for (Image* image : {p.BlueSelectImg.get(), p.RedSelectImg.get(), p.GreenSelectImg.get(), p.YellowSelectImg.get()})
            EXPECT_EQ(image->enabled(), image == c.lit) << c.value;
    }
    EXPECT_EQ(app.gm().BetAmount, 50);
    p.DecreaseBid();
    EXPECT_EQ(app.gm().BetAmount, 50);
    // Five presses reach 1000; the remaining two must leave it there.
    for (int i = 0; i < 7; ++i) p.IncreaseBid();
    EXPECT_EQ(app.gm().BetAmount, 1000);
    EXPECT_FALSE(p.PlusButton->interactable);
    panel->SetActive(false);
    // Hiding resets the position in the list at once, while the chosen amount survives until the
    // panel is shown again.
    EXPECT_EQ(p.currentBidIndex, 0);
    EXPECT_EQ(app.gm().BetAmount, 1000);
    panel->SetActive(true);
    EXPECT_EQ(app.gm().BetAmount, 50);
    EXPECT_EQ(p.bidText->text, "50");
}

TEST(SelectSingleBet, ChoosingAnOptionLocksBothAndOpensItsPlus) {
    LobbyApp app;
    ObjectRef panel = app.object("Bets");
    auto& s = panel->AddComponent<SelectSingleBet>();
    s.toggle1 = &app.object("T1", true, panel)->AddComponent<Toggle>();
    s.toggle2 = &app.object("T2", true, panel)->AddComponent<Toggle>();
    s.panel1plusBtn = &app.button("P1", panel);
    s.panel2plusBtn = &app.button("P2", panel);
    s.panel1plusBtn->interactable = s.panel2plusBtn->interactable = false;
    // Switched on before the first frame, so the check after the step shows that the panel clears
    // a toggle left on in the scene.
    s.toggle1->setIsOn(true);
    app.step();
    EXPECT_FALSE(s.toggle1->isOn());
    s.Toggle2BtnClick();
    EXPECT_TRUE(s.toggle2->isOn());
    EXPECT_FALSE(s.toggle1->isOn());
    // The choice is final until ResetBtns(): both toggles lock, and only the chosen option's plus
    // button opens.
    EXPECT_FALSE(s.toggle1->interactable);
    EXPECT_FALSE(s.toggle2->interactable);
    EXPECT_TRUE(s.panel2plusBtn->interactable);
    EXPECT_FALSE(s.panel1plusBtn->interactable);
    // Undoes all of it: the choice is cleared, both toggles are usable again and the plus button
    // is locked.
    s.ResetBtns();
    EXPECT_FALSE(s.toggle2->isOn());
    EXPECT_TRUE(s.toggle1->interactable && s.toggle2->interactable);
    EXPECT_FALSE(s.panel2plusBtn->interactable);
}

TEST(SelectedTabluButtonClicked, AFixedTableChecksMainCoinsThenPlaysOfflineOrOnline) {
    // The fee is compared with the main coins alone: 40 coins with 100 bonus fall short of 50.
    // With enough coins, offline play loads the match scene and online play asks for a random
    // join.
    struct Case {
        const char* name;
        int coins, bonus;
        bool offline, started;
        bool dialog, scene, random;
    } cases[] = {
        {"main coins short (bonus does not count)", 40, 100, false, false, true, false, false},
        {"online starts random matchmaking", 50, 0, false, false, false, false, true},
        {"offline loads the match", 50, 0, true, false, false, true, false},
        {"offline once started loads nothing", 50, 0, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyApp app;
        Matching matching(app);
        bool loaded = false;
        app.engine.RegisterScene("GameScene", [&](Engine&) { loaded = true; });
        app.gm().dialog = app.object("NotEnoughCoins", false);
        ObjectRef o = app.object("Table50");
        auto& button = o->AddComponent<Button>();
        bool other = false;
        // Added before the table component, which must replace the handlers already on the button;
        // the flag staying false after the click proves it.
        button.onClick.add([&] { other = true; });
        auto& table = o->AddComponent<SelectedTabluButtonClicked>();
        table.tableNumber = 2;
        table.fee = 50;
        // The component takes over the button by the end of this frame, so the click has to come
        // after it.
        app.step();
        app.setBalance(c.coins, c.bonus);
        app.gm().offlineMode = c.offline;
        // With the match already started, an offline click must not load the scene a second time.
        app.gm().gameSceneStarted = c.started;
        button.Click();
        // Gives a requested scene load a frame to go through before the loaded flag is read.
        app.step();
        EXPECT_FALSE(other);
        // Checked in the refused case too: the player count and the scene name are set whether or
        // not the coins suffice.
        EXPECT_EQ(app.gm().requiredPlayers, 2);
        EXPECT_EQ(app.gm().GameScene, "GameScene");
        EXPECT_EQ(shown(app.gm().dialog), c.dialog);
        EXPECT_EQ(loaded, c.scene);
        EXPECT_EQ(matching.joins.size(), c.random ? 1u : 0u);
        // The amount is compared only where the coins were enough; the refused case makes no
        // statement about it.
        if (!c.dialog) {
            EXPECT_EQ(app.gm().BetAmount, 50);
        }
    }
}

}  // namespace
}  // namespace ludo::test
