// The web backend as a RunningService on the HTTP server layer, and the operator commands.
#include "server/web/web_command.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "server/http/http_server.h"
#include "server/web/web_service.h"

namespace ludo::server {

namespace {

// Handed to WebStore as its clock, which therefore works in whole seconds since the system clock's
// epoch.
std::int64_t wallClock() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Shared by the service and the operator tools, so both find the same storage by the same rules.
// On success config is filled and the store is not null; on failure the result is null and error
// holds the reason.
std::unique_ptr<web::WebStore> openStore(const std::string& dataDir, const WebOptions& options,
                                         std::optional<web::WebConfig>& config, std::string& error) {
    // Without a configuration file the built-in defaults apply. A file that was named but does not
    // load stops the start instead of falling back to those defaults.
    if (!options.configFile.empty()) {
        config = web::loadWebConfig(options.configFile, error);
        if (!config) return nullptr;
    } else {
        config = web::WebConfig{};
    }
    try {
        std::string database = options.database;
        // Only the default SQLite file lives in the data folder, so the folder is created in this
        // case alone; with --database given, dataDir is not touched.
        if (database.empty()) {
            std::filesystem::create_directories(dataDir);
            database = (std::filesystem::path(dataDir) / "web.sqlite").string();
        }
        return std::make_unique<web::WebStore>(store::openSqlConnection(database), *config, wallClock);
    } catch (const std::exception& e) {
        // Folder creation, the connection and the store's constructor can throw; their text leaves
        // by the same error path as a bad configuration.
        error = e.what();
        return nullptr;
    }
}

class RunningWeb final : public RunningService {
public:
    // The order of these members is a rule. The service refers to the store and the route handlers
    // hold a raw pointer to the service; members are destroyed in reverse, so the server goes
    // first and the store last.
    std::unique_ptr<web::WebStore> store;
    std::unique_ptr<web::WebService> service;
    std::unique_ptr<http::Server> server;
    std::string describe() const override {
        return "web listening on " + server->address() + ":" + std::to_string(server->port());
    }
    std::uint16_t port() const override { return server->port(); }
    void stop() override {
        // The server is still null when Server::start failed and startWebService drops the
        // half-built object, whose destructor also comes through here.
        if (server) server->stop();
    }
    ~RunningWeb() override { stop(); }
};

// Requests the layer refuses itself get the backend's envelope, so clients read one shape.
http::Response envelopeError(int status, std::string_view message) {
    http::Response r;
    r.status = status;
    r.body = nlohmann::json{{"success", 0}, {"message", std::string(message)}}.dump();
    return r;
}

}  // namespace

std::unique_ptr<RunningService> startWebService(const ServiceOptions& options, const WebOptions& webOptions,
                                                std::string& error) {
    auto running = std::make_unique<RunningWeb>();
    std::optional<web::WebConfig> config;
    running->store = openStore(options.dataDir.string(), webOptions, config, error);
    if (!running->store) return nullptr;

    // The service must exist before the routes, whose handlers capture its address. publicUrl may
    // still be empty here and is then completed after the bind.
    running->service = std::make_unique<web::WebService>(*running->store, web::makeTestGateway(), config->publicUrl);
    http::Router router;
    for (const std::string& path : web::WebService::paths()) {
        // Each path gets one handler for both methods; WebService::dispatch decides which method a
        // path accepts.
        auto handler = [service = running->service.get()](const http::Request& r) { return service->handle(r); };
        router.get(path, handler);
        router.post(path, handler);
    }
    // The body limit set below follows the picture limit: the default 524288 bytes give 524288 * 4
    // / 3 = 699050, plus 65536, so 764586 bytes.
    http::ServerOptions serverOptions;
    serverOptions.name = "web";
    serverOptions.bind = options.bind;
    serverOptions.port = options.port;
    // Room for the largest picture in Base64 plus the other fields.
    serverOptions.limits.bodyBytes = config->maxPictureBytes * 4 / 3 + 64 * 1024;
    serverOptions.errorResponder = envelopeError;
    // Handlers queue on one storage connection; enough workers keep the next requests decoded and
    // waiting while one commits.
    serverOptions.workerThreads = 8;
    running->server = http::Server::start(serverOptions, std::move(router), error);
    if (!running->server) return nullptr;
    // Picture links need the port, known only once bound; no picture exists before the first
    // request, so nothing was answered with another address.
    if (config->publicUrl.empty())
        running->service->setPublicUrl("http://" + running->server->address() + ":" +
                                       std::to_string(running->server->port()) + "/");
    return running;
}

WebCommand::WebCommand(cli::Command& app) {
    web_ = &app.subcommand("web", "run the web backend only, or an operator command on its storage");
    // port and options_ are the same fields addServiceOptions registers, so the settings end up in
    // one place whichever command was used.
    web_->option("--port", port, "HTTP port (0 = any free port)").range(0, 65535);
    web_->option("--config", options_.configFile, "configuration file (JSON; see docs/backend-api.md)");
    web_->option("--database", options_.database,
                 "postgresql://... to keep the data in PostgreSQL (default: web.sqlite in the data folder)");
    check_ = &web_->subcommand("check", "verify the whole ledger; exit 1 on any imbalance");
    outbox_ = &web_->subcommand("outbox", "print the messages for players (codes, temporary passwords)");
    withdrawals_ = &web_->subcommand("withdrawals", "list, pay or reject withdrawal requests");
    // runTool relies on this restriction: it tests for list and pay and takes whatever remains as
    // reject.
    withdrawals_->option("action", action_, "list, pay or reject").oneOf({"list", "pay", "reject"});
    withdrawals_->option("id", withdrawalId_, "the request to pay or reject");
    for (auto* tool : {check_, outbox_, withdrawals_}) tool->passUnknownToParent();  // --data and --database after the command
}

void WebCommand::addServiceOptions(cli::Command& all) {
    all.option("--web-port", port, "web backend HTTP port (0 = any)").range(0, 65535);
    all.option("--config", options_.configFile, "web backend configuration file (JSON; see docs/backend-api.md)");
    all.option("--database", options_.database,
               "postgresql://... to keep the web backend's data in PostgreSQL (default: web.sqlite in the data folder)");
}

// Ask this before runTool, which treats the absence of check and outbox as a withdrawals command.
bool WebCommand::isTool() const { return check_->given() || outbox_->given() || withdrawals_->given(); }

// Exit codes: 0 for success, 1 for an unbalanced ledger or a refused withdrawal, 2 when the
// configuration or the storage could not be opened.
int WebCommand::runTool(const std::string& dataDir) {
    // Declared before the store and so destroyed after it, because the store is built from this
    // object.
    std::optional<web::WebConfig> config;
    std::string error;
    auto store = openStore(dataDir, options_, config, error);
    if (!store) {
        std::fprintf(stderr, "ludo-server web: %s\n", error.c_str());
        return 2;
    }
    if (check_->given()) {
        const auto report = store->check();
        for (const auto& p : report.problems) std::printf("%s\n", p.c_str());
        std::printf("%s: %lld transfers, %lld accounts\n", report.balanced ? "balanced" : "NOT BALANCED",
                    static_cast<long long>(report.transfers), static_cast<long long>(report.accounts));
        return report.balanced ? 0 : 1;
    }
    if (outbox_->given()) {
        // One message a line with tab-separated fields: id, time, recipient, subject, body.
        for (const auto& m : store->outbox())
            std::printf("%lld\t%s\t%s\t%s\t%s\n", static_cast<long long>(m.id), m.datetime.c_str(), m.recipient.c_str(),
                        m.subject.c_str(), m.body.c_str());
        return 0;
    }
    auto print = [](const web::WithdrawalInfo& w) {
        std::printf("%lld\tuser %lld\t%lld coins\t%s\t%s\t%s\n", static_cast<long long>(w.id),
                    static_cast<long long>(w.userId), static_cast<long long>(w.amount), w.method.c_str(),
                    w.status.c_str(), w.datetime.c_str());
    };
    if (action_ == "list") {
        for (const auto& w : store->withdrawals("")) print(w);
        return 0;
    }
    // Both calls give either the updated request or a Refusal. Without an id on the command line,
    // withdrawalId_ is still 0.
    auto outcome = action_ == "pay" ? store->payWithdrawal(withdrawalId_) : store->rejectWithdrawal(withdrawalId_);
    if (auto* no = std::get_if<web::Refusal>(&outcome)) {
        std::fprintf(stderr, "ludo-server web: %s\n", no->message.c_str());
        return 1;
    }
    print(std::get<web::WithdrawalInfo>(outcome));
    return 0;
}

}  // namespace ludo::server
