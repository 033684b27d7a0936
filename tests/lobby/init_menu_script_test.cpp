// The main menu: its start, the table screens it opens and the back key's quit window.
#include <gtest/gtest.h>

#include <optional>

#include "ads/admob_manager.h"
#include "foundations/pref_manager.h"
#include "platform/services/ad_network.h"
#include "lobby/init_menu_script.h"
#include "lobby/lobby_fixture.h"
#include "lobby/quit_on_escape_or_back.h"

namespace ludo::test {
namespace {

// Drives the main menu script on a virtual clock and checks what it leaves in the game manager,
// the settings, the ads and the screens. buildMenu creates the screens hidden, hands them to the
// script and normally runs one frame, in which the script starts. Tests then call the script's
// methods, dispatch profile events or press the back key, stepping frames where the result depends
// on time. The references have to be set before that first frame, because the start already uses
// them.
struct Menu {
    InitMenuScript* script = nullptr;
    GameConfigrationController *two = nullptr, *four = nullptr, *priv = nullptr, *free = nullptr;
    ObjectRef playerMatchHide, deposit;
};

// With firstFrame false the caller must step the engine itself; the scene loader below does this,
// since it builds the menu while the scene is being loaded.
Menu buildMenu(LobbyApp& app, bool firstFrame = true) {
    Menu m;
    m.two = &app.tableScreen("TwoPlayer", false);
    m.four = &app.tableScreen("FourPlayer", false);
    m.priv = &app.tableScreen("Private", false);
    // The free-play screen gets the two player-count markers in place of plus, minus and bid
    // label, so it has no steps to reset.
    m.free = &app.tableScreen("FreePlay", true);
    m.playerMatchHide = app.object("PlayerMatchHide", false);
    m.deposit = app.object("Deposit", false);
    ObjectRef matching = app.object("MatchPlayer");
    // A scale other than 1 makes it visible that the menu's start puts the matching screen back to
    // full size.
    matching->rect().scale = {0.2f, 0.2f};
    auto& s = app.object("Menu")->AddComponent<InitMenuScript>();
    s.GameConfigurationScreenTwoPlayer = m.two->objectRef();
    s.GameConfigurationScreenFourPlayer = m.four->objectRef();
    s.PrivateConfigurationScreen = m.priv->objectRef();
    s.FreePlayConfigurationScreen = m.free->objectRef();
    s.PlayerMatchHide = m.playerMatchHide;
    s.depositPopupScreen = m.deposit;
    s.matchPlayer = matching;
    s.MatchPlayersCanvas = matching;
    s.playerName = &app.object("Name")->AddComponent<Label>();
    m.script = &s;
    if (firstFrame) app.step();
    return m;
}

TEST(InitMenuScript, StartRegistersTheMenuHidesTheMatchingScreenAndShowsTheStoredName) {
    LobbyApp app;
    app.engine.settings().SetString(StaticStrings::Username, "Asha");
    // A stored 1 means muted: the start test expects a global volume of 0 from it.
    PrefManager::Instance(app.engine).UpdateIntPref(StaticStrings::SoundsKey, 1);
    // Set to true beforehand, so that the false found later must come from the menu's start.
    app.gm().isFreePlay = true;
    Menu m = buildMenu(app);
    EXPECT_EQ(m.script->playerName->text, "Asha");
    EXPECT_FALSE(shown(m.script->matchPlayer));
    EXPECT_EQ(m.script->matchPlayer->rect().scale.x, 1.0f);
    EXPECT_EQ(app.gm().matchPlayerObject, m.script->matchPlayer);
    EXPECT_EQ(app.gm().initMenuScript.get(), m.script);
    EXPECT_FALSE(app.gm().isFreePlay);
    EXPECT_EQ(app.engine.audio().globalVolume(), 0.0f);
    // No winner record was stored here, so the start must not report one.
    EXPECT_EQ(app.winnerReports, 0);
}

TEST(InitMenuScript, AStoredWinnerRecordIsReportedOnceOnEveryMenuStart) {
    LobbyApp app;
    PrefManager::Instance(app.engine)
        .UpdateCustomPref(StaticStrings::WinData, std::optional<WinApiData>(WinApiData{"18", "7", "room-1"}));
    // Each load builds a new menu through this callback, so the script starts again although the
    // engine and its settings stay the same.
    app.engine.RegisterScene("MenuScene", [&app](Engine&) { buildMenu(app, false); });
    for (int start = 1; start <= 3; ++start) {
        app.engine.LoadScene("MenuScene");
        app.step();
        app.step();
        // The expected count equals the number of loads: 1, 2, then 3. Reporting does not empty
        // the record, so it goes out again until something else clears it.
        EXPECT_EQ(app.winnerReports, start);
    }
    // Answered: the record is emptied and the next start reports nothing.
    PrefManager::Instance(app.engine).UpdateCustomPref(StaticStrings::WinData, std::optional<WinApiData>());
    app.engine.LoadScene("MenuScene");
    // 0.1 seconds is longer than the two frames after the earlier loads, so a late report would
    // still be counted.
    app.runFor(0.1);
    EXPECT_EQ(app.winnerReports, 3);
}

TEST(InitMenuScript, ShowGameConfigurationOpensTheScreenOfTheIndex) {
    struct Case {
        int index;
        bool freePlay;
        MyGameType type;
        int screen;  // 0–3 into two, four, private, free; -1 none
    } cases[] = {
        {0, false, MyGameType::TwoPlayer, 0},
        {1, false, MyGameType::FourPlayer, 1},
        {2, false, MyGameType::Private, 2},
        {3, true, MyGameType::TwoPlayer, 3},
        {4, false, MyGameType::FourPlayer, -1},
        {-1, false, MyGameType::FourPlayer, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        LobbyApp app;
        Menu m = buildMenu(app);
        // Starts from the opposite of the expected value, so the check proves that the call wrote
        // the flag. Even the indexes 4 and -1, which open nothing, clear it.
        app.gm().isFreePlay = !c.freePlay;
        // FourPlayer is also what the rows for 4 and -1 expect, because an index without a screen
        // leaves the game type alone.
        app.gm().MyGameType = MyGameType::FourPlayer;
        m.script->ShowGameConfiguration(c.index);
        EXPECT_EQ(app.gm().isFreePlay, c.freePlay);
        EXPECT_EQ(app.gm().MyGameType, c.type);
        GameConfigrationController* screens[] = {m.two, m.four, m.priv, m.free};
        // With screen -1 no i matches, so all four screens must be hidden.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(shown(screens[i]->objectRef()), i == c.screen) << i;
        EXPECT_EQ(m.script->GCcontroller.get(), c.screen < 0 ? nullptr : screens[c.screen]);
    }
}

TEST(InitMenuScript, TheMenuHidesTheBannerAndATableScreenPlaysAVideo) {
    LobbyApp app;
    auto network = std::make_shared<RecordingAdNetwork>();
    // The ad manager is set up before the menu is built, so that its banner already exists when
    // the menu starts and hides it.
    auto& admob = app.object(AdmobManager::TypeName)->AddComponent<AdmobManager>(network);
    AdsResponse config;
    config.banner_key = "banner";
    config.rewarded = "video";
    admob.Init(config);
    Menu m = buildMenu(app);
    EXPECT_TRUE(network->ads.at(admob.bannerView).hidden);
    network->loaded(admob.rewardBasedVideo);
    // The id is copied before the screen opens, so the check reads the video that was loaded even
    // if the manager's field changes afterwards.
    const AdId video = admob.rewardBasedVideo;
    m.script->ShowGameConfiguration(0);
    EXPECT_EQ(network->ads.at(video).shows, 1);
    EXPECT_TRUE(shown(m.two->objectRef()));
}

TEST(InitMenuScript, OpenBuyCoinDirectlyHidesTheTableScreensAndShowsTheDeposit) {
    LobbyApp app;
    Menu m = buildMenu(app);
    // Opens a table screen first, so that there is something for the deposit call to hide.
    m.script->ShowGameConfiguration(1);
    m.script->openBuyCoinDirectly();
    EXPECT_FALSE(shown(m.four->objectRef()));
    EXPECT_TRUE(shown(m.deposit));
}

// Back presses at the given times (seconds after the first), with one screen open before.
TEST(InitMenuScript, TheBackKeyWindow) {
    // A back press opens a window: a second press inside it quits, and otherwise its end closes
    // one open thing, the table screen before the panel. The rows place that end between 0.75 and
    // 0.9 seconds after the press. With both open and presses at 0 and 1.0, the first window
    // closes the table screen; at 1.5 the panel is still shown, and by 2.0 the second window has
    // closed it.
    struct Case {
        const char* name;
        int open;  // ShowGameConfiguration index, -1 none
        bool matchHideShown;
        std::vector<double> presses;
        // Seconds after the start at which the state is checked; a quit ends the run earlier.
        double lookAt;
        bool quit;
        bool screenShown;
        bool matchHideAfter;
    } cases[] = {
        {"twice within the window quits", 0, false, {0, 0.5}, 1.5, true, true, false},
        {"twice just inside the window quits", 1, false, {0, 0.75}, 1.5, true, true, false},
        {"once closes the open table screen after the window", 0, false, {0}, 0.9, false, false, false},
        {"the screen stays open during the window", 2, false, {0}, 0.7, false, true, false},
        {"the free-play screen closes too", 3, false, {0}, 0.9, false, false, false},
        {"one press closes only the first thing open", 1, true, {0}, 0.9, false, false, true},
        {"with no table screen the panel closes", -1, true, {0}, 0.9, false, false, false},
        {"with nothing open nothing changes", -1, false, {0}, 1.5, false, false, false},
        {"a press after the window opens a new one", 0, true, {0, 1.0}, 1.5, false, false, true},
        {"the second window steps back once more", 0, true, {0, 1.0}, 2.0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyApp app;
        Menu m = buildMenu(app);
        if (c.open >= 0) m.script->ShowGameConfiguration(c.open);
        if (c.matchHideShown) m.playerMatchHide->SetActive(true);
        app.step();
        // Null when the row opened no table screen, hence the guards on open further down.
        GameConfigrationController* open = m.script->GCcontroller.get();
        if (open && open->steps()) {
            // Raising the bid once makes minus usable, so the reset on closing can be told apart
            // from the initial state.
            open->IncreaseBid();
            ASSERT_TRUE(open->MinusButton->interactable);
        }
        const double start = app.engine.time();
        std::size_t next = 0;
        // The tolerance absorbs rounding, since ten frames of 0.05 may add up to slightly less
        // than 0.5 and would otherwise delay a press by a frame.
        while (app.engine.time() - start < c.lookAt - 1e-9 && !app.engine.quitRequested()) {
            if (next < c.presses.size() && app.engine.time() - start >= c.presses[next] - 1e-9) {
                app.pressBack();
                // Moving on after each press means at most one press per frame, so two presses are
                // seen as two.
                ++next;
            }
            app.step(0.05);
        }
        EXPECT_EQ(app.engine.quitRequested(), c.quit);
        if (open) {
            EXPECT_EQ(shown(open->objectRef()), c.screenShown);
            // Closing a stepping screen resets its plus and minus.
            if (!c.screenShown && open->steps()) {
                EXPECT_TRUE(open->PlusButton->interactable);
                EXPECT_FALSE(open->MinusButton->interactable);
            }
        }
        EXPECT_EQ(shown(m.playerMatchHide), c.matchHideAfter);
        // After a quit the loop stopped before lookAt, so the comparison with the window below
        // would use a time that was never reached.
        if (!c.quit) {
            // A press stays pending exactly while its window runs.
            EXPECT_EQ(m.script->clickedBefore, c.presses.back() + InitMenuScript::kQuitWindowSeconds > c.lookAt);
        }
    }
}

TEST(InitMenuScript, PlayOfflineAndBackToMenuSetTheFlags) {
    LobbyApp app;
    Menu m = buildMenu(app);
    // Set beforehand so that the test can see playOffline clear it.
    app.gm().inviteFriendActivated = true;
    m.script->playOffline();
    EXPECT_TRUE(app.gm().offlineMode);
    EXPECT_TRUE(app.gm().roomOwner);
    EXPECT_FALSE(app.gm().inviteFriendActivated);
    m.script->backToMenuFromTableSelect();
    EXPECT_FALSE(app.gm().offlineMode);
}

TEST(InitMenuScript, ProfileEventsUpdateTheNameAndPictureOnlyWhileShown) {
    LobbyApp app;
    Menu m = buildMenu(app);
    m.script->playerAvatar = &app.object("Avatar")->AddComponent<Image>();
    ProfileData profile;
    profile.name = "Ravi";
    MyEventManager::Instance(app.engine).OnProfileUpdated.Dispatch(profile);
    EXPECT_EQ(m.script->playerName->text, "Ravi");
    // An update with an empty name must not blank the label, so the earlier name stays.
    profile.name.clear();
    MyEventManager::Instance(app.engine).OnProfileUpdated.Dispatch(profile);
    EXPECT_EQ(m.script->playerName->text, "Ravi");
    app.gm().avatarMy = Picture::make(2, 2, Color{1, 2, 3, 255}, "mine");
    // The event carries no picture; the script takes it from avatarMy, which therefore has to be
    // set before the dispatch.
    MyEventManager::Instance(app.engine).OnProfilePictureUpdated.Dispatch();
    EXPECT_EQ(m.script->playerAvatar->picture, app.gm().avatarMy);
    // A hidden menu no longer reacts to the event, so the next name must not arrive.
    m.script->gameObject().SetActive(false);
    profile.name = "Other";
    MyEventManager::Instance(app.engine).OnProfileUpdated.Dispatch(profile);
    EXPECT_EQ(m.script->playerName->text, "Ravi");
}

TEST(InitMenuScript, AnEmptyReferralCodeAsksForOneAndSendsNothing) {
    LobbyApp app;
    Menu m = buildMenu(app);
    m.script->NewReferralCode = &app.object("Code")->AddComponent<InputField>();
    m.script->AddReferCode();
    // Comparing the whole list also shows that neither the menu's start nor the call posted any
    // other message.
    EXPECT_EQ(app.messages, std::vector<std::string>{"Please enter a referal code!"});
}

// A missing success still counts as parsed and leaves the text empty, while an array or plain HTML
// is refused.
TEST(InitMenuScript, TheReferralAnswerIsReadWithSuccessAsTextOrNumber) {
    struct Case {
        const char* body;
        bool parsed;
        std::string success, message;
    } cases[] = {
        {R"({"success":"1","message":"ok"})", true, "1", "ok"},
        {R"({"success":1,"message":"ok"})", true, "1", "ok"},
        {R"({"success":0,"message":"Invalid refer code"})", true, "0", "Invalid refer code"},
        {R"({"message":"no success"})", true, "", "no success"},
        {R"([1,2])", false, "", ""},
        {"<html>", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Fresh for each row, so a refused body must leave both fields empty and nothing carries
        // over from the row before.
        InitMenuScript::DetailsUpdateRequest answer;
        EXPECT_EQ(InitMenuScript::parseDetailsUpdateRequest(c.body, answer), c.parsed);
        EXPECT_EQ(answer.success, c.success);
        EXPECT_EQ(answer.message, c.message);
    }
}

TEST(QuitOnEscapeOrBack, TheFirstBackPressQuits) {
    LobbyApp app;
    app.object("Scene")->AddComponent<QuitOnEscapeOrBack>();
    // Half a second without a key shows that the component does not quit by itself. Unlike the
    // menu, it then needs no second press.
    app.runFor(0.5);
    EXPECT_FALSE(app.engine.quitRequested());
    app.pressBack();
    app.step();
    EXPECT_TRUE(app.engine.quitRequested());
}

}  // namespace
}  // namespace ludo::test
