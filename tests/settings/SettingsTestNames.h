#pragma once
// Names the settings tests share.
#include "settings/JsonTypes.h"

namespace tovelin {

/// The keychain service (and defaults suite) of the main bundle.
inline constexpr const char* kService = "com.tovelin.app";
/// How the settings and profile files write dates.
inline constexpr auto kFileDates = DateStyle::secondsSinceReferenceDate;

}  // namespace tovelin
