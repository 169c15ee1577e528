// The hide-all-other rule's pure parts, as tables: who is exempt, who is allow-listed, the zone
// an icon stands in (its centre against the boundaries, 6 points strict), and the budget of
// automatic moves a physical pass may make.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "menubar/move/MenuBarHideAllOtherWorkflow.h"

namespace tovelin {
namespace {

using Workflow = MenuBarHideAllOtherWorkflow;
using Zone = Workflow::HideAllOtherZone;

// An icon is exempt by its owner, by its menu-extra identifier or by its name, and the near misses
// pin down how strict each match is. The clock and Control Center extras count under whatever
// bundle they come with. The name alone is not enough: "Control Center" needs the
// com.apple.controlcenter bundle too, in exactly that case.
TEST(HideAllOtherRulesTest, ExemptIcons) {
    struct Row {
        const char* bundle;
        // Empty when the icon has no menu-extra identifier; the failure message prints it as "-".
        std::optional<std::string> extra;
        const char* name;
        bool exempt;
    };
    const Row rows[] = {
        {"com.tovelin.app", std::nullopt, "Tovelin", true},
        {"com.tovelin.helper", "anything", "x", true},
        {"com.tovelinx", std::nullopt, "x", false},  // the prefix ends with its dot
        {"com.surteesstudios.Bartender", std::nullopt, "Bartender", true},
        {"com.surteesstudios.Bartender-setapp", std::nullopt, "Bartender", true},
        {"com.surteesstudios.bartender", std::nullopt, "Bartender", false},  // case counts
        {"com.apple.controlcenter", "com.apple.menuextra.clock", "Clock", true},
        {"com.example.any", "com.apple.menuextra.controlcenter", "x", true},
        {"com.apple.controlcenter", std::nullopt, "Control Center", true},
        {"com.apple.controlcenter", "com.apple.menuextra.wifi", "Wi-Fi", false},
        {"com.apple.controlcenter", std::nullopt, "control center", false},
        {"com.example.other", std::nullopt, "Control Center", false},
        {"com.example.sync", "sync.status", "Sync", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Workflow::isExemptFromHideAllOther(r.bundle, r.extra, r.name), r.exempt)
            << r.bundle << " " << r.extra.value_or("-") << " " << r.name;
}

// A list entry matches either the icon's full identity or the bare bundle id of its owner. An
// entry for a sibling icon of the same owner does not carry over.
TEST(HideAllOtherRulesTest, AllowListedByIdentityOrOwner) {
    RunningApp withExtra;
    withExtra.bundleId = "com.example.sync";
    withExtra.menuExtraIdentifier = "sync.status";
    RunningApp bare;
    bare.bundleId = "com.example.note";
    struct Row {
        const char* name;
        // A reference, so both applications must outlive the table.
        const RunningApp& app;
        std::set<std::string> allowList;
        bool allowed;
    };
    // The first row calls uniqueId() while the table is built, so the identifiers have to be set
    // before this point.
    const Row rows[] = {
        {"its identity", withExtra, {withExtra.uniqueId()}, true},
        {"its owner covers every icon", withExtra, {"com.example.sync"}, true},
        {"another icon of the owner", withExtra, {"com.example.sync::axid:other"}, false},
        {"a bare owner is its own identity", bare, {"com.example.note"}, true},
        {"an empty list", bare, {}, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Workflow::isAllowListed(r.app, r.allowList), r.allowed) << r.name;
}

// The centre is the left edge plus half the width: 984 + 10 = 994 is not below 994 and stays
// Visible, while 983.99 + 10 = 993.99 is Hidden. Without a width 11 is added, so 983 lands on 994
// as well.
TEST(HideAllOtherRulesTest, ZoneOfAnIconByItsCentre) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        double x;
        std::optional<double> width;
        // Without a boundary there is no Always Hidden zone, and everything left of the separator
        // is Hidden. Infinity has to be discarded first: the centre at 110 lies below it and would
        // otherwise count as Always Hidden.
        std::optional<double> alwaysHiddenBoundary;
        Zone zone;
    };
    // Separator at 1000: centres below 994 are Hidden; boundary at 800: below 794 Always Hidden.
    const Row rows[] = {
        {"exactly 6 left of the separator", 984, 20, 800, Zone::visible},
        {"6.01 left of the separator", 983.99, 20, 800, Zone::hidden},
        {"no width counts 11", 983, std::nullopt, 800, Zone::visible},
        {"no width, just inside", 982.99, std::nullopt, 800, Zone::hidden},
        {"width at most 1 counts 0.5", 993.5, 0.2, 800, Zone::visible},
        {"width at most 1, just inside", 993.49, 0.2, 800, Zone::hidden},
        {"exactly 6 left of the boundary", 784, 20, 800, Zone::hidden},
        {"6.01 left of the boundary", 783.99, 20, 800, Zone::alwaysHidden},
        {"no boundary", 100, 20, std::nullopt, Zone::hidden},
        {"an infinite boundary is ignored", 100, 20, kInf, Zone::hidden},
        {"a boundary that is not a number is ignored", 100, 20, kNaN, Zone::hidden},
    };
    for (const Row& r : rows) {
        // A fresh item for each row, so nothing carries over from the row before.
        MenuBarItemPosition item;
        item.x = r.x;
        item.app.width = r.width;
        EXPECT_EQ(Workflow::zone(item, 1000, r.alwaysHiddenBoundary), r.zone) << r.name;
    }
}

// The rows sit on both sides of each limit: 3 candidates give 6 by either rule and 4 give 8, 12
// reach 24 exactly, and 20 would give 40 but are capped. No candidates still leave a budget of 6.
TEST(HideAllOtherRulesTest, BudgetIsTwicePerCandidateWithinSixAndTwentyFour) {
    const std::pair<std::size_t, int> rows[] = {{0, 6},   {1, 6},   {3, 6},   {4, 8},
                                                {10, 20}, {12, 24}, {20, 24}, {500, 24}};
    for (auto [candidates, budget] : rows)
        EXPECT_EQ(Workflow::automaticMoveBudget(candidates), budget) << candidates;
}

}  // namespace
}  // namespace tovelin
