#pragma once
// The import summaries are shown in one alert: their lines joined by line feeds, none after the
// last.
#include <cstddef>
#include <string>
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

}  // namespace tovelin
