#include "app/UpdateService.h"

#include "platform/foundation/ProcessContext.h"

namespace tovelin {

UpdateService::UpdateService(MenuBarManager& manager) : manager(manager) {
    updateChannelEnabled =
        platform::ProcessContext::current()->mainBundle.bundleIdentifier == "com.tovelin.app";
}

double UpdateService::normalizedCheckInterval(double interval) {
    return interval >= kWeeklyThreshold ? kWeeklyInterval : kDailyInterval;
}

UpdateCheckFrequency UpdateService::frequency(double interval) {
    return interval >= kWeeklyThreshold ? UpdateCheckFrequency::weekly : UpdateCheckFrequency::daily;
}

double UpdateService::interval(UpdateCheckFrequency frequency) {
    return frequency == UpdateCheckFrequency::weekly ? kWeeklyInterval : kDailyInterval;
}

}  // namespace tovelin
