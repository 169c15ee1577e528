#include "import/IceImportService.h"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "app/MenuBarManager.h"
#include "import/SummaryText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

using Dictionary = platform::PropertyList::Dictionary;

platform::Logger logger() {
    return platform::Logger{"com.tovelin.app", "IceImport"};
}

const platform::PropertyList* value(const Dictionary& topLevel, std::string_view key) {
    auto it = topLevel.find(key);
    return it == topLevel.end() ? nullptr : &it->second;
}

std::optional<bool> boolValue(const Dictionary& topLevel, std::string_view key) {
    const platform::PropertyList* found = value(topLevel, key);
    return found != nullptr ? found->asBool() : std::nullopt;
}

std::optional<double> doubleValue(const Dictionary& topLevel, std::string_view key) {
    const platform::PropertyList* found = value(topLevel, key);
    return found != nullptr ? found->asDouble() : std::nullopt;
}

std::string onOff(bool on) {
    return on ? "on" : "off";
}

}  // namespace

std::string IceImportService::errorDescription(ImportError error) {
    switch (error) {
        case ImportError::invalidFormat:
            return "Not a valid Ice preferences file.";
        case ImportError::fileNotFound:
            return "Ice preferences file not found.";
    }
    return {};
}

std::string IceImportService::description(const Failure& failure) {
    if (const ImportError* own = std::get_if<ImportError>(&failure))
        return errorDescription(*own);
    return std::get<platform::Error>(failure).description();
}

platform::Result<IceImportService::Lines, IceImportService::Failure>
IceImportService::importSettings(const std::string& path, MenuBarManager& manager) {
    logger().notice("🧊 Importing Ice settings from %{public}s", lastPathComponent(path));
    std::shared_ptr<platform::FileSystem> files = platform::FileSystem::current();
    if (!files->fileExists(path))
        return platform::fail(Failure{ImportError::fileNotFound});
    platform::Result<std::string> bytes = files->readFile(path);
    if (!bytes)
        return platform::fail(Failure{bytes.error()});
    platform::Result<platform::PropertyList> decoded = platform::parsePropertyList(*bytes);
    if (!decoded)
        return platform::fail(Failure{decoded.error()});
    const Dictionary* topLevel = decoded->ifDictionary();
    if (topLevel == nullptr)
        return platform::fail(Failure{ImportError::invalidFormat});

    KnownKeys keys = readKnownKeys(*topLevel);
    TovelinSettings settings = manager.settings.get();
    Lines lines = applyKnownKeys(settings, keys, *topLevel);
    manager.settings = std::move(settings);
    manager.saveSettings();
    logger().notice("🧊 Ice import complete. Applied %ld settings",
                    static_cast<long>(lines.applied.size()));
    return lines;
}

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

IceImportService::Lines IceImportService::applyKnownKeys(TovelinSettings& settings,
                                                         const KnownKeys& keys,
                                                         const Dictionary& topLevel) {
    Lines lines;
    std::vector<std::string>& applied = lines.applied;
    if (keys.showOnHover) {
        settings.showOnHover = *keys.showOnHover;
        applied.push_back("Show on hover: " + onOff(*keys.showOnHover));
    }
    if (keys.showOnScroll) {
        settings.showOnScroll = *keys.showOnScroll;
        applied.push_back("Show on scroll: " + onOff(*keys.showOnScroll));
    }
    if (keys.hideApplicationMenus) {
        settings.hideApplicationMenusOnInlineReveal = *keys.hideApplicationMenus;
        applied.push_back("Hide application menus on inline reveal: " +
                          onOff(*keys.hideApplicationMenus));
    }
    if (keys.autoRehide) {
        settings.autoRehide = *keys.autoRehide;
        applied.push_back("Auto-rehide: " + onOff(*keys.autoRehide));
    }
    if (keys.rehideInterval && *keys.rehideInterval >= 1 && *keys.rehideInterval <= 60) {
        settings.rehideDelay = *keys.rehideInterval;
        applied.push_back("Rehide delay: " +
                          std::to_string(static_cast<std::int64_t>(*keys.rehideInterval)) + "s");
    }
    if (keys.showOnHoverDelay && *keys.showOnHoverDelay >= 0.05 && *keys.showOnHoverDelay <= 1.0) {
        settings.hoverDelay = *keys.showOnHoverDelay;
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", *keys.showOnHoverDelay);
        applied.push_back("Hover delay: " + std::string(text) + "s");
    }
    if (keys.itemSpacingOffset && *keys.itemSpacingOffset >= 1 && *keys.itemSpacingOffset <= 10) {
        settings.menuBarSpacing = *keys.itemSpacingOffset;
        applied.push_back("Item spacing: " + std::to_string(*keys.itemSpacingOffset));
    }
    if (keys.showAllSectionsOnUserDrag) {
        settings.showOnUserDrag = *keys.showAllSectionsOnUserDrag;
        applied.push_back("Show on drag: " + onOff(*keys.showAllSectionsOnUserDrag));
    }
    if (keys.enableAlwaysHiddenSection) {
        settings.alwaysHiddenSectionEnabled = *keys.enableAlwaysHiddenSection;
        applied.push_back("Always-hidden section: " + onOff(*keys.enableAlwaysHiddenSection));
    }
    if (keys.showSectionDividers == true)
        applied.emplace_back("Section dividers: on (matches Tovelin default)");

    if (value(topLevel, "Hotkeys") != nullptr)
        lines.skipped.emplace_back("Hotkeys (incompatible format)");
    if (value(topLevel, "MenuBarAppearanceConfigurationV2") != nullptr)
        lines.skipped.emplace_back("Menu bar appearance customization");
    if (boolValue(topLevel, "UseIceBar") == true)
        lines.skipped.emplace_back("Ice Bar panel mode");
    return lines;
}

std::string IceImportService::summaryText(const std::vector<std::string>& applied,
                                          const std::vector<std::string>& skipped) {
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
    if (applied.empty())
        lines.emplace_back("No matching settings found in Ice plist.");
    lines.emplace_back();
    lines.emplace_back("Note: Ice doesn't store icon positions, so you'll need to");
    lines.emplace_back("drag icons left of the divider to hide them.");
    return joinedLines(lines);
}

}  // namespace tovelin
