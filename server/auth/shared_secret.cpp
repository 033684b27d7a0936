/*
 * Supplies the token key kept in a data folder. A stored secret is made private, read and checked
 * for length; a missing one is generated, written and synced to disk before it is returned, so a
 * key that failed to reach the file is not put to use.
 */
#include "server/auth/shared_secret.h"

#include <sodium.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "server/store/sqlite_store.h"

namespace ludo::server {

std::optional<std::string> loadOrCreateSharedSecret(const std::filesystem::path& dataDir,
                                                    std::string& error) {
    if (!store::makePrivateFolder(dataDir, error)) return std::nullopt;
    const auto path = dataDir / "shared_secret";
    if (std::ifstream in{path}) {
        // A secret an older version left readable by others is tightened, not trusted as is.
        if (::chmod(path.c_str(), 0600) != 0) {
            error = "cannot make " + path.string() + " private: " + std::strerror(errno);
            return std::nullopt;
        }
        std::stringstream text;
        text << in.rdbuf();
        // The file ends in a newline that is not part of the key. Kept, it would make a restarted
        // service sign with 65 characters where the creating run used 64.
        std::string secret = text.str();
        while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
        // Counted after trimming, so line ends cannot make up the length. An empty file is refused
        // too, not replaced.
        if (secret.size() >= 32) return secret;
        error = "shared secret in " + path.string() + " is too short (need 32 characters or more)";
        return std::nullopt;
    }
    if (sodium_init() < 0) {
        error = "libsodium failed to initialise";
        return std::nullopt;
    }
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    // 32 random bytes become 64 hex digits; the terminating zero in hex is left out.
    std::string secret(hex, sizeof bytes * 2);
    // O_EXCL: two services starting on one folder at once must not write two secrets.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return loadOrCreateSharedSecret(dataDir, error);
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string line = secret + "\n";
    // A partial write counts as failure.
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // fsync stands first so that it runs even after a failed write, while ok keeps the earlier
    // result.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok) {
        error = "cannot write " + path.string();
        return std::nullopt;
    }
    return secret;
}

}  // namespace ludo::server
