#pragma once
// `tovelin`'s command line, read whole before anything starts: `--desktop FILE`, `--display
// [PORT]` (the port is optional: what follows is one only when it is not an option or a URL),
// "tovelin:" URLs to open once launched, `--help` and `--version`. An unknown option or a bad
// value is a usage error that names what is wrong. ("--unregister", the process entry's one
// verb, is told apart before this is read.) Pure; any thread.
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tovelin {

struct TovelinCommandLine {
    bool help = false;
    bool version = false;
    std::optional<std::string> scenarioPath;
    std::optional<int> displayPort;  // 0: any free port
    std::vector<std::string> urls;   // the "tovelin:" URLs, as the system hands them to a launch

    /// `arguments` with the program's name first: the line, or what is wrong with it.
    static std::variant<TovelinCommandLine, std::string> parse(
        const std::vector<std::string>& arguments);
    /// What `--help` prints.
    static std::string usage();
};

}  // namespace tovelin
