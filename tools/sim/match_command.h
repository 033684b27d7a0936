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
};

int runMatches(const MatchRunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace ludo::sim
