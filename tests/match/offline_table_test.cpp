/*
 * Plays matches against computer players in a single engine and checks the table, the result
 * window, the picture panels and the player menu. The fixture prepares the table, loads the scene,
 * steps until its components have started and then adds a player that acts by itself. The tests
 * work on the scene objects captured while the scene was built. Listeners added before the load
 * count bids and winner reports, and both counts have to stay at zero offline.
 */
#include <gtest/gtest.h>

#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "match/auto_player.h"
#include "match/game_finish_window_controller.h"
#include "match/game_gui_controller.h"
#include "match/offline_table.h"
#include "match/player_avatar_controller.h"
#include "match/player_info_controller.h"
#include "scenes/game_scene.h"

using namespace ludo;

namespace {

// Members are destroyed in reverse order, so scene goes before the engine its objects came from.
// The scene builder and both listeners capture this, so an OfflineGame has to stay at the address
// where it was constructed.
struct OfflineGame {
    Engine engine;
    GameSceneObjects scene;
    int bids = 0, wins = 0;
    explicit OfflineGame(int seats, MyGameMode mode, std::uint64_t seed) {
        // Seeding comes first, so whatever the set-up draws from the engine already follows the
        // given seed.
        engine.random().seed(seed);
        engine.RegisterScene("GameScene", [this](Engine& e) { scene = BuildGameScene(e); });
        auto& events = MyEventManager::Instance(engine);
        events.MakeBid.AddListener(MyEvent<BidData&>::Listener::Keyed(this, [this](BidData&) { ++bids; }));
        events.WinnerAPI.AddListener(MyEvent<WinApiData&>::Listener::Keyed(&wins, [this](WinApiData&) { ++wins; }));
        OfflineTableOptions options;
        options.seats = seats;
        options.mode = mode;
        PrepareOfflineTable(engine, options);
        engine.LoadScene("GameScene");
        engine.Step();  // the scene loads at the end of this frame
        engine.Step();  // and its components start in this one
        engine.CreateObject("AutoPlayer")->AddComponent<AutoPlayer>().thinkSeconds = 0.05;
    }
    GameGUIController& table() { return *scene.table; }
};

}  // namespace

TEST(OfflineTable, SeatsComputerPlayersAndPlaysToTheResultWindow) {
    struct Case {
        int seats;
        MyGameMode mode;
    } cases[] = {{2, MyGameMode::Classic}, {4, MyGameMode::Master}, {4, MyGameMode::Quick}};
    for (auto c : cases) {
        OfflineGame game(c.seats, c.mode, 7);
        auto& table = game.table();
        GameManager& gm = GameManager::Instance(game.engine);
        ASSERT_EQ(table.playerObjects.size(), static_cast<std::size_t>(c.seats));
        int bots = 0;
        for (const auto& seat : table.playerObjects) {
            // isBot adds 0 or 1, so a four-seat table has to reach 3, which leaves one seat for
            // the local player.
            bots += seat->isBot;
            if (seat->isBot) {
                EXPECT_NE(std::find(gm.ComputerNames.begin(), gm.ComputerNames.end(), seat->name), gm.ComputerNames.end());
            }
        }
        EXPECT_EQ(bots, c.seats - 1);
        // The limit of 4 × 3600 = 14400 simulated seconds, in steps of 1/30, makes a stalled match
        // fail here instead of hanging the run.
        EXPECT_TRUE(game.engine.RunUntil([&] { return table.FinishWindowActive; }, 4 * 3600, 1.0 / 30))
            << "seats " << c.seats;
        auto rows = game.scene.finish->shownRows();
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(game.bids, 0);  // no entry fee, no winner report offline
        EXPECT_EQ(game.wins, 0);
        EXPECT_FALSE(PrefManager::Instance(game.engine).GetCustomPref<WinApiData>("winData"));
    }
}

// Seat indices follow the sorted identifiers ("Player" sorts after "_BOT…"), so the panel tapped
// and the seat it shows differ; the window must name the player that panel shows.
TEST(OfflineTable, TappingAPictureShowsThePlayerOfThatPanel) {
    for (int seats : {2, 4}) {
        OfflineGame game(seats, MyGameMode::Classic, 7);
        auto& table = game.table();
        GameManager& gm = GameManager::Instance(game.engine);
        auto& info = *game.scene.playerInfo;
        ASSERT_EQ(table.ActivePlayers.size(), static_cast<std::size_t>(seats));
        for (std::size_t k = 0; k < table.ActivePlayers.size(); ++k) {
            auto& panel = *table.ActivePlayers[k];
            // The expected name comes from the label on the tapped panel, not from
            // playerObjects[k], because k counts panels and not seats.
            panel.Avatar->GetComponent<Button>()->Click();
            const std::string shown = panel.Name->GetComponent<Label>()->text;
            EXPECT_EQ(info.playername->GetComponent<Label>()->text, shown) << seats << " seats, panel " << k;
            // Panel 0 belongs to the local player at both table sizes; the other panels must carry
            // a different name.
            if (k == 0) EXPECT_EQ(shown, gm.nameMy);
            else EXPECT_NE(shown, gm.nameMy);
        }
    }
}

TEST(OfflineTable, PlayerMenuOpensWithoutAnAddFriendControlAndCloses) {
    OfflineGame game(2, MyGameMode::Classic, 7);
    ObjectRef menu = game.scene.playerMenu;
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->activeInHierarchy());
    game.scene.menuButton->GetComponent<Button>()->Click();
    EXPECT_TRUE(menu->activeInHierarchy());
    EXPECT_FALSE(GameManager::Instance(game.engine).friendButtonMenu->activeSelf());
    EXPECT_EQ(menu->rect().sizeDelta.y, 260);
    menu->child(menu->childCount() - 1)->GetComponent<Button>()->Click();  // Close
    // Closing gets half a second, so the check does not depend on the menu vanishing in the same
    // frame as the click.
    game.engine.RunFor(0.5);
    EXPECT_FALSE(menu->activeInHierarchy());
}
