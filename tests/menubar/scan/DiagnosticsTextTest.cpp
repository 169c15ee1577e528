/*
 * Pins the diagnostics text of the accessibility service, along with its default limits and the
 * properties of its warm-up reasons. A fresh service is compared as one whole string; a second one
 * has its cache fields filled by hand and is then checked at chosen line numbers, counted from the
 * heading as 0. Adding or moving a line in the report therefore affects both tests.
 */
#include <gtest/gtest.h>

#include "menubar/scan/AccessibilityService.h"
#include "platform/runtime/Clock.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

// Splits at newlines and keeps the last piece, so "a\nb" gives two strings, an empty text gives
// one empty string and a trailing newline adds an empty one.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find('\n', start);
        // When no newline is left, end is npos and the length far exceeds the text; substr cuts it
        // at the end of the string.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

TEST(DiagnosticsTextTest, FreshService) {
    test::TestDesktop desktop;
    AccessibilityService service;
    EXPECT_EQ(service.diagnosticsText(),
              "accessibility:\n"
              "  granted: true\n"
              "  ownersCacheCount: 0\n"
              "  ownersCacheAge: stale\n"
              "  itemsCacheCount: 0\n"
              "  itemsCacheAge: stale\n"
              "  ownersRefreshInFlight: false\n"
              "  itemsRefreshInFlight: false\n"
              "  cacheWarmupInFlight: false\n"
              "  cacheWarmupSuppressionDepth: 0\n"
              "  deferredCacheWarmupReason: none\n"
              "  knownOwnerRefreshAttempts: 0\n"
              "  knownOwnerRefreshAccepted: 0\n"
              "  knownOwnerRefreshFullFallbacks: 0\n"
              "  knownOwnerRefreshLastOutcome: idle\n"
              "  knownOwnerRefreshLastSeededItems: 0\n"
              "  knownOwnerRefreshLastSeededOwners: 0\n"
              "  knownOwnerRefreshLastFirstResult: 0\n"
              "  knownOwnerRefreshLastFirstCoverage: 0.00\n"
              "  knownOwnerRefreshLastRetryOwners: 0\n"
              "  knownOwnerRefreshLastRetryResult: 0\n"
              "  knownOwnerRefreshLastRetryCoverage: 0.00\n"
              "  bundlesWithoutExtrasMenuBarCount: 0\n"
              "  bundlesWithoutExtrasMenuBar: none");
    EXPECT_EQ(service.automaticMoveGate.armedMoveBudget(), 6);
    // Positions expire after half the time owners do, so an expired position list can often be
    // refreshed from owners that are still valid.
    EXPECT_EQ(service.menuBarItemCacheValiditySeconds, 5.0);
    EXPECT_EQ(service.menuBarOwnersCacheValiditySeconds, 10.0);
}

TEST(DiagnosticsTextTest, FilledState) {
    test::TestDesktop desktop;
    AccessibilityService service;
    // Default-made entries are enough, as the checked lines show the number of items and not their
    // contents.
    service.menuBarItemCache.resize(3);
    // Younger than the 5 s limit, so an age with one decimal is printed instead of "stale".
    service.menuBarItemCacheTime = platform::wallNow() - platform::seconds(3.4);
    service.menuBarOwnersCache.resize(2);
    service.menuBarOwnersCacheTime = platform::wallNow();
    service.menuBarCacheWarmupSuppressionDepth = 1;
    service.deferredMenuBarCacheWarmupReason = AccessibilityService::CacheWarmupReason::reveal;
    service.knownOwnerRefreshDiagnostics.lastFirstCoverage = 0.7;
    service.knownOwnerRefreshDiagnostics.lastOutcome = "accepted.initial";
    // Inserted in reverse order, so the alphabetical output shows that the report sorts. Eight
    // names are two more than it lists: the line stops after "f" with an ellipsis, while the count
    // still says 8.
    for (const char* bundle : {"h", "g", "f", "e", "d", "c", "b", "a"})
        service.bundlesWithoutExtrasMenuBar.insert(bundle);
    const auto text = lines(service.diagnosticsText());
    // Asserted, not just expected, because the checks below index up to 23 and would read past the
    // end of a shorter report.
    ASSERT_EQ(text.size(), 24u);
    EXPECT_EQ(text[2], "  ownersCacheCount: 2");
    EXPECT_EQ(text[3], "  ownersCacheAge: 0.0s");
    EXPECT_EQ(text[5], "  itemsCacheAge: 3.4s");
    EXPECT_EQ(text[10], "  deferredCacheWarmupReason: reveal");
    EXPECT_EQ(text[14], "  knownOwnerRefreshLastOutcome: accepted.initial");
    EXPECT_EQ(text[18], "  knownOwnerRefreshLastFirstCoverage: 0.70");
    EXPECT_EQ(text[22], "  bundlesWithoutExtrasMenuBarCount: 8");
    EXPECT_EQ(text[23], "  bundlesWithoutExtrasMenuBar: a, b, c, d, e, f, \u2026");

    // An invalidated cache reads stale while its list stays.
    service.menuBarItemCacheTime = AccessibilityService::kDistantPast;
    EXPECT_EQ(lines(service.diagnosticsText())[5], "  itemsCacheAge: stale");
    EXPECT_EQ(lines(service.diagnosticsText())[4], "  itemsCacheCount: 3");
}

TEST(DiagnosticsTextTest, WarmupReasons) {
    using Reason = AccessibilityService::CacheWarmupReason;
    EXPECT_EQ(AccessibilityService::warmupDelay(Reason::reveal), 0.2);
    EXPECT_EQ(AccessibilityService::warmupPriority(Reason::structuralChange), 3);
    EXPECT_EQ(fromRawValue<Reason>("structuralChange"), Reason::structuralChange);
    // Raw values are matched with their exact case, so the capital letter makes this an unknown
    // reason.
    EXPECT_EQ(fromRawValue<Reason>("Launch"), std::nullopt);
}

}  // namespace
}  // namespace tovelin
