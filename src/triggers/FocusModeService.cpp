/*
 * Performs the user's chosen action when the system's Focus mode changes to one on the trigger
 * list. Starting records the current mode as a baseline and spawns a task that waits for the
 * system's notification. A notification only says that something may have changed: the handler
 * reads the mode again from two JSON files and compares it with the last known one. The handler
 * reaches settings and actions through a weak reference to the manager, and does nothing without
 * it.
 */
#include "triggers/FocusModeService.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin {

namespace {

const platform::Logger kFocusModeServiceLog{"com.tovelin.app", "FocusMode"};

constexpr const char* kStateChanged = "com.apple.donotdisturb.stateChanged";
// Compared as plain text with the entries of the trigger list, so it must stay equal to
// RulesSettingsView::kFocusOffEntry.
constexpr const char* kFocusOff = "(Focus Off)";

/// The whole file as JSON; none when it cannot be read or parsed.
std::optional<nlohmann::json> readJson(const std::string& path) {
    auto bytes = platform::FileSystem::current()->readFile(path);
    if (!bytes)
        return std::nullopt;
    // The last argument turns exceptions off: malformed text, such as a half-written file, comes
    // back as a discarded value and is treated like an unreadable file.
    auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

/// A member of an object, when the value is an object holding it.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    // The pointer leads into `object` and is valid only while that document lives. Null for a
    // missing key lets callers go down level by level without exceptions.
    return found == object.end() ? nullptr : &*found;
}

std::string printed(const std::optional<std::string>& name) {
    return name.value_or("none");
}

/// The list as the platform prints an array of texts: ["Work", "(Focus Off)"].
std::string printedList(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ", \"" : "\"") + list[i] + "\"";
    return out + "]";
}

// Holds the service weakly, so a waiting task does not keep it alive; it is locked only for the
// length of one call.
platform::Async<void> listen(std::weak_ptr<FocusModeService> weak,
                             platform::Stream<platform::Notification> notifications) {
    for (;;) {
        std::optional<platform::Notification> next = co_await notifications.next();
        // Ends when the stream does or when the task is cancelled. The test comes after the wait,
        // so a notification that arrives together with a stop is not handled.
        if (!next || platform::isCancelled())
            co_return;
        if (auto service = weak.lock())
            service->handleFocusChange();
    }
}

}  // namespace

FocusModeService::FocusModeService() {
    auto context = platform::ProcessContext::current();
    assertionsPath = context->path("~/Library/DoNotDisturb/DB/Assertions.json");
    configurationsPath = context->path("~/Library/DoNotDisturb/DB/ModeConfigurations.json");
}

FocusModeService::~FocusModeService() {
    // The task may still be waiting for a notification and would not end by itself just because
    // the service is gone.
    monitoringTask.cancel();
}

// Follows the first assertion to a mode identifier, then looks that up in the second file:
// identifier "X" leads to the entry "X", its "mode" and the "name" there, perhaps "Work". An
// assertions file that is unreadable, empty or of another shape gives none, the same answer as no
// active Focus.
std::optional<std::string> FocusModeService::currentFocusModeName() const {
    auto assertions = readJson(assertionsPath);
    if (!assertions || !assertions->is_array() || assertions->empty())
        return std::nullopt;
    const nlohmann::json* details = member((*assertions)[0], "assertionDetails");
    const nlohmann::json* identifier =
        details ? member(*details, "assertionDetailsModeIdentifier") : nullptr;
    if (!identifier || !identifier->is_string())
        return std::nullopt;
    const std::string modeIdentifier = identifier->get<std::string>();
    if (auto configurations = readJson(configurationsPath)) {
        const nlohmann::json* entry = member(*configurations, modeIdentifier.c_str());
        const nlohmann::json* mode = entry ? member(*entry, "mode") : nullptr;
        const nlohmann::json* name = mode ? member(*mode, "name") : nullptr;
        if (name && name->is_string())
            return name->get<std::string>();
    }
    // Without a name the identifier stands in, so a change of mode is still noticed. It matches
    // the trigger list only if the list holds that same identifier.
    kFocusModeServiceLog.debug("Found Focus identifier but couldn't resolve name: %{private}s",
                               modeIdentifier);
    return modeIdentifier;
}

void FocusModeService::startMonitoring() {
    if (isMonitoring)
        return;
    isMonitoring = true;
    // The mode already on at the start becomes the baseline, so starting never triggers an action
    // by itself.
    lastKnownFocusMode = currentFocusModeName();
    kFocusModeServiceLog.info("Started Focus Mode monitoring. Current mode: %{private}s",
                              printed(lastKnownFocusMode));
    // Registered before the task first runs, so no notification after the start is missed.
    auto notifications =
        platform::DistributedNotificationCenter::defaultCenter().notifications(kStateChanged);
    // The weak reference works only if a shared pointer owns the service; otherwise it is empty
    // and notifications have no effect.
    monitoringTask = platform::spawn(listen, weak_from_this(), std::move(notifications));
}

void FocusModeService::stopMonitoring() {
    if (!isMonitoring)
        return;
    // The last known mode is left in place; the next start overwrites it.
    monitoringTask.cancel();
    monitoringTask = {};
    isMonitoring = false;
    kFocusModeServiceLog.info("Stopped Focus Mode monitoring");
}

void FocusModeService::handleFocusChange() {
    auto manager = menuBarManager.lock();
    if (!manager)
        return;
    // One copy serves the whole call, so the switch, the list and the action all come from the
    // same moment.
    const TovelinSettings settings = manager->settings.get();
    if (!settings.showOnFocusModeChange)
        return;
    std::optional<std::string> current = currentFocusModeName();
    // Several notifications can arrive for one change; only the first finds a different mode, so
    // the action runs once.
    if (current == lastKnownFocusMode) {
        kFocusModeServiceLog.debug("Focus notification received but mode unchanged");
        return;
    }
    // The new mode is stored before the list is consulted, so unlisted modes count as well: going
    // from "Work" to an unlisted mode and back to "Work" triggers again.
    std::optional<std::string> previous = std::exchange(lastKnownFocusMode, current);
    kFocusModeServiceLog.info("Focus Mode changed: %{private}s → %{private}s", printed(previous),
                              printed(current));
    const auto& listed = settings.triggerFocusModes;
    auto isListed = [&](const std::string& name) {
        return std::find(listed.begin(), listed.end(), name) != listed.end();
    };
    if (current) {
        if (isListed(*current)) {
            kFocusModeServiceLog.info("Focus '%{private}s' is in trigger list", *current);
            manager->profileWorkflow().performTriggerAction(
                settings.focusTriggerAction, settings.focusTriggerProfileId, "focus:" + *current);
        } else {
            kFocusModeServiceLog.debug("Focus '%{private}s' not in trigger list: %{private}s",
                                       *current, printedList(listed));
        }
        return;
    }
    // Reached only when a Focus was on before and none is now, as two equal values have already
    // returned above. Going from "Work" to none runs the action only if the list has the off
    // entry; "Work" being listed does not matter.
    if (isListed(kFocusOff)) {
        kFocusModeServiceLog.info("Focus turned off and '(Focus Off)' is in trigger list");
        manager->profileWorkflow().performTriggerAction(
            settings.focusTriggerAction, settings.focusTriggerProfileId, "focus-off");
    } else {
        kFocusModeServiceLog.debug("Focus '%{private}s' not in trigger list: %{private}s",
                                   std::string("none"), printedList(listed));
    }
}

}  // namespace tovelin
