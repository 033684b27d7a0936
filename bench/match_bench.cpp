// `ludo-bench match`: four-bot matches through the full engine (board, table, scene, scheduler)
// on the virtual clock, one after another on this core. Run it under
// `valgrind --tool=callgrind` to count instructions per match (the difference between two run
// lengths, as the first match also draws the process's shared pictures). The results digest covers every
// match's turn count, the board at the start of every turn and the finishing order, so a change
// that makes matches faster can show that it left them the same.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "bench/bench_commands.h"
#include "tools/sim/online_match.h"

namespace ludo::bench {
namespace {

constexpr double kAimMatchesPerSecond = 1000;

// FNV-1a, 64 bits.
std::uint64_t mix(std::uint64_t h, std::string_view text) {
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    return h;
}

// Each piece is mixed in place, then its separator: the same bytes as mixing the joined text,
// without a copy of every turn's board.
std::uint64_t digestOf(OnlineMatch& match) {
    std::uint64_t h = mix(mix(14695981039346656037ull, std::to_string(match.turns())), "|");
    for (const auto& board : match.clients().front()->turnBoards) h = mix(mix(h, board), "|");
    for (const auto& id : match.placings()) h = mix(mix(h, id), ",");
    return h;
}

}  // namespace

void addMatchCommands(CLI::App& app) {
    auto* cmd = app.add_subcommand("match", "four-bot Classic matches through the full engine: matches/s on one core");
    static int matches = 200;
    static std::uint64_t seed = 1;
    static double dt = 0.25;
    cmd->add_option("--matches", matches, "matches to play")->check(CLI::Range(1, 1000000));
    cmd->add_option("--seed", seed, "seed of the first match");
    cmd->add_option("--dt", dt, "virtual seconds per frame")->check(CLI::Range(0.001, 1.0));
    static int warmup = 1;
    cmd->add_option("--warmup", warmup, "matches played before the clock starts (the first one draws the shared pictures)")
        ->check(CLI::Range(0, 100));
    cmd->callback([] {
        for (int i = 0; i < warmup; ++i) {
            MatchPlan plan;
            plan.seats = 4;
            plan.humans = 0;
            plan.seed = seed + static_cast<std::uint64_t>(i);
            OnlineMatch match(plan);
            match.start();
            match.runUntil([&] { return match.over(); }, 24 * 3600.0, dt);
        }
        const auto start = std::chrono::steady_clock::now();
        long long turns = 0;
        std::uint64_t frames = 0, skipped = 0;
        int unfinished = 0;
        std::uint64_t digest = 14695981039346656037ull;
        for (int i = 0; i < matches; ++i) {
            MatchPlan plan;
            plan.mode = MyGameMode::Classic;
            plan.seats = 4;
            plan.humans = 0;
            plan.seed = seed + static_cast<std::uint64_t>(i);
            plan.recordHistory = false;
            plan.skipIdleFrames = true;
            OnlineMatch match(plan);
            match.start();
            if (!match.runUntil([&] { return match.over(); }, 24 * 3600.0, dt)) ++unfinished;
            turns += match.turns();
            frames += match.clients().front()->engine->frameCount();
            skipped += match.skippedFrames();
            digest = mix(digest, std::to_string(digestOf(match)));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
        std::cout << "match: " << matches << " four-bot Classic matches, " << seconds << " s, "
                  << matches / seconds << " matches/s on one core (aim " << kAimMatchesPerSecond << "), "
                  << static_cast<double>(turns) / matches << " turns/match, dt " << dt << " s, unfinished "
                  << unfinished << ", results digest " << hex << "\n"
                  << "frames/match " << static_cast<double>(frames) / matches << ", of them skipped as idle "
                  << static_cast<double>(skipped) / matches << "\n";
    });
}

}  // namespace ludo::bench
