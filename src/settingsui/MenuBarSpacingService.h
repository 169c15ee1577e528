#pragma once
// The two system-wide preferences that set the spacing between menu-bar status items and the
// padding of their click areas ("NSStatusItemSpacing", "NSStatusItemSelectionPadding", integers
// 1 to 10 in the per-host global preferences; absent means the system default). The change is
// system-wide and takes effect once the menu bar's processes read the preferences again, which
// the refresh notifications ask for. No state; synchronous, on the caller's thread.
namespace tovelin {

struct MenuBarSpacingService {
    static constexpr const char* kSpacingKey = "NSStatusItemSpacing";
    static constexpr const char* kSelectionPaddingKey = "NSStatusItemSelectionPadding";

    /// Removes both preferences, synchronizing after each.
    static void resetAllSpacing();
    /// Posts the four distributed notifications that make the menu bar re-read its spacing.
    static void postRefreshNotifications();
};

}  // namespace tovelin
