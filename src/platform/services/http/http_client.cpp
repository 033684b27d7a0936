// libcurl multi driving: start() only attaches an easy handle; service() moves bytes with one
// non-blocking curl_multi_perform and hands finished requests to their completions.
#include "platform/services/http/http_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace ludo {

namespace {

// libcurl's global setup has to come before its other calls, and call_once keeps clients made on
// different threads from racing on it.
void globalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A default-constructed weak_ptr reads as expired; only a token that once pointed somewhere binds.
bool hasOwner(const std::weak_ptr<void>& owner) {
    // owner_before compares the control blocks, not whether the object still lives. An empty
    // weak_ptr is equivalent to none, while an expired one still differs from it, so a request
    // started with a dead owner counts as bound and gets dropped.
    const std::weak_ptr<void> none;
    return owner.owner_before(none) || none.owner_before(owner);
}

bool isFormSafe(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '*';
}

// Works byte by byte, so "a b&é" in UTF-8 becomes "a+b%26%C3%A9". The unsigned char keeps c >> 4
// within 0 to 15 for bytes above 127.
void appendFormEscaped(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (isFormSafe(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

}  // namespace

std::string formEncode(const HttpFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // Each field adds at least its '=', so a non-empty out means a field came before, even one
        // with an empty name.
        if (!out.empty()) out += '&';
        appendFormEscaped(out, name);
        out += '=';
        appendFormEscaped(out, value);
    }
    return out;
}

namespace {

// One request from start() to its completion. libcurl keeps raw pointers to this object, its body
// and its errorBuffer, so it lives behind a unique_ptr and must not change address while the
// handle is attached.
struct HttpRequestState {
    HttpRequestId id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    std::size_t readOffset = 0;
    std::size_t maxBodyBytes = 0;
    bool tooLarge = false;
    bool outOfMemory = false;
    HttpResponse response;
    HttpDone done;
    std::weak_ptr<void> owner;
    bool bound = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    bool ownerGone() const { return bound && owner.expired(); }

    ~HttpRequestState() {
        // The handle goes before the header list, which it refers to without a copy. It must be
        // off the multi handle by then, see detach().
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

}  // namespace

struct HttpClient::Impl {
    CURLM* multi = nullptr;
    HttpRequestId nextId = 1;
    // Requests attached to multi. A request moves from here to finished, or goes straight to
    // finished when start() fails, and is not in both at once.
    std::unordered_map<HttpRequestId, std::unique_ptr<HttpRequestState>> active;
    std::deque<std::unique_ptr<HttpRequestState>> finished;  // waiting for their completion to run
    bool servicing = false;

    void detach(HttpRequestState& request) {
        if (request.easy) curl_multi_remove_handle(multi, request.easy);
    }
};

namespace {

// The callbacks below run inside libcurl, which is C: nothing may be thrown through it.

std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* request = static_cast<HttpRequestState*>(user);
    const std::size_t bytes = size * count;
    // curl delivers decoded bytes, so the limit holds for the unpacked answer. With a limit of
    // 1000 and 900 held, 100 more are accepted and 101 end the transfer. The flag lets service()
    // tell this apart from other write errors.
    if (request->response.body.size() + bytes > request->maxBodyBytes) {
        request->tooLarge = true;
        return 0;  // curl ends the transfer with a write error
    }
    try {
        request->response.body.append(data, bytes);
    } catch (...) {  // out of memory: the transfer ends as a write error
        request->outOfMemory = true;
        return 0;
    }
    return bytes;
}

std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) noexcept {
    auto* request = static_cast<HttpRequestState*>(user);
    // A body of 100 bytes read through a 64-byte buffer goes out as 64, then 36, then 0, and 0
    // tells curl the body is complete.
    const std::size_t left = request->body.size() - request->readOffset;
    const std::size_t n = std::min(left, size * count);
    std::memcpy(buffer, request->body.data() + request->readOffset, n);
    request->readOffset += n;
    return n;
}

// A redirect or an authentication retry sends the body again from the start.
int onSeek(void* user, curl_off_t offset, int origin) noexcept {
    auto* request = static_cast<HttpRequestState*>(user);
    // An offset equal to the body's size is accepted; the next read then returns 0.
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > request->body.size())
        return CURL_SEEKFUNC_CANTSEEK;
    request->readOffset = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

}  // namespace

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    globalInitOnce();
    impl_->multi = curl_multi_init();
}

HttpClient::~HttpClient() {
    // Attached handles must leave the multi handle before they are freed, and the multi handle is
    // cleaned up last. Completions still waiting are dropped without being run.
    for (auto& [id, request] : impl_->active) impl_->detach(*request);
    impl_->active.clear();
    impl_->finished.clear();
    curl_multi_cleanup(impl_->multi);
}

HttpRequestId HttpClient::postForm(const std::string& url, const HttpFields& fields, HttpDone done,
                                   std::weak_ptr<void> owner, HttpRequestOptions options) {
    return start("POST", url, formEncode(fields), "application/x-www-form-urlencoded",
                 std::move(done), std::move(owner), std::move(options));
}

HttpRequestId HttpClient::postJson(const std::string& url, std::string json, HttpDone done,
                                   std::weak_ptr<void> owner, HttpRequestOptions options) {
    return start("POST", url, std::move(json), "application/json; charset=utf-8", std::move(done),
                 std::move(owner), std::move(options));
}

HttpRequestId HttpClient::get(const std::string& url, HttpDone done, std::weak_ptr<void> owner,
                              HttpRequestOptions options) {
    return start("GET", url, {}, {}, std::move(done), std::move(owner), std::move(options));
}

// Never calls done itself: a failure here is queued like a finished request, so the caller has the
// id before its completion can run in service().
HttpRequestId HttpClient::start(std::string method, const std::string& url, std::string body,
                                std::string contentType, HttpDone done, std::weak_ptr<void> owner,
                                HttpRequestOptions options) {
    auto request = std::make_unique<HttpRequestState>();
    request->id = impl_->nextId++;
    request->body = std::move(body);
    request->maxBodyBytes = options.maxBodyBytes;
    request->done = std::move(done);
    // Has to be read before the move on the next line, which leaves owner empty.
    request->bound = hasOwner(owner);
    request->owner = std::move(owner);
    // Copied out because request is moved away before the id is returned.
    const HttpRequestId id = request->id;

    CURL* easy = curl_easy_init();
    request->easy = easy;
    // Moves request into the finished queue, so callers must return at once and not touch it
    // again.
    auto failLater = [&](const std::string& text) {
        request->response.networkError = true;
        request->response.errorText = text;
        impl_->finished.push_back(std::move(request));
        return id;
    };
    if (!easy) return failLater("cannot create a transfer");

    // Lets service() get from a finished easy handle back to its request.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorBuffer);
    // Keeps curl from using signals for timeouts, which would be unsuitable in a threaded process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every decoding curl was built with
    // The local services must never go through a proxy taken from the environment.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    // Zero or a negative timeout leaves curl's default, which sets no limit on the whole transfer.
    if (options.timeout.count() > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    if (curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) != CURLE_OK)
        return failLater("invalid address: " + url);

    curl_slist* headers = nullptr;
    // curl_slist_append copies the text, so temporaries are fine here, and it returns the list's
    // head, which has to be stored again.
    for (const auto& header : options.headers) headers = curl_slist_append(headers, header.c_str());
    if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
        // curl would otherwise wait up to a second for a "100 Continue" before sending the body.
        headers = curl_slist_append(headers, "Expect:");
        // With chunks no length is announced: curl pulls the body through onRead and rewinds it
        // through onSeek when it must send it again.
        if (options.chunkedTransfer) {
            headers = curl_slist_append(headers, "Transfer-Encoding: chunked");
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, request.get());
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, onSeek);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, request.get());
        } else {
            // The explicit size lets the body contain zero bytes. POSTFIELDS does not copy, so the
            // data stays in request->body until the transfer ends.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request->body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->body.data());
        }
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // Handed over before the handle is added, so the destructor frees the list if adding fails.
    request->headers = headers;
    if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    if (curl_multi_add_handle(impl_->multi, easy) != CURLM_OK)
        return failLater("cannot start the transfer");
    impl_->active.emplace(id, std::move(request));
    return id;
}

// True means the request was still pending and its completion will not run. A completion that
// cancels its own id gets false, because service() has already taken that request out of the
// queue.
bool HttpClient::cancel(HttpRequestId id) {
    if (auto it = impl_->active.find(id); it != impl_->active.end()) {
        impl_->detach(*it->second);
        impl_->active.erase(it);
        return true;
    }
    for (auto it = impl_->finished.begin(); it != impl_->finished.end(); ++it) {
        if ((*it)->id == id) {
            impl_->finished.erase(it);
            return true;
        }
    }
    return false;
}

std::size_t HttpClient::pending() const { return impl_->active.size() + impl_->finished.size(); }

void HttpClient::service() {
    if (impl_->servicing) return;  // a completion calling service() again
    impl_->servicing = true;
    // A completion that throws leaves through here; the client must go on serving the others.
    struct ServicingEnd {
        bool& servicing;
        ~ServicingEnd() { servicing = false; }
    } servicingEnd{impl_->servicing};

    // Requests whose owner went away stop before they cost more traffic.
    for (auto it = impl_->active.begin(); it != impl_->active.end();) {
        if (it->second->ownerGone()) {
            impl_->detach(*it->second);
            it = impl_->active.erase(it);
        } else {
            ++it;
        }
    }

    int running = 0;
    // Moves whatever is ready and returns. Transfers that end, well or badly, are collected from
    // the message queue below.
    curl_multi_perform(impl_->multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(impl_->multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        HttpRequestState* raw = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
        // Read before detach(), because removing the handle makes the message invalid.
        const CURLcode result = message->data.result;
        auto it = raw ? impl_->active.find(raw->id) : impl_->active.end();
        if (it == impl_->active.end()) continue;
        auto request = std::move(it->second);
        impl_->active.erase(it);
        HttpResponse& response = request->response;
        // CURLE_OK means an answer arrived, whatever its status: a 404 comes through here with its
        // body and without networkError.
        if (result == CURLE_OK) {
            curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &response.status);
        } else {
            // A broken transfer may have left part of a body; it is dropped so the completion does
            // not take it for an answer.
            response.networkError = true;
            response.status = 0;
            response.body.clear();
            // Our own flags come first, since curl reports both cases as the same write error.
            if (request->tooLarge)
                response.errorText =
                    "answer larger than " + std::to_string(request->maxBodyBytes) + " bytes";
            else if (request->outOfMemory)
                response.errorText = "out of memory while receiving the answer";
            else if (request->errorBuffer[0])
                response.errorText = request->errorBuffer;
            else
                response.errorText = curl_easy_strerror(result);
        }
        impl_->detach(*request);
        impl_->finished.push_back(std::move(request));
    }

    // Only what finished before this point runs now; requests started by a completion wait for
    // the next service().
    std::size_t toRun = impl_->finished.size();
    // A completion may cancel() requests still waiting, so the queue can run dry early: with three
    // finished and the first cancelling the third, two run.
    while (toRun-- > 0 && !impl_->finished.empty()) {
        // Out of the queue before its completion runs, so if that throws, this request is not run
        // twice and the rest wait for the next service().
        auto request = std::move(impl_->finished.front());
        impl_->finished.pop_front();
        // The owner is tested again because an earlier completion in this loop may have released
        // it.
        if (request->ownerGone() || !request->done) continue;
        request->done(request->response);
    }
}

}  // namespace ludo
