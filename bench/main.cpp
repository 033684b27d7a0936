// `ludo-bench SUBCOMMAND ...`: the benchmarks, one subcommand each.
#include "bench/bench_commands.h"

int main(int argc, char** argv) {
    CLI::App app{"ORU Ludo benchmarks"};
    app.require_subcommand(1);
    ludo::bench::addRealtimeCommands(app);
    ludo::bench::addMatchCommands(app);
    ludo::bench::addBackendCommands(app);
    ludo::bench::addPlayerDataCommands(app);
    // Parsing also runs the chosen subcommand's callback, so the whole benchmark happens in here;
    // a parse error returns its exit code.
    CLI11_PARSE(app, argc, argv);
    return 0;
}
