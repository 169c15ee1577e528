/*
 * Turns a parsed preference file into settings changes and into the lines that tell the person
 * what happened. `importSettings` drives it: it reads and checks the file, has `readKnownKeys`
 * turn the dictionary into typed optional values, settles the one question that may need an
 * answer, and lets `applyKnownKeys` write into a copy of the settings. That copy is taken only
 * after the last suspension, then assigned back and saved. An absent optional means "leave this
 * setting alone" throughout, which is also how a refused change is withdrawn. `summaryText`
 * formats the resulting lines separately.
 */
#include "import/IceImportService.h"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "app/MenuBarManager.h"
#include "browse/SearchService.h"
#include "import/SummaryText.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/appkit/Alert.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

using Dictionary = platform::PropertyList::Dictionary;

platform::Logger iceImportServiceLog() {
    return platform::Logger{"com.tovelin.app", "IceImport"};
}

// The pointer refers into `topLevel` and is good only while that dictionary lives unchanged. Null
// means the key is absent; a value of an unexpected type is still returned, which lets callers
// test for mere presence.
const platform::PropertyList* value(const Dictionary& topLevel, std::string_view key) {
    auto it = topLevel.find(key);
    return it == topLevel.end() ? nullptr : &it->second;
}

// A missing key and a value of another type both give none, so a malformed entry leaves its
// setting untouched instead of failing the import.
std::optional<bool> boolValue(const Dictionary& topLevel, std::string_view key) {
    const platform::PropertyList* found = value(topLevel, key);
    return found != nullptr ? found->asBool() : std::nullopt;
}

std::optional<double> doubleValue(const Dictionary& topLevel, std::string_view key) {
    const platform::PropertyList* found = value(topLevel, key);
    return found != nullptr ? found->asDouble() : std::nullopt;
}

std::string iceOnOff(bool on) {
    return on ? "on" : "off";
}

std::string iconCount(std::size_t count) {
    // Only exactly one is singular: 1 gives "1 icon", 0 gives "0 icons".
    return std::to_string(count) + (count == 1 ? " icon" : " icons");
}

/// The names of the icons the Always Hidden section holds now, told from Hidden ones also while
/// the icons are hidden; none when Accessibility cannot see the menu bar.
platform::Async<std::optional<std::vector<std::string>>> alwaysHiddenIconNames() {
    // None means "could not look" and must stay distinct from an empty list, which means "looked
    // and found nothing". The import asks in the first case and not in the second.
    if (!AccessibilityService::shared()->isGranted.get())
        co_return std::nullopt;
    std::shared_ptr<SearchService> search = SearchService::shared();
    SearchClassifiedApps classified = co_await search->refreshClassifiedApps();
    classified = search->alwaysHiddenToldApartWhileHidden(std::move(classified));
    std::vector<std::string> names;
    // An app without a name is listed by its bundle identifier, so the list has one readable entry
    // per icon and its size can serve as the icon count.
    for (const RunningApp& app : classified.alwaysHidden)
        names.push_back(app.name.empty() ? app.bundleId : app.name);
    co_return names;
}

}  // namespace

std::string IceImportService::errorDescription(ImportError error) {
    switch (error) {
        case ImportError::invalidFormat:
            return "Not a valid Ice preferences file.";
        case ImportError::fileNotFound:
            return "Ice preferences file not found.";
        case ImportError::bartenderProfile:
            return "This is a Bartender preferences file, not an Ice one. Import it with Import "
                   "Bartender... instead.";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new error is added without a text.
    return {};
}

std::string IceImportService::description(const Failure& failure) {
    if (const ImportError* own = std::get_if<ImportError>(&failure))
        return errorDescription(*own);
    // The variant has two alternatives, so what is not an `ImportError` is the platform's error,
    // whose own description is passed through.
    return std::get<platform::Error>(failure).description();
}

bool IceImportService::askToTurnSectionOff(const std::vector<std::string>& icons) {
    platform::appkit::Alert alert;
    alert.messageText = "Turn Off the Always Hidden Section?";
    // `importSettings` passes an empty list only when the icons could not be looked up, hence the
    // vaguer "Any icons in it". With two names the text says "Its 2 icons" and lists them.
    alert.informativeText =
        icons.empty()
            ? "This Ice file turns the Always Hidden section off. Any icons in it would then show "
              "with the hidden icons."
            : "This Ice file turns the Always Hidden section off. Its " + iconCount(icons.size()) +
                  " would then show with the hidden icons: " + platform::formatList(icons) + ".";
    alert.alertStyle = platform::appkit::AlertStyle::warning;
    alert.addButton("Keep It On");
    alert.addButton("Turn It Off");
    // The answer is recognised by the button's position, so the order of the two `addButton` calls
    // matters: swapped, "Keep It On" would turn the section off. Any other response counts as
    // keeping it.
    return alert.runModal() == platform::appkit::ModalResponse::alertSecondButtonReturn;
}

platform::Async<platform::Result<IceImportService::Lines, IceImportService::Failure>>
IceImportService::importSettings(std::string path, MenuBarManager& managerRef,
                                 ConfirmSectionOff confirm) {
    using Outcome = platform::Result<Lines, Failure>;
    // Only the file's name is logged, as the message is marked public and a full path would show
    // the person's folders.
    iceImportServiceLog().notice("🧊 Importing Ice settings from %{public}s",
                                 lastPathComponent(path));
    std::shared_ptr<platform::FileSystem> files = platform::FileSystem::current();
    // Tested ahead of the read so that a missing file gets this importer's own message and not the
    // platform's read error.
    if (!files->fileExists(path))
        co_return Outcome(platform::fail(Failure{ImportError::fileNotFound}));
    platform::Result<std::string> bytes = files->readFile(path);
    if (!bytes)
        co_return Outcome(platform::fail(Failure{bytes.error()}));
    platform::Result<platform::PropertyList> decoded = platform::parsePropertyList(*bytes);
    if (!decoded)
        co_return Outcome(platform::fail(Failure{decoded.error()}));
    // `topLevel` points into `decoded`, which therefore has to stay alive and unmodified until
    // `applyKnownKeys` has run.
    const Dictionary* topLevel = decoded->ifDictionary();
    if (topLevel == nullptr)
        co_return Outcome(platform::fail(Failure{ImportError::invalidFormat}));
    // The other manager's profile would import nothing and be reported as done.
    if (value(*topLevel, "ProfileSettings") != nullptr)
        co_return Outcome(platform::fail(Failure{ImportError::bartenderProfile}));

    KnownKeys keys = readKnownKeys(*topLevel);
    std::vector<std::string> kept;
    // The manager can be destroyed while the scan below is awaited, so from here on it is held
    // weakly and `managerRef` is not touched after the suspension.
    std::weak_ptr<MenuBarManager> weak = managerRef.weak_from_this();
    // Comparing the optional with `false` holds only when the key is present and false; a file
    // without the key never leads to the question. If the section is already off there is nothing
    // to ask either.
    if (keys.enableAlwaysHiddenSection == false &&
        managerRef.settings.peek().alwaysHiddenSectionEnabled) {
        std::optional<std::vector<std::string>> icons = co_await alwaysHiddenIconNames();
        // A section known to be empty goes quietly; one that holds icons, or one nobody can look
        // into, only when the person says so.
        if (!icons || !icons->empty()) {
            const std::vector<std::string> named = icons.value_or(std::vector<std::string>{});
            // A caller that passes no `confirm` is treated as a refusal, and the short circuit
            // avoids calling an empty function.
            if (!(confirm && confirm(named))) {
                // Clearing the value makes it look absent from the file, so `applyKnownKeys`
                // neither writes it nor lists it as applied. The "Kept" line takes its place, with
                // the count only when the icons could be looked up.
                keys.enableAlwaysHiddenSection.reset();
                kept.push_back(icons ? "Always-hidden section: on (it holds " +
                                           iconCount(icons->size()) + ")"
                                     : "Always-hidden section: on");
                iceImportServiceLog().notice("🧊 Always Hidden section kept on");
            }
        }
    }
    std::shared_ptr<MenuBarManager> manager = weak.lock();
    if (!manager)
        co_return Outcome(Lines{});  // the program quit meanwhile: nothing was applied
    // Copied after the scan and the question, so a setting changed meanwhile is not overwritten
    // with an older value.
    TovelinSettings settings = manager->settings.get();
    Lines lines = applyKnownKeys(settings, keys, *topLevel);
    lines.kept = std::move(kept);
    manager->settings = std::move(settings);
    manager->saveSettings();
    iceImportServiceLog().notice("🧊 Ice import complete. Applied %ld settings",
                                 static_cast<long>(lines.applied.size()));
    co_return Outcome(std::move(lines));
}

bool IceImportService::holdsIceSettings(const Dictionary& topLevel) {
    // These are the ten keys of `readKnownKeys` plus the three that `applyKnownKeys` reports as
    // skipped; a key added there belongs here too. Only presence counts: a "ShowOnHover" holding a
    // string answers true although it would not be applied.
    for (const char* key :
         {"ShowOnHover", "ShowOnScroll", "HideApplicationMenus", "AutoRehide", "RehideInterval",
          "ShowOnHoverDelay", "ItemSpacingOffset", "ShowAllSectionsOnUserDrag",
          "EnableAlwaysHiddenSection", "ShowSectionDividers", "Hotkeys",
          "MenuBarAppearanceConfigurationV2", "UseIceBar"}) {
        if (value(topLevel, key) != nullptr)
            return true;
    }
    return false;
}

// Only the types are settled here. The ranges are checked in `applyKnownKeys`, so a value present
// in the result may still be turned down.
IceImportService::KnownKeys IceImportService::readKnownKeys(const Dictionary& topLevel) {
    KnownKeys keys;
    keys.showOnHover = boolValue(topLevel, "ShowOnHover");
    keys.showOnScroll = boolValue(topLevel, "ShowOnScroll");
    keys.hideApplicationMenus = boolValue(topLevel, "HideApplicationMenus");
    keys.autoRehide = boolValue(topLevel, "AutoRehide");
    keys.rehideInterval = doubleValue(topLevel, "RehideInterval");
    keys.showOnHoverDelay = doubleValue(topLevel, "ShowOnHoverDelay");
    if (const platform::PropertyList* spacing = value(topLevel, "ItemSpacingOffset"))
        keys.itemSpacingOffset = spacing->asInt();
    keys.showAllSectionsOnUserDrag = boolValue(topLevel, "ShowAllSectionsOnUserDrag");
    keys.enableAlwaysHiddenSection = boolValue(topLevel, "EnableAlwaysHiddenSection");
    keys.showSectionDividers = boolValue(topLevel, "ShowSectionDividers");
    return keys;
}

// Each accepted value is written and described in the same block, so the applied lines follow the
// order of the blocks. `topLevel` is needed as well because the skipped keys have no field in
// `KnownKeys`.
IceImportService::Lines IceImportService::applyKnownKeys(TovelinSettings& settings,
                                                         const KnownKeys& keys,
                                                         const Dictionary& topLevel) {
    Lines lines;
    std::vector<std::string>& applied = lines.applied;
    if (keys.showOnHover) {
        settings.showOnHover = *keys.showOnHover;
        applied.push_back("Show on hover: " + iceOnOff(*keys.showOnHover));
    }
    if (keys.showOnScroll) {
        settings.showOnScroll = *keys.showOnScroll;
        applied.push_back("Show on scroll: " + iceOnOff(*keys.showOnScroll));
    }
    if (keys.hideApplicationMenus) {
        settings.hideApplicationMenusOnInlineReveal = *keys.hideApplicationMenus;
        applied.push_back("Hide application menus on inline reveal: " +
                          iceOnOff(*keys.hideApplicationMenus));
    }
    if (keys.autoRehide) {
        settings.autoRehide = *keys.autoRehide;
        applied.push_back("Auto-rehide: " + iceOnOff(*keys.autoRehide));
    }
    // Both ends are allowed. A value outside is dropped, not clamped, and gets no line: 90 leaves
    // the current delay as it is. The stored delay keeps its fraction while the line shows whole
    // seconds, so 15.5 is reported as "15s".
    if (keys.rehideInterval && *keys.rehideInterval >= 1 && *keys.rehideInterval <= 60) {
        settings.rehideDelay = *keys.rehideInterval;
        applied.push_back("Rehide delay: " +
                          std::to_string(static_cast<std::int64_t>(*keys.rehideInterval)) + "s");
    }
    // Handled like the rehide delay, with limits of 0.05 and 1.0 seconds. The line has two
    // decimals: 0.2 reads "0.20s".
    if (keys.showOnHoverDelay && *keys.showOnHoverDelay >= 0.05 && *keys.showOnHoverDelay <= 1.0) {
        settings.hoverDelay = *keys.showOnHoverDelay;
        char text[64];
        // The range check above keeps the text at four characters, well within the buffer.
        std::snprintf(text, sizeof text, "%.2f", *keys.showOnHoverDelay);
        applied.push_back("Hover delay: " + std::string(text) + "s");
    }
    // Zero and negative offsets are valid integers in the file but fall outside 1 to 10, so they
    // leave the spacing unchanged.
    if (keys.itemSpacingOffset && *keys.itemSpacingOffset >= 1 && *keys.itemSpacingOffset <= 10) {
        settings.menuBarSpacing = *keys.itemSpacingOffset;
        applied.push_back("Item spacing: " + std::to_string(*keys.itemSpacingOffset));
    }
    if (keys.showAllSectionsOnUserDrag) {
        settings.showOnUserDrag = *keys.showAllSectionsOnUserDrag;
        applied.push_back("Show on drag: " + iceOnOff(*keys.showAllSectionsOnUserDrag));
    }
    // A refusal has already cleared this value, so a false that arrives here may be applied.
    // Turning the section on needs no question.
    if (keys.enableAlwaysHiddenSection) {
        settings.alwaysHiddenSectionEnabled = *keys.enableAlwaysHiddenSection;
        applied.push_back("Always-hidden section: " + iceOnOff(*keys.enableAlwaysHiddenSection));
    }
    // Writes no setting, yet its line counts towards the total that the import logs. False or
    // absent adds nothing.
    if (keys.showSectionDividers == true)
        applied.emplace_back("Section dividers: on (matches Tovelin default)");

    // Presence is enough for this key and the next, whatever they hold.
    if (value(topLevel, "Hotkeys") != nullptr)
        lines.skipped.emplace_back("Hotkeys (incompatible format)");
    if (value(topLevel, "MenuBarAppearanceConfigurationV2") != nullptr)
        lines.skipped.emplace_back("Menu bar appearance customization");
    // Unlike the two above, this one is reported only when it is true; switched off, there is
    // nothing the person would miss.
    if (boolValue(topLevel, "UseIceBar") == true)
        lines.skipped.emplace_back("Ice Bar panel mode");
    return lines;
}

std::string IceImportService::summaryText(const std::vector<std::string>& applied,
                                          const std::vector<std::string>& skipped,
                                          const std::vector<std::string>& kept) {
    std::vector<std::string> lines;
    if (!applied.empty()) {
        lines.emplace_back("Applied:");
        for (const std::string& line : applied)
            lines.push_back("  " + line);
    }
    if (!skipped.empty()) {
        lines.emplace_back("Skipped (no Tovelin equivalent):");
        for (const std::string& line : skipped)
            lines.push_back("  " + line);
    }
    if (!kept.empty()) {
        lines.emplace_back("Kept:");
        for (const std::string& line : kept)
            lines.push_back("  " + line);
    }
    // Depends on the applied lines alone, so it also appears below a "Skipped" or "Kept" block
    // when no value was taken over.
    if (applied.empty())
        lines.emplace_back("No matching settings found in Ice plist.");
    // An empty line that sets the closing note apart; the note follows in every case.
    lines.emplace_back();
    lines.emplace_back("Note: Ice doesn't store icon positions, so you'll need to");
    lines.emplace_back("drag icons left of the divider to hide them.");
    return joinedLines(lines);
}

}  // namespace tovelin
