#pragma once
// The macOS 27 notice mode's rules: when the program starts in it, and which applications it
// names as the ones whose icons the user kept always hidden — read straight from the settings
// file, with no manager and no service, so nothing of the normal start runs. Main thread.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ProcessContext.h"

namespace tovelin {

/// Off under the test harness ("XCTestConfigurationFilePath" set); on from macOS 27, or when
/// "TOVELIN_SHOW_MACOS27_NOTICE" is exactly "1".
bool shouldShowMacOS27Notice(const std::map<std::string, std::string>& environment,
                             const platform::OperatingSystemVersion& version);
/// The same for the current process context.
bool shouldShowMacOS27Notice();

/// The "file://" URL (or path) of the installed application with a bundle identifier.
using ApplicationLocator = std::function<std::optional<std::string>(const std::string&)>;

/// The names of the applications whose icons are pinned always hidden in the settings file (the
/// default one when none is given): the system's own menu extras left out, each application once
/// by its bundle's name, those not installed left out, in plain text order. Every problem with
/// the file gives an empty list.
std::vector<std::string> hiddenAppNamesFromSettingsFile(
    const std::optional<std::string>& settingsFile = std::nullopt,
    const ApplicationLocator& locate = {});

}  // namespace tovelin
