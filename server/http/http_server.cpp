// The server layer's Beast half: the acceptor, one Session per connection on one I/O thread, the
// connection table and the worker pool. A session reads one request at a time (header, then the
// body after an optional "100 Continue"), hands it to the pool, and the pool thread starts writing
// the answer; only then does it read the next, so each connection has at most one handler in
// flight and one thread touching it at a time.
#include "server/http/http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/engine/log.h"
#include "server/http/request_parser.h"

namespace ludo::server::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace beasthttp = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
        } else {
            out += c;
        }
    }
    out += '"';
}

bool safeHeaderText(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

// An HTTP token: letters, digits and !#$%&'*+-.^_`|~.
bool headerName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
            return false;
    return true;
}

// Room for bytes of a header that arrive with the next read, beyond the header limit itself.
constexpr std::size_t kReadSlack = 16 * 1024;
constexpr auto kDrainTime = std::chrono::milliseconds(500);
constexpr std::size_t kDrainBytes = 1 << 20;

}  // namespace

Response jsonError(int status, std::string_view message) {
    const char* code = status == 404   ? "NotFound"
                       : status == 405 ? "MethodNotAllowed"
                       : status == 503 ? "Unavailable"
                       : status == 500 ? "Internal"
                                       : "InvalidRequest";
    Response response;
    response.status = status;
    response.body = std::string(R"({"error":{"code":")") + code + R"(","message":)";
    appendJsonString(response.body, message);
    response.body += "}}";
    return response;
}

Router& Router::add(std::string method, std::string path, Handler handler) {
    routes_[std::move(path)][std::move(method)] = std::move(handler);
    return *this;
}

Router::Match Router::find(std::string_view method, std::string_view path) const {
    Match match;
    auto route = routes_.find(path);
    if (route == routes_.end()) {
        match.status = 404;
        return match;
    }
    for (const auto& [name, handler] : route->second) {
        if (name == method) {
            match.handler = &handler;
            return match;
        }
    }
    match.status = 405;
    for (const auto& entry : route->second) {
        if (!match.allow.empty()) match.allow += ", ";
        match.allow += entry.first;
    }
    return match;
}

namespace {

// Open connections per peer address and in total. Thread-safe; sessions hold a Slot.
class ConnectionTable {
public:
    ConnectionTable(std::size_t perAddress, std::size_t total) : perAddress_(perAddress), total_(total) {}

    bool admit(const std::string& address) {
        std::lock_guard lock(mutex_);
        auto& count = counts_[address];
        if (count >= perAddress_ || admitted_ >= total_) {
            if (count == 0) counts_.erase(address);
            return false;
        }
        ++count;
        ++admitted_;
        return true;
    }
    void release(const std::string& address) {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(address);
        if (it == counts_.end()) return;
        --admitted_;
        if (--it->second == 0) counts_.erase(it);
    }

    std::atomic<std::size_t> open{0};  // admitted or being refused

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::size_t> counts_;
    std::size_t admitted_ = 0;
    std::size_t perAddress_, total_;
};

// Everything sessions share; they hold it by shared_ptr so a session torn down with the
// io_context still finds it.
struct Shared {
    ServerOptions options;
    Router router;
    ConnectionTable table;
    net::thread_pool pool;

    Shared(ServerOptions o, Router r, std::size_t total, unsigned workers)
        : options(std::move(o)),
          router(std::move(r)),
          table(options.limits.connectionsPerAddress, total),
          pool(workers) {}
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<Shared> shared, std::string address, bool admitted)
        : stream_(std::move(socket)),
          buffer_(shared->options.limits.headerBytes + kReadSlack),
          shared_(std::move(shared)),
          address_(std::move(address)),
          admitted_(admitted) {
        ++shared_->table.open;
    }
    ~Session() {
        if (admitted_) shared_->table.release(address_);
        --shared_->table.open;
    }

    void run() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (!self->admitted_) {
                self->refuse(503, "too many connections; try again later", false);
            } else {
                self->readHeader();
            }
        });
    }

private:
    const Limits& limits() const { return shared_->options.limits; }

    // Between keep-alive requests: wait for the next request's first bytes under the idle
    // deadline, then give the whole request its read deadline.
    void awaitNextRequest() {
        if (buffer_.size() > 0) return readHeader();
        stream_.expires_after(limits().idleTimeout);
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](error_code ec, std::size_t n) {
            if (ec) return self->close();
            self->buffer_.commit(n);
            self->readHeader();
        });
    }

    void readHeader() {
        parser_.emplace(limits());
        stream_.expires_after(limits().readTimeout);
        beasthttp::async_read_header(stream_, buffer_, *parser_,
                                     [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec) return self->readFailed(ec);
            if (self->parser_->is_done()) return self->dispatchRequest();
            if (self->parser_->expectsContinue()) return self->sendContinue();
            self->readBody();
        });
    }

    void sendContinue() {
        static const std::string continueLine = "HTTP/1.1 100 Continue\r\n\r\n";
        net::async_write(stream_, net::buffer(continueLine),
                         [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec) return self->close();
            self->readBody();
        });
    }

    void readBody() {
        beasthttp::async_read(stream_, buffer_, *parser_,
                              [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec) return self->readFailed(ec);
            self->dispatchRequest();
        });
    }

    void readFailed(const error_code& ec) {
        const Refusal refusal = parser_->refusalFor(ec);
        if (refusal.status == 0) return close();
        refuse(refusal.status, refusal.message, true);
    }

    void dispatchRequest() {
        stream_.expires_never();
        keepAlive_ = parser_->keep_alive();
        auto request = std::make_shared<Request>(std::move(parser_->request()));
        parser_.reset();
        request->remoteAddress = address_;
        auto match = shared_->router.find(request->method, request->path);
        if (!match.handler) {
            Response response = shared_->options.errorResponder(
                match.status, match.status == 404 ? "no such route" : "this route does not take that method");
            if (match.status == 405) response.headers.emplace_back("Allow", match.allow);
            return write(std::move(response));
        }
        net::post(shared_->pool, [self = shared_from_this(), handler = match.handler, request] {
            Response response;
            try {
                response = (*handler)(*request);
            } catch (const std::exception& e) {
                Log::process().error(self->shared_->options.name + ": handler for " + request->path +
                                     " failed: " + e.what());
                response = self->shared_->options.errorResponder(500, "the service failed to answer");
            } catch (...) {
                Log::process().error(self->shared_->options.name + ": handler for " + request->path +
                                     " failed");
                response = self->shared_->options.errorResponder(500, "the service failed to answer");
            }
            // While its handler runs a session has no operation pending and nothing else touches
            // it, so this thread may start the write itself: it saves waking an I/O thread, and
            // the completion still runs on the session's I/O thread.
            self->write(std::move(response));
        });
    }

    // Answers and closes: the rest of a refused request is never parsed.
    // drain: the client may still be sending the refused request.
    void refuse(int status, std::string_view message, bool drain) {
        keepAlive_ = false;
        drainAfterWrite_ = drain;
        write(shared_->options.errorResponder(status, message));
    }

    // Closing with unread bytes makes the kernel send a reset, which can destroy the refusal
    // before the client reads it; so discard what still comes, for a short bounded time.
    void drainThenClose() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kDrainTime);
        drainStep();
    }
    void drainStep() {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](error_code ec, std::size_t n) {
            self->drained_ += n;
            if (ec || self->drained_ >= kDrainBytes) return self->stream_.close();
            self->drainStep();
        });
    }

    void write(Response response) {
        // A handler's slip must not break the framing: a status outside 100-599 becomes a 500,
        // and a header with a line break (which would start a header of its own) is dropped.
        if (response.status < 100 || response.status > 599) {
            Log::process().error(shared_->options.name + ": a handler answered status " +
                                 std::to_string(response.status));
            response = shared_->options.errorResponder(500, "the service failed to answer");
        }
        auto& out = answer_.emplace();
        out.version(11);
        out.result(static_cast<unsigned>(response.status));
        if (safeHeaderText(response.contentType)) out.set(beasthttp::field::content_type, response.contentType);
        for (auto& [name, value] : response.headers) {
            if (!headerName(name) || !safeHeaderText(value)) {
                Log::process().error(shared_->options.name + ": dropped a malformed answer header");
                continue;
            }
            out.insert(name, value);
        }
        out.body() = std::move(response.body);
        out.keep_alive(keepAlive_);
        out.prepare_payload();
        stream_.expires_after(limits().writeTimeout);
        beasthttp::async_write(stream_, out, [self = shared_from_this()](error_code ec, std::size_t) {
            self->answer_.reset();
            if (!ec && self->drainAfterWrite_) return self->drainThenClose();
            if (ec || !self->keepAlive_) return self->close();
            self->awaitNextRequest();
        });
    }

    void close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::shared_ptr<Shared> shared_;
    std::string address_;
    bool admitted_;
    bool keepAlive_ = false;
    bool drainAfterWrite_ = false;
    std::size_t drained_ = 0;
    std::optional<RequestParser> parser_;
    std::optional<beasthttp::response<beasthttp::string_body>> answer_;
};

unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

struct Server::Impl {
    // One io_context per I/O thread, each with its own reactor (one shared by every thread
    // spends its time handing wake-ups around); a new connection goes to the next in turn. Held
    // by pointer so stop() can destroy them: that frees every session and closes its socket.
    using WorkGuard = net::executor_work_guard<net::io_context::executor_type>;
    std::vector<std::unique_ptr<net::io_context>> ios;
    std::vector<WorkGuard> keepRunning;
    std::size_t nextIo = 0;
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> retry;  // after an accept failure such as running out of descriptors
    std::shared_ptr<Shared> shared;
    std::vector<std::thread> threads;
    std::string address;
    std::uint16_t port = 0;
    bool stopped = false;
    std::mutex stopMutex;

    explicit Impl(unsigned ioThreads) {
        for (unsigned i = 0; i < ioThreads; ++i) {
            ios.push_back(std::make_unique<net::io_context>(1));
            keepRunning.push_back(net::make_work_guard(*ios.back()));
        }
        acceptor.emplace(*ios.front());
        retry.emplace(*ios.front());
    }

    void accept() {
        auto& io = *ios[nextIo++ % ios.size()];
        acceptor->async_accept(io, [this](error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
            if (ec) {
                Log::process().warning(shared->options.name + ": accept failed: " + ec.message());
                retry->expires_after(std::chrono::milliseconds(100));
                retry->async_wait([this](error_code waitError) {
                    if (!waitError) accept();
                });
                return;
            }
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto peer = socket.remote_endpoint(ignored);
            std::string from = ignored ? std::string() : peer.address().to_string();
            const bool admitted = shared->table.admit(from);
            std::make_shared<Session>(std::move(socket), shared, std::move(from), admitted)->run();
            accept();
        });
    }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { stop(); }

std::unique_ptr<Server> Server::start(ServerOptions options, Router router, std::string& error) {
    const unsigned ioThreads = options.ioThreads ? options.ioThreads : cores();
    const unsigned workers = options.workerThreads ? options.workerThreads : std::max(2u, cores());
    std::size_t total = options.limits.connectionsTotal;
    // Keep room under the open-file limit for the listening socket, storage and logs.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
                        files.rlim_cur > 64)
        total = std::min<std::size_t>(total, files.rlim_cur - 64);

    auto impl = std::make_unique<Impl>(ioThreads);
    const std::string where = options.bind + ":" + std::to_string(options.port);
    error_code ec;
    tcp::endpoint endpoint;
    auto numeric = net::ip::make_address(options.bind, ec);
    if (!ec) {
        endpoint = tcp::endpoint(numeric, options.port);
    } else {
        tcp::resolver resolver(*impl->ios.front());
        auto found = resolver.resolve(options.bind, std::to_string(options.port), ec);
        if (ec || found.empty()) {
            error = "cannot resolve " + options.bind + ": " + ec.message();
            return nullptr;
        }
        endpoint = *found.begin();
    }
    auto& acceptor = *impl->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // SO_REUSEADDR only lets a restart bind over connections in TIME_WAIT; a port another process
    // listens on still fails (no SO_REUSEPORT).
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + where + ": " + ec.message();
        return nullptr;
    }
    impl->port = acceptor.local_endpoint().port();
    impl->address = acceptor.local_endpoint().address().to_string();
    impl->shared = std::make_shared<Shared>(std::move(options), std::move(router), total, workers);
    impl->accept();
    for (auto& io : impl->ios) impl->threads.emplace_back([context = io.get()] { context->run(); });
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

std::uint16_t Server::port() const { return impl_->port; }
const std::string& Server::address() const { return impl_->address; }
std::size_t Server::openConnections() const { return impl_->shared->table.open.load(); }

void Server::stop() {
    std::lock_guard lock(impl_->stopMutex);
    if (impl_->stopped) return;
    impl_->stopped = true;
    for (auto& io : impl_->ios) io->stop();
    for (auto& thread : impl_->threads) thread.join();
    impl_->threads.clear();
    // Handlers still running finish; the answers they post land on the stopped io_context and
    // are dropped with it.
    impl_->shared->pool.join();
    impl_->retry.reset();
    impl_->acceptor.reset();
    impl_->keepRunning.clear();
    impl_->ios.clear();
}

}  // namespace ludo::server::http
