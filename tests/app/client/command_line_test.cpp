// What `ludo` accepts on its command line and how it refuses the rest.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace ludo;

namespace {

// Each test hands a list of arguments to the parser and inspects what comes back: the exit code,
// the filled-in options and the text written to the two streams. A code of -1 means the program
// should go on and run, 0 means help was printed, and a positive code means the arguments were
// refused. The tables of cases pair arguments with a complete expected result or with a piece of
// the error text, so a new option is covered by adding rows.
struct Parsed {
    int code;
    LudoCommandLine line;
    std::string out, err;
};

// The program name goes in front because the parser takes a whole argv, so callers list only the
// options. Every call starts from fresh options and fresh streams, so nothing carries over from
// one case to the next.
Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "ludo");
    Parsed p;
    std::ostringstream out, err;
    p.code = parseCommandLine(static_cast<int>(args.size()), args.data(), p.line, out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

}  // namespace

TEST(CommandLine, ModeAndColourInAnyCaseAndTheDefaults) {
    Parsed plain = parse({});
    EXPECT_EQ(plain.code, -1);
    EXPECT_EQ(plain.line.seats, 2);
    EXPECT_EQ(plain.line.mode, MyGameMode::Classic);
    EXPECT_EQ(plain.line.color, GameManager::PawnColor::Blue);
    EXPECT_FALSE(plain.line.seed);

    // Mode and colour are given in odd letter case on purpose; both must still match their enum
    // values.
    Parsed p = parse({"--mode", "master", "--color", "yELLOW", "--seats", "4", "--seed", "9"});
    ASSERT_EQ(p.code, -1) << p.err;
    EXPECT_EQ(p.line.mode, MyGameMode::Master);
    EXPECT_EQ(p.line.color, GameManager::PawnColor::Yellow);
    EXPECT_EQ(p.line.seats, 4);
    EXPECT_EQ(p.line.seed, 9u);
    EXPECT_EQ(parse({"--mode", "QUICK"}).line.mode, MyGameMode::Quick);
}

// Without options `ludo` is the online app on the local services; each option moves one address.
TEST(CommandLine, OnlineByDefaultAndEachServiceAddressItsOwnOption) {
    // Rows take from here the values their option must leave alone. The first row spells the
    // addresses out instead, so a changed default fails there and not in every row.
    const LudoCommandLine defaults;
    // Each row states all the fields, not only the one its option sets, so an option that also
    // moves another address is caught. Ports 1 and 65535 and splash times 0 and 60 are the ends of
    // the accepted ranges; the refusal test takes the values just outside, such as 65536 and 61.
    struct Case {
        std::vector<const char*> args;
        bool offline;
        std::string backend;
        bool backendGiven;
        std::string realtimeHost;
        int realtimePort;
        std::string playerData, probe;
        double splash;
    } cases[] = {
        {{}, false, "http://127.0.0.1:8086/", false, "127.0.0.1", 5055, "http://127.0.0.1:8085", "", 2.0},
        {{"--offline"}, true, defaults.backend, false, "127.0.0.1", 5055, defaults.playerData, "", 2.0},
        // With --offline a given backend still counts (it is used only then).
        {{"--offline", "--backend", "http://10.0.0.2:9000/"}, true, "http://10.0.0.2:9000/", true, "127.0.0.1", 5055,
         defaults.playerData, "", 2.0},
        {{"--backend", "http://127.0.0.1:28086/"}, false, "http://127.0.0.1:28086/", true, "127.0.0.1", 5055,
         defaults.playerData, "", 2.0},
        // Given as the default it is still given.
        {{"--backend", "http://127.0.0.1:8086/"}, false, "http://127.0.0.1:8086/", true, "127.0.0.1", 5055,
         defaults.playerData, "", 2.0},
        {{"--realtime-host", "games.example", "--realtime-port", "25055"}, false, defaults.backend, false,
         "games.example", 25055, defaults.playerData, "", 2.0},
        {{"--realtime-port", "1"}, false, defaults.backend, false, "127.0.0.1", 1, defaults.playerData, "", 2.0},
        {{"--realtime-port", "65535"}, false, defaults.backend, false, "127.0.0.1", 65535, defaults.playerData, "",
         2.0},
        {{"--playerdata", "http://127.0.0.1:28085"}, false, defaults.backend, false, "127.0.0.1", 5055,
         "http://127.0.0.1:28085", "", 2.0},
        {{"--probe", "http://127.0.0.1:1/up"}, false, defaults.backend, false, "127.0.0.1", 5055, defaults.playerData,
         "http://127.0.0.1:1/up", 2.0},
        {{"--splash", "0"}, false, defaults.backend, false, "127.0.0.1", 5055, defaults.playerData, "", 0.0},
        {{"--splash", "60"}, false, defaults.backend, false, "127.0.0.1", 5055, defaults.playerData, "", 60.0},
        {{"--splash", "0.5"}, false, defaults.backend, false, "127.0.0.1", 5055, defaults.playerData, "", 0.5},
    };
    for (const Case& c : cases) {
        // Names the failing row by its arguments, copied into strings so that they print as plain
        // text without pointer values.
        SCOPED_TRACE(::testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end())));
        Parsed p = parse(c.args);
        ASSERT_EQ(p.code, -1) << p.err;
        EXPECT_EQ(p.line.offline, c.offline);
        EXPECT_EQ(p.line.backend, c.backend);
        // This flag is the only thing that separates an address typed out as the default from no
        // address at all.
        EXPECT_EQ(p.line.backendGiven, c.backendGiven);
        EXPECT_EQ(p.line.realtimeHost, c.realtimeHost);
        EXPECT_EQ(p.line.realtimePort, c.realtimePort);
        EXPECT_EQ(p.line.playerData, c.playerData);
        EXPECT_EQ(p.line.probe, c.probe);
        EXPECT_DOUBLE_EQ(p.line.splashSeconds, c.splash);
    }
}

TEST(CommandLine, HelpShowsTheDefaults) {
    Parsed p = parse({"--help"});
    EXPECT_EQ(p.code, 0);
    // The values are searched for with their equals sign, the form in which the help prints a
    // default, so a bare number elsewhere in the text does not count.
    for (const char* shown : {"=2", "=Classic", "=Blue", "=540", "=960", "=http://127.0.0.1:8086/", "=5055",
                              "=http://127.0.0.1:8085"}) EXPECT_NE(p.out.find(shown), std::string::npos) << shown << "\n" << p.out;
}

// The reason is a fragment the error must contain: part of the sentence where the wording matters,
// otherwise just the option's name, so the user can see which argument was wrong. The rows cover a
// missing partner option, a missing value, text in place of a number, an unknown choice and
// numbers out of range.
TEST(CommandLine, RefusedWithAReadableReason) {
    struct Case {
        std::vector<const char*> args;
        const char* reason;
    } cases[] = {
        {{"--after", "5"}, "--after requires --screenshot"},
        {{"--screenshot", "a.png", "--after", "-1"}, "cannot be negative"},
        {{"--screenshot", "a.png", "--after", "soon"}, "needs a number of seconds"},
        {{"--mode", "Blitz"}, "--mode"},
        {{"--seats", "3"}, "--seats"},
        {{"--realtime-port", "0"}, "--realtime-port"},
        {{"--realtime-port", "65536"}, "--realtime-port"},
        {{"--realtime-port", "udp"}, "--realtime-port"},
        {{"--splash", "-1"}, "--splash"},
        {{"--splash", "61"}, "--splash"},
        {{"--backend"}, "--backend"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        // Checks here do not stop the loop, so one run reports every row that fails.
        EXPECT_GT(p.code, 0) << c.reason;
        EXPECT_NE(p.err.find(c.reason), std::string::npos) << p.err;
        EXPECT_LT(p.err.size(), 200u) << p.err;  // one line and the hint, no wall of digits
    }
    // The counterpart of the first row: with a screenshot named, the same option is accepted, and
    // a fraction of a second is kept.
    Parsed ok = parse({"--screenshot", "a.png", "--after", "2.5"});
    EXPECT_EQ(ok.code, -1) << ok.err;
    EXPECT_DOUBLE_EQ(ok.line.after, 2.5);
}
