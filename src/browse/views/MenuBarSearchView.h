#pragma once
// The browse window's root view, in either layout: the Icon Panel (`BrowseFindIconPanelView`) or
// the second menu bar (`BrowseSecondMenuBarPanelView`). The browse window controller hosts it,
// giving it the search service, the initial search text (trimmed) and the window's dismiss
// action. It owns the browse state through its model (MenuBarSearchModel.h), made with the view
// and dropped with it, and attaches the lifecycle hooks to whichever layout it shows: appear and
// disappear, the search notifications, the move notifications, the crowding announcement, the
// stored mode's changes, the window shown again, the application becoming active, the hotkey
// sheet, the key presses, the search text's debounce, the moving marker's timeout and the exit
// command. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browse/SearchService.h"
#include "platform/ui/Node.h"

namespace tovelin {

struct MenuBarSearchView {
    bool isSecondMenuBar = false;
    std::shared_ptr<SearchServiceProtocol> service;
    /// Trimmed of white space; none gives "".
    std::string initialSearchText;
    std::function<void()> onDismiss;

    MenuBarSearchView(bool isSecondMenuBar, std::shared_ptr<SearchServiceProtocol> service,
                      const std::optional<std::string>& searchText,
                      std::function<void()> onDismiss);

    platform::ui::Node body(platform::ui::Scope& scope) const;
};

}  // namespace tovelin
