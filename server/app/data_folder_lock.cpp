/*
 * Guards a data folder by holding a non-blocking exclusive flock on one file per service, with the
 * open descriptor owned by the returned DataFolderLock. The pid is written only after the lock is
 * won, and a loser reads it just to word its message. The lock decides who holds the folder, never
 * the file's text.
 */
#include "server/app/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ludo::server {
namespace {

// The pid the holder wrote, or empty.
std::string readHolder(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    // Zero bytes is an ordinary result: a holder locks the file before it writes its pid, so a
    // loser can look in between.
    if (n <= 0) return {};
    std::string pid(text, static_cast<std::size_t>(n));
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return {};
    return pid;
}

}  // namespace

std::optional<DataFolderLock> DataFolderLock::take(const std::filesystem::path& dataDir, const std::string& service,
                                                   std::string& error) {
    const std::filesystem::path file = dataDir / (service + ".lock");
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    ::fchmod(fd, 0600);  // whatever the umask, like every file of the folder
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because readHolder and close may overwrite errno.
        const int why = errno;
        const std::string holder = why == EWOULDBLOCK ? readHolder(fd) : std::string();
        ::close(fd);
        if (why != EWOULDBLOCK) {
            error = "cannot lock " + file.string() + ": " + std::strerror(why);
            return std::nullopt;
        }
        error = "another ludo-server" + (holder.empty() ? std::string() : " (pid " + holder + ")") +
                " already runs " + service + " on the data folder " + dataDir.string() +
                "; stop it, or give this one another folder with --data";
        return std::nullopt;
    }
    // Without the pid the lock still holds; only a second server's message is poorer.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied only under the lock, so a loser never erases the holder's pid. Without this, writing
    // "99\n" over "12345\n" would leave "99\n45\n", which readHolder rejects.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return DataFolderLock(fd);
}

// The source gives up its descriptor; otherwise its destructor would close it and drop the lock.
DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace ludo::server
