#pragma once
// What the browse root view shows when the browse window runs as the second menu bar: it narrows
// the Visible and Always Hidden lists to the search text (the Hidden list comes narrowed by the
// root, by the same rule) and builds the row view, `SecondMenuBarView`, with the three lists, the
// root's callbacks, the shared manager and the strip's colours. It has no behaviour of its own
// beyond that filtering. Main thread; made afresh on every render of the root.
#include <functional>
#include <string>
#include <vector>

#include "browse/views/SecondMenuBarView.h"
#include "menubar/scan/RunningApp.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"

namespace tovelin {

struct BrowseSecondMenuBarPanelView {
    std::vector<RunningApp> visibleApps;
    /// Already narrowed by the root.
    std::vector<RunningApp> hiddenApps;
    std::vector<RunningApp> alwaysHiddenApps;
    /// The debounced search text.
    std::string searchText;
    bool hasAccessibility = false;
    bool isRefreshing = false;
    std::function<void()> onDismiss;
    std::function<void(const RunningApp&, bool)> onActivate;
    std::optional<BrowseTileNotice> notice;
    std::function<void()> onDismissNotice;
    std::function<void()> onMoveNoticedToVisible;
    std::function<void()> onRetry;
    platform::ui::Binding<std::string> searchTextBinding;

    platform::ui::Node body(platform::ui::Scope& scope) const;
    /// The row view this host builds: the narrowed lists, the callbacks, no `onIconMoved`, the
    /// shared manager and the colours.
    SecondMenuBarView rowView() const;
    /// The icons whose name holds the text, in their order, ignoring case in the user's locale
    /// (nothing else is searched); all of them for "".
    static std::vector<RunningApp> filtered(const std::vector<RunningApp>& apps,
                                            const std::string& searchText);
};

}  // namespace tovelin
