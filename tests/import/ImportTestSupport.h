#pragma once
// Fixtures of the import tests: preference files written from property-list values, scanned
// icons built by hand, and one menu bar that holds every shape of icon the resolver tells apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/BartenderImportService.h"
#include "platform/foundation/PropertyList.h"

namespace tovelin::test {

using PList = platform::PropertyList;

inline std::string plistBytes(
    const PList& value, platform::PropertyListFormat format = platform::PropertyListFormat::xml) {
    auto bytes = platform::serialize(value, format);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or("");
}

inline PList::Array strings(const std::vector<std::string>& texts) {
    PList::Array array;
    for (const auto& text : texts)
        array.emplace_back(text);
    return array;
}

/// A profile file: the active profile's lists plus top-level extras (behaviour keys).
inline PList::Dictionary profileFile(PList::Dictionary activeProfile,
                                     PList::Dictionary extras = {}) {
    PList::Dictionary top = std::move(extras);
    top["ProfileSettings"] = PList(PList::Dictionary{{"activeProfile", PList(activeProfile)}});
    return top;
}

inline MenuBarItemPosition icon(const std::string& bundle, const std::string& name,
                                std::optional<std::string> menuExtra,
                                std::optional<std::int64_t> index, double x = 0) {
    MenuBarItemPosition position;
    position.app.bundleId = bundle;
    position.app.name = name;
    position.app.menuExtraIdentifier = std::move(menuExtra);
    position.app.statusItemIndex = index;
    position.x = x;
    position.width = 24;
    return position;
}

/// Two icons of one owner (told apart by identifier and by name), a single-icon owner, an owner
/// whose identifier is a prefix of another's, a system menu extra, and the two managers' own.
inline BartenderImportService::MenuBarItemLookup crowdedLookup() {
    return BartenderImportService::MenuBarItemLookup::of({
        icon("com.example.sync", "Sync Tool", "com.example.sync.status", 0, 100),
        icon("com.example.sync", "Sync Tool", "com.example.sync.Other", 1, 130),
        icon("com.example.multi", "Do Not Disturb", std::nullopt, 0, 160),
        icon("com.example.multi", "Battery Life", std::nullopt, 1, 190),
        icon("com.example.single", "Single", std::nullopt, 0, 220),
        icon("com.example.app", "App", std::nullopt, 0, 250),
        icon("com.example.app-pro", "App Pro", std::nullopt, 0, 280),
        icon("com.apple.controlcenter", "Control Center", "com.apple.menuextra.wifi", 0, 310),
        icon("com.surteesstudios.Bartender5", "Bartender", std::nullopt, 0, 340),
        icon("com.tovelin.app", "Tovelin", "com.tovelin.app.main", 0, 370),
    });
}

}  // namespace tovelin::test
