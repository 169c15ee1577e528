/*
 * Keeps measured menu-bar positions, each stored with a fingerprint of the screen arrangement it
 * was measured under. Reading compares that fingerprint with the current one and gives nothing
 * when they differ, so a position is not used for another arrangement. The fingerprint comes from
 * a provider given at construction, or from the attached screens when there is none.
 */
#include "menubar/scan/MenuBarGeometryCache.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovelin {

namespace {

// Cuts toward zero, so changes below one point do not alter the fingerprint: 1728.5 gives "1728".
std::string wholeNumber(double value) {
    return fmt::format("{}", static_cast<long long>(std::trunc(value)));
}

/// The shortest exact form, always with a decimal point ("2.0", "1.5").
std::string scaleText(double value) {
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

}  // namespace

MenuBarGeometryCache::MenuBarGeometryCache(FingerprintProvider provider)
    : configFingerprintProvider(provider ? std::move(provider)
                                         : FingerprintProvider(screenConfigurationFingerprint)) {}

// A stale entry is hidden, not erased: if the earlier arrangement returns before a new write, its
// value is served again.
std::optional<double> MenuBarGeometryCache::read(const std::optional<Entry>& entry) const {
    if (!entry || entry->configID != configFingerprintProvider())
        return std::nullopt;
    return entry->value;
}

// Writing no value clears the entry, whatever arrangement it belonged to.
void MenuBarGeometryCache::write(std::optional<Entry>& entry, std::optional<double> value) const {
    if (!value) {
        entry.reset();
        return;
    }
    entry = Entry{*value, configFingerprintProvider()};
}

void MenuBarGeometryCache::invalidateAll() {
    separatorXEntry.reset();
    separatorRightEdgeXEntry.reset();
    mainStatusItemXEntry.reset();
    alwaysHiddenSeparatorXEntry.reset();
    alwaysHiddenSeparatorRightEdgeXEntry.reset();
}

std::string MenuBarGeometryCache::screenFingerprint(const platform::appkit::Screen& screen) {
    // Stands in when the description holds no numeric screen number.
    std::string number = "?";
    const auto description = screen.deviceDescription();
    if (auto it = description.find(platform::appkit::Screen::screenNumberKey);
        it != description.end() && it->second.isNumber())
        number = it->second.description();
    const platform::Rect frame = screen.frame();
    return number + ":" + wholeNumber(frame.minX()) + "," + wholeNumber(frame.minY()) + "," +
           wholeNumber(frame.width()) + "x" + wholeNumber(frame.height()) + "@" +
           scaleText(screen.backingScaleFactor());
}

std::string MenuBarGeometryCache::screenConfigurationFingerprint() {
    const auto screens = platform::appkit::Screen::screens();
    if (screens.empty())
        return "no-screens";
    std::vector<std::string> descriptors;
    for (const auto& screen : screens)
        descriptors.push_back(screenFingerprint(screen));
    // Sorted so that the same screens listed in another order give the same fingerprint.
    std::sort(descriptors.begin(), descriptors.end());
    std::string joined;
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        if (i > 0)
            joined += "|";
        joined += descriptors[i];
    }
    return joined;
}

}  // namespace tovelin
