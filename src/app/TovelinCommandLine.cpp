/*
 * Turns the argument list into one filled-in struct or one error text, and supplies the help text.
 * Parsing runs left to right and returns at the first bad argument, so the caller gets a complete
 * line or a message, never a partial line. Options are only recorded here; acting on them is left
 * to the caller.
 */
#include "app/TovelinCommandLine.h"

namespace tovelin {

std::string TovelinCommandLine::usage() {
    return "Usage: tovelin [--desktop FILE] [--display [PORT]] [tovelin://COMMAND ...]\n"
           "       tovelin --unregister | --help | --version\n"
           "\n"
           "Runs Tovelin, the menu-bar manager, on a simulated macOS desktop.\n"
           "\n"
           "  --desktop FILE    run on the desktop the scenario FILE describes (default: the\n"
           "                    built-in notched laptop with about fifteen applications' icons)\n"
           "  --display [PORT]  show the desktop in a browser page on 127.0.0.1:PORT (any free\n"
           "                    port without one) and print its address\n"
           "  tovelin://...     open the URL once launched; with Tovelin running, hand it over\n"
           "                    and exit (tovelin://toggle, show, hide, settings, ...)\n"
           "  --unregister      unregister the login item and exit\n"
           "  -h, --help        show this text\n"
           "  --version         show the version\n"
           "\n"
           "Exit status: 0 after a normal end, 1 when it cannot start (another Tovelin runs on\n"
           "this home and cannot be handed over to, a handed-over URL was refused, or the\n"
           "running Tovelin is too busy to take it), 2 for a usage error.\n";
}

namespace {

// The order of the tests matters: std::stoi throws on text without digits and on numbers too large
// for an int, so it runs last. Five digits reach at most 99999, which fits; "65536" then fails the
// range test, while "00080" passes as 80.
bool isPortText(const std::string& text) {
    return !text.empty() && text.size() <= 5 &&
           text.find_first_not_of("0123456789") == std::string::npos && std::stoi(text) <= 65535;
}

}  // namespace

std::variant<TovelinCommandLine, std::string> TovelinCommandLine::parse(
    const std::vector<std::string>& arguments) {
    TovelinCommandLine line;
    // Starts at 1 to pass over the program's name, so a list with nothing after it yields the
    // defaults.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasNext = i + 1 < arguments.size();
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--desktop") {
            if (!hasNext || arguments[i + 1].empty())
                return std::string("--desktop needs a scenario file.");
            // The increment consumes the value, so the loop does not read it again as an option. A
            // repeated option overwrites the earlier value.
            line.scenarioPath = arguments[++i];
        } else if (argument == "--display") {
            // The port is optional: what follows is one only when it is not an option or a URL.
            if (hasNext && !arguments[i + 1].starts_with("-") &&
                !arguments[i + 1].starts_with("tovelin:")) {
                // Text that is no port ends the parse here: "--display abc" is reported as a bad
                // port, not as an unknown option "abc".
                if (!isPortText(arguments[i + 1]))
                    return "--display takes a port from 0 to 65535, not “" + arguments[i + 1] +
                           "”.";
                line.displayPort = std::stoi(arguments[++i]);
            } else {
                // Zero still sets the optional; an empty one means that no display was asked for.
                line.displayPort = 0;
            }
        } else if (argument.starts_with("tovelin:")) {
            line.urls.push_back(argument);
        } else {
            return "unknown option “" + argument + "”.";
        }
    }
    return line;
}

}  // namespace tovelin
