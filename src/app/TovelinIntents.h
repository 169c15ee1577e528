#pragma once
// The five actions Tovelin offers the system's Shortcuts application, Spotlight and Siri, and the
// ready-made App Shortcuts that publish them with spoken phrases. The descriptions here are what
// the system shows and what `tovelinctl intent NAME [TEXT]` names; performing an intent is the
// intent runner's job (TovelinIntentRunner.h). Pure data and rules; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/intents/AppShortcuts.h"
#include "settings/TovelinProfile.h"

namespace tovelin {

struct TovelinIntentParameter {
    std::string field;  // "profileName", "query"
    std::string title;  // "Profile Name", "Search Text"
};

struct TovelinIntentDescription {
    std::string typeName;  // "ToggleHiddenItemsIntent"
    std::string title;     // "Toggle Hidden Items"
    std::optional<TovelinIntentParameter> parameter;
};

/// The five intents in their order.
const std::vector<TovelinIntentDescription>& tovelinIntents();
/// The intent with this type name, else none.
const TovelinIntentDescription* tovelinIntentNamed(std::string_view typeName);

/// The App Shortcuts provider: its shortcuts, in order, and its tile colour.
struct TovelinAppShortcuts {
    static constexpr const char* shortcutTileColor = "teal";
    static std::vector<platform::intents::AppShortcut> appShortcuts();
    /// Tells the system the current shortcuts (at every launch).
    static void updateAppShortcutParameters();
};

/// The dialogs of the profile intent.
namespace TovelinIntentDialog {
inline constexpr const char* chooseProfileName = "Choose a Tovelin profile name.";
std::string applied(std::string_view profileName);
std::string profileNotFound(std::string_view typedName);
}  // namespace TovelinIntentDialog

/// The first profile, in the given (name-sorted) order, whose name equals `name` under the
/// locale's case-insensitive comparison; `name` is compared as given (trim it first).
std::optional<TovelinProfile> profileMatching(const std::vector<TovelinProfile>& profiles,
                                              std::string_view name);

}  // namespace tovelin
