#pragma once
// The "tovelin:" URL scheme read into a command: which word the URL names and its search text.
// Only the scheme decides whether a URL is ours; the command word is the host when there is one,
// else the first piece of the path, lower-cased; the search text is the value of the first query
// item named exactly "q". Pure; any thread.
#include <optional>
#include <string>
#include <string_view>

namespace tovelin {

struct TovelinURLCommand {
    enum class Kind { toggle, show, hide, search, settings, health, repair, unknown };

    std::string command;               // lower-cased; empty when the URL names none
    std::optional<std::string> query;  // the first "q" item's value, when it has one

    Kind kind() const;
    bool operator==(const TovelinURLCommand&) const = default;

    /// The command of a URL with the scheme "tovelin" (in any letter case); none for any other
    /// URL, and for a text that is not a URL.
    static std::optional<TovelinURLCommand> from(std::string_view url);
};

}  // namespace tovelin
