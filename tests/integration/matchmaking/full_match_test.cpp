// Two humans on two client apps and two bots play a whole match over the real services on
// loopback: sign-in at the player-data service, matchmaking on the realtime server, the match
// scene, every turn, the result.
#include <gtest/gtest.h>

#include "match/auto_player.h"
#include "platform/net/client_transport.h"
#include "platform/net/server_connection.h"
#include "platform/services/room/room_client.h"
#include "match/game_finish_window_controller.h"
#include "match/game_gui_controller.h"
#include "rules/ludo_pawn_controller.h"
#include "scenes/game_scene.h"
#include "matchmaking/matchmaking_world.h"

using namespace ludo;
using namespace ludo::testing;

namespace {

// Plays one match on two engines and compares what each shows, using a text form of the board as
// the yardstick. Each client is set up before login with its own room client, a recorder for its
// scene objects and an automatic player. The test then steps both engines by the same amount,
// stores a board for every turn given, and compares the boards, the seats and the finishing order.
// A board reads like "p1:0,5,;", with the seats in table order and each pawn's position after the
// seat's id.
std::string boardOf(const GameGUIController& table) {
    std::string sig;
    for (const auto& seat : table.playerObjects) {
        sig += seat->id + ":";
        for (ObjectRef pawn : seat->pawns) sig += std::to_string(pawn->GetComponent<LudoPawnController>()->currentPosition) + ",";
        sig += ";";
    }
    return sig;
}

}  // namespace

TEST(FullMatch, TwoHumansAndTwoBotsPlayToTheEndWithTheSameBoardsAndResult) {
    MatchmakingWorld world;
    // Sized for both clients up front, since each scene builder writes to its own index later,
    // when the scene loads.
    std::vector<GameSceneObjects> scenes(2);
    int next = 0;
    world.prepareClient = [&](MatchmakingWorld::Client& c) {
        // Numbers the clients in the order they are added, so a is 0 and b is 1, matching
        // world.client(i) below. The scene builder copies the index because it runs long after
        // this function has returned.
        const int index = next++;
        // The match runs on virtual time many times faster than the wall clock, which the
        // server's network keeps: stretch the client's silence and ping timings to match.
        Engine* e = c.engine.get();
        net::ConnectionTimings timings;
        timings.connectTimeoutSeconds = 600;
        timings.silenceTimeoutSeconds = 3600;
        timings.pingIntervalSeconds = 20;
        // The room client takes its time from the engine, so its timeouts count virtual seconds.
        // The lambda holds a plain pointer, which stays valid only as long as the engine does.
        auto room = std::make_shared<RoomClient>(net::enetTransportFactory(), [e] { return e->time(); }, e->log(), timings);
        e->addServiced(room);
        e->Instance<Services>().room = room;
        c.engine->RegisterScene("GameScene", [&scenes, index](Engine& sceneEngine) { scenes[static_cast<std::size_t>(index)] = BuildGameScene(sceneEngine); });
        ObjectRef player = c.engine->CreateObject("AutoPlayer");
        player->AddComponent<AutoPlayer>().thinkSeconds = 0.1;
        player->DontDestroyOnLoad();
    };
    auto& a = world.addClient();
    auto& b = world.addClient();
    ASSERT_TRUE(world.loginToLobby(a));
    ASSERT_TRUE(world.loginToLobby(b));
    for (auto* c : {&a, &b}) MatchmakingWorld::chooseTable(*c, MyGameMode::Quick, MyGameType::FourPlayer, 50);
    a.pfm().startRandomGame();
    // Gives A time to open its room, so that B's search finds it and both humans end up at one
    // table.
    world.runFor(0.5);
    b.pfm().startRandomGame();
    // Is null until that client's scene has been built, so the wait below tests both pointers
    // before it reads anything through them.
    auto table = [&](int i) { return scenes[static_cast<std::size_t>(i)].table.get(); };
    ASSERT_TRUE(world.runUntil([&] { return table(0) && table(1) && table(0)->AllPlayersReady && table(1)->AllPlayersReady; }, 60));

    std::vector<std::string> seatsA, seatsB;
    for (const auto& s : table(0)->playerObjects) seatsA.push_back(s->id);
    for (const auto& s : table(1)->playerObjects) seatsB.push_back(s->id);
    EXPECT_EQ(seatsA, seatsB);
    int bots = 0;
    for (const auto& s : table(0)->playerObjects) bots += s->isBot;
    EXPECT_EQ(bots, 2);

    // Play on, a little real time per frame for the network; compare the boards turn by turn.
    std::vector<std::vector<std::string>> turnBoards(2);
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!(table(0)->FinishWindowActive && table(1)->FinishWindowActive) &&
           std::chrono::steady_clock::now() < realEnd) {
        // Both engines move 0.05 s per pass while the sleep takes about 0.0003 s, so virtual time
        // can run over a hundred times faster than the network's clock.
        for (int i = 0; i < 2; ++i) world.client(static_cast<std::size_t>(i)).engine->Step(0.05);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        // Fills the list up to the turn count, so entry t always belongs to turn t + 1. If one
        // step gives two turns, the same board is stored twice and the later entries keep their
        // places.
        for (int i = 0; i < 2; ++i)
            while (static_cast<int>(turnBoards[static_cast<std::size_t>(i)].size()) < table(i)->turnsGiven)
                turnBoards[static_cast<std::size_t>(i)].push_back(boardOf(*table(i)));
    }
    // One client may be a turn ahead when the loop ends, so only turns that both have recorded are
    // compared. The check for more than 20 keeps a match that never got going from passing with
    // nothing compared.
    const std::size_t turns = std::min(turnBoards[0].size(), turnBoards[1].size());
    EXPECT_GT(turns, 20u);
    // Comes before the finish check, so if the boards drift apart the failure names the first
    // differing turn and not just a match that did not end.
    for (std::size_t t = 0; t < turns; ++t) ASSERT_EQ(turnBoards[0][t], turnBoards[1][t]) << "turn " << t + 1;
    ASSERT_TRUE(table(0)->FinishWindowActive && table(1)->FinishWindowActive)
        << "turns " << table(0)->turnsGiven << "/" << table(1)->turnsGiven << ", current seat "
        << table(0)->currentPlayerIndex << "/" << table(1)->currentPlayerIndex << ", finished "
        << table(0)->FinishWindowActive << "/" << table(1)->FinishWindowActive << ", boards "
        << boardOf(*table(0)) << " | " << boardOf(*table(1));
    std::vector<std::string> placesA, placesB;
    for (const auto& p : table(0)->playersFinished) placesA.push_back(p->id);
    for (const auto& p : table(1)->playersFinished) placesB.push_back(p->id);
    EXPECT_EQ(placesA, placesB);
    // Two empty lists would also be equal, so this makes the comparison above count.
    EXPECT_FALSE(placesA.empty());
}
