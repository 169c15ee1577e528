// The separator geometry cache: screen fingerprints, and entries usable only under the screen
// configuration they were measured in.
#include <gtest/gtest.h>

#include "menubar/scan/MenuBarGeometryCache.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;

// Leaves the screen number fields at their defaults, so a row can override them after the call;
// the default scale of 2 is what prints as "@2.0".
ScreenSpec screen(std::uint32_t display, Rect frame, double scale = 2) {
    ScreenSpec s;
    s.displayID = display;
    s.frame = frame;
    s.backingScale = scale;
    return s;
}

TEST(GeometryCacheTest, FingerprintsDescribeEveryScreenInSortedOrder) {
    struct Row {
        const char* name;
        std::vector<ScreenSpec> screens;
        std::string fingerprint;
    };
    // This screen and the next keep real display IDs, 3 and 4, yet both rows expect "?": the ID
    // part comes from the screen number property and does not fall back on displayID.
    ScreenSpec unnumbered = screen(3, Rect{0, 0, 1512, 982});
    unnumbered.screenNumberMissing = true;
    ScreenSpec textNumber = screen(4, Rect{0, 0, 1512, 982});
    textNumber.screenNumber = PropertyList("4");
    // Each screen reads as id:x,y,widthxheight@scale, joined by "|". Dropping toward zero matters
    // for screens left of the primary: -1440.5 gives -1440, where rounding down would give -1441.
    const Row rows[] = {
        {"one screen", {screen(1, Rect{0, 0, 1512, 982})}, "1:0,0,1512x982@2.0"},
        {"fractions dropped toward zero",
         {screen(1, Rect{-1440.5, 10.7, 1440.9, 900.2}, 1)},
         "1:-1440,10,1440x900@1.0"},
        {"a fractional scale", {screen(1, Rect{0, 0, 1512, 982}, 1.5)}, "1:0,0,1512x982@1.5"},
        {"no screen number", {unnumbered}, "?:0,0,1512x982@2.0"},
        {"a screen number of another type", {textNumber}, "?:0,0,1512x982@2.0"},
        {"two screens, sorted",
         {screen(2, Rect{1512, 0, 1920, 1080}), screen(1, Rect{0, 0, 1512, 982})},
         "1:0,0,1512x982@2.0|2:1512,0,1920x1080@2.0"},
        {"no screens", {}, "no-screens"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scenario s;
        s.screens = row.screens;
        // The fingerprint call is static and takes no screens, so this row's desktop must exist
        // before it and stay alive through the check.
        test::TestDesktop desktop(s, {.inMemoryPreferences = true});
        EXPECT_EQ(MenuBarGeometryCache::screenConfigurationFingerprint(), row.fingerprint);
    }
}

TEST(GeometryCacheTest, EntriesFollowTheScreenConfiguration) {
    test::TestDesktop desktop(test::ScenarioBuilder()
                                  .screen(Rect{0, 0, 1512, 982})
                                  .screen(Rect{1512, 0, 1920, 1080})
                                  .screen(Rect{-1280, 0, 1280, 800}),
                              {.inMemoryPreferences = true});
    MenuBarGeometryCache cache;
    cache.setSeparatorX(800);
    cache.setMainStatusItemX(900);
    const std::string measured = MenuBarGeometryCache::screenConfigurationFingerprint();
    // An entry carries the fingerprint current when it was set; the getters compare it with the
    // one current when they are called.
    EXPECT_EQ(cache.separatorXEntry->configID, measured);

    // The same screens in another order, the primary first as always: nothing changed.
    desktop.desktop().arrangeScreens({screen(1, Rect{0, 0, 1512, 982}),
                                      screen(3, Rect{-1280, 0, 1280, 800}),
                                      screen(2, Rect{1512, 0, 1920, 1080})});
    EXPECT_EQ(cache.separatorX(), 800);

    // A display goes: every entry reads as nothing, yet stays stored.
    ASSERT_TRUE(desktop.desktop().removeScreen(2));
    EXPECT_EQ(cache.separatorX(), std::nullopt);
    EXPECT_EQ(cache.mainStatusItemX(), std::nullopt);
    // Reads the field itself, since the getter returns nothing for a mismatched entry whether or
    // not it is still stored.
    EXPECT_TRUE(cache.separatorXEntry);
    cache.setAlwaysHiddenSeparatorX(600);  // measured on the laptop alone
    // It comes back in the same arrangement: the old entries are usable again.
    ASSERT_TRUE(desktop.desktop().addScreen(screen(2, Rect{1512, 0, 1920, 1080})));
    EXPECT_EQ(cache.separatorX(), 800);
    EXPECT_EQ(cache.mainStatusItemX(), 900);
    // Set while display 2 was away, this entry carries the two-screen fingerprint, so the return
    // that revives the others makes it unusable.
    EXPECT_EQ(cache.alwaysHiddenSeparatorX(), std::nullopt);

    // A resolution change is another configuration too.
    ASSERT_TRUE(desktop.desktop().setScreenFrame(2, Rect{1512, 0, 2560, 1440}));
    // Display 2 keeps its ID and origin; the size alone, 1920x1080 to 2560x1440, changes the
    // fingerprint.
    EXPECT_EQ(cache.separatorX(), std::nullopt);
}

TEST(GeometryCacheTest, ClearingLeavesTheLogFlags) {
    std::string config = "a";
    // The lambda captures config by reference and stands in for the screen fingerprint, so
    // assigning to config acts as a screen change. config is declared first so that it outlives
    // the cache.
    MenuBarGeometryCache cache([&] { return config; });
    cache.setSeparatorX(1);
    cache.setSeparatorRightEdgeX(2);
    cache.setMainStatusItemX(3);
    cache.setAlwaysHiddenSeparatorX(4);
    cache.setAlwaysHiddenSeparatorRightEdgeX(5);
    cache.hasLoggedStaleSeparatorRightEdgeFallback = true;

    cache.setSeparatorRightEdgeX(std::nullopt);  // clears that one entry only
    EXPECT_EQ(cache.separatorRightEdgeX(), std::nullopt);
    EXPECT_EQ(cache.separatorX(), 1);
    config = "b";
    EXPECT_EQ(cache.alwaysHiddenSeparatorRightEdgeX(), std::nullopt);
    config = "a";
    // Nothing was set in between, so the 5 must have survived the mismatched read under "b".
    EXPECT_EQ(cache.alwaysHiddenSeparatorRightEdgeX(), 5);

    // Runs under "a", the configuration the entries were set in, so the empty reads below mean
    // they were dropped and not merely mismatched.
    cache.invalidateAll();
    EXPECT_EQ(cache.separatorX(), std::nullopt);
    EXPECT_EQ(cache.mainStatusItemX(), std::nullopt);
    EXPECT_EQ(cache.alwaysHiddenSeparatorX(), std::nullopt);
    EXPECT_TRUE(cache.hasLoggedStaleSeparatorRightEdgeFallback);
    EXPECT_FALSE(cache.hasLoggedStaleMainStatusItemFallback);
}

}  // namespace
}  // namespace tovelin
