#pragma once
// The category of an icon's owning application, which the browse window offers as smart groups,
// and the naming of the system's own menu extras (display name, symbol, label clean-up), with
// which the scanners build values for items that belong to a system host rather than to an
// application of their own.
//
// Pure functions, callable from any thread. `inferCategory` may read an application bundle's
// information file; everything else only looks at its arguments.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Image.h"
#include "settings/EnumTexts.h"

namespace tovelin {

enum class AppCategory {
    productivity,
    social,
    utilities,
    creativity,
    entertainment,
    infoAndReading,
    finance,
    shopping,
    healthAndFitness,
    travel,
    games,
    foodAndDrinks,
    developerTools,
    system,
    other,
};

template <>
struct EnumTexts<AppCategory> {
    static constexpr std::string_view typeName = "AppCategory";
    static constexpr std::array<std::pair<AppCategory, std::string_view>, 15> cases{{
        {AppCategory::productivity, "Productivity"},
        {AppCategory::social, "Social"},
        {AppCategory::utilities, "Utilities"},
        {AppCategory::creativity, "Creativity"},
        {AppCategory::entertainment, "Entertainment"},
        {AppCategory::infoAndReading, "Information & Reading"},
        {AppCategory::finance, "Finance"},
        {AppCategory::shopping, "Shopping"},
        {AppCategory::healthAndFitness, "Health & Fitness"},
        {AppCategory::travel, "Travel"},
        {AppCategory::games, "Games"},
        {AppCategory::foodAndDrinks, "Food & Drinks"},
        {AppCategory::developerTools, "Developer Tools"},
        {AppCategory::system, "System"},
        {AppCategory::other, "Other"},
    }};
};

/// Reads the "LSApplicationCategoryType" text of the bundle at a location: none when no bundle
/// opens there or the value is not a text; `opened` tells whether a bundle was found at all.
struct DeclaredCategory {
    bool bundleOpened = false;
    std::optional<std::string> value;
};
using DeclaredCategoryReader = std::function<DeclaredCategory(const std::string& location)>;

/// The category from the bundle identifier and the lower-cased name alone, when one of their
/// tests decides; none when only the bundle's declared category could tell.
std::optional<AppCategory> inferCategoryFromIdentity(std::string_view bundleId,
                                                     std::string_view lowercasedName);

/// The whole inference: identity tests first, then the bundle's declared category, else `other`.
/// `reader` looks the bundle up; without one the platform's bundles are read.
AppCategory inferCategory(std::string_view bundleId, std::string_view lowercasedName,
                          const std::optional<std::string>& bundleLocation,
                          const DeclaredCategoryReader& reader = {});

/// The category a bundle declares, from its (optional) "LSApplicationCategoryType" text.
AppCategory categoryForDeclaredType(const std::optional<std::string>& declared);

/// The display name of a known system menu extra; none for any other identifier.
std::optional<std::string> systemMenuExtraDisplayName(std::string_view identifier);
/// The symbol a system menu extra is drawn with; "circle.grid.2x2" for unknown identifiers.
std::string systemMenuExtraSymbolName(std::string_view identifier);
/// A status item's label without control characters and private-use glyphs; none when nothing
/// but white space remains.
std::optional<std::string> sanitizedMenuExtraLabel(std::string_view label);

/// The name of one system menu extra: its display name, else its cleaned label ("Unknown" stands
/// in for a missing label), else the last "." component of its identifier, else "Menu Extra".
std::string systemMenuExtraName(std::string_view identifier,
                                const std::optional<std::string>& label);
/// Its icon: the symbol at 16 points, medium weight, described by the name; the unconfigured
/// "gearshape" when that symbol or its configured form cannot be made.
std::optional<platform::Image> systemMenuExtraIcon(std::string_view identifier,
                                                   const std::string& name);

}  // namespace tovelin
