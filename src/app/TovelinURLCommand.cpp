#include "app/TovelinURLCommand.h"

#include <array>
#include <utility>

#include "platform/foundation/Text.h"
#include "platform/foundation/URL.h"

namespace tovelin {

TovelinURLCommand::Kind TovelinURLCommand::kind() const {
    // The count must match the entries: a spare slot would hold an empty word with Kind::toggle,
    // and a URL without a command would then toggle.
    static constexpr std::array<std::pair<std::string_view, Kind>, 7> kCommands{{
        {"toggle", Kind::toggle},
        {"show", Kind::show},
        {"hide", Kind::hide},
        {"search", Kind::search},
        {"settings", Kind::settings},
        {"health", Kind::health},
        {"repair", Kind::repair},
    }};
    for (const auto& [word, kind] : kCommands) {
        if (command == word) {
            return kind;
        }
    }
    return Kind::unknown;
}

std::optional<TovelinURLCommand> TovelinURLCommand::from(std::string_view text) {
    const auto url = platform::URL::parse(text);
    if (!url || !url->scheme() || platform::lowercased(*url->scheme()) != "tovelin") {
        return std::nullopt;
    }
    TovelinURLCommand parsed;
    if (const auto host = url->host(); host && !host->empty()) {
        parsed.command = platform::lowercased(*host);
    } else {
        const std::string path = url->path();
        std::size_t start = 0;
        while (start < path.size() && path[start] == '/') {
            ++start;
        }
        // For "tovelin:/Show/x" the path is "/Show/x", start is 1 and the next slash is at 5, so
        // four characters give "show". Without a further slash substr stops at the end of the
        // text; a path of slashes alone gives an empty command.
        parsed.command = platform::lowercased(path.substr(start, path.find('/', start) - start));
    }
    if (const auto items = url->queryItems()) {
        for (const auto& item : *items) {
            if (item.name == "q") {
                parsed.query = item.value;
                // The first "q" decides even when it has no value; a later one is not looked at.
                break;
            }
        }
    }
    return parsed;
}

}  // namespace tovelin
