#pragma once
// The browse window's keyboard rules: arrows move a selection through the filtered icons (a flat
// list that never wraps; up and left move back, down and right forward, always consumed), Return
// clicks the selected icon or the first one, and a letter or digit brings up the search field
// (without being consumed). With the search field focused, only the vertical arrows and Return
// are taken; everything else goes to the field. A plain value built for each key press from the
// root view's state. Main thread.
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "menubar/scan/RunningApp.h"
#include "platform/ui/Types.h"

namespace tovelin {

struct BrowsePanelKeyboardNavigationContext {
    bool isSearchFieldFocused = false;
    std::function<void(bool)> setSearchFieldFocused;
    std::optional<int> selectedAppIndex;
    std::function<void(std::optional<int>)> setSelectedAppIndex;
    /// The icons shown, in their order (read, not copied: the caller keeps them alive).
    std::span<const RunningApp> filteredApps;
    std::function<void(const RunningApp&)> activate;
    std::function<void()> showSearchAndFocus;

    platform::ui::KeyPressResult handle(const platform::ui::KeyPress& press) const;
};

}  // namespace tovelin
