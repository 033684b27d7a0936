// Test helper: a blocking TCP connection to a loopback HTTP server that sends whatever bytes a test
// gives (well-formed or not, as slowly as it likes) and reads one answer at a time, every wait
// bounded. The source address can be chosen (127.0.0.2 is a second client address on Linux).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ludo::test {

struct RawReply {
    int status = 0;  // 0: no complete answer (closed or timed out)
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class RawHttpConnection {
public:
    explicit RawHttpConnection(std::uint16_t port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) throw std::runtime_error("socket failed");
        timeval sendTimeout{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        int yes = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error(std::string("cannot bind ") + from);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    ~RawHttpConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawHttpConnection(const RawHttpConnection&) = delete;
    RawHttpConnection& operator=(const RawHttpConnection&) = delete;

    // False once the peer has closed or reset the connection (or stopped reading for 2 s).
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Reads one answer: status line, header, then a Content-Length body.
    RawReply read(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        RawReply reply;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::size_t headerEnd;
        while ((headerEnd = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!fill(deadline)) return reply;
        const std::string head = pending_.substr(0, headerEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string statusLine = head.substr(0, lineEnd);
        int status = 0;
        if (std::sscanf(statusLine.c_str(), "HTTP/1.%*d %d", &status) != 1) return reply;
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            reply.headers[name] = value;
        }
        const std::size_t length = reply.headers.count("content-length")
                                       ? std::stoul(reply.headers["content-length"]) : 0;
        while (pending_.size() < headerEnd + 4 + length)
            if (!fill(deadline)) return RawReply{};
        reply.body = pending_.substr(headerEnd + 4, length);
        pending_.erase(0, headerEnd + 4 + length);
        reply.status = status;
        return reply;
    }

    // True when the peer closes the connection within the timeout (bytes before that are kept).
    bool closedByPeer(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return true;
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    bool fill(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        pending_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    std::string pending_;
};

// Resident and peak resident memory of a process ("self" or a pid), in bytes.
struct ProcessMemory {
    std::size_t rss = 0, peak = 0;
};
inline ProcessMemory processMemory(const std::string& pid = "self") {
    ProcessMemory memory;
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) memory.rss = std::stoul(line.substr(6)) * 1024;
        if (line.rfind("VmHWM:", 0) == 0) memory.peak = std::stoul(line.substr(6)) * 1024;
    }
    return memory;
}

}  // namespace ludo::test
