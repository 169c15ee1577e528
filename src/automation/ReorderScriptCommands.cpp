#include "automation/ReorderScriptCommands.h"

#include <memory>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarIconReorderWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

const platform::Logger kReorderScriptCommandsLog{"com.tovelin.app", "AppleScriptCommands"};

enum class ReorderFailure {
    sourceNotFound,
    targetNotFound,
    sameIcon,
    crossZone,
    timedOut,
    notStarted,
    failed,
};

struct ReorderOutcome {
    bool succeeded = false;
    std::optional<ReorderFailure> failure;
};

const char* relationText(bool placeAfterTarget) {
    return placeAfterTarget ? "after" : "before";
}

ReorderOutcome requestScriptReorder(const std::string& sourceId, const std::string& targetId,
                                    bool placeAfterTarget) {
    auto entries = resolveScriptIconForMove(sourceId);
    auto source = findScriptIcon(sourceId, entries);
    if (!source)
        return {false, ReorderFailure::sourceNotFound};
    auto target = findScriptIcon(targetId, entries);
    if (!target)
        target = findScriptIcon(targetId, resolveScriptIconForMove(targetId));
    if (!target)
        return {false, ReorderFailure::targetNotFound};
    if (sameScriptIcon(source->app, target->app))
        return {false, ReorderFailure::sameIcon};
    if (source->zone != target->zone)
        return {false, ReorderFailure::crossZone};
    kReorderScriptCommandsLog.info(
        "AppleScript reorder request source=%{private}s target=%{private}s "
        "relation=%{public}s",
        sourceId, targetId, std::string(relationText(placeAfterTarget)));
    auto result = runScriptTask(9, [source = source->app, target = target->app,
                                    placeAfterTarget](std::shared_ptr<ScriptTaskMove> own) {
        return scriptReorderTask(source, target, placeAfterTarget, std::move(own));
    });
    if (!result.value) {
        // The deadline cancelled the reorder, whose drop may have landed before: a cancelled
        // reorder starts no drag and takes nothing back, so once the frame's grace has passed the
        // menu bar's order is the answer, whether or not its last reads have ended.
        if (result.moveStarted && verifyScriptReorder(sourceId, targetId, placeAfterTarget))
            return {true, std::nullopt};
        return {false, result.moveStarted ? ReorderFailure::timedOut : ReorderFailure::notStarted};
    }
    if (!*result.value)
        kReorderScriptCommandsLog.error(
            "AppleScript reorder task reported failure before fresh order verification");
    if (verifyScriptReorder(sourceId, targetId, placeAfterTarget))
        return {true, std::nullopt};
    return {false, ReorderFailure::failed};
}

}  // namespace

platform::Async<bool> scriptReorderTask(RunningApp source, RunningApp target, bool placeAfterTarget,
                                        std::shared_ptr<ScriptTaskMove> own) {
    auto manager = MenuBarManager::shared();
    auto request = MenuBarIconReorderWorkflow::Request::between(
        source, target, placeAfterTarget, MenuBarPhysicalMoveOrigin::appleScriptUserAction);
    // No wait for a running move first: the engine's move gate decides.
    if (!manager->iconReorderWorkflow().reorderIcon(request))
        co_return false;
    auto move = manager->activeMoveTask;
    manager.reset();
    if (!move.valid())
        co_return false;
    own->move = move;
    bool done = co_await move;
    co_return done;
}

bool verifyScriptReorder(const std::string& sourceId, const std::string& targetId,
                         bool placeAfterTarget) {
    onScriptMainThread(
        [] { AccessibilityService::shared()->invalidateMenuBarItemPositionCache(); });
    auto entries = sortedScriptIconEntries(refreshedScriptIconEntries(true, 2.5));
    auto source = findScriptIcon(sourceId, entries);
    auto target = findScriptIcon(targetId, entries);
    if (!source || !target) {
        kReorderScriptCommandsLog.error(
            "AppleScript reorder verification could not resolve fresh source/target");
        return false;
    }
    if (source->zone != target->zone) {
        kReorderScriptCommandsLog.error(
            "AppleScript reorder verification found source/target in different zones");
        return false;
    }
    std::vector<RunningApp> zone;
    for (const auto& entry : entries)
        if (entry.zone == source->zone)
            zone.push_back(entry.app);
    auto indexOf = [&zone](const RunningApp& app) -> long {
        for (std::size_t i = 0; i < zone.size(); ++i)
            if (sameScriptIcon(zone[i], app))
                return static_cast<long>(i);
        return -1;
    };
    const long sourceIndex = indexOf(source->app), targetIndex = indexOf(target->app);
    if (sourceIndex < 0 || targetIndex < 0) {
        kReorderScriptCommandsLog.error(
            "AppleScript reorder verification could not find fresh source/target indexes");
        return false;
    }
    if (sourceIndex == targetIndex + (placeAfterTarget ? 1 : -1))
        return true;
    kReorderScriptCommandsLog.error(
        "AppleScript reorder verification failed sourceIndex=%{public}ld "
        "targetIndex=%{public}ld relation=%{public}s",
        sourceIndex, targetIndex, std::string(relationText(placeAfterTarget)));
    return false;
}

platform::appkit::ScriptResult ReorderIconScriptCommand::performDefaultImplementation() {
    auto identifier = scriptIconIdentifier(directParameter());
    if (!identifier) {
        fail(ScriptCommandMessages::expectedIdentifier);
        return false;
    }
    auto target = targetIconArgument(*this);
    if (!target) {
        fail("Expected a target icon identifier string in the 'target icon' parameter.");
        return false;
    }
    if (!scriptProcessIsTrusted()) {
        fail(ScriptCommandMessages::accessibilityRequired);
        return false;
    }
    const bool after = placeAfterTarget();
    auto outcome = requestScriptReorder(*identifier, *target, after);
    if (outcome.succeeded)
        return true;
    switch (outcome.failure.value_or(ReorderFailure::failed)) {
        case ReorderFailure::sourceNotFound:
            reportIconNotFound(*this, *identifier);
            break;
        case ReorderFailure::targetNotFound:
            reportTargetIconNotFound(*this, *target);
            break;
        case ReorderFailure::sameIcon:
            reportReorderSameIcon(*this, *identifier);
            break;
        case ReorderFailure::crossZone:
            reportReorderCrossZone(*this, *identifier, *target);
            break;
        case ReorderFailure::timedOut:
            fail(ScriptCommandMessages::timedOut);
            break;
        case ReorderFailure::notStarted:
            fail(ScriptCommandMessages::moveNotStarted);
            break;
        case ReorderFailure::failed:
            reportReorderFailed(*this, *identifier, after, *target);
            break;
    }
    return false;
}

}  // namespace tovelin
