// A private PostgreSQL cluster for tests: initdb in a temporary folder, started on a free port
// above the ephemeral range on 127.0.0.1 only, trust authentication, stopped and removed at the
// end. initdb refuses to run as root, so as root the server runs as the `postgres` user through
// runuser. available() is false (with the reason) where the server binaries are absent.
#pragma once

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "server/store/sql_connection.h"

namespace ludo::test {

class PgCluster {
public:
    // One cluster for the whole test binary, started on first use.
    static PgCluster& shared() {
        static PgCluster cluster;
        return cluster;
    }
    bool available() const { return port_ != 0; }
    const std::string& reason() const { return reason_; }

    // A new empty database on the cluster; answers its connection string.
    std::string freshDatabase() {
        const std::string name = "t" + std::to_string(++counter_);
        auto admin = store::openPostgresConnection(address("postgres"));
        admin->exec("CREATE DATABASE " + name);  // our own counter, never outside text
        return address(name);
    }

    ~PgCluster() {
        if (port_) run(ctl_ + " -D " + data_ + " -m immediate stop > /dev/null 2>&1");
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

private:
    PgCluster() {
        std::string bin;
        for (const char* v : {"17", "16", "15", "14", "13"})
            if (std::filesystem::exists(std::string("/usr/lib/postgresql/") + v + "/bin/initdb")) {
                bin = std::string("/usr/lib/postgresql/") + v + "/bin/";
                break;
            }
        if (bin.empty()) {
            reason_ = "PostgreSQL server binaries (initdb, pg_ctl) are not installed";
            return;
        }
        ctl_ = bin + "pg_ctl";
        std::string pattern = (std::filesystem::temp_directory_path() / "ludo-pg-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            reason_ = "no temporary folder";
            return;
        }
        dir_ = pattern;
        data_ = dir_ + "/data";
        if (::getuid() == 0) {
            const passwd* pw = ::getpwnam("postgres");
            if (!pw) {
                reason_ = "running as root and there is no postgres user to run the server";
                return;
            }
            if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                reason_ = "cannot hand the temporary folder to the postgres user";
                return;
            }
            as_ = "runuser -u postgres -- ";
        }
        if (run(bin + "initdb -D " + data_ + " -A trust -U postgres --no-sync -E UTF8 > " + dir_ + "/initdb.log 2>&1") != 0) {
            reason_ = "initdb failed (see " + dir_ + "/initdb.log)";
            return;
        }
        const int port = freePort();
        if (run(ctl_ + " -D " + data_ + " -l " + dir_ + "/server.log -w -o \"-p " + std::to_string(port) +
                " -c listen_addresses=127.0.0.1 -k " + dir_ + " -F\" start > /dev/null 2>&1") != 0) {
            reason_ = "the PostgreSQL server did not start (see " + dir_ + "/server.log)";
            return;
        }
        port_ = port;
    }

    int run(const std::string& command) const { return std::system((as_ + command).c_str()); }

    static int freePort() {
        std::random_device rd;
        std::uniform_int_distribution<int> pick(20000, 30000);  // below the ephemeral range
        for (int tries = 0; tries < 50; ++tries) {
            const int port = pick(rd);
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (ok) return port;
        }
        return 25432;
    }

    std::string address(const std::string& database) const {
        return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
    }

    std::string dir_, data_, ctl_, as_, reason_;
    int port_ = 0;
    std::atomic<int> counter_{0};
};

}  // namespace ludo::test
