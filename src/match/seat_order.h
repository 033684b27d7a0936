// The order every client sorts seat identifiers in: a culture-style text comparison (symbols
// before digits before letters, letters without regard to case first, then lower case before
// upper case, then the code points), the same on every machine.
#pragma once

#include <string>

namespace ludo {

// Negative, zero or positive as a sorts before, with or after b.
int compareSeatIds(const std::string& a, const std::string& b);

}  // namespace ludo
