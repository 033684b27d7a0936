// An integer never held in memory as its plain value: value = plain + offset, where offset is the
// app's masking offset (redrawn every frame by the backend client) at construction.
#pragma once

#include <cstdint>
#include <string>

namespace ludo {

class Engine;

// The per-app masking offset and the backend settings the shared records read.
struct BackendClientState {
    std::int32_t offsetVal = 0;
    std::string defaultAvatarUrl;
};

struct SafeInt {
    std::int32_t offset = 0;
    std::int32_t value = 0;

    SafeInt() = default;
    SafeInt(Engine& engine, std::int32_t v);
    SafeInt(std::int32_t v, std::int32_t maskingOffset) : offset(maskingOffset), value(wrapAdd(v, maskingOffset)) {}

    std::int32_t GetValue() const { return wrapSub(value, offset); }
    void Dispose() { offset = value = 0; }

private:
    // Two's-complement wrap instead of signed overflow, so every plain value round-trips.
    static std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
    }
    static std::int32_t wrapSub(std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
    }
};

}  // namespace ludo
