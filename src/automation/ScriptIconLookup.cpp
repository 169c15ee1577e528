#include "automation/ScriptIconLookup.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <tuple>

#include "automation/TovelinScriptCommand.h"
#include "browse/SearchService.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/foundation/Text.h"
#include "platform/runtime/Clock.h"

namespace tovelin {

namespace {

constexpr std::string_view kAxidMarker = "::axid:";
constexpr std::string_view kStatusItemMarker = "::statusItem:";

bool isIdentified(const RunningApp& app) {
    return app.menuExtraIdentifier.has_value() || app.statusItemIndex.has_value();
}

std::string statusItemForm(const RunningApp& app) {
    return app.bundleId + std::string(kStatusItemMarker) + std::to_string(*app.statusItemIndex);
}

// A decimal integer with an optional sign and digits only; none on anything else or overflow.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    const auto limit = static_cast<std::uint64_t>(INT64_MAX);
    if (!negative && magnitude > limit)
        return std::nullopt;
    if (negative && magnitude > limit + 1)
        return std::nullopt;
    if (negative)
        return magnitude == limit + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

double cacheAgeSeconds() {
    return onScriptMainThread([] {
        return platform::wallNow().timeIntervalSince(
            AccessibilityService::shared()->menuBarItemCacheTime);
    });
}

void invalidateItemPositions() {
    onScriptMainThread(
        [] { AccessibilityService::shared()->invalidateMenuBarItemPositionCache(); });
}

std::string normalizedArgumentKey(std::string_view key) {
    std::string text = platform::lowercased(platform::trimmed(key));
    std::replace(text.begin(), text.end(), '_', ' ');
    std::replace(text.begin(), text.end(), '-', ' ');
    return text;
}

std::optional<std::string> nonEmptyTrimmedText(const platform::appkit::ScriptValue& value) {
    auto text = platform::appkit::scriptText(value);
    if (!text)
        return std::nullopt;
    std::string trimmedText = trimScriptText(*text);
    if (trimmedText.empty())
        return std::nullopt;
    return trimmedText;
}

std::optional<std::string> targetInDictionary(const platform::appkit::ScriptArguments& arguments) {
    for (const char* key : {"target icon", "target", "trgt"}) {
        for (const auto& [name, value] : arguments) {
            if (name != key)
                continue;
            if (auto text = nonEmptyTrimmedText(value))
                return text;
        }
    }
    for (const auto& [name, value] : arguments) {
        if (name == "target icon" || name == "target" || name == "trgt")
            continue;
        if (normalizedArgumentKey(name) != "target icon")
            continue;
        if (auto text = nonEmptyTrimmedText(value))
            return text;
    }
    return std::nullopt;
}

void report(TovelinScriptCommand& command, std::string message) {
    command.fail(std::move(message));
}

const std::string kAfterWake =
    " If this happened right after wake or a display change, wait a "
    "moment and try again.";

}  // namespace

std::string_view scriptIconZoneRawValue(ScriptIconZone zone) {
    switch (zone) {
        case ScriptIconZone::visible:
            return "visible";
        case ScriptIconZone::hidden:
            return "hidden";
        case ScriptIconZone::alwaysHidden:
            return "alwaysHidden";
    }
    return "visible";
}

std::optional<ScriptIconZone> scriptIconZoneFromRawValue(std::string_view text) {
    for (auto zone :
         {ScriptIconZone::visible, ScriptIconZone::hidden, ScriptIconZone::alwaysHidden})
        if (scriptIconZoneRawValue(zone) == text)
            return zone;
    return std::nullopt;
}

std::string_view scriptIconZoneLabel(ScriptIconZone zone) {
    switch (zone) {
        case ScriptIconZone::visible:
            return "Visible";
        case ScriptIconZone::hidden:
            return "Hidden";
        case ScriptIconZone::alwaysHidden:
            return "Always Hidden";
    }
    return "Visible";
}

ScriptIconIdentity ScriptIconIdentity::of(const RunningApp& app) {
    return {app.uniqueId(), app.bundleId, app.menuExtraIdentifier, app.statusItemIndex};
}

std::optional<ScriptIconIdentity> ScriptIconIdentity::parse(std::string_view text) {
    std::string trimmedText = trimScriptText(text);
    if (trimmedText.empty())
        return std::nullopt;
    ScriptIconIdentity identity;
    identity.uniqueId = trimmedText;
    std::string_view whole = trimmedText;
    if (auto at = whole.find(kAxidMarker); at != std::string_view::npos) {
        identity.bundleId = std::string(whole.substr(0, at));
        auto rest = whole.substr(at + kAxidMarker.size());
        if (!rest.empty())
            identity.menuExtraIdentifier = std::string(rest);
    } else if (auto mark = whole.find(kStatusItemMarker); mark != std::string_view::npos) {
        identity.bundleId = std::string(whole.substr(0, mark));
        identity.statusItemIndex = decimalInteger(whole.substr(mark + kStatusItemMarker.size()));
    } else {
        identity.bundleId = trimmedText;
    }
    return identity;
}

std::vector<ScriptIconEntry> scriptIconEntries(const SearchClassifiedApps& classification) {
    std::vector<ScriptIconEntry> entries;
    for (const auto& app : classification.visible)
        entries.push_back({app, ScriptIconZone::visible});
    for (const auto& app : classification.hidden)
        entries.push_back({app, ScriptIconZone::hidden});
    for (const auto& app : classification.alwaysHidden)
        entries.push_back({app, ScriptIconZone::alwaysHidden});
    return entries;
}

std::vector<ScriptIconEntry> sortedScriptIconEntries(std::vector<ScriptIconEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        auto za = scriptIconZoneRawValue(a.zone), zb = scriptIconZoneRawValue(b.zone);
        if (za != zb)
            return za < zb;
        return a.app.xPosition.value_or(0) < b.app.xPosition.value_or(0);
    });
    return entries;
}

std::optional<ScriptIconEntry> findScriptIcon(std::string_view identifier,
                                              const std::vector<ScriptIconEntry>& entries) {
    for (const auto& entry : entries) {
        const auto& app = entry.app;
        if (identifier == app.uniqueId() || identifier == app.bundleId ||
            (app.menuExtraIdentifier && identifier == *app.menuExtraIdentifier) ||
            (app.statusItemIndex && identifier == statusItemForm(app)))
            return entry;
    }
    auto parsed = ScriptIconIdentity::parse(identifier);
    if (!parsed)
        return std::nullopt;
    std::vector<const ScriptIconEntry*> sameBundle;
    for (const auto& entry : entries)
        if (entry.app.bundleId == parsed->bundleId)
            sameBundle.push_back(&entry);
    if (sameBundle.size() == 1)
        return *sameBundle.front();
    std::vector<const ScriptIconEntry*> unidentified;
    for (const auto* entry : sameBundle)
        if (!isIdentified(entry->app))
            unidentified.push_back(entry);
    if (unidentified.size() == 1)
        return *unidentified.front();
    return std::nullopt;
}

bool scriptIconMatches(const RunningApp& app, const ScriptIconIdentity& identity) {
    if (app.uniqueId() == identity.uniqueId)
        return true;
    if (identity.menuExtraIdentifier) {
        if (app.bundleId == identity.bundleId &&
            app.menuExtraIdentifier == identity.menuExtraIdentifier)
            return true;
        if (!identity.statusItemIndex)
            return false;
    }
    if (!identity.menuExtraIdentifier && !identity.statusItemIndex)
        return app.bundleId == identity.bundleId;
    return app.bundleId == identity.bundleId && app.statusItemIndex == identity.statusItemIndex;
}

bool sameScriptIcon(const RunningApp& a, const RunningApp& b) {
    if (a.uniqueId() == b.uniqueId())
        return true;
    return scriptIconMatches(b, ScriptIconIdentity::of(a)) &&
           scriptIconMatches(a, ScriptIconIdentity::of(b));
}

std::string trimScriptText(std::string_view text) {
    return platform::trimmed(text);
}

std::optional<std::string> scriptIconIdentifier(const platform::appkit::ScriptValue& parameter) {
    return nonEmptyTrimmedText(parameter);
}

std::optional<std::string> targetIconArgument(const platform::appkit::ScriptCommand& command) {
    if (auto found = targetInDictionary(command.evaluatedArguments()))
        return found;
    if (auto found = targetInDictionary(command.arguments()))
        return found;
    if (auto event = command.appleEventParameterString("trgt")) {
        std::string text = trimScriptText(*event);
        if (!text.empty())
            return text;
    }
    return std::nullopt;
}

namespace {

// Every zone a script sees or acts on: Always Hidden told from Hidden while the icons are hidden.
std::vector<ScriptIconEntry> entriesOf(SearchClassifiedApps classification) {
    return onScriptMainThread([&classification] {
        return scriptIconEntries(
            SearchService::shared()->alwaysHiddenToldApartWhileHidden(std::move(classification)));
    });
}

// The scans run in main-thread tasks; the services are looked up there too.
platform::Async<SearchClassifiedApps> knownOwnersRefresh() {
    std::shared_ptr<SearchService> search = SearchService::shared();
    SearchClassifiedApps classified = co_await search->refreshClassifiedAppsFromKnownOwners();
    co_return classified;
}

platform::Async<SearchClassifiedApps> fullRefresh() {
    std::shared_ptr<SearchService> search = SearchService::shared();
    SearchClassifiedApps classified = co_await search->refreshClassifiedApps();
    co_return classified;
}

}  // namespace

std::vector<ScriptIconEntry> cachedScriptIconEntries() {
    return onScriptMainThread([] {
        auto accessibility = AccessibilityService::shared();
        return scriptIconEntries(SearchService::shared()->alwaysHiddenToldApartWhileHidden(
            SearchService::shared()->classifyApps(accessibility->menuBarItemCache, true, true)));
    });
}

std::vector<ScriptIconEntry> refreshedScriptIconEntries(bool retry, double timeout) {
    auto first = runLoopWait<SearchClassifiedApps>(timeout, knownOwnersRefresh);
    if (first)
        return entriesOf(*first);
    auto cached = cachedScriptIconEntries();
    if (!retry)
        return cached;
    invalidateItemPositions();
    auto second = runLoopWait<SearchClassifiedApps>(1.2, fullRefresh);
    return second ? entriesOf(*second) : cached;
}

bool prefersRefreshedEntries(const std::vector<ScriptIconEntry>& current,
                             const std::vector<ScriptIconEntry>& candidate) {
    if (candidate.empty())
        return false;
    if (current.empty())
        return true;
    bool demotedToAlwaysHidden = false;
    for (const auto& entry : current) {
        if (!isIdentified(entry.app))
            continue;
        const auto id = entry.app.uniqueId();
        auto other = std::find_if(candidate.begin(), candidate.end(),
                                  [&](const auto& c) { return c.app.uniqueId() == id; });
        if (other == candidate.end() || other->zone == entry.zone)
            continue;
        if (entry.zone == ScriptIconZone::hidden && other->zone == ScriptIconZone::alwaysHidden) {
            demotedToAlwaysHidden = true;
            continue;
        }
        return true;
    }
    if (demotedToAlwaysHidden)
        return false;
    auto counts = [](const std::vector<ScriptIconEntry>& list) {
        std::size_t always = 0, identified = 0;
        for (const auto& entry : list) {
            always += entry.zone == ScriptIconZone::alwaysHidden;
            identified += isIdentified(entry.app);
        }
        return std::make_tuple(always, identified, list.size());
    };
    return counts(current) < counts(candidate);
}

std::vector<ScriptIconEntry> listingScriptIconEntries() {
    auto cached = cachedScriptIconEntries();
    const double age = cacheAgeSeconds();
    if (!cached.empty() && age < 15)
        return sortedScriptIconEntries(std::move(cached));
    auto refreshed = cached.empty() ? refreshedScriptIconEntries(true, 2.5)
                                    : refreshedScriptIconEntries(false, 1.2);
    auto kept = prefersRefreshedEntries(cached, refreshed) ? refreshed : cached;
    if (cached.empty() && kept.empty())
        return sortedScriptIconEntries(refreshedScriptIconEntries(true, 2.5));
    return sortedScriptIconEntries(std::move(kept));
}

std::vector<ScriptIconEntry> authoritativeScriptIconEntries() {
    auto fallback = sortedScriptIconEntries(cachedScriptIconEntries());
    invalidateItemPositions();
    auto box = startScriptTask<SearchClassifiedApps>(fullRefresh);
    const auto deadline = platform::now() + platform::seconds(5);
    if (!box->waitUntil(deadline))
        return fallback;
    auto entries = sortedScriptIconEntries(entriesOf(*box->value()));
    if (!entries.empty())
        return entries;
    // An empty scan right after an invalidation may be a scan cut short: the cache may fill in.
    while (platform::now() < deadline) {
        auto cached = sortedScriptIconEntries(cachedScriptIconEntries());
        if (!cached.empty())
            return cached;
        tovelin::detail::pauseScriptSlice();
    }
    return fallback;
}

bool needsRefreshForMatch(std::string_view identifier, const RunningApp& match,
                          std::size_t cachedEntriesOfBundle, bool cacheIsFresh) {
    if (!cacheIsFresh)
        return true;
    if (isIdentified(match) &&
        (identifier == match.uniqueId() ||
         (match.menuExtraIdentifier && identifier == *match.menuExtraIdentifier)))
        return false;
    if (match.statusItemIndex && identifier == statusItemForm(match))
        return false;
    return cachedEntriesOfBundle > 1;
}

std::vector<ScriptIconEntry> resolveScriptIconForActivation(const std::string& identifier) {
    auto cached = cachedScriptIconEntries();
    if (findScriptIcon(identifier, cached))
        return cached;
    invalidateItemPositions();
    return refreshedScriptIconEntries(true, 1.2);
}

std::vector<ScriptIconEntry> resolveScriptIconForMove(const std::string& identifier) {
    auto cached = cachedScriptIconEntries();
    const double age = cacheAgeSeconds();
    auto match = findScriptIcon(identifier, cached);
    std::vector<ScriptIconEntry> refreshed;
    if (match) {
        auto ofBundle = static_cast<std::size_t>(
            std::count_if(cached.begin(), cached.end(),
                          [&](const auto& e) { return e.app.bundleId == match->app.bundleId; }));
        if (!needsRefreshForMatch(identifier, match->app, ofBundle, age < 5))
            return cached;
        invalidateItemPositions();
        refreshed = refreshedScriptIconEntries(true, 1.8);
    } else {
        invalidateItemPositions();
        refreshed = refreshedScriptIconEntries(true, cached.empty() ? 2.5 : 1.8);
    }
    if (findScriptIcon(identifier, refreshed))
        return refreshed;
    auto authoritative = authoritativeScriptIconEntries();
    if (findScriptIcon(identifier, authoritative))
        return authoritative;
    if (!refreshed.empty())
        return refreshed;
    if (!authoritative.empty())
        return authoritative;
    return cached;
}

void reportIconNotFound(TovelinScriptCommand& command, const std::string& identifier) {
    report(command, "Icon '" + identifier + "' not found." + kAfterWake +
                        " Otherwise use 'list icon zones' to see available identifiers.");
}

void reportIconMoveFailed(TovelinScriptCommand& command, const std::string& identifier,
                          ScriptIconZone destination, const std::optional<std::string>& reason) {
    std::string message = "Icon '" + identifier + "' failed to move to " +
                          std::string(scriptIconZoneLabel(destination)) + ".";
    if (reason)
        message += " Reason: " + *reason + ".";
    message += kAfterWake + " Use 'list icon zones' to confirm the identifier, then try again.";
    report(command, std::move(message));
}

void reportTargetIconNotFound(TovelinScriptCommand& command, const std::string& target) {
    report(command, "Target icon '" + target + "' not found." + kAfterWake +
                        " Otherwise use 'list icon zones' and pass the target with the 'target "
                        "icon' parameter.");
}

void reportReorderSameIcon(TovelinScriptCommand& command, const std::string& identifier) {
    report(command, "Icon '" + identifier + "' cannot be reordered relative to itself.");
}

void reportReorderCrossZone(TovelinScriptCommand& command, const std::string& identifier,
                            const std::string& target) {
    report(command, "Icon '" + identifier + "' and target icon '" + target +
                        "' are in different sections. Move the icon to the target section "
                        "first, then reorder it.");
}

void reportReorderFailed(TovelinScriptCommand& command, const std::string& identifier,
                         bool placeAfterTarget, const std::string& target) {
    report(command, "Icon '" + identifier + "' failed to move " +
                        (placeAfterTarget ? "after" : "before") + " icon '" + target + "'.");
}

}  // namespace tovelin
