// `ludo-sim scenario`: plays a JSON scenario on one client's board, through the match table of a
// game, and prints the board after each step as one JSON line. The format is described in docs/scenario-format.md.
#pragma once

#include <iosfwd>
#include <string>

namespace ludo::sim {

inline constexpr int kExitInvalidInput = 2;

// Runs the scenario text; one JSON line per step on out, a one-line reason on err for invalid
// input. Returns 0, or kExitInvalidInput.
int runScenario(const std::string& text, std::ostream& out, std::ostream& err);
int runScenarioFile(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace ludo::sim
