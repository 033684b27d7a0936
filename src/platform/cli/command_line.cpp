/*
 * Forwards the small interface to CLI11. The root CLI::App owns the subcommand apps and options,
 * while Command and Option are handles holding plain pointers into it, so they must not be used
 * after the CommandLine is gone. Options are declared first, parse then fills the bound variables,
 * and given() has an answer only after that.
 */
#include "platform/cli/command_line.h"

#include <CLI/CLI.hpp>

namespace ludo::cli {

Option& Option::required() {
    option_->required();
    return *this;
}

// The check runs later, during parse, when the initializer list's array no longer exists, so the
// choices are copied into a vector.
Option& Option::oneOf(std::initializer_list<std::string> choices) {
    option_->check(CLI::IsMember(std::vector<std::string>(choices)));
    return *this;
}

Option& Option::oneOf(std::initializer_list<int> choices) {
    option_->check(CLI::IsMember(std::vector<int>(choices)));
    return *this;
}

// Both ends are allowed: range(1, 4) accepts 1 and 4.
Option& Option::range(int min, int max) {
    option_->check(CLI::Range(min, max));
    return *this;
}

Option& Option::range(double min, double max) {
    option_->check(CLI::Range(min, max));
    return *this;
}

Option& Option::nonNegative() {
    option_->check(CLI::NonNegativeNumber);
    return *this;
}

bool Option::given() const { return option_->count() > 0; }

Option Command::option(const std::string& name, std::string& value, const std::string& help) {
    return Option(app_->add_option(name, value, help));
}

Option Command::option(const std::string& name, int& value, const std::string& help) {
    return Option(app_->add_option(name, value, help));
}

Option Command::option(const std::string& name, double& value, const std::string& help) {
    return Option(app_->add_option(name, value, help));
}

Option Command::option(const std::string& name, long long& value, const std::string& help) {
    return Option(app_->add_option(name, value, help));
}

Option Command::option(const std::string& name, std::uint64_t& value, const std::string& help) {
    return Option(app_->add_option(name, value, help));
}

// Stays empty when the option is absent, which tells that case from a given 0.
Option Command::option(const std::string& name, std::optional<std::uint64_t>& value, const std::string& help) {
    return Option(app_->add_option(name, value, help));
}

Option Command::flag(const std::string& name, bool& value, const std::string& help) {
    return Option(app_->add_flag(name, value, help));
}

Command::~Command() = default;

Command& Command::subcommand(const std::string& name, const std::string& help) {
    CLI::App* sub = app_->add_subcommand(name, help);
    // Held by pointer so that references handed out earlier survive the vector's growth.
    subcommands_.push_back(std::unique_ptr<Command>(new Command(sub)));
    return *subcommands_.back();
}

void Command::requireOneSubcommand() { app_->require_subcommand(1); }

void Command::passUnknownToParent() { app_->fallthrough(); }

bool Command::given() const { return app_->parsed(); }

CommandLine::CommandLine(const std::string& description, bool showDefaults)
    : Command(nullptr), root_(std::make_unique<CLI::App>(description)) {
    // The base is constructed before root_ exists, so it gets null first and the real app here.
    app_ = root_.get();
    if (showDefaults) root_->option_defaults()->always_capture_default();
}

// Defined here because deleting root_ needs the complete CLI::App, which the header only declares.
CommandLine::~CommandLine() = default;

std::optional<int> CommandLine::parse(int argc, const char* const* argv) {
    try {
        // CLI11 throws for a help request as well as for a mistake; exit prints the matching text
        // and returns the code.
        root_->parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return root_->exit(e);
    }
    return std::nullopt;
}

}  // namespace ludo::cli
