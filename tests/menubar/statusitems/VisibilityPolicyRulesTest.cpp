// The rules of the visibility policy: why an auto-rehide waits (the pointer band on either of two
// screens included), the authentication lockout's boundaries, when a reveal arms auto-rehide, the
// application-menu suppression's end reasons and overlap, and how a status-menu opening and a
// left click on the main icon are read.
#include "menubar/statusitems/VisibilityPolicyRules.h"

#include <gtest/gtest.h>

#include <string>

namespace tovelin {
namespace {

using platform::Point;
using platform::Rect;
using Trigger = MenuBarRevealTrigger;

// The rows pin an order of precedence as well as single reasons: a move outranks a browse session,
// that outranks a visible browse window, that an open status menu, and the pointer comes last.
// Changing the order of the checks breaks the rows that set two or more conditions at once.
TEST(VisibilityPolicyRulesTest, HideBlockingReasonsInOrderAndThePointerBand) {
    // A 1512 × 982 laptop with a 1920 × 1080 display to its right, both top edges at their maxY.
    const std::vector<Rect> screens{{0, 0, 1512, 982}, {1512, 0, 1920, 1080}};
    // Everything but the screens and the pointer keeps its default, so a row tests only what it
    // sets. Y grows upwards here: a pointer 30 points below the laptop's top has y = 982 - 30 =
    // 952.
    auto at = [&](double x, double y) {
        HideBlockingInputs in;
        in.screenFrames = screens;
        in.pointer = Point{x, y};
        return in;
    };
    struct Row {
        const char* name;
        HideBlockingInputs inputs;
        std::string reason;
    };
    // Takes the inputs by value, so an edit changes a copy and `inBand` stays the same for every
    // row that starts from it.
    auto with = [](HideBlockingInputs in, auto edit) {
        edit(in);
        return in;
    };
    // A pointer that blocks the hide by itself. A row that edits it and expects "none" therefore
    // shows that the edited flag lifts the pointer's reason.
    const auto inBand = at(700, 982 - 30);
    // The distance is measured from the top of the pointer's screen. Exactly 24 points is still
    // outside the band while 24.5 is inside; 200 is inside and 250 outside. The point (-50, 950)
    // is only 32 points below the laptop's top, yet it blocks nothing because its x lies left of
    // both frames.
    const Row rows[] = {
        {"pointer 10 points below the top", at(700, 972), "none"},
        {"pointer 24 points below the top", at(700, 958), "none"},
        {"pointer 24.5 points below the top", at(700, 957.5),
         "mouse-in-menu-bar-interaction-region"},
        {"pointer 30 points below the top", inBand, "mouse-in-menu-bar-interaction-region"},
        {"pointer 200 points below the top", at(700, 782), "mouse-in-menu-bar-interaction-region"},
        {"pointer 250 points below the top", at(700, 732), "none"},
        {"in the band of the second screen", at(2000, 1080 - 100),
         "mouse-in-menu-bar-interaction-region"},
        {"second screen, 100 points below the laptop's top but 198 below its own", at(2000, 882),
         "mouse-in-menu-bar-interaction-region"},
        {"pointer on no screen", at(-50, 950), "none"},
        {"hover monitor suspended", with(inBand, [](auto& i) { i.hoverSuspended = true; }), "none"},
        {"one of our windows is key", with(inBand, [](auto& i) { i.ownKeyWindowShown = true; }),
         "none"},
        {"status menu open beats the pointer",
         with(inBand, [](auto& i) { i.statusMenuOpen = true; }), "status-menu-open"},
        {"browse window visible",
         with(inBand,
              [](auto& i) {
                  // Both conditions are set and the pointer is in the band too, so this row fails
                  // if the status menu or the pointer is looked at before the browse window.
                  i.statusMenuOpen = true;
                  i.browseWindowVisible = true;
              }),
         "browse-visible"},
        {"browse session",
         with(at(0, 0),
              [](auto& i) {
                  // The pointer at (0, 0) is 982 points below the top and gives no reason of its
                  // own; the choice is between the window and the session, and the session wins.
                  i.browseWindowVisible = true;
                  i.browseSessionActive = true;
              }),
         "browse-session-active"},
        {"a move first of all",
         with(at(0, 0),
              [](auto& i) {
                  // A suspended hover monitor silences the pointer's reason only: with it set, the
                  // running move is still reported, and ahead of the session.
                  i.browseSessionActive = true;
                  i.moveInProgress = true;
                  i.hoverSuspended = true;
              }),
         "move-in-progress"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hideBlockingReason(row.inputs), row.reason);
    }
}

// The count and the time of the latest failure decide together. Below five failures the prompt is
// shown; from five on it is refused until 30 seconds have passed, and the first request after that
// also resets the count.
TEST(VisibilityPolicyRulesTest, LockoutAfterFiveFailuresUntilThirtySecondsAfterTheLatest) {
    using Verdict = AuthenticationLockout::Verdict;
    // A fixed instant instead of the clock, so the boundary at exactly 30 seconds can be hit
    // without any waiting.
    const platform::Date failed = platform::Date::fromReference(5000);
    auto after = [&](double s) { return failed + platform::seconds(s); };
    struct Row {
        const char* name;
        int failures;
        std::optional<platform::Date> last;
        platform::Date now;
        Verdict verdict;
        long remaining;
    };
    // Remaining seconds are cut down to whole ones: after 10.5 s, 19.5 are left and 19 is
    // reported. After 29.9 s that gives 0 although the verdict is still a refusal, so 0 must not
    // be read as the end of the lockout. Seven failures without a time prompt normally, since
    // there is nothing to measure the wait from.
    const Row rows[] = {
        {"no failure yet", 0, std::nullopt, after(0), Verdict::prompt, 0},
        {"four failures", 4, failed, after(1), Verdict::prompt, 0},
        {"five failures, 10 s later", 5, failed, after(10), Verdict::refuse, 20},
        {"five failures, 10.5 s later", 5, failed, after(10.5), Verdict::refuse, 19},
        {"five failures, 29.9 s later", 5, failed, after(29.9), Verdict::refuse, 0},
        {"five failures, 30 s later", 5, failed, after(30), Verdict::resetAndPrompt, 0},
        {"five failures, 31 s later", 5, failed, after(31), Verdict::resetAndPrompt, 0},
        {"a count without a time", 7, std::nullopt, after(1), Verdict::prompt, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto lockout = checkAuthenticationLockout(row.failures, row.last, row.now);
        // Both values are checked because a remainder of 0 goes with all three verdicts.
        EXPECT_EQ(lockout.verdict, row.verdict);
        EXPECT_EQ(lockout.remainingSeconds, row.remaining);
    }
}

TEST(VisibilityPolicyRulesTest, RevealsArmAutoRehideExceptForSearchesAndHeldReveals) {
    // Every trigger in this list must behave alike; the two search triggers are left out and
    // checked after the loop.
    for (Trigger t : {Trigger::hotkey, Trigger::automation, Trigger::hover, Trigger::scroll,
                      Trigger::click, Trigger::userDrag, Trigger::settingsButton}) {
        SCOPED_TRACE(rawValue(t));
        // The base case that arms. The next three calls each flip one flag from it, so each flag
        // is shown to prevent the rehide without help from the others.
        EXPECT_TRUE(revealArmsRehide(t, true, false, false));
        EXPECT_FALSE(revealArmsRehide(t, false, false, false));
        EXPECT_FALSE(revealArmsRehide(t, true, true, false));
        EXPECT_FALSE(revealArmsRehide(t, true, false, true));
    }
    // The same flags that arm the rehide for the triggers above; here the trigger alone prevents
    // it.
    EXPECT_FALSE(revealArmsRehide(Trigger::search, true, false, false));
    EXPECT_FALSE(revealArmsRehide(Trigger::findIcon, true, false, false));
}

// Several reasons can hold at once and the first in a fixed order is reported: the setting, the
// Dock icon, the permission, then the state and the trigger.
TEST(VisibilityPolicyRulesTest, AppMenuSuppressionEndsWithTheFirstReasonThatApplies) {
    auto expanded = HidingState::expanded;
    auto hidden = HidingState::hidden;
    struct Row {
        const char* name;
        bool setting, dock, ax;
        HidingState state;
        Trigger trigger;
        std::optional<std::string> reason;
    };
    // From the "no permission" row down, each row keeps the earlier obstacles and adds a stronger
    // one, which must win. The last row has all of them and still reports "settingDisabled". An
    // empty reason means that the suppression may go on.
    const Row rows[] = {
        {"a scroll reveal may suppress", true, false, true, expanded, Trigger::scroll,
         std::nullopt},
        {"a click reveal may suppress", true, false, true, expanded, Trigger::click, std::nullopt},
        {"a Command-drag reveal may suppress", true, false, true, expanded, Trigger::userDrag,
         std::nullopt},
        {"hover is passive", true, false, true, expanded, Trigger::hover, "passiveReveal"},
        {"a shortcut is passive", true, false, true, expanded, Trigger::automation,
         "passiveReveal"},
        {"hidden again", true, false, true, hidden, Trigger::scroll, "sectionHidden"},
        {"no permission", true, false, false, hidden, Trigger::hover, "axNotGranted"},
        {"the Dock icon shows", true, true, false, hidden, Trigger::hover, "dockIconEnabled"},
        {"the setting is off", false, true, false, hidden, Trigger::hover, "settingDisabled"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            appMenuSuppressionEndReason(row.setting, row.dock, row.ax, row.state, row.trigger),
            row.reason);
    }
}

TEST(VisibilityPolicyRulesTest, RevealedIconsOverlapMenusEndingWithinTwoPoints) {
    // Position and width are optional so that rows can include icons whose geometry is unknown.
    auto app = [](std::optional<double> x, std::optional<double> width) {
        RunningApp a;
        a.bundleId = "com.example.icon";
        a.xPosition = x;
        a.width = width;
        return a;
    };
    SearchClassifiedApps classified;
    classified.visible = {app(900, 24), app(std::nullopt, 24)};
    classified.hidden = {app(601, 22), app(400, 0), app(300, std::nullopt)};
    classified.alwaysHidden = {app(100, 24)};
    // The smallest x in the lists is 100, but it belongs to the always-hidden section, which does
    // not count. Of the hidden icons, the one at 400 has zero width and the one at 300 has no
    // width, which leaves 601.
    ASSERT_EQ(leftmostRevealedIconX(classified), 601);
    EXPECT_EQ(leftmostRevealedIconX(SearchClassifiedApps{}), std::nullopt);

    const Rect menus{12, 0, 588, 24};  // ends at 600
    // An icon need not touch the menus: with their end at 600, gaps of 1 and 2 points still count
    // as overlap, and a gap of 3 does not.
    EXPECT_TRUE(revealedIconsOverlapMenus(601, menus));
    EXPECT_TRUE(revealedIconsOverlapMenus(602, menus));
    EXPECT_FALSE(revealedIconsOverlapMenus(603, menus));
}

TEST(VisibilityPolicyRulesTest, StatusMenuOpeningsFromRightClicksAndOurOwnPopUp) {
    using platform::appkit::Event;
    using platform::appkit::EventType;
    using platform::appkit::ModifierFlags;
    // Returns an optional so that the rows can mix events with `std::nullopt`, the case of no
    // current event.
    auto event = [](EventType type, ModifierFlags flags = ModifierFlags::none, int button = 0) {
        Event e = Event::mouse(type, {}, flags);
        e.buttonNumber = button;
        return std::optional(e);
    };
    struct Row {
        const char* name;
        std::optional<Event> current;
        bool pending;
        bool fromRightClick;
    };
    // A pending pop-up of our own counts as a right click even without an event. Otherwise the
    // event decides: Control turns a left click into a right one, Option does not, and button
    // number 1 counts even when the event is of the "other" type.
    const Row rows[] = {
        {"our own pop-up", std::nullopt, true, true},
        {"no event", std::nullopt, false, false},
        {"a right mouse-down", event(EventType::rightMouseDown), false, true},
        {"a right mouse-up", event(EventType::rightMouseUp), false, true},
        {"a Control-left click", event(EventType::leftMouseUp, ModifierFlags::control), false,
         true},
        {"a plain left click", event(EventType::leftMouseUp), false, false},
        {"an Option-left click", event(EventType::leftMouseDown, ModifierFlags::option), false,
         false},
        {"an event of button 1", event(EventType::otherMouseUp, ModifierFlags::none, 1), false,
         true},
        {"a key press", Event::key(EventType::keyDown, 12, "q"), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isStatusMenuOpeningFromRightClick(row.current, row.pending), row.fromRightClick);
    }
}

// Two steps are tested: whether a click arms the fallback, judged from the state before it, and
// whether the fallback opens later, judged from the states before and after and from whether the
// bar already shows.
TEST(VisibilityPolicyRulesTest, TheLeftClickFallsBackToTheSecondMenuBarWhenTheRevealFailed) {
    TovelinSettings s;
    s.useSecondMenuBar = true;
    auto hidden = HidingState::hidden;
    auto expanded = HidingState::expanded;
    EXPECT_TRUE(armsSecondMenuBarFallback(s, hidden));
    EXPECT_FALSE(armsSecondMenuBarFallback(s, expanded));  // the click hides: no fallback
    // Hidden before and hidden after means that the reveal failed, the one case here in which the
    // fallback opens.
    EXPECT_TRUE(secondMenuBarFallbackOpens(s, hidden, hidden, false));
    EXPECT_FALSE(secondMenuBarFallbackOpens(s, hidden, expanded, false));  // it revealed
    EXPECT_FALSE(secondMenuBarFallbackOpens(s, hidden, hidden, true));     // already showing
    // With authentication required, icons that stay hidden may just mean a cancelled prompt, so
    // the fallback is barred at both steps.
    s.requireAuthToShowHiddenIcons = true;
    EXPECT_FALSE(armsSecondMenuBarFallback(s, hidden));
    EXPECT_FALSE(secondMenuBarFallbackOpens(s, hidden, hidden, false));
    // Authentication is switched off again first, so that the last refusal can come only from the
    // second menu bar's own setting.
    s.requireAuthToShowHiddenIcons = false;
    s.useSecondMenuBar = false;
    EXPECT_FALSE(armsSecondMenuBarFallback(s, hidden));
}

}  // namespace
}  // namespace tovelin
