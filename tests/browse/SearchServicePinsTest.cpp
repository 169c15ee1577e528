/*
 * Checks how pins put icons in the always-hidden zone and which measured boundary is acceptable
 * for that zone. Icons are built with a bundle and perhaps an index, which together form the
 * identity that pins are compared with. The tests share no state and call SearchService's static
 * functions directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "browse/SearchService.h"
#include "support/UniqueIds.h"

namespace tovelin {
namespace {

using test::uniqueIds;

RunningApp app(std::string bundle, std::optional<std::int64_t> index = std::nullopt) {
    RunningApp a;
    a.bundleId = std::move(bundle);
    a.statusItemIndex = index;
    return a;
}

TEST(SearchServicePinsTest, PinnedTest) {
    // One pin names a whole bundle, the other a single status item.
    const std::set<std::string> pins = {"com.vendor", "com.exact::statusItem:1"};
    const RunningApp single = app("com.vendor", 0);
    const RunningApp other = app("com.vendor", 1);
    EXPECT_TRUE(SearchService::isPinnedAlwaysHidden(app("com.exact", 1), {}, pins));
    EXPECT_FALSE(SearchService::isPinnedAlwaysHidden(app("com.exact", 2), {}, pins));
    EXPECT_TRUE(SearchService::isPinnedAlwaysHidden(app("com.vendor"), {single, other}, pins));
    EXPECT_TRUE(SearchService::isPinnedAlwaysHidden(single, {single}, pins));
    // A bundle pin covers an indexed icon only while it is the bundle's sole icon in the list.
    // With two, the pin no longer says which one is meant.
    EXPECT_FALSE(SearchService::isPinnedAlwaysHidden(single, {single, other}, pins));
}

TEST(SearchServicePinsTest, Promotion) {
    const std::vector<RunningApp> hidden = {app("a"), app("pinned"), app("b"), app("pinned")};
    const std::vector<RunningApp> alwaysHidden = {app("c")};
    // Both "pinned" entries leave the hidden list, but only one is appended.
    auto [h, ah] = SearchService::promotePinnedApps(hidden, alwaysHidden, {"pinned"});
    EXPECT_EQ(uniqueIds(h), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(uniqueIds(ah), (std::vector<std::string>{"c", "pinned"}));
    auto [same, sameAh] = SearchService::promotePinnedApps(hidden, alwaysHidden, {});
    EXPECT_EQ(uniqueIds(same), uniqueIds(hidden));
    // An icon already in Always Hidden is not appended twice.
    auto [h2, ah2] = SearchService::promotePinnedApps({app("x")}, {app("x")}, {"x"});
    EXPECT_TRUE(h2.empty());
    EXPECT_EQ(uniqueIds(ah2), std::vector<std::string>{"x"});
}

// The edge must lie further left than the third argument: 1000 - 20 = 980 is refused, 970 passes.
// A NaN gap does not let 999 through.
TEST(SearchServicePinsTest, SanitizedBoundary) {
    EXPECT_EQ(SearchService::sanitizedAlwaysHiddenBoundary(970.0, 1000, 20), 970.0);
    EXPECT_EQ(SearchService::sanitizedAlwaysHiddenBoundary(980.0, 1000, 20), std::nullopt);
    EXPECT_EQ(SearchService::sanitizedAlwaysHiddenBoundary(998.5, 1000, 0.2), 998.5);
    EXPECT_EQ(SearchService::sanitizedAlwaysHiddenBoundary(999.0, 1000, std::nan("")),
              std::nullopt);
    EXPECT_EQ(SearchService::sanitizedAlwaysHiddenBoundary(std::nullopt, 1000, 20), std::nullopt);
    EXPECT_EQ(SearchService::sanitizedAlwaysHiddenBoundary(std::numeric_limits<double>::infinity(),
                                                           1000, 20),
              std::nullopt);
}

}  // namespace
}  // namespace tovelin
