/*
 * Feeds hand-made window lists to suppressionReason and checks which reason, if any, it gives for
 * holding the overlay back. Win builds one window entry in the dictionary form of the system's
 * window list, and inputs() puts such entries into a snapshot with process 400 in front on a 1512
 * by 982 screen. The tests then change a few facts of that snapshot at a time, so a different
 * answer points to the fact that was changed. Many cases come in pairs on either side of a limit.
 * No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include "platform/system/WindowList.h"
#include "settingsui/MenuBarAppearanceSuppressionPolicy.h"

namespace tovelin::test {
namespace {

using platform::PropertyList;
using Policy = MenuBarAppearanceSuppressionPolicy;
using Reason = OverlaySuppressionReason;
namespace Key = platform::system::WindowKey;

constexpr int kFront = 400;
constexpr int kOwn = 100;
const platform::Rect kScreen{0, 0, 1512, 982};

// Starts as an opaque, on-screen window on layer 0, which can count as a content window. The tests
// take it away from there one key at a time.
struct Win {
    PropertyList::Dictionary d;
    Win(int owner, double x, double y, double w, double h) {
        d[Key::ownerPID] = owner;
        d[Key::ownerName] = "Editor";
        d[Key::layer] = 0;
        d[Key::alpha] = 1.0;
        d[Key::isOnscreen] = true;
        PropertyList::Dictionary bounds;
        bounds["X"] = x;
        bounds["Y"] = y;
        bounds["Width"] = w;
        bounds["Height"] = h;
        d[Key::bounds] = bounds;
    }
    // Returns the object itself so that calls can be chained. On a temporary the reference ends
    // with the statement, which is why callers store the result by value, as "auto high" does.
    Win& set(const char* key, PropertyList v) {
        d[key] = std::move(v);
        return *this;
    }
    Win& drop(const char* key) {
        d.erase(key);
        return *this;
    }
    // Edits the nested bounds dictionary in place. The pointer is used unchecked, so the bounds
    // entry must still be the dictionary that the constructor stored.
    Win& dropBound(const char* key) {
        d[Key::bounds].ifDictionary()->erase(key);
        return *this;
    }
    // Implicit on purpose: it lets a Win stand directly in a list of PropertyList values. The
    // dictionary is copied, so the same Win can go into several lists.
    operator PropertyList() const { return PropertyList(d); }  // NOLINT
};

// frontFullScreen is not a parameter and keeps its default. The tests that need it set it on the
// returned value.
Policy::Inputs inputs(std::vector<PropertyList> windows, std::string bundle = "com.example.editor",
                      bool notRegular = false) {
    Policy::Inputs in;
    in.frontProcess = kFront;
    in.frontBundle = std::move(bundle);
    in.frontNotRegular = notRegular;
    in.screen = kScreen;
    in.windows = std::move(windows);
    in.ownProcess = kOwn;
    return in;
}

// By default 982 * 2 / 3, about 655 points high, from the top of the screen and on layer 18. The
// owner is process 77, not the front one, so the match has to come from the owner's name.
Win dockWindow(double heightShare = 2.0 / 3) {
    return Win(77, 0, 0, 1512, 982 * heightShare).set(Key::ownerName, "Dock").set(Key::layer, 18);
}

// Each case holds a window that covers the whole screen, so it is the missing or own front
// application, or the missing screen, that prevents a reason. The last case has no windows at all.
TEST(MenuBarAppearanceSuppressionPolicy, NothingToDecideWithoutAForeignFrontApplication) {
    auto own = inputs({Win(kOwn, 0, 0, 1512, 982)});
    own.frontProcess = kOwn;
    // Even the full-screen flag gives no reason while the overlay's own process is in front.
    own.frontFullScreen = true;
    EXPECT_EQ(Policy::suppressionReason(own), std::nullopt);

    auto noBundle = inputs({Win(kFront, 0, 0, 1512, 982)});
    noBundle.frontBundle.reset();
    EXPECT_EQ(Policy::suppressionReason(noBundle), std::nullopt);

    auto noScreen = inputs({Win(kFront, 0, 0, 1512, 982)});
    noScreen.screen.reset();
    EXPECT_EQ(Policy::suppressionReason(noScreen), std::nullopt);

    EXPECT_EQ(Policy::suppressionReason(inputs({})), std::nullopt);
}

// The window list is empty at first, so the accessibility flag alone must give the reason.
TEST(MenuBarAppearanceSuppressionPolicy, AccessibilityFullScreenCountsOnlyForARegularApplication) {
    auto regular = inputs({});
    regular.frontFullScreen = true;
    EXPECT_EQ(Policy::suppressionReason(regular), Reason::fullscreenContentWindow);

    auto accessory = inputs({}, "com.example.editor", true);
    accessory.frontFullScreen = true;
    EXPECT_EQ(Policy::suppressionReason(accessory), std::nullopt);
    // An accessory application is judged by its windows alone, and a covering window of its
    // own is no full-screen window.
    accessory.windows = {Win(kFront, 0, 0, 1512, 982)};
    EXPECT_EQ(Policy::suppressionReason(accessory), std::nullopt);
}

TEST(MenuBarAppearanceSuppressionPolicy, TheDocksSpaceControl) {
    EXPECT_EQ(Policy::suppressionReason(inputs({dockWindow()})), Reason::systemSpaceControl);
    // Half the screen, 491 points, is too low to count. The limit lies somewhere between that and
    // the two thirds of the default.
    EXPECT_EQ(Policy::suppressionReason(inputs({dockWindow(0.5)})), std::nullopt);

    // Above the Dock's ordinary layers it counts only while the Dock itself is in front.
    auto high = dockWindow().set(Key::layer, 25);
    EXPECT_EQ(Policy::suppressionReason(inputs({high})), std::nullopt);
    // Win(high) makes a copy, so the entry used above stays as it was. The owner and the front
    // bundle change together: the Dock now is the front application.
    auto dockInFront = inputs({Win(high).set(Key::ownerPID, kFront)}, "com.apple.dock");
    EXPECT_EQ(Policy::suppressionReason(dockInFront), Reason::systemSpaceControl);

    // Size and layer are not enough: a transparent window does not count, nor does one of the same
    // shape with another owner's name.
    EXPECT_EQ(Policy::suppressionReason(inputs({dockWindow().set(Key::alpha, 0.0)})), std::nullopt);
    EXPECT_EQ(Policy::suppressionReason(inputs({dockWindow().set(Key::ownerName, "Finder")})),
              std::nullopt);
}

TEST(MenuBarAppearanceSuppressionPolicy, FullScreenContentWindows) {
    struct Case {
        const char* name;
        std::vector<PropertyList> windows;
        std::optional<Reason> expected;
    };
    const double h = 982;
    // Transparent and on layer 3, so it could never be the content window itself, yet it still
    // counts as the strip that lets a window start lower down.
    auto strip = Win(kFront, 0, 0, 1512, 60).set(Key::layer, 3).set(Key::alpha, 0.0);
    // With a height of 982, the 90 % row is 883.8 points and passes, while the 89 % row is about
    // 874 and fails. A start at y = 30 passes only together with the strip, and 49 fails even with
    // it. Values of a wrong type are treated differently: an odd on-screen flag counts as shown,
    // but an odd owner drops the window.
    const std::vector<Case> cases = {
        {"covers 90 %", {Win(kFront, 0, 0, 1512, h * 0.9)}, Reason::fullscreenContentWindow},
        {"covers 89 %", {Win(kFront, 0, 0, 1512, h * 0.89)}, std::nullopt},
        {"too narrow", {Win(kFront, 0, 0, 1400, h)}, std::nullopt},
        {"another owner", {Win(555, 0, 0, 1512, h)}, std::nullopt},
        {"below a top strip",
         {strip, Win(kFront, 0, 30, 1512, h)},
         Reason::fullscreenContentWindow},
        {"pushed down, no strip", {Win(kFront, 0, 30, 1512, h)}, std::nullopt},
        {"pushed too far", {strip, Win(kFront, 0, 49, 1512, h)}, std::nullopt},
        {"hidden", {Win(kFront, 0, 0, 1512, h).set(Key::isOnscreen, false)}, std::nullopt},
        {"on-screen flag of another type counts as shown",
         {Win(kFront, 0, 0, 1512, h).set(Key::isOnscreen, "no")},
         Reason::fullscreenContentWindow},
        {"transparent", {Win(kFront, 0, 0, 1512, h).set(Key::alpha, 0.0)}, std::nullopt},
        {"on a layer", {Win(kFront, 0, 0, 1512, h).set(Key::layer, 3)}, std::nullopt},
        {"no height", {Win(kFront, 0, 0, 1512, h).dropBound("Height")}, std::nullopt},
        {"owner not a number",
         {Win(kFront, 0, 0, 1512, h).set(Key::ownerPID, "400")},
         std::nullopt},
        {"alpha absent means opaque",
         {Win(kFront, 0, 0, 1512, h).drop(Key::alpha)},
         Reason::fullscreenContentWindow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Policy::suppressionReason(inputs(c.windows)), c.expected) << c.name;
}

// A bar of 24 points at the top edge counts. A height of 30 does not, nor does the same bar moved
// down to y = 12.
TEST(MenuBarAppearanceSuppressionPolicy, ThinTopHosts) {
    auto bar = Win(kFront, 0, 0, 1512, 24);
    EXPECT_EQ(Policy::suppressionReason(inputs({bar})), Reason::thinTopHost);
    // The same bar over an ordinary document window is the application's own toolbar strip.
    EXPECT_EQ(Policy::suppressionReason(inputs({bar, Win(kFront, 0, 100, 800, 600)})),
              std::nullopt);
    // The same bar gives no reason when the front bundle is this browser, so the bundle is looked
    // at as well as the shape.
    EXPECT_EQ(Policy::suppressionReason(inputs({bar}, "com.apple.Safari")), std::nullopt);
    EXPECT_EQ(Policy::suppressionReason(inputs({Win(kFront, 0, 0, 1512, 30)})), std::nullopt);
    EXPECT_EQ(Policy::suppressionReason(inputs({Win(kFront, 0, 12, 1512, 24)})), std::nullopt);

    // Windows that are no content window below: hidden, transparent or on a layer.
    for (auto below : {Win(kFront, 0, 100, 800, 600).set(Key::isOnscreen, false),
                       Win(kFront, 0, 100, 800, 600).set(Key::alpha, 0.0),
                       Win(kFront, 0, 100, 800, 600).set(Key::layer, 3)})
        EXPECT_EQ(Policy::suppressionReason(inputs({bar, below})), Reason::thinTopHost);
}

}  // namespace
}  // namespace tovelin::test
