// Two humans on two client apps and two bots play a whole match over the real services on
// loopback: sign-in at the player-data service, matchmaking on the realtime server, the match
// scene, every turn, the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "match/auto_player.h"
#include "platform/net/client_transport.h"
#include "platform/net/server_connection.h"
#include "platform/services/room/room_client.h"
#include "match/game_finish_window_controller.h"
#include "match/game_gui_controller.h"
#include "rules/game_dice_controller.h"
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

// The walks and rolls still playing on a client's board ("" when none). A turn begins on a
// settled board on every client: what plays out after the hand-over would count as the next seat's.
std::string stillPlaying(const GameGUIController& table) {
    std::string playing;
    for (std::size_t seat = 0; seat < table.playerObjects.size(); ++seat) {
        const auto& po = table.playerObjects[seat];
        for (std::size_t i = 0; i < po->pawns.size(); ++i)
            if (const SceneObject* pawn = po->pawns[i].get(); pawn && pawn->GetComponent<LudoPawnController>()->isWalking())
                playing += "walk " + std::to_string(seat) + "/" + std::to_string(i) + " ";
        if (const SceneObject* d = po->dice.get())
            if (const auto* dice = d->GetComponent<GameDiceController>(); dice && dice->diceAnim && dice->diceAnim->activeSelf())
                playing += "roll " + std::to_string(seat) + " ";
    }
    return playing;
}

}  // namespace

// Two humans on two client apps and two bots seated at one Quick four-player table.
class FullMatch : public ::testing::Test {
protected:
    MatchmakingWorld world;
    std::vector<GameSceneObjects> scenes{2};
    // The board of each client at the start of each of its turns.
    std::vector<std::vector<std::string>> turnBoards{2};
    // Turn starts that found a walk or a roll still playing.
    std::vector<std::string> unsettledStarts;

    GameGUIController* table(int i) { return scenes[static_cast<std::size_t>(i)].table.get(); }
    Engine& engine(int i) { return *world.client(static_cast<std::size_t>(i)).engine; }
    bool over() { return table(0)->FinishWindowActive && table(1)->FinishWindowActive; }

    void SetUp() override {
        int next = 0;
        world.prepareClient = [this, &next](MatchmakingWorld::Client& c) {
            const int index = next++;
            // The match runs on virtual time many times faster than the wall clock, which the
            // server's network keeps: stretch the client's silence and ping timings to match.
            Engine* e = c.engine.get();
            net::ConnectionTimings timings;
            timings.connectTimeoutSeconds = 600;
            timings.silenceTimeoutSeconds = 3600;
            timings.pingIntervalSeconds = 20;
            auto room = std::make_shared<RoomClient>(net::enetTransportFactory(), [e] { return e->time(); }, e->log(), timings);
            e->addServiced(room);
            e->Instance<Services>().room = room;
            c.engine->RegisterScene("GameScene", [this, index](Engine& sceneEngine) { scenes[static_cast<std::size_t>(index)] = BuildGameScene(sceneEngine); });
            ObjectRef player = c.engine->CreateObject("AutoPlayer");
            player->AddComponent<AutoPlayer>().thinkSeconds = 0.1;
            player->DontDestroyOnLoad();
        };
        auto& a = world.addClient();
        auto& b = world.addClient();
        world.prepareClient = nullptr;
        ASSERT_TRUE(world.loginToLobby(a));
        ASSERT_TRUE(world.loginToLobby(b));
        for (auto* c : {&a, &b}) MatchmakingWorld::chooseTable(*c, MyGameMode::Quick, MyGameType::FourPlayer, 50);
        a.pfm().startRandomGame();
        world.runFor(0.5);
        b.pfm().startRandomGame();
        ASSERT_TRUE(world.runUntil([&] { return table(0) && table(1) && table(0)->AllPlayersReady && table(1)->AllPlayersReady; }, 60));

        std::vector<std::string> seatsA, seatsB;
        for (const auto& s : table(0)->playerObjects) seatsA.push_back(s->id);
        for (const auto& s : table(1)->playerObjects) seatsB.push_back(s->id);
        ASSERT_EQ(seatsA, seatsB);
        int bots = 0;
        for (const auto& s : table(0)->playerObjects) bots += s->isBot;
        ASSERT_EQ(bots, 2);
    }

    // After a frame of client i: the board for each turn it began, and whether that board was settled.
    void recordTurns(int i) {
        auto& boards = turnBoards[static_cast<std::size_t>(i)];
        const bool began = static_cast<int>(boards.size()) < table(i)->turnsGiven;
        while (static_cast<int>(boards.size()) < table(i)->turnsGiven) boards.push_back(boardOf(*table(i)));
        if (began)
            if (std::string playing = stillPlaying(*table(i)); !playing.empty())
                unsettledStarts.push_back("client " + std::to_string(i) + " turn " + std::to_string(boards.size()) + ": " + playing);
    }

    // Both clients went through the same boards turn by turn, each turn from a settled board,
    // and agree on the result.
    void expectSameMatch() {
        EXPECT_TRUE(unsettledStarts.empty()) << unsettledStarts.size() << " unsettled turn starts, the first "
                                             << unsettledStarts.front();
        const std::size_t turns = std::min(turnBoards[0].size(), turnBoards[1].size());
        EXPECT_GT(turns, 20u);
        for (std::size_t t = 0; t < turns; ++t) ASSERT_EQ(turnBoards[0][t], turnBoards[1][t]) << "turn " << t + 1;
        ASSERT_TRUE(over()) << "turns " << table(0)->turnsGiven << "/" << table(1)->turnsGiven << ", current seat "
                            << table(0)->currentPlayerIndex << "/" << table(1)->currentPlayerIndex << ", finished "
                            << table(0)->FinishWindowActive << "/" << table(1)->FinishWindowActive << ", boards "
                            << boardOf(*table(0)) << " | " << boardOf(*table(1));
        std::vector<std::string> placesA, placesB;
        for (const auto& p : table(0)->playersFinished) placesA.push_back(p->id);
        for (const auto& p : table(1)->playersFinished) placesB.push_back(p->id);
        EXPECT_EQ(placesA, placesB);
        EXPECT_FALSE(placesA.empty());
    }
};

TEST_F(FullMatch, TwoHumansAndTwoBotsPlayToTheEndWithTheSameBoardsAndResult) {
    // Play on, a little real time per frame for the network; compare the boards turn by turn.
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!over() && std::chrono::steady_clock::now() < realEnd) {
        for (int i = 0; i < 2; ++i) engine(i).Step(0.05);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        for (int i = 0; i < 2; ++i) recordTurns(i);
    }
    expectSameMatch();
}

// A client that misses frames hears a whole turn of the other human at once: his rolls, his moves
// and his hand-over to a bot. Each move must land before the next begins (a cut walk skips its
// capture), and the bot's turn must wait for the last walk's arrival, or that arrival counts as
// the bot's move; either way the boards part.
TEST_F(FullMatch, AClientThatHearsAWholeTurnInOneFrameHandsItOnOnlyOnceItHasPlayedOut) {
    // The sender is a human whom a bot follows: with two of each, one of them is.
    int sender = -1;
    for (int i = 0; i < 2 && sender < 0; ++i) {
        const int seats = static_cast<int>(table(i)->playerObjects.size());
        if (table(i)->playerObjects[static_cast<std::size_t>((table(i)->myIndex + 1) % seats)]->isBot) sender = i;
    }
    ASSERT_GE(sender, 0);
    const int late = 1 - sender;
    const int senderSeat = table(sender)->myIndex;

    std::vector<std::uint8_t> heard;
    auto token = world.client(static_cast<std::size_t>(late)).room().addEventHandler(
        [&heard](std::uint8_t code, const EventContent&, int) { heard.push_back(code); });
    auto heardCode = [&heard](auto code) { return std::find(heard.begin(), heard.end(), eventCode(code)) != heard.end(); };

    // Each turn of the sender, the late client stops from the moment it too sees the sender to
    // move until the sender has handed on; then one frame of it hears all of that turn.
    int walksHeardWithHandOver = 0;
    int framesWithSeveralMoves = 0;
    bool holding = false;
    int framesSinceHandOver = 0;
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!over() && std::chrono::steady_clock::now() < realEnd) {
        engine(sender).Step(0.05);
        const bool senderToMove = table(sender)->currentPlayerIndex == senderSeat;
        if (!holding) {
            holding = senderToMove && table(late)->currentPlayerIndex == senderSeat;
            framesSinceHandOver = 0;
        } else if (!senderToMove && ++framesSinceHandOver >= 3) {
            holding = false;
            // Time for the server to pass the turn's messages on.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!holding) {
            heard.clear();
            engine(late).Step(0.05);
            if (heardCode(EnumPhoton::NextPlayerTurn) && heardCode(EnumGame::PawnMove)) ++walksHeardWithHandOver;
            if (std::count(heard.begin(), heard.end(), eventCode(EnumGame::PawnMove)) > 1) ++framesWithSeveralMoves;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        for (int i = 0; i < 2; ++i) recordTurns(i);
    }
    // The hold did what it is for: frames that heard a move and the hand-over after it together,
    // and frames that heard more than one move (a six and the move after it).
    EXPECT_GT(walksHeardWithHandOver, 0);
    EXPECT_GT(framesWithSeveralMoves, 0);
    expectSameMatch();
}
