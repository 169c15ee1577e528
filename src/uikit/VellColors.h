#pragma once
// The shared UI library's vocabulary of colours and fonts. Every view of the library and most of
// the application's own windows take their colours and fonts from here: the named colour
// constants (`VellColors`), the sidebar colour of each kind of settings tab
// (`VellSettingsIconSemantic`), the few colours that differ between the light and the dark
// appearance (`AdaptiveColors`), the two optional brand accents a host may put in the view
// environment, and the shared fonts (`VellTypography`).
//
// The application runs in the dark appearance, so the dark variants are the ones users see.
// Constants are made once, on first use, and never change; any thread may read them. Colours keep
// their names ("accentBlue", "deepNavy") so that a test can tell which one a view asked for; a
// constant defined as another one is that one.
#include <optional>
#include <string>

#include "platform/ui/Environment.h"
#include "platform/ui/Node.h"
#include "platform/ui/Types.h"

namespace tovelin {

namespace ui = platform::ui;

struct VellColors {
    static const ui::Color& accent();  // brandTeal
    static const ui::Color& success();
    static const ui::Color& error();
    static const ui::Color& warning();
    static const ui::Color& info();
    static const ui::Color& statusGreen();
    static const ui::Color& statusRed();
    static const ui::Color& statusOrange();
    static const ui::Color& brandTeal();
    static const ui::Color& deepTeal();
    static const ui::Color& skyCyan();
    static const ui::Color& accentBlue();
    static const ui::Color& royalBlue();
    static const ui::Color& lightBlue();
    static const ui::Color& cyan();
    static const ui::Color& navy();
    static const ui::Color& deepNavy();
    static const ui::Color& slateBlue();
    static const ui::Color& highlight();    // accentBlue
    static const ui::Color& surfaceDark();  // deepNavy
    static const ui::Color& slateBlueWash();
    static const ui::Color& glow();  // cyan
    static const ui::Color& white20();
    static const ui::Color& white12();
    static const ui::Color& black20();
};

/// The kind of a settings tab, which decides the colour of its symbol in the sidebar.
enum class VellSettingsIconSemantic {
    general,
    rules,
    appearance,
    shortcuts,
    content,
    sync,
    storage,
    about
};
ui::Color color(VellSettingsIconSemantic semantic);

/// The colours that differ between the appearances. Nothing in this system sets or reads them;
/// a view without any set sees the dark ones.
struct AdaptiveColors {
    ui::ColorScheme colorScheme = ui::ColorScheme::dark;

    ui::Color surface() const;
    ui::Color border() const;
    ui::Color shadow() const;
    double shadowRadius() const;
};

// The environment keys of the library, as stored in `Environment::values`.
inline constexpr const char* AdaptiveColorsKey = "AdaptiveColorsKey";
inline constexpr const char* VellBrandAccentKey = "VellBrandAccentKey";
inline constexpr const char* VellBrandAccentSoftKey = "VellBrandAccentSoftKey";

/// `EnvironmentValues.adaptiveColors`: the dark colours unless a view above set others.
AdaptiveColors adaptiveColors(const ui::Environment& environment);
void setAdaptiveColors(ui::Environment& environment, AdaptiveColors colors);
/// `EnvironmentValues.brandAccent` and `brandAccentSoft`: none unless a view above set one.
std::optional<ui::Color> brandAccent(const ui::Environment& environment);
std::optional<ui::Color> brandAccentSoft(const ui::Environment& environment);

/// Gives the controls inside `content` a host's own accent: both environment values, and the tint
/// (the default tint when the accent is none).
ui::Node vellBrandAccent(ui::Node content, std::optional<ui::Color> accent,
                         std::optional<ui::Color> soft);

struct VellTypography {
    static constexpr double bodySize = 13;
    static constexpr double headingSize = 13;
    static constexpr double titleSize = 17;

    static const ui::Font& bodyMedium();
    static const ui::Font& bodySemibold();
    static const ui::Font& headingSemibold();
    static const ui::Font& titleBold();
    static const ui::Font& bodyMonospaced();
    /// The text colour on the library's dark surfaces (white).
    static const ui::Color& primaryOnDark();
};

/// A namespace without members.
struct VellPanelChrome {};

}  // namespace tovelin
