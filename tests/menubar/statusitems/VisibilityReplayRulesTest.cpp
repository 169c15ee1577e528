// The rules of the visibility replay after a disturbance: wake reasons and the screen change
// replayed as a wake, when the hidden state may be re-applied, the trustworthy hidden anchors,
// physical or audit-only replays, and auto-rehide after a recovery replay.
#include "menubar/statusitems/VisibilityReplayRules.h"

#include <gtest/gtest.h>

#include <string>

#include "HealthSnapshots.h"

namespace tovelin {
namespace {

using Source = MenuBarAnchorSource;
using Confidence = StatusItemGeometryConfidence;

/// Hidden, the main icon live and the 10000-point separator known from the cache.
StatusItemHealthSnapshot hiddenTrustworthy() {
    // Returned by value: each test edits its own copy, one field at a time, to show which fields
    // the rules depend on.
    return test::hiddenHealth();
}

// Reasons are plain strings that are matched by their form, so renaming one where it is built
// changes how the replay is treated. A bare "wake-resume" is not a wake replay; it needs one of
// the two longer beginnings, and an attempt suffix may follow.
TEST(VisibilityReplayRulesTest, WakeReasonsAndAScreenChangeDuringTheWakeWindow) {
    EXPECT_TRUE(isWakeReplayReason("healthy-validation-wake-resume"));
    EXPECT_TRUE(isWakeReplayReason("status-item-recreate-wake-resume-attempt-2"));
    EXPECT_FALSE(isWakeReplayReason("wake-resume"));
    EXPECT_FALSE(isWakeReplayReason("status-item-recreate"));

    const std::string screen = "healthy-validation-screen-parameters-changed";
    // The original reason is appended rather than replaced, so the log still tells that a screen
    // change started the replay.
    EXPECT_EQ(wakeAwareValidationReason(screen, true), "healthy-validation-wake-resume-" + screen);
    EXPECT_EQ(wakeAwareValidationReason(screen, false), screen);
    // Inside the wake window only the screen change is rewritten: a Space change passes through,
    // and a reason that already names the wake does not get the prefix twice.
    EXPECT_EQ(wakeAwareValidationReason("healthy-validation-active-space-changed", true),
              "healthy-validation-active-space-changed");
    EXPECT_EQ(wakeAwareValidationReason("healthy-validation-wake-resume", true),
              "healthy-validation-wake-resume");
}

TEST(VisibilityReplayRulesTest, TheHiddenStateIsReappliedOnlyOverTrustworthyAnchors) {
    struct Row {
        const char* name;
        HidingState state;
        bool skip;
        // A plain function pointer is enough because the edits capture nothing; an empty lambda
        // leaves the snapshot in its trustworthy form.
        void (*edit)(StatusItemHealthSnapshot&);
        bool allowList;
        bool reapply;
    };
    // The allow-list matters only while the separator is known from the cache: it blocks the plain
    // hidden form but not a snapshot whose separator is live. Shielded confidence still passes,
    // stale does not. In the row with icons shown by the user the snapshot still describes the
    // hidden form, so the current state has to be checked in its own right.
    const Row rows[] = {
        {"hidden form, no allow-list", HidingState::hidden, false, [](auto&) {}, false, true},
        {"hidden form with the allow-list active", HidingState::hidden, false, [](auto&) {}, true,
         false},
        {"shielded confidence", HidingState::hidden, false,
         [](auto& s) { s.geometryConfidence = Confidence::shielded; }, false, true},
        {"stale confidence", HidingState::hidden, false,
         [](auto& s) { s.geometryConfidence = Confidence::stale; }, false, false},
        {"both anchors live, allow-list or not", HidingState::hidden, false,
         [](auto& s) { s.separatorAnchorSource = Source::live; }, true, true},
        {"icons shown by the user meanwhile", HidingState::expanded, false, [](auto&) {}, false,
         false},
        {"external-monitor policy", HidingState::hidden, true, [](auto&) {}, false, false},
        {"a move runs", HidingState::hidden, false, [](auto& s) { s.moveInProgress = true; }, false,
         false},
        {"unattached windows", HidingState::hidden, false, [](auto& s) { s.windowsValid = false; },
         false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh snapshot for each row keeps one row's edit from leaking into the next.
        auto s = hiddenTrustworthy();
        row.edit(s);
        EXPECT_EQ(canReapplyHiddenState(row.state, row.skip, s, row.allowList), row.reapply);
    }
}

TEST(VisibilityReplayRulesTest, LiveAnchorsAreTheTrustworthyHiddenForm) {
    EXPECT_TRUE(hasLiveStatusItemAnchors(hiddenTrustworthy()));
    auto unknownVisibility = hiddenTrustworthy();
    // An unknown visibility of the main icon is not held against it, whereas a separator known to
    // be invisible fails below.
    unknownVisibility.mainItemVisible.reset();
    EXPECT_TRUE(hasLiveStatusItemAnchors(unknownVisibility));
    // Each edit alone must spoil the form. That includes a live separator source: with the other
    // fields in the hidden form, a cached separator is expected. The unary plus turns each lambda
    // into a function pointer, since a braced list needs elements of one type.
    for (auto edit :
         {+[](StatusItemHealthSnapshot& s) { s.separatorVisible = false; },
          +[](StatusItemHealthSnapshot& s) { s.hasScreens = false; },
          +[](StatusItemHealthSnapshot& s) { s.separatorOriginX.reset(); },
          +[](StatusItemHealthSnapshot& s) { s.separatorAnchorSource = Source::live; },
          +[](StatusItemHealthSnapshot& s) { s.hidingPhase = StatusItemHidingPhase::expanded; }}) {
        auto s = hiddenTrustworthy();
        edit(s);
        EXPECT_FALSE(hasLiveStatusItemAnchors(s));
    }
}

// Start-up follow-ups and wake replays earn physical moves by different conditions. A start-up
// follow-up needs live confidence and ignores the other three flags; a wake replay needs the
// hidden anchors, an open window and the allow-list, and passes with merely cached confidence.
TEST(VisibilityReplayRulesTest, ReplaysMoveIconsOnlyForTrustedWakeAndStartupRepairs) {
    using Origin = MenuBarPhysicalMoveOrigin;
    struct Row {
        const char* name;
        std::string reason;
        Confidence confidence;
        bool liveAnchors, windowOpen, allowList;
        bool physical, defers;
    };
    // A wake replay that may not move defers its restore instead of dropping it. The start-up
    // audit, the plain "wake-resume" reason and the Space change neither move nor defer, even with
    // every flag set in the last two.
    const Row rows[] = {
        {"start-up follow-up with live confidence",
         "healthy-validation-startup-follow-up-attempt-1", Confidence::live, false, false, false,
         true, false},
        {"start-up follow-up with cached confidence: a silent audit",
         "healthy-validation-startup-follow-up-attempt-1", Confidence::cached, false, false, false,
         false, false},
        {"wake replay, trustworthy hidden anchors, window open",
         "healthy-validation-wake-resume-attempt-1", Confidence::cached, true, true, true, true,
         false},
        {"wake replay after the window closed", "healthy-validation-wake-resume-attempt-1",
         Confidence::cached, true, false, true, false, true},
        {"wake replay without the allow-list", "status-item-recreate-wake-resume", Confidence::live,
         false, true, false, false, true},
        {"wake replay with untrustworthy anchors", "status-item-recreate-wake-resume",
         Confidence::stale, false, true, true, false, true},
        {"a plain wake reason never moves", "wake-resume-attempt-1", Confidence::live, true, true,
         true, false, false},
        {"a Space change", "healthy-validation-active-space-changed", Confidence::live, true, true,
         true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto mode = visibilityReplayMode(row.reason, row.confidence, row.liveAnchors,
                                         row.windowOpen, row.allowList);
        EXPECT_EQ(mode.allowPhysicalMoves, row.physical);
        // The move budget must be armed exactly when moves are allowed.
        EXPECT_EQ(mode.armsMoveBudget, row.physical);
        // A start-up repair carries the wake recovery origin too; there is no separate origin for
        // it.
        EXPECT_EQ(mode.origin,
                  row.physical ? std::optional(Origin::systemWakeRecovery) : std::nullopt);
        EXPECT_EQ(mode.defersWakeRestore, row.defers);
    }
}

TEST(VisibilityReplayRulesTest, AutoRehideAfterARecoveryReplay) {
    using R = RecoveryRehide;
    auto expanded = HidingState::expanded;
    // Both spellings of the wake reason must be recognised; in this state the rehide waits for the
    // allow-list replay instead of starting its own timer.
    EXPECT_EQ(recoveryReplayRehide("wakeResume", true, true, true, expanded, false, false),
              R::awaitAllowListReplay);
    EXPECT_EQ(recoveryReplayRehide("wake-resume", true, true, true, expanded, false, false),
              R::awaitAllowListReplay);
    EXPECT_EQ(recoveryReplayRehide("wakeResume", false, true, true, expanded, false, false),
              R::rearm);  // no allow-list: the 0.5 s rehide
    // The same flags as in the first call, but the reason says that the replay gave up. Waiting
    // for it would leave the icons shown, so the rehide is armed directly.
    EXPECT_EQ(
        recoveryReplayRehide("wakeResume-replay-gave-up", true, true, true, expanded, false, false),
        R::rearm);
    // This call and the next two share one set of arguments and change a single one each: the pin,
    // the hidden state and the fourth argument. Each change must be enough to leave auto-rehide
    // alone.
    EXPECT_EQ(
        recoveryReplayRehide("applicationActivated", false, false, true, expanded, true, false),
        R::nothing);  // pinned
    EXPECT_EQ(recoveryReplayRehide("applicationActivated", false, false, true, HidingState::hidden,
                                   false, false),
              R::nothing);
    EXPECT_EQ(
        recoveryReplayRehide("applicationActivated", false, false, false, expanded, false, false),
        R::nothing);

    // Switching auto-rehide on while the icons are shown starts a rehide at once. If the first
    // flag is already true there was no switch, and nothing is started.
    EXPECT_TRUE(
        shouldStartRehideAfterAutoRehideEnabled(false, true, expanded, false, false, false));
    EXPECT_FALSE(
        shouldStartRehideAfterAutoRehideEnabled(true, true, expanded, false, false, false));
    EXPECT_FALSE(shouldStartRehideAfterAutoRehideEnabled(false, true, expanded, false, false,
                                                         true));  // the status menu is open
}

}  // namespace
}  // namespace tovelin
