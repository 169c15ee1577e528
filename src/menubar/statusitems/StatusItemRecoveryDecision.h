#pragma once
// What the status-item recovery does next, decided from a health snapshot: the recovery actions,
// the escalation ladder of a position validation (wait for a live anchor, recreate from the
// persisted layout, recreate with re-anchoring, recycle the autosave names, give up), the ladder
// of a misordered always-hidden separator, the per-context timing of a validation, and the reason
// texts that carry a validation's context into logs and replays. Pure.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "menubar/move/MenuBarOperationCoordinator.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "settings/EnumTexts.h"

namespace tovelin {

/// What the recovery executor is asked to do; the structural cases and `giveUp` carry the geometry
/// class that led to them.
struct StatusItemRecoveryAction {
    enum class Kind {
        none,
        recreateWithReanchor,
        recreateFromPersistedLayout,
        recycleAutosaveNames,
        giveUp,
        markHealthy,
        waitForLiveAnchor,
    };
    Kind kind = Kind::none;
    StatusItemGeometryClass geometryClass = StatusItemGeometryClass::none;

    static StatusItemRecoveryAction make(
        Kind kind, StatusItemGeometryClass geometryClass = StatusItemGeometryClass::none) {
        return {kind, geometryClass};
    }
    /// The action of a manual layout restore: recreate from the persisted layout when the fresh
    /// class is healthy, else re-anchor first.
    static StatusItemRecoveryAction manualLayoutRestore(StatusItemGeometryClass fresh);
    /// Recreates the items (each advances the validation generation and schedules a follow-up).
    bool isStructural() const {
        return kind == Kind::recreateWithReanchor || kind == Kind::recreateFromPersistedLayout ||
               kind == Kind::recycleAutosaveNames;
    }
    bool operator==(const StatusItemRecoveryAction&) const = default;
};

using PositionValidationContext = MenuBarOperationCoordinator::PositionValidationContext;

/// The attempt at which the ladders give up.
inline constexpr int kStatusItemRecoveryAttemptLimit = 4;

/// The escalation after a validation's last check (first matching row): healthy (or the
/// trustworthy hidden form) marks healthy; unattached windows with a live main icon after a screen
/// or Space change give up; items off the menu bar re-anchor once, then give up; other invalid
/// items and drifted geometry re-anchor, recycle the names, then give up; missing coordinates
/// after a disturbance first wait for a live anchor, then climb through a plain recreation.
StatusItemRecoveryAction statusItemRecoveryDecision(const StatusItemHealthSnapshot& snapshot,
                                                    PositionValidationContext context, int attempt,
                                                    int limit = kStatusItemRecoveryAttemptLimit);

/// A misordered always-hidden separator: re-anchor at attempt 0, recycle the names below the
/// limit, then give up; each with class `invalidGeometry`.
StatusItemRecoveryAction alwaysHiddenMisorderDecision(PositionValidationContext context,
                                                      int attempt,
                                                      int limit = kStatusItemRecoveryAttemptLimit);

/// After a wake the hidden items lost their live coordinates (not the trustworthy hidden form)
/// and the ladder waits for them or recreates for that reason: the runtime attachment was lost.
bool isRuntimeAttachmentLoss(const StatusItemHealthSnapshot& snapshot,
                             PositionValidationContext context,
                             const StatusItemRecoveryAction& action);

/// How many checks a validation runs and the pause between them: 6 and 0.5 s; 4 and 0.25 s for a
/// manual layout restore.
int validationCheckCount(PositionValidationContext context);
double validationCheckPause(PositionValidationContext context);
/// The always-hidden order repair of a validation keeps explicit positions after a Space change,
/// a wake and a manual restore (not after start-up or a screen change).
bool keepsExplicitPositionsInOrderRepair(PositionValidationContext context);

/// The reason texts: "position-validation-", "always-hidden-position-validation-",
/// "healthy-validation-", "runtime-attachment-loss-" or "startup-" followed by the context's (or
/// class's) text; "unexpected-visibility-loss-" followed by an item's name.
std::string validationReason(std::string_view prefix, PositionValidationContext context);

template <>
struct EnumTexts<StatusItemRecoveryAction::Kind> {
    using Kind = StatusItemRecoveryAction::Kind;
    static constexpr std::string_view typeName = "StatusItemRecoveryAction";
    static constexpr std::array<std::pair<Kind, std::string_view>, 7> cases{{
        {Kind::none, "none"},
        {Kind::recreateWithReanchor, "recreateWithReanchor"},
        {Kind::recreateFromPersistedLayout, "recreateFromPersistedLayout"},
        {Kind::recycleAutosaveNames, "recycleAutosaveNames"},
        {Kind::giveUp, "giveUp"},
        {Kind::markHealthy, "markHealthy"},
        {Kind::waitForLiveAnchor, "waitForLiveAnchor"},
    }};
};

}  // namespace tovelin
