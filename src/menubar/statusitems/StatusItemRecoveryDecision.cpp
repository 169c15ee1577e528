/*
 * Turns a health snapshot, a validation context and an attempt number into the next recovery
 * action. The snapshot is first classed by its geometry, class and context then pick a ladder, and
 * the attempt number picks the rung on it. Nothing is remembered between calls, so a ladder climbs
 * only when the caller passes a higher attempt. The action carries the class along, which is how a
 * later question can tell why the items are being recreated.
 */
#include "menubar/statusitems/StatusItemRecoveryDecision.h"

#include "menubar/statusitems/StatusItemHealth.h"

namespace tovelin {

namespace {

using Kind = StatusItemRecoveryAction::Kind;
using Context = PositionValidationContext;

/// After a disturbance of the menu bar the system may still be attaching the items.
bool isDisturbance(Context context) {
    // Only these contexts make missing coordinates wait before anything is recreated; a manual
    // layout restore goes straight to re-anchoring.
    return context == Context::screenParametersChanged || context == Context::activeSpaceChanged ||
           context == Context::wakeResume;
}

/// Re-anchor first, recycle the names below the limit, then give up.
Kind reanchorThenRecycle(int attempt, int limit) {
    // With the default limit of 4, attempt 0 re-anchors, attempts 1 to 3 recycle the names and
    // attempt 4 gives up. This test comes before the limit, so attempt 0 re-anchors even when the
    // limit is 0.
    if (attempt <= 0)
        return Kind::recreateWithReanchor;
    return attempt < limit ? Kind::recycleAutosaveNames : Kind::giveUp;
}

}  // namespace

StatusItemRecoveryAction StatusItemRecoveryAction::manualLayoutRestore(
    StatusItemGeometryClass fresh) {
    // Both outcomes are structural, so a manual restore recreates the items even when their fresh
    // class is healthy.
    return {fresh == StatusItemGeometryClass::none ? Kind::recreateFromPersistedLayout
                                                   : Kind::recreateWithReanchor,
            fresh};
}

StatusItemRecoveryAction statusItemRecoveryDecision(const StatusItemHealthSnapshot& snapshot,
                                                    PositionValidationContext context, int attempt,
                                                    int limit) {
    StatusItemGeometryClass geometryClass = classifyStatusItemGeometry(snapshot);
    // The second test is needed because a hidden snapshot can count as healthy although its class
    // is not `none`.
    if (geometryClass == StatusItemGeometryClass::none || isHiddenCachedHealthy(snapshot))
        return StatusItemRecoveryAction::make(Kind::markHealthy);
    auto action = [&](Kind kind) { return StatusItemRecoveryAction::make(kind, geometryClass); };
    switch (geometryClass) {
        case StatusItemGeometryClass::invalidStatusItems:
            // A screen or Space change that left the windows detached while the main icon is
            // measured live: recreating would only fight the system.
            if (snapshot.structure == StatusItemStructure::unattachedWindows &&
                snapshot.mainAnchorSource == MenuBarAnchorSource::live && snapshot.mainLeftEdgeX &&
                (context == Context::screenParametersChanged ||
                 context == Context::activeSpaceChanged))
                return action(Kind::giveUp);
            // Off the menu bar the names are never recycled: attempt 1 already gives up, whatever
            // the limit is.
            if (snapshot.offMenuBar)
                return action(attempt <= 0 ? Kind::recreateWithReanchor : Kind::giveUp);
            return action(reanchorThenRecycle(attempt, limit));
        case StatusItemGeometryClass::missingCoordinates:
            if (isDisturbance(context)) {
                // The wait goes out without the geometry class, so `isRuntimeAttachmentLoss` has
                // to recognise it by its kind alone.
                if (attempt <= 0)
                    return StatusItemRecoveryAction::make(Kind::waitForLiveAnchor);
                if (attempt == 1)
                    return action(Kind::recreateFromPersistedLayout);
                if (attempt == 2)
                    return action(Kind::recreateWithReanchor);
                // With a limit of 4 only attempt 3 recycles the names here; a limit of 3 or less
                // goes from re-anchoring straight to giving up.
                return action(attempt < limit ? Kind::recycleAutosaveNames : Kind::giveUp);
            }
            return action(reanchorThenRecycle(attempt, limit));
        case StatusItemGeometryClass::invalidGeometry:
            return action(reanchorThenRecycle(attempt, limit));
        case StatusItemGeometryClass::none:
            break;
    }
    return StatusItemRecoveryAction::make(Kind::markHealthy);
}

StatusItemRecoveryAction alwaysHiddenMisorderDecision(PositionValidationContext /*context*/,
                                                      int attempt, int limit) {
    // The attempt alone decides. There is no snapshot to classify, so the class is fixed.
    return StatusItemRecoveryAction::make(reanchorThenRecycle(attempt, limit),
                                          StatusItemGeometryClass::invalidGeometry);
}

bool isRuntimeAttachmentLoss(const StatusItemHealthSnapshot& snapshot,
                             PositionValidationContext context,
                             const StatusItemRecoveryAction& action) {
    if (snapshot.hidingPhase != StatusItemHidingPhase::hidden || context != Context::wakeResume ||
        isHiddenCachedHealthy(snapshot) ||
        classifyStatusItemGeometry(snapshot) != StatusItemGeometryClass::missingCoordinates)
        return false;
    // For missing coordinates after a wake, with the limit at 4, this holds for attempts 0 to 3.
    // The `giveUp` of attempt 4 is not structural and so no longer counts as a loss.
    return action.kind == Kind::waitForLiveAnchor ||
           (action.isStructural() &&
            action.geometryClass == StatusItemGeometryClass::missingCoordinates);
}

int validationCheckCount(PositionValidationContext context) {
    return context == Context::manualLayoutRestore ? 4 : 6;
}

double validationCheckPause(PositionValidationContext context) {
    return context == Context::manualLayoutRestore ? 0.25 : 0.5;
}

bool keepsExplicitPositionsInOrderRepair(PositionValidationContext context) {
    // Not the same set as `isDisturbance`: a screen change is a disturbance but does not keep the
    // positions, while a manual restore keeps them without being one.
    return context == Context::activeSpaceChanged || context == Context::wakeResume ||
           context == Context::manualLayoutRestore;
}

std::string validationReason(std::string_view prefix, PositionValidationContext context) {
    // The parts are joined as they are, so the prefix has to bring its own closing hyphen.
    return std::string(prefix) + std::string(rawValue(context));
}

}  // namespace tovelin
