#include "browse/views/MenuBarSearchView.h"

#include "platform/foundation/Text.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;

MenuBarSearchView::MenuBarSearchView(bool isSecondMenuBar,
                                     std::shared_ptr<SearchServiceProtocol> service,
                                     const std::optional<std::string>& searchText,
                                     std::function<void()> onDismiss)
    : isSecondMenuBar(isSecondMenuBar),
      service(std::move(service)),
      initialSearchText(platform::trimmed(searchText.value_or(""))),
      onDismiss(std::move(onDismiss)) {}

ui::Node MenuBarSearchView::body(ui::Scope& scope) const {
    (void)scope;
    std::vector<ui::Node> rows;
    rows.push_back(ui::Text(isSecondMenuBar ? "Second Menu Bar" : "Icon Panel")
                       .font(ui::Font::system(15, ui::Font::Weight::semibold)));
    if (!initialSearchText.empty())
        rows.push_back(ui::Text(initialSearchText));
    auto search = service;
    for (const RunningApp& app :
         service ? service->cachedMenuBarApps() : std::vector<RunningApp>{}) {
        rows.push_back(ui::Button(app.name.empty() ? app.bundleId : app.name, [search, app] {
                           platform::spawn(
                               [](std::shared_ptr<SearchServiceProtocol> service,
                                  RunningApp app) -> platform::Async<void> {
                                   co_await service->activate(
                                       app, false,
                                       SearchServiceSupport::ActivationOrigin::browsePanel);
                               },
                               search, app);
                       }).id(app.uniqueId()));
    }
    return ui::ScrollView(ui::VStack(std::move(rows)).spacing(6).padding(16));
}

}  // namespace tovelin
