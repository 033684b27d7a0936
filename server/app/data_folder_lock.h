// One hosted service per data folder: each service a process runs holds an advisory lock
// (flock) on its lock file in the data folder for the process's life, so a second server on the
// same folder refuses to start instead of sharing its files. The kernel drops the lock when the
// process ends, however it ends; a lock file left behind means nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ludo::server {

class DataFolderLock {
public:
    // Takes DIR/<service>.lock (made 0600) and writes our pid into it. The folder must exist.
    // Nothing, and a message naming the folder and the holder's pid when the file gives one, when
    // another process holds it or the file cannot be opened.
    static std::optional<DataFolderLock> take(const std::filesystem::path& dataDir, const std::string& service,
                                              std::string& error);
    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&&) = delete;
    DataFolderLock(const DataFolderLock&) = delete;
    ~DataFolderLock();

private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace ludo::server
