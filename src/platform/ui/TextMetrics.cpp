// The fixed text metrics every layout uses (see Layout.h).
#include <algorithm>
#include <cmath>

#include "platform/ui/Layout.h"

namespace tovelin::platform::ui {

namespace textmetrics {

double characterWidth(const Font& font) {
    return font.size * 0.6;
}
double lineHeight(const Font& font) {
    return font.size * 1.2;
}

std::size_t characterCount(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char ch : text) {
        if ((ch & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

Size measure(const std::string& text, const Font& font, std::optional<double> width,
             std::optional<int> lineLimit) {
    double cw = characterWidth(font), lh = lineHeight(font);
    if (lineLimit && *lineLimit == 1) {
        // One line, truncated at the end: the first line's width, at most the proposal.
        std::string first = text.substr(0, text.find('\n'));
        double ideal = static_cast<double>(characterCount(first)) * cw;
        return {width ? std::min(ideal, *width) : ideal, lh};
    }
    std::size_t lines = 0;
    double widest = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string para =
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        double paraWidth = static_cast<double>(characterCount(para)) * cw;
        if (!width || paraWidth <= *width) {
            ++lines;
            widest = std::max(widest, paraWidth);
        } else {
            // Greedy wrapping at spaces; a word longer than the line is cut.
            std::size_t perLine = std::max<std::size_t>(1, static_cast<std::size_t>(*width / cw));
            std::size_t used = 0;
            bool any = false;
            std::size_t pos = 0;
            while (pos <= para.size()) {
                std::size_t sp = para.find(' ', pos);
                std::string word =
                    para.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
                std::size_t len = characterCount(word);
                if (any && used + 1 + len <= perLine) {
                    used += 1 + len;
                } else {
                    if (any) {
                        ++lines;
                        widest = std::max(widest, static_cast<double>(used) * cw);
                    }
                    while (len > perLine) {
                        ++lines;
                        widest = std::max(widest, static_cast<double>(perLine) * cw);
                        len -= perLine;
                    }
                    used = len;
                    any = true;
                }
                if (sp == std::string::npos)
                    break;
                pos = sp + 1;
            }
            ++lines;
            widest = std::max(widest, static_cast<double>(used) * cw);
        }
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    if (lineLimit && *lineLimit > 0 && lines > static_cast<std::size_t>(*lineLimit)) {
        lines = static_cast<std::size_t>(*lineLimit);
    }
    if (width)
        widest = std::min(widest, *width);
    return {widest, static_cast<double>(lines) * lh};
}

}  // namespace textmetrics

double textScale(const Node& n, Proposal p) {
    double minimum = n.resolved.minimumScaleFactor();
    if (minimum >= 1 || (!p.width && !p.height))
        return 1;
    std::optional<int> limit = n.resolved.lineLimit();
    std::optional<double> width = p.width && !std::isinf(*p.width) ? p.width : std::nullopt;
    auto fits = [&](double scale) {
        Font f = n.resolved.font();
        f.size *= scale;
        Size needed = textmetrics::measure(n.text, f, width, std::nullopt);
        if (limit && *limit > 0 && needed.height > textmetrics::lineHeight(f) * *limit + 1e-9)
            return false;
        if (p.width && limit && *limit == 1 &&
            static_cast<double>(textmetrics::characterCount(n.text)) *
                    textmetrics::characterWidth(f) >
                *p.width + 1e-9)
            return false;
        return !p.height || needed.height <= *p.height + 1e-9;
    };
    if (fits(1))
        return 1;
    if (!fits(minimum))
        return minimum;
    double lo = minimum, hi = 1;
    for (int i = 0; i < 24; ++i) {
        double mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

}  // namespace tovelin::platform::ui
