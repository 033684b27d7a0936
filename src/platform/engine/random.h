// The one seedable random source (xoshiro256**, seeded through splitmix64). Integer ranges
// exclude the upper bound, float ranges include it. Same seed, same sequence, on every machine.
#pragma once

#include <cstdint>

namespace ludo {

class Random {
public:
    explicit Random(std::uint64_t seed = 0x5eed);

    void seed(std::uint64_t seed);
    std::uint64_t next();

    // Uniform in [minInclusive, maxExclusive); answers minInclusive when the range is empty.
    int range(int minInclusive, int maxExclusive);
    // Uniform in [min, max], both ends included; the bounds may come in either order.
    float range(float min, float max);
    // Uniform in [0, 1].
    float value();

private:
    std::uint64_t s_[4];
};

}  // namespace ludo
