// A scripted HTTP/1.1 server on 127.0.0.1 for client tests: it records each request and answers
// with whatever bytes the script gives (well-formed or not), after an optional hold, or drops the
// connection. One connection per request ("Connection: close"); stops and joins on destruction.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ludo::test {

// Filled by readRequest() on the connection's own thread; the script gets it by reference and a
// copy is stored for requests(). Because headers is a map, a header sent twice keeps its last
// value.
struct ReceivedRequest {
    std::string method, target;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;                            // de-chunked
    bool chunked = false;

    // The lookup does no case folding, so pass the name in lower case. An absent header and one
    // with an empty value both give an empty string.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// http() fills this aggregate by position, so raw must stay the first member. The flags combine:
// with both set, the hold is waited out first and then the connection closes unanswered.
struct ScriptedReply {
    std::string raw;         // bytes written as they are
    bool holdUntilReleased = false;
    bool drop = false;       // close without writing anything

    static ScriptedReply http(int status, const std::string& body,
                              const std::string& extraHeaders = "") {
        // Each extra header must bring its own line ending, because the blank line that ends the
        // head follows directly. For example, http(200, "ok", "X-A: 1\r\n") announces
        // Content-Length 2 and puts X-A last in the head.
        return {"HTTP/1.1 " + std::to_string(status) + " Scripted\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body};
    }
};

class ScriptedHttpServer {
public:
    using Script = std::function<ScriptedReply(const ReceivedRequest&)>;

    // The script runs on connection threads without the mutex held, so two requests can be inside
    // it at once; state it captures needs its own synchronisation.
    explicit ScriptedHttpServer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so parallel test runs do not collide;
        // getsockname() then reads back the choice for port() and url().
        addr.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 64) != 0)
            throw std::runtime_error("scripted server cannot listen");
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, since the thread uses listener_ at once and a client can only find the
        // server through port_.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~ScriptedHttpServer() {
        // The order matters: the flag ends the polling loops, release() wakes held replies, and
        // the acceptor is joined before connections_ is walked because it may still be appending
        // to it. The listener closes last, when nobody polls it any more.
        stopping_ = true;
        release();
        acceptor_.join();
        for (auto& t : connections_) t.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Lets held replies go out. A hold also ends by itself after holdCap, so a test never hangs.
    void release() {
        // The release is permanent: released_ is never set back, so replies scripted to hold after
        // this call go out without waiting.
        std::lock_guard lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }

    // Returns a copy, so a test can inspect it while connection threads keep appending. A request
    // appears here before its hold starts, which lets a test wait for its arrival and then call
    // release().
    std::vector<ReceivedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t requestCount() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    // Replies fully written or connections dropped by script.
    std::size_t answered() const { return answered_; }

    static constexpr std::chrono::seconds holdCap{5};

private:
    // The 20 ms poll timeout bounds how long the loop takes to notice stopping_. Each connection
    // gets its own thread, so a held reply does not keep other clients waiting.
    void acceptLoop() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Appends the result of one recv(), up to 4096 bytes, and returns true. It gives false when
    // the peer closes, on a receive error, on shutdown, or after 5 seconds without data; the
    // deadline restarts with every call, so a slow sender may take longer in total.
    bool readMore(int fd, std::string& buffer) {
        char chunk[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    }

    bool readRequest(int fd, ReceivedRequest& request) {
        std::string buffer;
        std::size_t headerEnd;
        // The head may arrive in several pieces, so the whole buffer is searched again after every
        // read. Whatever follows the blank line is already the start of the body and is kept in
        // rest.
        while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!readMore(fd, buffer)) return false;
        std::string head = buffer.substr(0, headerEnd);
        std::string rest = buffer.substr(headerEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        request.method = first.substr(0, first.find(' '));
        // The target lies between the first and the last space. In "GET /a HTTP/1.1" these are at
        // 3 and 6, so substr(4, 2) gives "/a".
        request.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
        // lineEnd stands on the line break before the next header, and is npos from the start when
        // there are no headers.
        while (lineEnd != std::string::npos) {
            std::size_t next = head.find("\r\n", lineEnd + 2);
            std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos
                                                                                  : next - lineEnd - 2);
            // Advanced before the colon check, so that skipping a malformed line still moves the
            // loop forward.
            lineEnd = next;
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            request.headers[name] = value;
        }
        // Chunked framing is tested first and therefore wins over a Content-Length header. The
        // value must match exactly.
        if (request.header("transfer-encoding") == "chunked") {
            request.chunked = true;
            for (;;) {
                std::size_t sizeEnd;
                while ((sizeEnd = rest.find("\r\n")) == std::string::npos)
                    if (!readMore(fd, rest)) return false;
                // The size is hexadecimal, so "1a" means 26 bytes. Parsing stops at the first
                // character that is not a hex digit, which leaves out a chunk extension after a
                // semicolon.
                const std::size_t size = std::stoul(rest.substr(0, sizeEnd), nullptr, 16);
                // A chunk is its size line, a line break, the data and another line break. For
                // "5\r\nhello\r\n", sizeEnd is 1 and the chunk takes 1 + 2 + 5 + 2 = 10 bytes.
                while (rest.size() < sizeEnd + 2 + size + 2)
                    if (!readMore(fd, rest)) return false;
                request.body += rest.substr(sizeEnd + 2, size);
                rest.erase(0, sizeEnd + 2 + size + 2);
                // Tested after the erase, so the closing "0\r\n\r\n" is consumed as well.
                if (size == 0) break;
            }
        } else if (auto length = request.header("content-length"); !length.empty()) {
            const std::size_t size = std::stoul(length);
            while (rest.size() < size)
                if (!readMore(fd, rest)) return false;
            request.body = rest.substr(0, size);
        }
        return true;
    }

    void serve(int fd) {
        ReceivedRequest request;
        if (readRequest(fd, request)) {
            // Called before the lock is taken, so a script may itself call requestCount(); the
            // request being answered is not in that count yet.
            ScriptedReply reply = script_(request);
            {
                std::unique_lock lock(mutex_);
                requests_.push_back(request);
                // The wait gives up the mutex, so other connections can still record requests. The
                // predicate covers a release that came before the wait as well as spurious
                // wake-ups.
                if (reply.holdUntilReleased)
                    cv_.wait_for(lock, holdCap, [this] { return released_ || stopping_.load(); });
            }
            std::size_t sent = 0;
            while (!reply.drop && sent < reply.raw.size()) {
                // send() may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a
                // write to a closed connection into an error instead of a SIGPIPE that would end
                // the test process.
                const ssize_t n = ::send(fd, reply.raw.data() + sent, reply.raw.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            // Raised after the write loop and before the socket closes. A connection whose request
            // could not be read is not counted.
            ++answered_;
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    Script script_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    // Atomic because the polling loops read it without holding mutex_.
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor only, joined after it
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    // Guarded by mutex_, as is requests_.
    bool released_ = false;
    std::vector<ReceivedRequest> requests_;
    std::atomic<std::size_t> answered_{0};
};

}  // namespace ludo::test
