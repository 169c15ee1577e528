#include "menubar/scan/AccessibilityMenuBarScanningService.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "menubar/scan/IdentityText.h"
#include "platform/appkit/Bundle.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Text.h"
#include "platform/runtime/Task.h"
#include "platform/system/WindowList.h"
#include "platform/system/Workspace.h"

namespace tovelin {

using Scanning = AccessibilityMenuBarScanningService;
using platform::PropertyList;
using platform::Rect;
using platform::appkit::Bundle;
using platform::appkit::RunningApplication;

namespace {

/// The agents of one outside application that draw a whole bar of their own.
constexpr std::string_view kKnownTopBarHostBundles[] = {
    "com.obdev.LittleSnitchUIAgent",        "at.obdev.littlesnitch",
    "at.obdev.littlesnitch.agent",          "at.obdev.littlesnitch.daemon",
    "at.obdev.littlesnitch.networkmonitor",
};

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (text && !text->empty())
        return text;
    return std::nullopt;
}

std::optional<std::string> bundleIdentifierAt(const std::string& pathOrURL) {
    if (auto bundle = Bundle::open(pathOrURL))
        return nonEmpty(bundle->bundleIdentifier());
    return std::nullopt;
}

}  // namespace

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
    result.reserve(rawIdentifiers.size());
    for (const auto& raw : rawIdentifiers) {
        std::optional<std::string> kept;
        if (raw) {
            std::string trimmed = trimmedIdentityText(*raw);
            if (!trimmed.empty())
                kept = std::move(trimmed);
        }
        result.push_back(std::move(kept));
    }
    std::vector<std::string_view> kept;
    kept.reserve(result.size());
    for (const auto& identifier : result)
        if (identifier)
            kept.push_back(*identifier);
    std::sort(kept.begin(), kept.end());
    const bool duplicated = std::adjacent_find(kept.begin(), kept.end()) != kept.end();
    if (rawIdentifiers.size() >= 2 && duplicated) {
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

namespace {

/// The owner bundle of an application without a bundle identifier of its own: that of the bundle
/// at its location, else of the nearest ".app" folder around its executable.
std::optional<std::string> bundleAroundApplication(const RunningApplication& application,
                                                   const std::optional<std::string>& bundleURL) {
    if (bundleURL)
        if (auto identifier = bundleIdentifierAt(*bundleURL))
            return identifier;
    auto executable = application.executableURL();
    if (!executable)
        return std::nullopt;
    std::filesystem::path folder =
        std::filesystem::path(platform::appkit::pathFromFileURL(*executable)).parent_path();
    while (!folder.empty() && folder != folder.root_path()) {
        if (folder.extension() == ".app")
            if (auto identifier = bundleIdentifierAt(folder.string()))
                return identifier;
        folder = folder.parent_path();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Scanning::ownerBundleIdentifier(const RunningApplication& application) {
    if (auto identifier = nonEmpty(application.bundleIdentifier()))
        return identifier;
    return bundleAroundApplication(application, application.bundleURL());
}

std::optional<std::string> Scanning::ownerBundleIdentifier(
    const RunningApplication& application, const RunningApp::ApplicationFacts& facts) {
    if (auto identifier = nonEmpty(facts.bundleIdentifier))
        return identifier;
    return bundleAroundApplication(application, facts.bundleLocation);
}

RunningApp Scanning::entry(const RunningApplication& application, const std::string& bundleId,
                           std::optional<double> xPosition, std::optional<double> width,
                           std::optional<std::string> menuExtraIdentifier,
                           std::optional<std::int64_t> statusItemIndex) {
    return RunningApp::fromApplication(application, bundleId, xPosition, width,
                                       std::move(menuExtraIdentifier), statusItemIndex);
}

RunningApp Scanning::entry(const RunningApp::ApplicationFacts& application, std::string bundleId,
                           std::optional<double> xPosition, std::optional<double> width,
                           std::optional<std::string> menuExtraIdentifier,
                           std::optional<std::int64_t> statusItemIndex) {
    return RunningApp::fromApplication(application, std::move(bundleId), xPosition, width,
                                       std::move(menuExtraIdentifier), statusItemIndex);
}

std::vector<RunningApplication> Scanning::candidateApps() {
    const RunningApplication self = RunningApplication::current();
    const std::optional<std::string> ownBundle = Bundle::main().bundleIdentifier();
    std::vector<RunningApplication> candidates;
    for (auto& application : platform::system::Workspace::shared().runningApplications()) {
        if (application.processIdentifier() == self.processIdentifier())
            continue;
        if (ownBundle && application.bundleIdentifier() == ownBundle)
            continue;
        candidates.push_back(std::move(application));
    }
    return candidates;
}

std::vector<RunningApplication> Scanning::candidateApps(const std::vector<RunningApp>& owners) {
    if (owners.empty())
        return {};
    const int selfPid = RunningApplication::current().processIdentifier();
    std::set<int> taken;
    // The first running application of each bundle, from one reading of the running applications
    // (in system order, then the other Tovelin processes, as a lookup by bundle lists them).
    std::map<std::string, RunningApplication> firstOfBundle;
    for (auto& application : platform::system::Workspace::shared().runningApplications())
        if (auto bundle = application.bundleIdentifier())
            firstOfBundle.try_emplace(*bundle, std::move(application));
    std::vector<RunningApplication> candidates;
    for (const RunningApp& owner : owners) {
        auto it = firstOfBundle.find(owner.bundleId);
        if (it == firstOfBundle.end())
            continue;
        const int pid = it->second.processIdentifier();
        if (pid == selfPid || !taken.insert(pid).second)
            continue;
        candidates.push_back(it->second);
    }
    return candidates;
}

std::optional<Scanning::WindowList> Scanning::readWindowList() {
    return platform::system::copyWindowListEntries(
        platform::system::WindowListOption::excludeDesktopElements,
        platform::system::kNullWindowID);
}

std::optional<Scanning::WindowList> Scanning::windowListOf(
    const std::optional<PropertyList>& list) {
    if (!list)
        return std::nullopt;
    const PropertyList::Array* windows = list->ifArray();
    if (!windows)
        return std::nullopt;
    WindowList entries;
    entries.reserve(windows->size());
    for (const PropertyList& window : *windows) {
        if (!window.ifDictionary())
            return std::nullopt;
        entries.push_back(platform::system::windowListEntry(window));
    }
    return entries;
}

std::vector<Scanning::WindowBackedStatusItem> Scanning::windowBackedStatusItems(
    const std::optional<WindowList>& windowList, const std::vector<int>& owners) {
    if (owners.empty() || platform::isCancelled() || !windowList)
        return {};
    struct Compact {
        int pid;
        Rect frame;
    };
    std::vector<Compact> compact;
    compact.reserve(windowList->size());
    for (const platform::system::WindowListEntry& window : *windowList) {
        if (platform::isCancelled())
            return {};
        if (!window.ownerPID ||
            !std::binary_search(owners.begin(), owners.end(), static_cast<int>(*window.ownerPID)))
            continue;
        if (!window.layer || (*window.layer != 24 && *window.layer != 25))
            continue;
        if (window.alpha && !(*window.alpha > 0))
            continue;
        if (!window.x || !window.y || !window.width || !window.height)
            continue;
        const Rect bounds{*window.x, *window.y, *window.width, *window.height};
        const double width = bounds.width();
        const double height = bounds.height();
        if (!(width > 0 && width <= 500 && height > 0 && height <= 60))
            continue;
        compact.push_back({static_cast<int>(*window.ownerPID), bounds});
    }
    // By owner, each owner's from the left (the narrower first at one centre): one stable sort of
    // the whole list keeps the list's order among equals, as sorting each owner's windows would.
    std::stable_sort(compact.begin(), compact.end(), [](const Compact& a, const Compact& b) {
        if (a.pid != b.pid)
            return a.pid < b.pid;
        if (a.frame.midX() != b.frame.midX())
            return a.frame.midX() < b.frame.midX();
        return a.frame.width() < b.frame.width();
    });
    std::vector<WindowBackedStatusItem> items;
    items.reserve(compact.size());
    for (std::size_t first = 0; first < compact.size();) {
        std::size_t end = first + 1;
        while (end < compact.size() && compact[end].pid == compact[first].pid)
            ++end;
        for (std::size_t i = first; i < end; ++i) {
            std::optional<std::int64_t> index;
            if (end - first >= 2)
                index = static_cast<std::int64_t>(i - first);
            items.push_back({compact[i].pid, compact[i].frame, index});
        }
        first = end;
    }
    return items;
}

std::set<int> Scanning::topBarHostPIDs(const std::optional<WindowList>& windowList,
                                       const std::vector<int>& candidates, double minimumWidth) {
    std::set<int> hosts;
    if (candidates.empty() || !windowList)
        return hosts;
    for (const platform::system::WindowListEntry& window : *windowList) {
        if (platform::isCancelled())
            return {};
        if (!window.ownerPID || !std::binary_search(candidates.begin(), candidates.end(),
                                                    static_cast<int>(*window.ownerPID)))
            continue;
        if (window.y && window.width && window.height && *window.y <= 1 && *window.height >= 20 &&
            *window.height <= 40 && *window.width >= minimumWidth)
            hosts.insert(static_cast<int>(*window.ownerPID));
    }
    return hosts;
}

std::set<int> Scanning::topBarHostCandidatePIDs(const std::vector<int>& pids) {
    if (pids.empty())
        return {};
    return topBarHostCandidatePIDs(readWindowList(), pids);
}

bool Scanning::parkedOffTheBar(const Rect& frame, double primaryTop) {
    return frame.width() > 0 && frame.height() > 0 && std::abs(frame.minX()) <= 1 &&
           frame.minY() >= primaryTop - 1 && frame.maxY() > primaryTop;
}

std::optional<double> Scanning::primaryTop() {
    const std::vector<platform::appkit::Screen> screens = platform::appkit::Screen::screens();
    if (screens.empty())
        return std::nullopt;
    return screens.front().frame().maxY();
}

std::set<int> Scanning::topBarHostCandidatePIDs(const std::optional<WindowList>& windowList,
                                                const std::vector<int>& pids) {
    if (pids.empty() || !windowList)
        return {};
    double widest = 0;
    for (const auto& screen : platform::appkit::Screen::screens())
        widest = std::max(widest, screen.frame().width());
    return topBarHostPIDs(windowList, pids, 0.7 * widest);
}

std::vector<Scanning::OwnerFrame> Scanning::rightmostWindowFrames(
    const std::vector<WindowBackedStatusItem>& items) {
    std::vector<OwnerFrame> rightmost;
    for (const auto& item : items) {
        // The items come by owner: an owner's place is at the end, found without a search.
        auto it = !rightmost.empty() && rightmost.back().pid == item.pid
                      ? rightmost.end() - 1
                      : std::lower_bound(
                            rightmost.begin(), rightmost.end(), item.pid,
                            [](const OwnerFrame& frame, int pid) { return frame.pid < pid; });
        if (it == rightmost.end() || it->pid != item.pid)
            rightmost.insert(it, {item.pid, item.frame});
        else if (item.frame.midX() > it->frame.midX())
            it->frame = item.frame;
    }
    return rightmost;
}

bool Scanning::isKnownTopBarHostBundle(std::string_view bundleIdentifier) {
    for (std::string_view known : kKnownTopBarHostBundles) {
        if (bundleIdentifier == known)
            return true;
        if (bundleIdentifier.size() > known.size() && bundleIdentifier.starts_with(known) &&
            bundleIdentifier[known.size()] == '.')
            return true;
    }
    return false;
}

Scanning::SystemWideParameters Scanning::systemWideParameters() {
    double total = 0;
    for (const auto& screen : platform::appkit::Screen::screens())
        total += screen.frame().width();
    return {total >= 3200 ? 8.0 : 6.0, 15.0};
}

void Scanning::mergeSystemWideItem(
    const MenuBarItemPosition& item,
    std::map<std::string, MenuBarItemPosition>& positionsByIdentity) {
    const std::string key = item.app.uniqueId();
    if (positionsByIdentity.contains(key))
        return;
    if (!item.app.menuExtraIdentifier) {
        for (const auto& [identity, stored] : positionsByIdentity)
            if (stored.app.bundleId == item.app.bundleId)
                return;
        positionsByIdentity.emplace(key, item);
        return;
    }
    std::erase_if(positionsByIdentity, [&](const auto& entry) {
        return entry.second.app.bundleId == item.app.bundleId &&
               !entry.second.app.menuExtraIdentifier;
    });
    positionsByIdentity.emplace(key, item);
}

}  // namespace tovelin
