// `ludo-sim match`: whole matches headless, bots only or with simulated humans on their own
// clients; a desync or a match that does not end is a fault (exit code 1).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "foundations/enums.h"

namespace ludo::sim {

struct MatchRunOptions {
    MyGameMode mode = MyGameMode::Classic;
    int seats = 4;
    int matches = 1;
    std::uint64_t seed = 1;
    int humans = 0;
    double dt = 0.1;  // virtual seconds per frame
    int maxTurns = 5000;
    // Where to show progress while the matches run (matches done, per second, faults so far), one
    // line rewritten in place at most twice a second and ended when all are done; none: silent.
    // `ludo-sim match` points it at standard error when that is a terminal.
    std::ostream* progress = nullptr;
};

// The summary goes to out once all matches ran; each fault is a line on err as it is found.
int runMatches(const MatchRunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace ludo::sim
