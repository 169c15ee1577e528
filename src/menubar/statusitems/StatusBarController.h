#pragma once
// The controller of the program's own status items: the main icon, the separator, the optional
// always-hidden separator and the decorative spacers, with their autosave names and the
// positions AppKit keeps for them.
//
// This header holds the static part of the position store: the autosave names, reading,
// parsing, writing and removing the preferred positions in both places the system keeps them
// (the application's defaults and the per-host global preferences), the screen a position
// operation resolves to, and the always-hidden separator's seed. All of it runs on the main
// thread and keeps no state; item creation and the recovery operations join it as the status
// items grow.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/appkit/Screen.h"
#include "platform/foundation/PropertyList.h"

namespace tovelin {

class StatusBarController {
  public:
    static constexpr std::string_view kPreferredPositionPrefix = "NSStatusItem Preferred Position ";
    static constexpr std::string_view kAutosaveVersionKey = "Tovelin_AutosaveVersion";
    static constexpr int kDefaultAutosaveVersion = 7;

    /// The autosave version in use: the stored integer, 7 when missing or below 1.
    static int autosaveVersion();
    static std::string mainAutosaveName();
    static std::string separatorAutosaveName();
    static std::string alwaysHiddenSeparatorAutosaveName();
    /// "Tovelin_spacer_" + slot.
    static std::string spacerAutosaveName(int slot);

    /// The name under which the per-host preferences keep an autosave name's position
    /// ("Tovelin_Main_v8" becomes "Tovelin_main_v8_v6").
    static std::string hostPreferenceName(std::string_view autosaveName);

    /// The application's stored value and the per-host value, either absent.
    static std::pair<std::optional<platform::PropertyList>, std::optional<platform::PropertyList>>
    preferredPositionValues(std::string_view autosaveName);

    /// A stored value as a position: a number, or a text that is one whole decimal number once
    /// trimmed; none otherwise.
    static std::optional<double> positionValue(const std::optional<platform::PropertyList>& value);

    /// The parsed application value, else the parsed host value.
    static std::optional<double> storedPosition(std::string_view autosaveName);
    /// Writes both domains (and synchronizes each).
    static void setPreferredPosition(double position, std::string_view autosaveName);
    /// Removes both domains' values (and synchronizes each).
    static void removePreferredPosition(std::string_view autosaveName);

    /// A stored flag: a Boolean, a number (not zero), or "1"/"true"/"yes" and "0"/"false"/"no";
    /// none when undetermined.
    static std::optional<bool> preferenceBool(const std::optional<platform::PropertyList>& value);

    /// The main icon's stored position when it is a pixel position (strictly between 10 and
    /// 9000), else none.
    static std::optional<double> persistedMainPixelPosition();

    /// The given screen; else the one under the pointer, the main one, the first one; else none.
    static std::optional<platform::appkit::Screen> resolvePositionScreen(
        const std::optional<platform::appkit::Screen>& screen);

    /// Where the always-hidden separator is seeded, leftwards from the right end of the menu
    /// bar: right of the camera housing on a notched screen (at least 200), else 10000.
    static double alwaysHiddenSeparatorSeedPosition(
        const std::optional<platform::appkit::Screen>& screen = std::nullopt);
    /// Computes the seed and writes it under the always-hidden separator's name.
    static void seedAlwaysHiddenSeparatorPosition(
        const std::optional<platform::appkit::Screen>& screen = std::nullopt);
};

}  // namespace tovelin
