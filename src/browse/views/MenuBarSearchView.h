#pragma once
// The browse window's root view, in either layout: the Icon Panel or the second menu bar. It is
// given the search service, the initial search text and the window's dismiss action by the
// browse window controller, which hosts it.
//
// For now it shows the icons the caches hold, by name, each a button that activates it from the
// browse panel; the panel's tabs, grid, search and drags come with the browse views.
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
