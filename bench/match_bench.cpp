// `ludo-bench match`: four-bot matches through the full engine (board, table, scene, scheduler)
// on the virtual clock, one after another on this core. Run it under
// `valgrind --tool=callgrind` to count instructions per match.
#include <chrono>
#include <iostream>

#include "bench/bench_commands.h"
#include "tools/sim/online_match.h"

namespace ludo::bench {

void addMatchCommands(CLI::App& app) {
    auto* cmd = app.add_subcommand("match", "four-bot Classic matches through the full engine: matches/s on one core");
    static int matches = 200;
    static std::uint64_t seed = 1;
    static double dt = 0.25;
    cmd->add_option("--matches", matches, "matches to play")->check(CLI::Range(1, 1000000));
    cmd->add_option("--seed", seed, "seed of the first match");
    cmd->add_option("--dt", dt, "virtual seconds per frame")->check(CLI::Range(0.001, 1.0));
    cmd->callback([] {
        const auto start = std::chrono::steady_clock::now();
        long long turns = 0;
        int unfinished = 0;
        for (int i = 0; i < matches; ++i) {
            MatchPlan plan;
            plan.mode = MyGameMode::Classic;
            plan.seats = 4;
            plan.humans = 0;
            plan.seed = seed + static_cast<std::uint64_t>(i);
            OnlineMatch match(plan);
            match.start();
            if (!match.runUntil([&] { return match.over(); }, 24 * 3600.0, dt)) ++unfinished;
            turns += match.turns();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << "match: " << matches << " four-bot Classic matches, " << seconds << " s, "
                  << matches / seconds << " matches/s on one core, " << static_cast<double>(turns) / matches
                  << " turns/match, dt " << dt << " s, unfinished " << unfinished << "\n";
    });
}

}  // namespace ludo::bench
