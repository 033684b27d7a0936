// Each benchmark registers its subcommands with the `ludo-bench` command line.
#pragma once

#include <CLI/CLI.hpp>

namespace ludo::bench {

void addRealtimeCommands(CLI::App& app);
void addMatchCommands(CLI::App& app);
void addBackendCommands(CLI::App& app);
void addPlayerDataCommands(CLI::App& app);

}  // namespace ludo::bench
