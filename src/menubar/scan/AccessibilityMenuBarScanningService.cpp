#include "menubar/scan/AccessibilityMenuBarScanningService.h"

#include <map>

#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "menubar/scan/IdentityText.h"
#include "platform/foundation/Text.h"

namespace tovelin {

bool AccessibilityMenuBarScanningService::looksLikeBundleIdentifier(std::string_view text) {
    std::string trimmed = trimmedIdentityText(text);
    if (trimmed.empty() || trimmed.find('.') == std::string::npos)
        return false;
    for (char c : trimmed) {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<std::string> AccessibilityMenuBarScanningService::bundleIdentifier(
    const std::optional<std::string>& accessibilityIdentifier) {
    if (!accessibilityIdentifier)
        return std::nullopt;
    std::string identifier = trimmedIdentityText(*accessibilityIdentifier);
    if (identifier.empty() || identifier.starts_with("com.apple.menuextra."))
        return std::nullopt;
    if (auto at = identifier.rfind("-Item-"); at != std::string::npos) {
        std::string prefix = identifier.substr(0, at);
        if (looksLikeBundleIdentifier(prefix))
            return prefix;
    }
    if (looksLikeBundleIdentifier(identifier))
        return identifier;
    return std::nullopt;
}

std::vector<std::optional<std::string>> AccessibilityMenuBarScanningService::usableIdentifiers(
    const std::vector<std::optional<std::string>>& rawIdentifiers) {
    std::vector<std::optional<std::string>> result;
    std::map<std::string, int> counts;
    bool any = false;
    for (const auto& raw : rawIdentifiers) {
        std::optional<std::string> kept;
        if (raw) {
            std::string trimmed = trimmedIdentityText(*raw);
            if (!trimmed.empty())
                kept = trimmed;
        }
        if (kept) {
            any = true;
            ++counts[*kept];
        }
        result.push_back(std::move(kept));
    }
    bool duplicated = false;
    for (const auto& [identifier, count] : counts)
        duplicated = duplicated || count > 1;
    if (rawIdentifiers.size() >= 2 && any && duplicated) {
        for (auto& identifier : result)
            identifier.reset();
    }
    return result;
}

AccessibilityMenuBarScanningService::ItemIdentity AccessibilityMenuBarScanningService::identity(
    const ScannedStatusItem& item, std::string_view ownerBundleId, double width) {
    std::string axIdentifier = item.axIdentifier ? trimmedIdentityText(*item.axIdentifier) : "";
    std::optional<std::string> label;
    if (item.rawTitle)
        label = trimmedIdentityText(*item.rawTitle);
    else if (item.rawDescription)
        label = trimmedIdentityText(*item.rawDescription);

    ItemIdentity result;
    result.statusItemIndex = item.itemIndex;
    if (ownerBundleId.starts_with("com.apple.")) {
        if (!axIdentifier.empty()) {
            if (axIdentifier.starts_with("com.apple.menuextra."))
                result.menuExtraIdentifier = platform::lowercased(axIdentifier);
            else
                result.menuExtraIdentifier =
                    AccessibilityMenuExtraService::normalizedMenuExtraIdentifier(axIdentifier);
        }
        if (!result.menuExtraIdentifier && width > 0 && label)
            result.menuExtraIdentifier =
                AccessibilityMenuExtraService::normalizedMenuExtraIdentifier(*label);
    } else if (!axIdentifier.empty()) {
        result.menuExtraIdentifier = axIdentifier;
    }
    return result;
}

}  // namespace tovelin
