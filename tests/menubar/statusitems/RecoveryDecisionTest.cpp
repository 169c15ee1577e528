// The escalation ladders of the status-item recovery: every row of the decision table at every
// attempt, the misordered always-hidden separator's ladder, the runtime attachment loss after a
// wake, and the reasons of a validation.
#include "menubar/statusitems/StatusItemRecoveryDecision.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "HealthSnapshots.h"

namespace tovelin {
namespace {

using Kind = StatusItemRecoveryAction::Kind;
using Class = StatusItemGeometryClass;
using Context = PositionValidationContext;
using Source = MenuBarAnchorSource;

// The rows and tests that must hold in every context loop over this list. An enumerator added to
// the context type is exercised there only once it is listed here too.
constexpr std::array kAllContexts{Context::startupFollowUp, Context::screenParametersChanged,
                                  Context::activeSpaceChanged, Context::wakeResume,
                                  Context::manualLayoutRestore};

StatusItemHealthSnapshot healthy() {
    return test::shownHealth();
}

StatusItemHealthSnapshot hiddenCached() {
    return test::hiddenHealth();
}

// Changes only the structure and the window flag, so the main icon's anchor and left edge stay as
// in the healthy snapshot. Those surviving coordinates are what set this case apart from
// offMenuBar().
StatusItemHealthSnapshot unattachedLiveMain() {
    StatusItemHealthSnapshot s = healthy();
    s.structure = StatusItemStructure::unattachedWindows;
    s.windowsValid = false;
    return s;
}

// Keeps the unattached structure and takes the main coordinates away as well. The anchor source
// and the edge are cleared together so that the snapshot does not contradict itself.
StatusItemHealthSnapshot offMenuBar() {
    StatusItemHealthSnapshot s = unattachedLiveMain();
    s.offMenuBar = true;
    s.mainAnchorSource = Source::missing;
    s.mainLeftEdgeX.reset();
    return s;
}

StatusItemHealthSnapshot invisible() {
    StatusItemHealthSnapshot s = healthy();
    s.structure = StatusItemStructure::invisibleItems;
    s.separatorVisible = false;
    return s;
}

// The structure stays as in the healthy snapshot, so a decision on this one has to come from the
// absent separator coordinates alone.
StatusItemHealthSnapshot missingCoordinates() {
    StatusItemHealthSnapshot s = healthy();
    s.separatorAnchorSource = Source::missing;
    s.separatorOriginX.reset();
    return s;
}

// Both coordinates are still present and only their order is wrong, which is why the table expects
// invalidGeometry here and not missingCoordinates.
StatusItemHealthSnapshot drifted() {
    StatusItemHealthSnapshot s = healthy();
    s.separatorOriginX = 1350;  // right of the main icon
    return s;
}

TEST(RecoveryDecisionTest, EveryRowOfTheEscalationTableAtEveryAttempt) {
    // Each ladder is indexed by the attempt number, and its last entry also stands for later
    // attempts. Here attempt 0 re-anchors, attempts 1 to 3 recycle the autosave names, and from
    // attempt 4 on the recovery gives up.
    const Kind reanchorRecycle[5] = {Kind::recreateWithReanchor, Kind::recycleAutosaveNames,
                                     Kind::recycleAutosaveNames, Kind::recycleAutosaveNames,
                                     Kind::giveUp};
    // After a disturbance the coordinates may come back by themselves, so the first answer is to
    // wait. Each later attempt is more drastic: persisted layout, re-anchor, new autosave names,
    // and then the end.
    const Kind disturbedLadder[5] = {Kind::waitForLiveAnchor, Kind::recreateFromPersistedLayout,
                                     Kind::recreateWithReanchor, Kind::recycleAutosaveNames,
                                     Kind::giveUp};
    // One re-anchoring is all this case gets; attempt 1 already gives up.
    const Kind offBarLadder[5] = {Kind::recreateWithReanchor, Kind::giveUp, Kind::giveUp,
                                  Kind::giveUp, Kind::giveUp};
    const Kind allGiveUp[5] = {Kind::giveUp, Kind::giveUp, Kind::giveUp, Kind::giveUp,
                               Kind::giveUp};
    const Kind allHealthy[5] = {Kind::markHealthy, Kind::markHealthy, Kind::markHealthy,
                                Kind::markHealthy, Kind::markHealthy};
    struct Row {
        const char* name;
        StatusItemHealthSnapshot snapshot;
        std::vector<Context> contexts;
        // Points at the first element of one of the arrays above, so the length is lost. Each
        // ladder needs five entries, because the loop below reads up to index 4.
        const Kind* ladder;
        // The class expected on actions that carry one; the loop below decides which actions do.
        Class carried;
    };
    const std::vector<Context> all(kAllContexts.begin(), kAllContexts.end());
    // Where the same snapshot appears in two rows, the rows share out the five contexts between
    // them: two and three for the unattached windows, three and two for the missing coordinates. A
    // context moved from one row to the other changes the expected ladder.
    const Row rows[] = {
        {"healthy", healthy(), all, allHealthy, Class::none},
        {"hidden-cached healthy", hiddenCached(), all, allHealthy, Class::none},
        {"unattached with a live main icon after a screen or Space change",
         unattachedLiveMain(),
         {Context::screenParametersChanged, Context::activeSpaceChanged},
         allGiveUp,
         Class::invalidStatusItems},
        {"unattached with a live main icon otherwise",
         unattachedLiveMain(),
         {Context::startupFollowUp, Context::wakeResume, Context::manualLayoutRestore},
         reanchorRecycle,
         Class::invalidStatusItems},
        {"off the menu bar", offMenuBar(), all, offBarLadder, Class::invalidStatusItems},
        {"invisible items", invisible(), all, reanchorRecycle, Class::invalidStatusItems},
        {"missing coordinates after a disturbance",
         missingCoordinates(),
         {Context::screenParametersChanged, Context::activeSpaceChanged, Context::wakeResume},
         disturbedLadder,
         Class::missingCoordinates},
        {"missing coordinates at start-up or a manual restore",
         missingCoordinates(),
         {Context::startupFollowUp, Context::manualLayoutRestore},
         reanchorRecycle,
         Class::missingCoordinates},
        {"invalid geometry", drifted(), all, reanchorRecycle, Class::invalidGeometry},
    };
    for (const Row& row : rows) {
        for (Context context : row.contexts) {
            // Runs one attempt past the end of the ladders, to show that the last answer holds and
            // does not start over.
            for (int attempt = 0; attempt <= 5; ++attempt) {
                SCOPED_TRACE(std::string(row.name) + " / " + std::string(rawValue(context)) +
                             " / attempt " + std::to_string(attempt));
                auto action = statusItemRecoveryDecision(row.snapshot, context, attempt);
                // Attempt 5 is clamped to index 4, so it must give the same answer as attempt 4.
                Kind expected = row.ladder[std::min(attempt, 4)];
                EXPECT_EQ(action.kind, expected);
                // Waiting and healthy actions name no class, even in a row that has one. With
                // missing coordinates after a wake, attempt 0 waits with Class::none, while
                // attempt 1 recreates from the persisted layout with Class::missingCoordinates.
                bool carries = expected != Kind::markHealthy && expected != Kind::waitForLiveAnchor;
                EXPECT_EQ(action.geometryClass, carries ? row.carried : Class::none);
            }
        }
    }
}

TEST(RecoveryDecisionTest, MisorderedAlwaysHiddenSeparatorClimbsItsOwnLadder) {
    for (Context context : kAllContexts) {
        SCOPED_TRACE(rawValue(context));
        // Six entries for six attempts, read without a clamp, so the loop bound and this size must
        // change together. The steps are the same in all contexts: a disturbance brings no waiting
        // step here.
        const Kind expected[6] = {Kind::recreateWithReanchor,
                                  Kind::recycleAutosaveNames,
                                  Kind::recycleAutosaveNames,
                                  Kind::recycleAutosaveNames,
                                  Kind::giveUp,
                                  Kind::giveUp};
        for (int attempt = 0; attempt < 6; ++attempt) {
            auto action = alwaysHiddenMisorderDecision(context, attempt);
            EXPECT_EQ(action.kind, expected[attempt]);
            // The class is carried on every attempt, the two that give up included.
            EXPECT_EQ(action.geometryClass, Class::invalidGeometry);
        }
    }
}

TEST(RecoveryDecisionTest, RuntimeAttachmentLossIsAHiddenWakeWithoutLiveCoordinates) {
    // The loss needs a hidden phase together with missing coordinates. The checks below start from
    // this snapshot and vary the action, the context or the phase.
    auto hiddenMissing = missingCoordinates();
    hiddenMissing.hidingPhase = StatusItemHidingPhase::hidden;
    auto wait = StatusItemRecoveryAction::make(Kind::waitForLiveAnchor);
    auto recreateMissing = StatusItemRecoveryAction::make(Kind::recreateFromPersistedLayout,
                                                          Class::missingCoordinates);
    auto recreateGeometry =
        StatusItemRecoveryAction::make(Kind::recreateWithReanchor, Class::invalidGeometry);
    // Carries the same class as recreateMissing, so when it is refused below, the kind of the
    // action must be the reason.
    auto giveUp = StatusItemRecoveryAction::make(Kind::giveUp, Class::missingCoordinates);

    EXPECT_TRUE(isRuntimeAttachmentLoss(hiddenMissing, Context::wakeResume, wait));
    EXPECT_TRUE(isRuntimeAttachmentLoss(hiddenMissing, Context::wakeResume, recreateMissing));
    EXPECT_FALSE(isRuntimeAttachmentLoss(hiddenMissing, Context::wakeResume, recreateGeometry));
    EXPECT_FALSE(isRuntimeAttachmentLoss(hiddenMissing, Context::wakeResume, giveUp));
    // Differs from the first check in the context alone: a screen change with the same snapshot
    // and action is no attachment loss.
    EXPECT_FALSE(isRuntimeAttachmentLoss(hiddenMissing, Context::screenParametersChanged, wait));
    // Differs from the first check in the phase alone, which stays as in the healthy snapshot.
    EXPECT_FALSE(isRuntimeAttachmentLoss(missingCoordinates(), Context::wakeResume, wait));
    // The trustworthy hidden form lacks live coordinates too, yet nothing was lost.
    EXPECT_FALSE(isRuntimeAttachmentLoss(hiddenCached(), Context::wakeResume, wait));
}

TEST(RecoveryDecisionTest,
     OrderRepairKeepsExplicitPositionsAfterDisturbancesAndReasonsCarryTheContext) {
    EXPECT_FALSE(keepsExplicitPositionsInOrderRepair(Context::startupFollowUp));
    // A screen change sides with start-up here, although the escalation table treats it like a
    // wake when coordinates are missing. The two groupings are separate and must not be merged.
    EXPECT_FALSE(keepsExplicitPositionsInOrderRepair(Context::screenParametersChanged));
    EXPECT_TRUE(keepsExplicitPositionsInOrderRepair(Context::activeSpaceChanged));
    EXPECT_TRUE(keepsExplicitPositionsInOrderRepair(Context::wakeResume));
    EXPECT_TRUE(keepsExplicitPositionsInOrderRepair(Context::manualLayoutRestore));
    // The prefix brings its own trailing hyphen, and the context's name is appended as it is.
    EXPECT_EQ(validationReason("healthy-validation-", Context::wakeResume),
              "healthy-validation-wake-resume");
    EXPECT_EQ(validationReason("always-hidden-position-validation-", Context::startupFollowUp),
              "always-hidden-position-validation-startup-follow-up");
    // Without a geometry class, a manual restore goes back to the persisted layout. With missing
    // coordinates it re-anchors instead and keeps the class in the action, as the next check
    // shows.
    EXPECT_EQ(StatusItemRecoveryAction::manualLayoutRestore(Class::none).kind,
              Kind::recreateFromPersistedLayout);
    EXPECT_EQ(
        StatusItemRecoveryAction::manualLayoutRestore(Class::missingCoordinates),
        StatusItemRecoveryAction::make(Kind::recreateWithReanchor, Class::missingCoordinates));
}

}  // namespace
}  // namespace tovelin
