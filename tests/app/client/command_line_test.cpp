// What `ludo` accepts on its command line and how it refuses the rest.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace ludo;

namespace {

struct Parsed {
    int code;
    LudoCommandLine line;
    std::string out, err;
};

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

    Parsed p = parse({"--mode", "master", "--color", "yELLOW", "--seats", "4", "--seed", "9"});
    ASSERT_EQ(p.code, -1) << p.err;
    EXPECT_EQ(p.line.mode, MyGameMode::Master);
    EXPECT_EQ(p.line.color, GameManager::PawnColor::Yellow);
    EXPECT_EQ(p.line.seats, 4);
    EXPECT_EQ(p.line.seed, 9u);
    EXPECT_EQ(parse({"--mode", "QUICK"}).line.mode, MyGameMode::Quick);
}

TEST(CommandLine, HelpShowsTheDefaults) {
    Parsed p = parse({"--help"});
    EXPECT_EQ(p.code, 0);
    for (const char* shown : {"=2", "=Classic", "=Blue", "=540", "=960"}) EXPECT_NE(p.out.find(shown), std::string::npos) << shown << "\n" << p.out;
}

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
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_GT(p.code, 0) << c.reason;
        EXPECT_NE(p.err.find(c.reason), std::string::npos) << p.err;
        EXPECT_LT(p.err.size(), 200u) << p.err;  // one line and the hint, no wall of digits
    }
    Parsed ok = parse({"--screenshot", "a.png", "--after", "2.5"});
    EXPECT_EQ(ok.code, -1) << ok.err;
    EXPECT_DOUBLE_EQ(ok.line.after, 2.5);
}
