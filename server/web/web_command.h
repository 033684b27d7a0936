// `ludo-server web`: the backend as a hosted service, and the operator's commands (check, outbox,
// withdrawals list|pay|reject) on the same storage. main() only registers and calls these.
#pragma once

#include <memory>
#include <string>

#include "platform/cli/command_line.h"
#include "server/app/running_service.h"

namespace ludo::server {

struct WebOptions {
    std::string configFile;  // empty: the defaults (docs/backend-api.md)
    std::string database;    // empty: web.sqlite in the data folder; "postgresql://..." for PostgreSQL
};

// Starts the backend on its HTTP server. Nothing and error filled when the configuration, the
// database or the port fails.
std::unique_ptr<RunningService> startWebService(const ServiceOptions& options, const WebOptions& web,
                                                std::string& error);

// Registers the `web` subcommand's options and operator commands on app.
class WebCommand {
public:
    explicit WebCommand(cli::Command& app);
    // The service's options on the all-in-one command: --web-port, --config and --database.
    void addServiceOptions(cli::Command& all);
    cli::Command& subcommand() const { return *web_; }
    bool parsed() const { return web_->given(); }
    // True when an operator command, not the service, was asked for.
    bool isTool() const;
    // Runs the operator command; answers the process exit code.
    int runTool(const std::string& dataDir);
    const WebOptions& options() const { return options_; }
    int port = 8086;

private:
    cli::Command* web_;
    cli::Command *check_, *outbox_, *withdrawals_;
    std::string action_ = "list";
    long long withdrawalId_ = 0;
    WebOptions options_;
};

}  // namespace ludo::server
