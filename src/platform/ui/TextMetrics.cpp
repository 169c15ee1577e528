// The text metrics every layout uses (see Layout.h): widths from the faces that draw the text.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/ui/FontMetrics.h"
#include "platform/ui/Layout.h"

namespace tovelin::platform::ui {

namespace textmetrics {

double width(std::string_view text, const Font& font) {
    return FontMetrics::width(text, font);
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

constexpr double kSlack = 1e-6;

/// Every line a text breaks into, as a piece of its paragraph: paragraphs at newlines, each on
/// one line when no width is given or it fits, else greedily between words into lines no wider
/// than `width`. A word is never broken: one wider than a line stands on a line of its own and
/// makes the text that wide.
template <class F>
void eachLine(std::string_view text, const Font& font, std::optional<double> width, F&& line) {
    const double space = textmetrics::width(" ", font);
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!width || textmetrics::width(para, font) <= *width + kSlack) {
            line(para);
        } else {
            std::size_t lineStart = 0, lineEnd = 0, pos = 0;
            double used = 0;
            bool any = false;
            while (true) {
                std::size_t sp = para.find(' ', pos);
                std::size_t wordEnd = sp == std::string_view::npos ? para.size() : sp;
                double w = textmetrics::width(para.substr(pos, wordEnd - pos), font);
                if (any && used + space + w <= *width + kSlack) {
                    used += space + w;
                    lineEnd = wordEnd;
                } else {
                    if (any)
                        line(para.substr(lineStart, lineEnd - lineStart));
                    lineStart = pos;
                    lineEnd = wordEnd;
                    used = w;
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

/// The longest start of `text` that, followed by "…", fits `width` (whole characters; at least
/// the ellipsis alone).
std::string truncated(std::string_view text, const Font& font, double width) {
    double room = width - textmetrics::width("…", font);
    std::size_t cut = 0;
    double used = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i + 1;
        while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80)
            ++j;
        used += textmetrics::width(text.substr(i, j - i), font);
        if (used > room + kSlack)
            break;
        cut = j;
        i = j;
    }
    std::string_view kept = text.substr(0, cut);
    while (!kept.empty() && kept.back() == ' ')
        kept.remove_suffix(1);
    return std::string(kept) + "…";
}

}  // namespace

Size measure(const std::string& text, const Font& font, std::optional<double> width,
             std::optional<int> lineLimit) {
    double lh = lineHeight(font);
    if (lineLimit && *lineLimit == 1) {
        // One line, truncated at the end: the first line's width, at most the proposal.
        std::string_view first = std::string_view(text).substr(0, text.find('\n'));
        double ideal = textmetrics::width(first, font);
        return {width ? std::min(ideal, *width) : ideal, lh};
    }
    std::size_t count = 0;
    double widest = 0;
    bool more = false;
    eachLine(text, font, width, [&](std::string_view line) {
        if (lineLimit && *lineLimit > 0 && count >= static_cast<std::size_t>(*lineLimit)) {
            more = true;
            return;
        }
        ++count;
        widest = std::max(widest, textmetrics::width(line, font));
    });
    if (more) {
        // The last line kept ends in "…": as drawn.
        widest = 0;
        for (const auto& line : lines(text, font, width, lineLimit))
            widest = std::max(widest, textmetrics::width(line, font));
    }
    return {widest, static_cast<double>(count) * lh};
}

std::vector<std::string> lines(const std::string& text, const Font& font,
                               std::optional<double> width, std::optional<int> lineLimit) {
    if (lineLimit && *lineLimit == 1) {
        std::string first = text.substr(0, text.find('\n'));
        if (width && textmetrics::width(first, font) > *width + kSlack)
            return {truncated(first, font, *width)};
        return {first};
    }
    std::vector<std::string> out;
    eachLine(text, font, width, [&](std::string_view line) { out.emplace_back(line); });
    if (lineLimit && *lineLimit > 0 && out.size() > static_cast<std::size_t>(*lineLimit)) {
        out.resize(static_cast<std::size_t>(*lineLimit));
        std::string& last = out.back();
        last = width ? truncated(last, font, std::max(*width, 0.0)) : last + "…";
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
        if (width && needed.width > *width + 1e-9)
            return false;  // a word wider than the line
        if (p.width && limit && *limit == 1 && textmetrics::width(n.text, f) > *p.width + 1e-9)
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
