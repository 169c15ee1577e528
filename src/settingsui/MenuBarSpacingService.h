#pragma once
// The two system-wide preferences that set the spacing between menu-bar status items and the
// padding of their click areas ("NSStatusItemSpacing", "NSStatusItemSelectionPadding", integers
// 1 to 10 in the per-host global preferences; absent means the system default). The change is
// system-wide and takes effect once the menu bar's processes read the preferences again, which
// the refresh notifications ask for. A value outside 1 to 10 (only an edited or imported settings
// file holds one) is refused with nothing written. No state; synchronous, on the caller's thread.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"

namespace tovelin {

struct MenuBarSpacingError {
    enum class Code { valueOutOfRange = 1 };
    static constexpr const char* kDomain = "MenuBarSpacingError";

    Code code = Code::valueOutOfRange;
    std::int64_t value = 0;  // the rejected integer

    /// "Spacing value 12 is out of range (must be 1-10)"
    std::string description() const;
    platform::Error error() const;
};

struct MenuBarSpacingService {
    static constexpr const char* kSpacingKey = "NSStatusItemSpacing";
    static constexpr const char* kSelectionPaddingKey = "NSStatusItemSelectionPadding";
    static constexpr std::int64_t kMinimumValue = 1;
    static constexpr std::int64_t kMaximumValue = 10;

    /// None removes "NSStatusItemSpacing" (the system default); 1 to 10 stores it.
    static platform::Result<void> setSpacing(std::optional<std::int64_t> value);
    /// The same for "NSStatusItemSelectionPadding".
    static platform::Result<void> setSelectionPadding(std::optional<std::int64_t> value);

    /// Removes both preferences, synchronizing after each.
    static void resetAllSpacing();
    /// Posts the four distributed notifications that make the menu bar re-read its spacing.
    static void postRefreshNotifications();
};

}  // namespace tovelin
