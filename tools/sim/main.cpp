// ludo-sim: headless tools. Each subcommand lives in its own file; this only dispatches.
#include <unistd.h>

#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/sim/match_command.h"
#include "tools/sim/scenario.h"

int main(int argc, char** argv) {
    CLI::App app{"ludo-sim: headless tools for the rules"};
    app.require_subcommand(1);

    std::string scenarioFile;
    auto* scenario = app.add_subcommand("scenario", "play a JSON scenario and print the board after each step");
    scenario->add_option("FILE", scenarioFile, "the scenario (see docs/scenario-format.md)")->required();

    ludo::sim::MatchRunOptions match;
    std::string mode = "Classic";
    auto* matchCmd = app.add_subcommand("match", "play whole matches headless and report speed and results");
    matchCmd->add_option("--mode", mode, "Classic, Master or Quick")->check(CLI::IsMember({"Classic", "Master", "Quick"}));
    matchCmd->add_option("--seats", match.seats, "2 or 4")->check(CLI::IsMember({2, 4}));
    matchCmd->add_option("--matches", match.matches, "number of matches")->check(CLI::Range(1, 10000000));
    matchCmd->add_option("--seed", match.seed, "seed of the first match (match i uses seed + i)");
    matchCmd->add_option("--humans", match.humans, "simulated humans, each on its own client")->check(CLI::Range(0, 4));
    matchCmd->add_option("--dt", match.dt, "virtual seconds per frame")->check(CLI::Range(0.001, 1.0));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : ludo::sim::kExitInvalidInput;
    }
    if (*scenario) return ludo::sim::runScenarioFile(scenarioFile, std::cout, std::cerr);
    if (*matchCmd) {
        match.mode = mode == "Master" ? ludo::MyGameMode::Master : mode == "Quick" ? ludo::MyGameMode::Quick : ludo::MyGameMode::Classic;
        if (match.humans > match.seats) {
            std::cerr << "ludo-sim match: --humans must not exceed --seats\n";
            return ludo::sim::kExitInvalidInput;
        }
        if (isatty(STDERR_FILENO)) match.progress = &std::cerr;
        return ludo::sim::runMatches(match, std::cout, std::cerr);
    }
    return 0;
}
