/*
 * Produces the identifier by taking the first usable machine id, or else a kept or new random one,
 * and hashing it under the app id. Both kinds of id pass through the same hash, so callers get the
 * same format either way.
 */
#include "platform/services/device/device_identity.h"

#include <sodium.h>

#include <fstream>

#include "platform/engine/log.h"

namespace ludo {
namespace {

std::string hashHex(const std::string& appId, const std::string& machineId) {
    // Keyed by the app id so two apps on one machine get unrelated identifiers.
    unsigned char out[16];
    // libsodium refuses a key above KEYBYTES_MAX, hence the cut. The 16 output bytes become 32 hex
    // digits, and the buffer has one more place for the terminator.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(machineId.data()),
                       machineId.size(), reinterpret_cast<const unsigned char*>(appId.data()),
                       std::min<std::size_t>(appId.size(), crypto_generichash_KEYBYTES_MAX));
    char hex[sizeof out * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, out, sizeof out);
    return std::string(hex, sizeof out * 2);
}

// A missing or unreadable file gives an empty string, which the caller's length test rejects.
std::string readFirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

std::string deviceUniqueIdentifier(const std::string& appId, const DeviceIdentitySources& sources, Log& log) {
    if (sodium_init() < 0) log.error("libsodium failed to initialise");
    for (const auto& file : sources.machineIdFiles) {
        std::string id = readFirstLine(file);
        // A shorter line, such as that of an empty file, counts as no id and the next file is
        // tried.
        if (id.size() >= 16) return hashHex(appId, id);
    }
    // No machine id: keep a random one so the identifier still survives restarts.
    const auto kept = sources.fallbackDir / "device_id";
    // An empty fallbackDir skips the file, which would otherwise be device_id in the current
    // directory.
    std::string id = sources.fallbackDir.empty() ? std::string() : readFirstLine(kept);
    if (id.size() < 16) {
        unsigned char bytes[16];
        randombytes_buf(bytes, sizeof bytes);
        char hex[33];
        sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
        // 32 characters, so the next start accepts it from the file.
        id = hex;
        if (!sources.fallbackDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(sources.fallbackDir, ec);
            std::ofstream out(kept, std::ios::trunc);
            out << id << "\n";
            if (!out) log.warning("device identifier could not be kept; it will change next start");
        }
    }
    return hashHex(appId, id);
}

}  // namespace ludo
