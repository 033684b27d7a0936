/*
 * Plays a series of matches one after another, checks each for desync and for reaching an end, and
 * prints speed, averages and placements. Each match gets its own plan and OnlineMatch, so only the
 * totals pass from one to the next. Results go to out, fault lines to err, and the progress line
 * to its own optional stream. Any fault makes the return value 1, but the remaining matches are
 * still played.
 */
#include "tools/sim/match_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>

#include "match/game_gui_controller.h"
#include "tools/sim/online_match.h"

namespace ludo::sim {

int runMatches(const MatchRunOptions& options, std::ostream& out, std::ostream& err) {
    const auto start = std::chrono::steady_clock::now();
    long long turns = 0, moves = 0;
    int faults = 0;
    // places[seat][place] over all matches; seats are numbered in seat order.
    std::map<int, std::map<int, int>> places;
    // Only key 0 is used: one total of human wins over all seats.
    std::map<int, int> humanWins;
    // Dated a second back so that the first call passes the 500 ms limit and draws at once.
    auto lastShown = start - std::chrono::seconds(1);
    auto showProgress = [&](int done, bool last) {
        if (!options.progress) return;
        const auto now = std::chrono::steady_clock::now();
        if (!last && now - lastShown < std::chrono::milliseconds(500)) return;
        lastShown = now;
        const double seconds = std::chrono::duration<double>(now - start).count();
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1f", done / std::max(seconds, 1e-9));
        *options.progress << "\r" << done << "/" << options.matches << " matches, " << rate << " matches/s, " << faults
                          << (faults == 1 ? " fault" : " faults") << (last ? "\n" : "") << std::flush;
    };
    // A fault line takes the place of the progress line, which comes back below it.
    auto fault = [&]() -> std::ostream& {
        // Returns to the line start and clears it, so the fault text does not mix with the
        // progress text when both go to one terminal.
        if (options.progress) *options.progress << "\r\x1b[K" << std::flush;
        lastShown = start - std::chrono::seconds(1);
        ++faults;
        return err;
    };
    for (int i = 0; i < options.matches; ++i) {
        showProgress(i, false);
        MatchPlan plan;
        plan.mode = options.mode;
        plan.seats = options.seats;
        plan.humans = options.humans;
        // Makes a fault repeatable alone: with seed 100, match 3 runs on 103, so --seed 103
        // --matches 1 with the same other options plays it again.
        plan.seed = options.seed + static_cast<std::uint64_t>(i);
        plan.thinkSeconds = 0;
        plan.skipIdleFrames = true;
        OnlineMatch match(plan);
        if (!match.start()) {
            fault() << "match " << i << " (seed " << plan.seed << "): could not start: " << match.error() << "\n";
            continue;
        }
        // The table may go during the run (a scene load): keep the handle, resolve it afterwards.
        const Ref<GameGUIController> tableRef = match.clients().front()->scene.table;
        // runUntil also stops on too many turns, so over() is asked again to tell a finished match
        // from one cut short.
        const bool ended = match.runUntil([&] { return match.over() || match.turns() > options.maxTurns; },
                                          24 * 3600.0, options.dt) && match.over();
        std::string why;
        // Desync is tested first and excludes the other branch, so a match adds at most one fault.
        if (!match.consistent(&why)) {
            fault() << "match " << i << " (seed " << plan.seed << "): desync " << why << "\n";
        } else if (!ended) {
            fault() << "match " << i << " (seed " << plan.seed << "): no end after " << match.turns() << " turns; board "
                    << (match.clients().front()->history.empty() ? "" : match.clients().front()->history.back()) << "\n";
        }
        // A faulty match that started still counts here; one that could not start adds nothing,
        // yet the averages below divide by all matches requested.
        turns += match.turns();
        moves += match.moves();
        // When the table is gone, the match is left out of placements and human wins, so a seat's
        // counts may add up to less than the number of matches.
        if (auto* table = tableRef.get())
            for (std::size_t place = 0; place < table->playersFinished.size(); ++place) {
                const auto& seat = table->playersFinished[place];
                // The index in playersFinished is the finishing order from 0, stored as a place
                // from 1; a missing entry starts at 0.
                ++places[table->GetPlayerPosition(seat->id)][static_cast<int>(place) + 1];
                if (place == 0 && !seat->isBot) ++humanWins[0];
            }
    }
    showProgress(options.matches, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Keeps the averages defined when no matches are asked for.
    const int n = std::max(1, options.matches);
    out << "matches " << options.matches << " in " << seconds << " s: " << (options.matches / std::max(seconds, 1e-9))
        << " matches/s\n";
    out << "turns/match " << static_cast<double>(turns) / n << ", moves/match " << static_cast<double>(moves) / n << "\n";
    out << "placements (seat: count of place 1, 2, 3, 4):\n";
    for (const auto& [seat, byPlace] : places) {
        out << "  seat " << seat << ":";
        // Goes by the seats in play, so a match of two prints two counts, with 0 for a place the
        // seat never took.
        for (int place = 1; place <= options.seats; ++place) {
            auto it = byPlace.find(place);
            out << " " << (it == byPlace.end() ? 0 : it->second);
        }
        out << "\n";
    }
    if (options.humans > 0) out << "won by a simulated human: " << humanWins[0] << "\n";
    out << "faults " << faults << "\n";
    return faults == 0 ? 0 : 1;
}

}  // namespace ludo::sim
