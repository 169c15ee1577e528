/*
 * Writes, removes and announces the two menu bar spacing preferences. Both setters go through one
 * helper that checks the range first, then either removes the key or stores the number, and
 * synchronizes before returning. Neither the setters nor the reset post the refresh notifications,
 * so a caller that wants the change picked up posts them afterwards.
 */
#include "settingsui/MenuBarSpacingService.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/Preferences.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarSpacingServiceLog{"com.tovelin.app", "MenuBarSpacing"};

// Uses the same application and host scope as the write below; with a different scope the stored
// value would survive the reset.
void removeGlobalPreference(const char* key) {
    using platform::Preferences;
    auto preferences = Preferences::current();
    // The results are not inspected: the system default returns either way once read again.
    (void)preferences->setValue(key, std::nullopt, Preferences::kAnyApplication,
                                Preferences::Host::current);
    preferences->synchronize(Preferences::kAnyApplication, Preferences::Host::current);
}

/// Stores the value (none removes the key), or refuses one outside 1 to 10 before any write.
platform::Result<void> setGlobalPreference(const char* key, std::optional<std::int64_t> value,
                                           const char* resetLine, const char* setLine) {
    using platform::Preferences;
    // Both limits are allowed: 1 and 10 pass, 0 and 11 are refused. No value skips the check,
    // since it means removal.
    if (value && (*value < MenuBarSpacingService::kMinimumValue ||
                  *value > MenuBarSpacingService::kMaximumValue)) {
        return platform::fail(
            MenuBarSpacingError{MenuBarSpacingError::Code::valueOutOfRange, *value}.error());
    }
    if (!value) {
        removeGlobalPreference(key);
        kMenuBarSpacingServiceLog.info(resetLine);
        return {};
    }
    auto preferences = Preferences::current();
    // As with removal, a write that does not take effect is not reported: the platform's
    // preference call gives no answer.
    (void)preferences->setValue(key, platform::PropertyList(*value), Preferences::kAnyApplication,
                                Preferences::Host::current);
    preferences->synchronize(Preferences::kAnyApplication, Preferences::Host::current);
    // The value is the line's only argument, so a set line needs exactly one integer placeholder,
    // and a reset line none.
    kMenuBarSpacingServiceLog.info(setLine, *value);
    return {};
}

}  // namespace

std::string MenuBarSpacingError::description() const {
    return "Spacing value " + std::to_string(value) + " is out of range (must be 1-10)";
}

// The enum's number becomes the error code, so an out-of-range value is reported as code 1 in this
// domain.
platform::Error MenuBarSpacingError::error() const {
    return platform::makeError(kDomain, static_cast<int>(code), description());
}

platform::Result<void> MenuBarSpacingService::setSpacing(std::optional<std::int64_t> value) {
    return setGlobalPreference(kSpacingKey, value, "Reset menu bar spacing to system default",
                               "Set menu bar spacing to %ld");
}

platform::Result<void> MenuBarSpacingService::setSelectionPadding(
    std::optional<std::int64_t> value) {
    return setGlobalPreference(kSelectionPaddingKey, value,
                               "Reset menu bar selection padding to system default",
                               "Set menu bar selection padding to %ld");
}

// Goes straight to the removal helper, which cannot refuse, so there is no result to return and
// one log line covers both keys.
void MenuBarSpacingService::resetAllSpacing() {
    removeGlobalPreference(kSpacingKey);
    removeGlobalPreference(kSelectionPaddingKey);
    kMenuBarSpacingServiceLog.info("Reset all menu bar spacing to system defaults");
}

void MenuBarSpacingService::postRefreshNotifications() {
    // Post only after the preferences are synchronized; a receiver that reads them sooner would
    // still see the old numbers.
    auto& center = platform::DistributedNotificationCenter::defaultCenter();
    for (const char* name :
         {"com.apple.controlcenter.settingschanged", "com.apple.systemuiserver.spacingchanged",
          "com.apple.menubar.settingschanged", "NSStatusItemSpacingChanged"}) {
        center.post(name);
    }
    kMenuBarSpacingServiceLog.debug("Posted graceful refresh notifications");
}

}  // namespace tovelin
