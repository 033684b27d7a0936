// The device's unique identifier on the desktop: stable across runs of the same app on the same
// machine, derived from the machine's id and the app's id and hashed, so the raw machine id never
// leaves the machine. Without a machine id, a random id is made once and kept in the data folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ludo {

class Log;

struct DeviceIdentitySources {
    // Files tried in order for the machine id (systemd's, then D-Bus's).
    std::vector<std::filesystem::path> machineIdFiles{"/etc/machine-id", "/var/lib/dbus/machine-id"};
    std::filesystem::path fallbackDir;  // where the random id is kept when no machine id exists
};

// 32 lowercase hex characters.
std::string deviceUniqueIdentifier(const std::string& appId, const DeviceIdentitySources& sources, Log& log);

}  // namespace ludo
