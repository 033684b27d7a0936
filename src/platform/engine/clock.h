// Where the engine's time comes from: real time for the app, a virtual clock stepped explicitly
// for tests and simulations (a 10-second turn clock then runs in microseconds).
#pragma once

#include <chrono>

namespace ludo {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;  // seconds since the clock was made
};

class RealClock final : public Clock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class VirtualClock final : public Clock {
public:
    double now() const override { return now_; }
    void advance(double seconds) {
        if (seconds > 0) now_ += seconds;
    }

private:
    double now_ = 0;
};

}  // namespace ludo
