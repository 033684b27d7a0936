// ludo-sim: headless tools. Each subcommand lives in its own file; this only dispatches.
#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/sim/scenario.h"

int main(int argc, char** argv) {
    CLI::App app{"ludo-sim: headless tools for the rules"};
    app.require_subcommand(1);

    std::string scenarioFile;
    auto* scenario = app.add_subcommand("scenario", "play a JSON scenario and print the board after each step");
    scenario->add_option("FILE", scenarioFile, "the scenario (see docs/scenario-format.md)")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : ludo::sim::kExitInvalidInput;
    }
    if (*scenario) return ludo::sim::runScenarioFile(scenarioFile, std::cout, std::cerr);
    return 0;
}
