// ludo-sim: headless tools. Each subcommand lives in its own file; this only dispatches.
#include <unistd.h>

#include <iostream>

#include "platform/cli/command_line.h"
#include "tools/sim/match_command.h"
#include "tools/sim/scenario.h"

// Options are tied to local variables that parse fills in, so these are read only after it.
int main(int argc, char** argv) {
    ludo::cli::CommandLine app{"ludo-sim: headless tools for the rules"};
    app.requireOneSubcommand();

    std::string scenarioFile;
    auto& scenario = app.subcommand("scenario", "play a JSON scenario and print the board after each step");
    scenario.option("FILE", scenarioFile, "the scenario (see docs/scenario-format.md)").required();

    ludo::sim::MatchRunOptions match;
    // Kept as text so that oneOf can check the spelling; it becomes the enum after parsing.
    std::string mode = "Classic";
    auto& matchCmd = app.subcommand("match", "play whole matches headless and report speed and results");
    matchCmd.option("--mode", mode, "Classic, Master or Quick").oneOf({"Classic", "Master", "Quick"});
    matchCmd.option("--seats", match.seats, "2 or 4").oneOf({2, 4});
    matchCmd.option("--matches", match.matches, "number of matches").range(1, 10000000);
    matchCmd.option("--seed", match.seed, "seed of the first match (match i uses seed + i)");
    matchCmd.option("--humans", match.humans, "simulated humans, each on its own client").range(0, 4);
    matchCmd.option("--dt", match.dt, "virtual seconds per frame").range(0.001, 1.0);

    // A code of 0 ends the run as a success; every other parse code becomes the one for invalid
    // input.
    if (auto code = app.parse(argc, argv)) return *code == 0 ? 0 : ludo::sim::kExitInvalidInput;
    if (scenario.given()) return ludo::sim::runScenarioFile(scenarioFile, std::cout, std::cerr);
    if (matchCmd.given()) {
        // Classic is what remains, so a name added to oneOf without a branch here would play as
        // Classic.
        match.mode = mode == "Master" ? ludo::MyGameMode::Master : mode == "Quick" ? ludo::MyGameMode::Quick : ludo::MyGameMode::Classic;
        // The ranges check each option alone: --seats 2 --humans 3 passes parse and is stopped
        // here.
        if (match.humans > match.seats) {
            std::cerr << "ludo-sim match: --humans must not exceed --seats\n";
            return ludo::sim::kExitInvalidInput;
        }
        // Progress redraws one line with carriage returns, which would clutter a redirected log.
        if (isatty(STDERR_FILENO)) match.progress = &std::cerr;
        return ludo::sim::runMatches(match, std::cout, std::cerr);
    }
    return 0;
}
