#pragma once
// The settings of the translucent overlay drawn over the menu bar: whether it is shown, its tint in
// the light and the dark appearance, and its shadow, bottom border and rounded bottom corners. A
// plain value, stored in the settings record as `menuBarAppearance`, edited by the Appearance tab
// and handed to the appearance service.
//
// Colours are texts, "#" followed by six upper-case hexadecimal digits. The two tint colours pass
// through `normalizedHex` whenever a record is read (and `normalized()` applies the same rule to a
// record built in code); the border colour is kept exactly as stored.
#include <optional>
#include <string>
#include <string_view>

#include "settings/JsonTypes.h"

namespace tovelin {

struct MenuBarAppearanceSettings {
    bool isEnabled = false;
    bool useLiquidGlass = true;
    std::string tintColor = "#000000";
    double tintOpacity = 0.15;
    std::string tintColorDark = "#FFFFFF";
    double tintOpacityDark = 0.15;
    bool hasShadow = false;
    double shadowOpacity = 0.3;
    bool hasBorder = false;
    std::string borderColor = "#808080";
    double borderWidth = 1.0;
    bool hasRoundedCorners = false;
    double cornerRadius = 8.0;

    static constexpr std::string_view kDefaultTintColor = "#000000";
    static constexpr std::string_view kDefaultTintColorDark = "#FFFFFF";
    static constexpr std::string_view kDefaultBorderColor = "#808080";

    /// Trims white space and line breaks, drops one leading "#", keeps the last six characters of
    /// an eight-character text (alpha first: the alpha pair goes), doubles every character of a
    /// three-character text; six hexadecimal digits come back as "#" plus their upper-case form,
    /// anything else as `fallback`.
    static std::string normalizedHex(std::optional<std::string_view> text,
                                     std::string_view fallback);

    /// This record with both tint colours normalized, as a newly built record holds them.
    MenuBarAppearanceSettings normalized() const;

    /// Every key optional (absent or null: the default); a value of another JSON type fails.
    static Result<MenuBarAppearanceSettings> fromJson(const Json& json, DateStyle dates);
    /// All thirteen keys, values as stored.
    Json toJson(DateStyle dates) const;
    /// The same members written straight as text (see JsonTextWriter).
    void writeJson(JsonTextWriter& writer) const;
    /// Lists the members for either writer.
    template <class Writer>
    void writeFields(Writer& writer) const;

    bool operator==(const MenuBarAppearanceSettings&) const = default;
};

}  // namespace tovelin
