// The scenario runner on the files in scenarios/ and on invalid input.
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/sim/match_command.h"
#include "tools/sim/scenario.h"

namespace ludo::sim {
namespace {

using nlohmann::json;

// Runs one scenario and returns its output, one parsed JSON value per line. A bad exit code is
// reported with the runner's error text but does not stop the test, so callers assert the number
// of lines before they index into them.
std::vector<json> run(const std::string& file) {
    std::ostringstream out, err;
    int rc = runScenarioFile(std::string(LUDO_RULES_SCENARIOS) + "/" + file, out, err);
    EXPECT_EQ(rc, 0) << err.str();
    std::vector<json> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

TEST(Scenario, ClassicCaptureThenPass) {
    auto lines = run("classic_capture.json");
    ASSERT_EQ(lines.size(), 4u);
    // Event 50 carries the rolled value and the table seat: a 2 by seat 0.
    EXPECT_EQ(lines[0]["sent"], json::parse(R"([[50, "2;0"]])"));
    // Pawn 0 lands on 12 and the opponent's row is all -1, which is base; 56 is a finished pawn.
    // The capture opens home for seat 0 alone and grants another roll, hence the enabled dice
    // below.
    EXPECT_EQ(lines[1]["pawns"], json::parse("[[12, 56, 56, 56], [-1, -1, -1, -1]]"));
    EXPECT_EQ(lines[1]["canEnterHome"], json::parse("[true, false]"));
    EXPECT_EQ(lines[1]["nextShotPossible"], true);
    EXPECT_EQ(lines[1]["diceEnabled"], true);
    // Event 51 carries pawn, table seat and rolled value, in that order: pawn 0 of seat 0 by 2.
    EXPECT_EQ(lines[1]["sent"], json::parse(R"([[51, "0;0;2"]])"));
    EXPECT_EQ(lines[3]["pawns"][0][0], 17);
    auto calls = lines[3]["calls"].get<std::vector<std::string>>();
    // Exactly one finish is expected, so a pass sent twice fails here as well as a missing one.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SendFinishTurn"), 1);
    EXPECT_EQ(lines[2]["turnSeat"], 0);
    EXPECT_EQ(lines[3]["turnSeat"], 1) << "the pass hands the turn to BBB";
}

TEST(Scenario, JointRefusesAnOddRoll) {
    auto lines = run("master_joint.json");
    ASSERT_EQ(lines.size(), 4u);
    // A joint is listed as seat, pawn, pawn: pawns 0 and 1 of seat 0 move as a pair, half the roll
    // each. A 3 has no whole half, which rules the pair out.
    EXPECT_EQ(lines[0]["joints"], json::parse("[[0, 0, 1]]"));
    // The joint cannot move an odd roll, so pawn 2 is the only choice and moves by itself.
    EXPECT_EQ(lines[1]["pawns"][0], json::parse("[11, 11, 33, -1]"));
    // An automatic move leaves no marker behind, so there is nothing to tap afterwards.
    EXPECT_EQ(lines[1]["highlighted"], json::array());
    EXPECT_EQ(lines[1]["sent"], json::parse(R"([[51, "2;0;3"]])"));
    EXPECT_EQ(lines[2]["sent"], json::array()) << "a tap on a pawn that is not offered does nothing";
    EXPECT_EQ(lines[3]["pawns"][0], json::parse("[11, 11, 33, -1]"));
    EXPECT_EQ(lines[3]["joints"], json::parse("[[0, 0, 1]]"));
}

TEST(Scenario, BotPlansACaptureAndPlaysItFromTheScript) {
    auto lines = run("bot_turn.json");
    ASSERT_EQ(lines.size(), 3u);
    // The bot's pawn ends on 14 and the human's row is entirely in base. Home is then open for the
    // bot's seat and still closed for the human's.
    EXPECT_EQ(lines.back()["pawns"], json::parse("[[-1, -1, -1, -1], [14, 56, 56, 56]]"));
    EXPECT_EQ(lines.back()["canEnterHome"], json::parse("[false, true]"));
    EXPECT_EQ(lines.back()["highlighted"], json::array()) << "a bot's pawns are never tappable";
}

TEST(Scenario, RemoteEventsReplayAndForeignOnesAreDropped) {
    auto lines = run("remote_events.json");
    ASSERT_EQ(lines.size(), 7u);
    // The whole list is compared, so any further table call caused by the first event would fail
    // the test.
    EXPECT_EQ(lines[0]["calls"], json::parse(R"(["PauseTimers"])"));
    // Pawn 1 of seat 3 has left base for its start square, 0. The later lines expect this same
    // row, which shows that the dropped events changed nothing.
    EXPECT_EQ(lines[3]["pawns"][3], json::parse("[-1, 0, -1, -1]"));
    EXPECT_EQ(lines[4]["pawns"][3], json::parse("[-1, 0, -1, -1]")) << "BBB cannot move DDD's pawns";
    EXPECT_EQ(lines[6]["pawns"][3], json::parse("[-1, 0, -1, -1]"));
}

// The real table hands the turn on: a remote seat's NextPlayerTurn (an integer seat, never text)
// gives the local player his turn, and his pass goes back to the remote seat.
TEST(Scenario, TheTableHandsTheTurnOn) {
    auto lines = run("hand_over.json");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["turnSeat"], 1) << "a text seat in NextPlayerTurn is dropped";
    EXPECT_EQ(lines[1]["turnSeat"], 0);
    EXPECT_EQ(lines[1]["diceEnabled"], true);
    // Only the roll is sent. With no event 51 beside it, the 3 moved no pawn and the turn goes on
    // to seat 1.
    EXPECT_EQ(lines[2]["sent"], json::parse(R"([[50, "3;0"]])"));
    EXPECT_EQ(lines[3]["turnSeat"], 1);
    EXPECT_EQ(lines[3]["currentPlayer"], 1);
    EXPECT_EQ(lines[3]["diceEnabled"], false);
    // Handing the turn around must not place anyone or open the result window at any step.
    for (const auto& line : lines) {
        EXPECT_EQ(line["playersFinished"], json::array());
        EXPECT_TRUE(line["result"].is_null());
    }
}

// The local player finishes against a bot: both are placed and the result window opens. The bot
// is listed after the local seat but sits first at the table (ids sort "_" first): the output
// keeps the scenario's seat numbers, event contents carry the table's.
TEST(Scenario, AFinishPlacesTheSeatsAndOpensTheResult) {
    auto lines = run("quick_finish.json");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["turnSeat"], 0);
    // The two numberings meet here: the local player is seat 0 in the output but seat 1 at the
    // table, so his roll of 2 goes out as "2;1".
    EXPECT_EQ(lines[0]["sent"], json::parse(R"([[50, "2;1"]])"));
    const json& end = lines[1];
    EXPECT_EQ(end["pawns"][0][0], 56);
    // One finished pawn is enough to end this game. The bot has none and still takes second place,
    // as the only seat left.
    EXPECT_EQ(end["finishedPawns"], json::parse("[1, 0]"));
    EXPECT_EQ(end["playersFinished"], json::parse("[0, 1]"));
    // Once all seats are placed nobody holds the turn, which the output shows as null rather than
    // as a seat number.
    EXPECT_TRUE(end["turnSeat"].is_null());
    EXPECT_EQ(end["result"], json::parse(R"({"places": [0, 1], "unplaced": [], "leavingEarly": false,
                                             "firstPlacePrize": 180, "secondPlacePrize": 0})"));
    auto calls = end["calls"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FinishedGame"), calls.end());
}

// A remote human's FinishedGame places him and moves the turn on past him; one naming another
// seat is dropped.
TEST(Scenario, ARemoteFinishIsPlacedAndTheTurnMovesOn) {
    auto lines = run("remote_finish.json");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["playersFinished"], json::parse("[1]"));
    // Seat 1 is finished, so the turn goes to seat 2; later it wraps round to seat 0, the local
    // player, whose dice is enabled.
    EXPECT_EQ(lines[0]["turnSeat"], 2);
    EXPECT_EQ(lines[1]["playersFinished"], json::parse("[1]")) << "BBB cannot finish for CCC";
    EXPECT_EQ(lines[2]["turnSeat"], 0);
    EXPECT_EQ(lines[2]["diceEnabled"], true);
    EXPECT_TRUE(lines[2]["result"].is_null()) << "two seats still play";
}

TEST(Scenario, InvalidInputExitsWithTwo) {
    // The first text fails to parse; the others are well-formed JSON with content the runner must
    // refuse. Among them are an unknown mode, a single seat, a repeated id, a local player who is
    // not seated, a pawn on 57 (one past the finish at 56), a joint in Classic mode, a roll of 7,
    // an unknown step, an event sent by the local player, and an unknown key. The last two give an
    // event a fraction and 4294967296, which is 2^32 and does not fit in 32 bits.
    const char* cases[] = {
        "not json",
        R"({"mode": "Fast", "seats": ["A", "B"], "local": "A", "turn": "A", "steps": []})",
        R"({"mode": "Classic", "seats": ["A"], "local": "A", "turn": "A", "steps": []})",
        R"({"mode": "Classic", "seats": ["A", "A"], "local": "A", "turn": "A", "steps": []})",
        R"({"mode": "Classic", "seats": ["A", "B"], "local": "C", "turn": "A", "steps": []})",
        R"({"mode": "Classic", "seats": ["A", "_BOT1"], "local": "A", "turn": "A", "steps": []})",
        R"({"mode": "Classic", "seats": ["A", "B"], "local": "A", "turn": "A", "pawns": [[0, 0, 0, 57], [0, 0, 0, 0]], "steps": []})",
        R"({"mode": "Classic", "seats": ["A", "B"], "local": "A", "turn": "A", "joints": [[0, 0, 1]], "pawns": [[5, 5, -1, -1], [-1, -1, -1, -1]], "steps": []})",
        R"({"mode": "Classic", "seats": ["A", "B"], "local": "A", "turn": "A", "steps": [{"roll": 7}]})",
        R"({"mode": "Classic", "seats": ["A", "B"], "local": "A", "turn": "A", "steps": [{"jump": 1}]})",
        R"({"mode": "Classic", "seats": ["A", "B"], "local": "A", "turn": "A", "steps": [{"event": [51, "1;1;1", "A"]}]})",
        R"({"mode": "Classic", "seats": ["A", "B"], "local": "A", "turn": "A", "steps": [], "extra": 1})",
        R"({"mode": "Classic", "seats": ["A", "B"], "local": "A", "turn": "A", "steps": [{"event": [172, 1.5, "B"]}]})",
        R"({"mode": "Classic", "seats": ["A", "B"], "local": "A", "turn": "A", "steps": [{"event": [172, 4294967296, "B"]}]})",
    };
    for (const char* text : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runScenario(text, out, err), kExitInvalidInput) << text;
        // The error stream must name the problem, while the output stream stays empty: a refused
        // scenario prints no partial results.
        EXPECT_NE(err.str().find("invalid scenario"), std::string::npos) << text;
        EXPECT_TRUE(out.str().empty());
    }
    std::ostringstream out, err;
    // A file that cannot be found gives the same exit code as bad content.
    EXPECT_EQ(runScenarioFile("no-such-scenario.json", out, err), kExitInvalidInput);
}

}  // namespace
// `ludo-sim match` shows its progress where it is told to and keeps the summary for the end.
TEST(SimMatch, ProgressGoesToItsOwnStreamAndTheSummaryStaysAsItWas) {
    MatchRunOptions options;
    options.seats = 2;
    options.matches = 3;
    std::ostringstream out, err, progress;
    // Progress gets a stream of its own, apart from output and errors, so each of the three can be
    // checked for text that belongs to another.
    options.progress = &progress;
    EXPECT_EQ(runMatches(options, out, err), 0) << err.str();
    const std::string shown = progress.str();
    // The carriage return lets each progress report overwrite the one before it on a terminal. The
    // last report shows all 3 matches and ends in a newline, so later text starts on a fresh line.
    EXPECT_NE(shown.find("\r3/3 matches, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" matches/s, 0 faults\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.back(), '\n');
    // rfind with position 0 can only match at the very start, so this checks that the summary is
    // the first thing written.
    EXPECT_EQ(out.str().rfind("matches 3 in ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("faults 0\n"), std::string::npos);
    EXPECT_EQ(out.str().find('\r'), std::string::npos);
    EXPECT_EQ(err.str(), "");
}

}  // namespace ludo::sim
