/*
 * Holds the table of intents, the shortcuts with their spoken phrases, the dialog texts and the
 * lookup of a profile by name. The type names tie these together: the table, the shortcuts and the
 * comparisons in performTovelinIntent each spell them out, so a renamed intent has to change in
 * all three.
 */
#include "app/TovelinIntents.h"

#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

// Adds no blanks of its own, so the pieces carry them: phrase("Switch ", " profile") gives "Switch
// ", the application's name token, then " profile".
std::string phrase(std::string_view before, std::string_view after = {}) {
    return std::string(before) + platform::intents::applicationNameToken + std::string(after);
}

}  // namespace

const std::vector<TovelinIntentDescription>& tovelinIntents() {
    // Built once on the first call and constant from then on, which lets tovelinIntentNamed hand
    // out pointers into it.
    static const std::vector<TovelinIntentDescription> intents{
        {"ToggleHiddenItemsIntent", "Toggle Hidden Items", std::nullopt},
        {"ShowHiddenItemsIntent", "Show Hidden Icons", std::nullopt},
        {"HideHiddenItemsIntent", "Hide Icons", std::nullopt},
        {"ApplyTovelinProfileIntent", "Apply Profile",
         TovelinIntentParameter{"profileName", "Profile Name"}},
        {"QuickSearchTovelinIntent", "Quick Search",
         TovelinIntentParameter{"query", "Search Text"}},
    };
    return intents;
}

const TovelinIntentDescription* tovelinIntentNamed(std::string_view typeName) {
    for (const auto& intent : tovelinIntents()) {
        // The case counts here, unlike in profile names; a miss ends in null, which the caller has
        // to check.
        if (intent.typeName == typeName) {
            return &intent;
        }
    }
    return nullptr;
}

std::vector<platform::intents::AppShortcut> TovelinAppShortcuts::appShortcuts() {
    return {
        {"ToggleHiddenItemsIntent",
         {phrase("Toggle "), phrase("Show or hide icons with ")},
         "Toggle Icons",
         "line.3.horizontal.decrease"},
        {"ShowHiddenItemsIntent",
         {phrase("Show icons with "), phrase("Reveal ")},
         "Show Icons",
         "eye"},
        {"HideHiddenItemsIntent",
         {phrase("Hide icons with "), phrase("Hide ")},
         "Hide Icons",
         "eye.slash"},
        {"ApplyTovelinProfileIntent",
         {phrase("Apply a profile in "), phrase("Switch ", " profile")},
         "Apply Profile",
         "rectangle.stack"},
        {"QuickSearchTovelinIntent",
         {phrase("Search icons with "), phrase("Quick search in ")},
         "Quick Search",
         "magnifyingglass"},
    };
}

void TovelinAppShortcuts::updateAppShortcutParameters() {
    platform::intents::AppShortcutsCenter::current()->updateAppShortcutParameters(
        appShortcuts(), shortcutTileColor);
}

namespace TovelinIntentDialog {
std::string applied(std::string_view profileName) {
    return "Applied " + std::string(profileName) + ".";
}
// Receives the text the user typed, while applied receives the stored name: typing "work" for the
// profile "Work" answers "Applied Work."
std::string profileNotFound(std::string_view typedName) {
    return "Tovelin could not find a profile named " + std::string(typedName) + ".";
}
}  // namespace TovelinIntentDialog

std::optional<TovelinProfile> profileMatching(const std::vector<TovelinProfile>& profiles,
                                              std::string_view name) {
    for (const auto& profile : profiles) {
        // Zero means equal. With both "Home" and "home" in the list, the one listed first wins,
        // whichever was typed.
        if (platform::localizedCaseInsensitiveCompare(profile.name, name) == 0) {
            return profile;
        }
    }
    return std::nullopt;
}

}  // namespace tovelin
