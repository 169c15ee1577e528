// The fixed text metrics every layout uses (see Layout.h).
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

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

namespace {

std::size_t scalars(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char ch : text) {
        if ((ch & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

/// The byte offset `count` scalars after `from`.
std::size_t advance(std::string_view text, std::size_t from, std::size_t count) {
    std::size_t i = from;
    while (i < text.size() && count > 0) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
        --count;
    }
    return i;
}

/// Every line a text breaks into, as a piece of its paragraph: paragraphs at newlines, each on
/// one line when no width is given or it fits, else greedily at spaces into lines of at most
/// width / character-width characters; a word longer than a line is cut.
template <class F>
void eachLine(std::string_view text, double cw, std::optional<double> width, F&& line) {
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!width || static_cast<double>(scalars(para)) * cw <= *width) {
            line(para);
        } else {
            std::size_t perLine = std::max<std::size_t>(1, static_cast<std::size_t>(*width / cw));
            std::size_t used = 0, lineStart = 0, lineEnd = 0, pos = 0;
            bool any = false;
            while (pos <= para.size()) {
                std::size_t sp = para.find(' ', pos);
                std::size_t wordEnd = sp == std::string_view::npos ? para.size() : sp;
                std::size_t len = scalars(para.substr(pos, wordEnd - pos));
                if (any && used + 1 + len <= perLine) {
                    used += 1 + len;
                    lineEnd = wordEnd;
                } else {
                    if (any)
                        line(para.substr(lineStart, lineEnd - lineStart));
                    std::size_t from = pos;
                    while (len > perLine) {
                        std::size_t cut = advance(para, from, perLine);
                        line(para.substr(from, cut - from));
                        from = cut;
                        len -= perLine;
                    }
                    lineStart = from;
                    lineEnd = wordEnd;
                    used = len;
                    any = true;
                }
                if (sp == std::string_view::npos)
                    break;
                pos = sp + 1;
            }
            line(para.substr(lineStart, lineEnd - lineStart));
        }
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
}

}  // namespace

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
    eachLine(text, cw, width, [&](std::string_view line) {
        ++lines;
        widest = std::max(widest, static_cast<double>(scalars(line)) * cw);
    });
    if (lineLimit && *lineLimit > 0 && lines > static_cast<std::size_t>(*lineLimit)) {
        lines = static_cast<std::size_t>(*lineLimit);
    }
    if (width)
        widest = std::min(widest, *width);
    return {widest, static_cast<double>(lines) * lh};
}

std::vector<std::string> lines(const std::string& text, const Font& font,
                               std::optional<double> width, std::optional<int> lineLimit) {
    double cw = characterWidth(font);
    if (lineLimit && *lineLimit == 1) {
        std::string first = text.substr(0, text.find('\n'));
        if (width && static_cast<double>(characterCount(first)) * cw > *width + 1e-9) {
            auto fits = static_cast<std::size_t>(std::max(1.0, std::floor(*width / cw)));
            first = first.substr(0, advance(first, 0, fits > 1 ? fits - 1 : 1)) + "…";
        }
        return {first};
    }
    std::vector<std::string> out;
    eachLine(text, cw, width, [&](std::string_view line) { out.emplace_back(line); });
    if (lineLimit && *lineLimit > 0 && out.size() > static_cast<std::size_t>(*lineLimit)) {
        out.resize(static_cast<std::size_t>(*lineLimit));
        out.back() += "…";
    }
    return out;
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
