/*
 * Tries each column count the width allows and keeps the one with the best score. Layouts that fit
 * start from 10000, while those that overflow score below their tile size, so a fit wins.
 */
#include "browse/SearchGridSizing.h"

#include <algorithm>
#include <cmath>

namespace tovelin {

namespace {

constexpr double kSpacing = 8;
constexpr double kMinimumTile = 44;
constexpr double kMaximumTile = 112;

}  // namespace

SearchGridSizing gridLayout(int count, double width, double height) {
    if (count < 1)
        return {1, 84, 52, kSpacing};
    // The last column has no gap after it, hence the added spacing: a width of 300 gives floor(308
    // / 52) = 5 columns, or fewer when there are fewer icons.
    const double fit = std::floor((width + kSpacing) / (kMinimumTile + kSpacing));
    int maxColumns = fit <= 0 ? 1 : static_cast<int>(std::min<double>(fit, count));
    const double usable = height < 1 ? 1 : height;
    double best = -1'000'000;
    SearchGridSizing result{1, kMinimumTile, 26, kSpacing};
    for (int c = 1; c <= maxColumns; ++c) {
        const int rows = (count + c - 1) / c;
        double tile = std::floor((width - kSpacing * (c - 1)) / c);
        tile = std::clamp(tile, kMinimumTile, kMaximumTile);
        const double content = rows * tile + kSpacing * (rows - 1);
        const double overflow = content - usable;
        const double score =
            overflow > 0 ? tile - 24 * overflow / usable : 10000 + tile - 4.0 * rows + 0.5 * c;
        if (score > best) {
            best = score;
            result = {c, tile, std::clamp(std::floor(0.72 * tile), 28.0, 72.0), kSpacing};
        }
    }
    return result;
}

}  // namespace tovelin
