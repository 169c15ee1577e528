#pragma once
// Texts both importers share: their summaries, shown in one alert, join their lines by line feeds
// (none after the last), and their logs name the file by its last path component.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovelin {

inline std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

inline std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    return std::string(
        slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

}  // namespace tovelin
