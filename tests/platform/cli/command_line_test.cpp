// The command-line parser's contract: nothing to answer when the program goes on, 0 after the
// help, non-zero after an error; checks and subcommands wired to the options they were added to.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cli/command_line.h"

using ludo::cli::CommandLine;

namespace {

// The initialisers are the defaults the options must leave alone when they are not given. An empty
// exit means the program goes on.
struct Parsed {
    std::optional<int> exit;
    int seats = 2;
    double dt = 0.1;
    std::string mode = "Classic";
    std::optional<std::uint64_t> seed;
    bool verbose = false, matchGiven = false, seedGiven = false;
    std::string file;
};

// The options are bound to the fields of p, so parsing writes straight into it. The given()
// answers are copied out while the parser still exists, since it ends with this function.
Parsed parse(std::vector<const char*> args) {
    Parsed p;
    CommandLine cli{"test"};
    cli.option("--seats", p.seats).oneOf({2, 4});
    cli.option("--dt", p.dt).range(0.001, 1.0);
    cli.option("--mode", p.mode).oneOf({"Classic", "Master"});
    auto seed = cli.option("--seed", p.seed);
    cli.flag("--verbose", p.verbose);
    auto& match = cli.subcommand("match", "a subcommand");
    // Required holds within the subcommand: no arguments at all are accepted, but "match" without
    // a FILE is refused.
    match.option("FILE", p.file).required();
    // The parser expects argv as main receives it, with the program name in front.
    args.insert(args.begin(), "prog");
    p.exit = cli.parse(static_cast<int>(args.size()), args.data());
    p.matchGiven = match.given();
    p.seedGiven = seed.given();
    return p;
}

}  // namespace

TEST(CommandLine, AcceptedArgumentsReachTheBoundVariables) {
    Parsed p = parse({"--seats", "4", "--dt", "0.5", "--mode", "Master", "--seed", "7", "--verbose", "match", "a.json"});
    EXPECT_EQ(p.exit, std::nullopt);
    EXPECT_EQ(p.seats, 4);
    EXPECT_DOUBLE_EQ(p.dt, 0.5);
    EXPECT_EQ(p.mode, "Master");
    EXPECT_EQ(p.seed, 7u);
    EXPECT_TRUE(p.verbose && p.matchGiven && p.seedGiven);
    EXPECT_EQ(p.file, "a.json");

    // With no arguments the seed stays nullopt, which tells "not given" apart from a given 0.
    Parsed defaults = parse({});
    EXPECT_EQ(defaults.exit, std::nullopt);
    EXPECT_EQ(defaults.seed, std::nullopt);
    EXPECT_FALSE(defaults.matchGiven || defaults.seedGiven || defaults.verbose);
}

TEST(CommandLine, HelpAnswersZeroAndRefusalsNonZero) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse({"--help"}).exit, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("--seats"), std::string::npos);
    // One refusal per rule: 3 is not among 2 and 4, 2 is above the range's 1.0, "Quick" is not a
    // listed mode, "x" is no number, "--bogus" is unknown, and "match" lacks its FILE.
    for (auto args : std::vector<std::vector<const char*>>{{"--seats", "3"},
                                                           {"--dt", "2"},
                                                           {"--mode", "Quick"},
                                                           {"--seed", "x"},
                                                           {"--bogus"},
                                                           {"match"}}) {
        // Captured to keep the expected error texts out of the test output; the text itself is not
        // compared.
        testing::internal::CaptureStderr();
        const auto exit = parse(args).exit;
        testing::internal::GetCapturedStderr();
        // An assert and not an expect, because the next line dereferences the optional.
        ASSERT_TRUE(exit.has_value()) << args[0];
        EXPECT_NE(*exit, 0) << args[0];
    }
}
