// Command-line parsing for the project's programs: CLI11 behind a small interface, so that CLI11,
// which is header-only and costs seconds of compile time in every file that includes it, is
// compiled once in this library. Help and error texts are CLI11's own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace ludo::cli {

// An option just added; the checks chain and apply to its values.
class Option {
public:
    Option& required();
    Option& oneOf(std::initializer_list<std::string> choices);
    Option& oneOf(std::initializer_list<int> choices);
    Option& range(int min, int max);
    Option& range(double min, double max);
    Option& nonNegative();
    // Whether the option was on the parsed command line.
    bool given() const;

private:
    friend class Command;
    explicit Option(CLI::Option* option) : option_(option) {}
    CLI::Option* option_;
};

// The program's command or one of its subcommands. Owned by its CommandLine; the variables bound
// to options must outlive the parse.
class Command {
public:
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    ~Command();

    // "--name" for a named option, "NAME" for a positional one.
    Option option(const std::string& name, std::string& value, const std::string& help = {});
    Option option(const std::string& name, int& value, const std::string& help = {});
    Option option(const std::string& name, double& value, const std::string& help = {});
    Option option(const std::string& name, long long& value, const std::string& help = {});
    Option option(const std::string& name, std::uint64_t& value, const std::string& help = {});
    Option option(const std::string& name, std::optional<std::uint64_t>& value, const std::string& help = {});
    Option flag(const std::string& name, bool& value, const std::string& help = {});
    // A subcommand; the reference stays valid as long as the CommandLine.
    Command& subcommand(const std::string& name, const std::string& help);
    // Parsing fails unless exactly one subcommand is given.
    void requireOneSubcommand();
    // Options this subcommand does not know are passed on to its parent, so the parent's options may
    // follow the subcommand's name.
    void passUnknownToParent();
    // Whether this subcommand was on the parsed command line.
    bool given() const;

protected:
    explicit Command(CLI::App* app) : app_(app) {}
    CLI::App* app_;

private:
    std::vector<std::unique_ptr<Command>> subcommands_;
};

class CommandLine : public Command {
public:
    // showDefaults: --help shows every option's default value (set before options are added).
    explicit CommandLine(const std::string& description, bool showDefaults = false);
    ~CommandLine();

    // Parses the arguments into the bound variables. Answers nothing when the program goes on;
    // otherwise the exit code: 0 after printing the help (stdout), non-zero after printing the
    // error (stderr).
    std::optional<int> parse(int argc, const char* const* argv);

private:
    std::unique_ptr<CLI::App> root_;
};

}  // namespace ludo::cli
