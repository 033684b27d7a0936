// The secret shared by the player-data service (which signs realtime tokens) and the realtime
// service (which checks them). Never built in: given as a setting or generated per data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ludo::server {

// Reads DIR/shared_secret, creating it (64 random hex characters) when absent. The folder is
// made 0700 and the file 0600 whatever the umask, an existing file tightened too. Returns nothing
// and sets error when the folder or file cannot be used.
std::optional<std::string> loadOrCreateSharedSecret(const std::filesystem::path& dataDir,
                                                    std::string& error);

}  // namespace ludo::server
