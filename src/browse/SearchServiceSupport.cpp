/*
 * Turns icon records into lists, best matches and diagnostic text. The choices among several icons
 * share one linear scan with a chain of tie-breakers, in which a rule decides only when the rules
 * before it are level. Merging runs from positioned icons through unmatched owners to family
 * collapse and then the sort, which must come last because collapsing puts the chosen family icons
 * at the end. Token, key and rank of a family all rest on one table of bundle identifiers. Nothing
 * is remembered between calls.
 */
#include "browse/SearchServiceSupport.h"

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "menubar/scan/IdentityText.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

struct FamilyMember {
    std::string_view bundleId;
    int rank;
};

// The identifiers must stay in lower case, because the lookup lowers its argument and then
// compares exactly. A lower rank is preferred, and ranks must stay below 10, the value given to
// processes outside the table.
constexpr FamilyMember kLittleSnitchFamily[] = {
    {"at.obdev.littlesnitch.agent", 0},   {"at.obdev.littlesnitch.networkmonitor", 1},
    {"at.obdev.littlesnitch.daemon", 2},  {"at.obdev.littlesnitch", 3},
    {"com.obdev.littlesnitchuiagent", 4},
};

// The result points into the static table, so it stays valid and must not be freed; null means no
// family. The whole identifier has to match, not just its beginning.
const FamilyMember* familyMember(const std::string& bundleId) {
    std::string lower = platform::lowercased(bundleId);
    for (const FamilyMember& member : kLittleSnitchFamily) {
        if (member.bundleId == lower)
            return &member;
    }
    return nullptr;
}

std::string oneDecimal(double value) {
    return fmt::format("{:.1f}", value);
}

/// An icon whose identifier is a label-derived ".menuextra." one of another vendor.
bool hasDerivedMenuExtraIdentifier(const RunningApp& app) {
    if (!app.menuExtraIdentifier)
        return false;
    // Identifiers under "com.apple.menuextra." contain the marker too, so the prefix test takes
    // them out again: "com.example.menuextra.item" is derived, "com.apple.menuextra.clock" is not.
    std::string lower = platform::lowercased(*app.menuExtraIdentifier);
    return lower.find(".menuextra.") != std::string::npos &&
           !lower.starts_with("com.apple.menuextra.");
}

/// -1 when a is preferred, 1 when b is, 0 when the rule does not decide.
int compareDerivedIdentifier(const RunningApp& a, const RunningApp& b) {
    bool da = hasDerivedMenuExtraIdentifier(a), db = hasDerivedMenuExtraIdentifier(b);
    if (da == db)
        return 0;
    return da ? 1 : -1;
}

bool localizedBefore(const std::string& a, const std::string& b) {
    return platform::localizedCompare(a, b) < 0;
}

// Takes the distance from zero on either side: x = -2500 is far, x = 300 is not. An icon without a
// position is not far, so later rules decide about it.
bool isFarOffScreen(const RunningApp& app) {
    return app.xPosition && std::abs(*app.xPosition) >= 2000;
}

// One pass that keeps the best icon so far; prefer(a, b) must be true only when a beats b, and on
// a tie the earlier icon stays. The result is a copy and outlives the list.
template <class Prefer>
std::optional<RunningApp> bestOf(const std::vector<RunningApp>& apps, Prefer prefer) {
    if (apps.empty())
        return std::nullopt;
    const RunningApp* best = &apps.front();
    for (const RunningApp& candidate : apps) {
        if (&candidate != best && prefer(candidate, *best))
            best = &candidate;
    }
    return *best;
}

}  // namespace

std::string SearchServiceSupport::ActivationDiagnostics::reportText() const {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    return fmt::format(
        "lastActivation:\n  startedAt: {}\n  requestedApp: {}\n  origin: {}\n  didReveal: {}\n"
        "  preferHardwareFirst: {}\n  initialResolution: {}\n  initialTarget: {}\n"
        "  waitOutcome: {}\n  firstAttempt: {}\n  retryAttempt: {}\n  finalOutcome: {}",
        startedAt, requestedApp, origin, flag(didReveal), flag(preferHardwareFirst),
        initialResolution, initialTarget, waitOutcome, firstAttempt, retryAttempt, finalOutcome);
}

std::string SearchServiceSupport::isoTimestamp(platform::Date date) {
    using namespace std::chrono;
    const double unixSeconds = date.sinceUnixEpoch();
    // Rounding comes before the split into date and time, so 59.9996 seconds carries over to
    // 00:01:00.000 and the fraction cannot reach 1000.
    const auto totalMillis = std::llround(unixSeconds * 1000.0);
    const sys_time<milliseconds> time{milliseconds{totalMillis}};
    // Floor goes toward the past even before 1970, which keeps the time of day from being
    // negative: -1 ms becomes 1969-12-31 with 23:59:59.999.
    const auto day = floor<days>(time);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> clock{time - day};
    return fmt::format(
        "{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}", static_cast<int>(ymd.year()),
        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), clock.hours().count(),
        clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
}

std::string SearchServiceSupport::appDescription(const RunningApp& app) {
    return fmt::format("id={} bundle={} menuExtra={} statusItemIndex={} x={} width={}",
                       app.uniqueId(), app.bundleId, app.menuExtraIdentifier.value_or("nil"),
                       app.statusItemIndex ? std::to_string(*app.statusItemIndex) : "nil",
                       app.xPosition ? oneDecimal(*app.xPosition) : "nil",
                       app.width ? oneDecimal(*app.width) : "nil");
}

std::string SearchServiceSupport::pointText(const std::optional<platform::Point>& point) {
    if (!point)
        return "nil";
    return "x=" + oneDecimal(point->x) + " y=" + oneDecimal(point->y);
}

bool SearchServiceSupport::isOnAnyScreen(const std::optional<platform::Point>& point,
                                         const std::vector<platform::Rect>& appKitScreenFrames,
                                         double primaryMaxY) {
    if (!point)
        return false;
    for (const platform::Rect& frame : appKitScreenFrames) {
        // The frame is flipped about primaryMaxY before the test. With one 1440 by 900 screen at
        // the origin and primaryMaxY 900, a point at x = 100, y = -1 still counts, while y = -5
        // does not.
        if (platform::toEventRect(frame, primaryMaxY).insetBy(-2, -2).contains(*point))
            return true;
    }
    return false;
}

std::optional<double> SearchServiceSupport::primaryScreenMaxY() {
    auto screens = platform::appkit::Screen::screens();
    if (screens.empty())
        return std::nullopt;
    return screens.front().frame().maxY();
}

bool SearchServiceSupport::isOnAnyScreen(const std::optional<platform::Point>& point) {
    std::vector<platform::Rect> frames;
    for (const auto& screen : platform::appkit::Screen::screens())
        frames.push_back(screen.frame());
    // The primary screen (the first) is the reference of the top-left convention.
    const double primaryMaxY = frames.empty() ? 0 : frames.front().maxY();
    return isOnAnyScreen(point, frames, primaryMaxY);
}

std::string_view SearchServiceSupport::problemText(ActivationProblem problem) {
    switch (problem) {
        case ActivationProblem::ownerNotRunning:
            return "app not running";
        case ActivationProblem::underCameraHousing:
            return "icon under the camera housing";
        case ActivationProblem::coveredByMenus:
            return "icon under the application menus";
    }
    return "app not running";
}

std::string_view SearchServiceSupport::originText(ActivationOrigin origin) {
    switch (origin) {
        case ActivationOrigin::direct:
            return "direct";
        case ActivationOrigin::browsePanel:
            return "browsePanel";
        case ActivationOrigin::automation:
            return "automation";
    }
    return "direct";
}

std::optional<std::string> SearchServiceSupport::helperFamilyToken(const RunningApp& app) {
    if (familyMember(app.bundleId))
        return std::string("little-snitch");
    return std::nullopt;
}

std::optional<std::string> SearchServiceSupport::helperFamilyKey(const RunningApp& app) {
    auto token = helperFamilyToken(app);
    if (!token)
        return std::nullopt;
    // The name is part of the key, so processes of the family group only when their names give the
    // same slug. An empty slug gives no key, and such an icon stays outside any group.
    std::string name = identitySlug(app.name);
    if (name.empty())
        return std::nullopt;
    return *token + "::" + name;
}

int SearchServiceSupport::helperFamilyRank(const std::string& bundleId) {
    if (const FamilyMember* member = familyMember(bundleId))
        return member->rank;
    // Above every rank in the table, so a family process beats any other icon when ranks are
    // compared.
    return 10;
}

std::optional<RunningApp> SearchServiceSupport::helperFamilyMatch(
    const RunningApp& requested, const std::vector<RunningApp>& candidates) {
    auto key = helperFamilyKey(requested);
    if (!key)
        return std::nullopt;
    std::vector<RunningApp> family;
    for (const RunningApp& candidate : candidates) {
        if (helperFamilyKey(candidate) == key)
            family.push_back(candidate);
    }
    // Lower rank decides first, then an identifier that is not derived, then nearness to the
    // requested x, then the order of the unique ids. With equal ranks, plain identifiers and a
    // requested x of 900, a candidate at 880 beats one at 700.
    return bestOf(family, [&](const RunningApp& a, const RunningApp& b) {
        int ra = helperFamilyRank(a.bundleId), rb = helperFamilyRank(b.bundleId);
        if (ra != rb)
            return ra < rb;
        if (int d = compareDerivedIdentifier(a, b); d != 0)
            return d < 0;
        if (requested.xPosition) {
            double da = a.xPosition ? std::abs(*a.xPosition - *requested.xPosition) : 0;
            double db = b.xPosition ? std::abs(*b.xPosition - *requested.xPosition) : 0;
            if (da != db)
                return da < db;
        }
        return localizedBefore(a.uniqueId(), b.uniqueId());
    });
}

std::optional<RunningApp> SearchServiceSupport::preferredRepresentative(
    const std::vector<RunningApp>& group) {
    // Being within reach outweighs the process preference: a rank 2 process at x = 900 beats the
    // rank 0 one at x = -3000. After rank and identifier the rightmost icon wins.
    return bestOf(group, [](const RunningApp& a, const RunningApp& b) {
        bool fa = isFarOffScreen(a), fb = isFarOffScreen(b);
        if (fa != fb)
            return !fa;
        int ra = helperFamilyRank(a.bundleId), rb = helperFamilyRank(b.bundleId);
        if (ra != rb)
            return ra < rb;
        if (int d = compareDerivedIdentifier(a, b); d != 0)
            return d < 0;
        // Minus infinity makes a missing position lose to a known one; two missing positions are
        // level and fall through to the unique ids.
        double xa = a.xPosition.value_or(-std::numeric_limits<double>::infinity());
        double xb = b.xPosition.value_or(-std::numeric_limits<double>::infinity());
        if (xa != xb)
            return xa > xb;
        return localizedBefore(a.uniqueId(), b.uniqueId());
    });
}

std::vector<RunningApp> SearchServiceSupport::mergingOwnerApps(
    const std::vector<RunningApp>& positioned, const std::vector<RunningApp>& owners) {
    // The identities grow as owners are added, so a repeated owner goes in once. The bundles stay
    // those of the positioned icons.
    std::set<std::string> identities;
    std::set<std::string> bundles;
    for (const RunningApp& app : positioned) {
        identities.insert(app.uniqueId());
        bundles.insert(app.bundleId);
    }
    std::vector<RunningApp> result = positioned;
    for (const RunningApp& owner : owners) {
        std::string identity = owner.uniqueId();
        if (identities.contains(identity))
            continue;
        // Such an owner names only its application, so any positioned icon of the same bundle
        // already stands for it. An owner with a status item index is kept beside that icon, since
        // it can denote a different one.
        bool bundleOnly = !owner.menuExtraIdentifier && !owner.statusItemIndex;
        if (bundleOnly && bundles.contains(owner.bundleId))
            continue;
        result.push_back(owner);
        identities.insert(identity);
    }
    result = collapseHelperFamilies(result);
    sortByPosition(result);
    return result;
}

std::vector<RunningApp> SearchServiceSupport::collapseHelperFamilies(
    const std::vector<RunningApp>& apps) {
    std::vector<RunningApp> result;
    // Each group gets its key together with its first icon, so no group is empty and no family
    // vanishes. The map hands the groups out in key order, independent of the input order.
    std::map<std::string, std::vector<RunningApp>> groups;
    for (const RunningApp& app : apps) {
        if (auto key = helperFamilyKey(app))
            groups[*key].push_back(app);
        else
            result.push_back(app);
    }
    for (const auto& [key, group] : groups) {
        if (auto representative = preferredRepresentative(group))
            result.push_back(*representative);
    }
    return result;
}

bool SearchServiceSupport::isOrderedBeforeByPosition(const RunningApp& a, const RunningApp& b) {
    double xa = a.xPosition.value_or(std::numeric_limits<double>::max());
    double xb = b.xPosition.value_or(std::numeric_limits<double>::max());
    if (xa != xb)
        return xa < xb;
    return platform::localizedCompare(a.name, b.name) < 0;
}

void SearchServiceSupport::sortByPosition(std::vector<RunningApp>& apps) {
    // Icons level in both x and name keep the order they came in, so equal entries do not swap
    // places between refreshes of the same list.
    std::stable_sort(apps.begin(), apps.end(), isOrderedBeforeByPosition);
}

}  // namespace tovelin
