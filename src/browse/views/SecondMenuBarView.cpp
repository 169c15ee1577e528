#include "browse/views/SecondMenuBarView.h"

#include "app/MenuBarManager.h"
#include "app/SettingsWindowPresenter.h"
#include "browse/BrowseDuplicates.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "platform/ui/State.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellColors.h"

namespace tovelin {

namespace ui = platform::ui;

namespace {

platform::Async<void> rowMove(std::shared_ptr<MenuBarManager> manager, RunningApp app,
                              MenuBarZoneMoveRequest request, std::function<void()> moved) {
    std::optional<platform::Task<bool>> move =
        co_await manager->moveQueueWorkflow().enqueueZoneMove(
            app, request, MenuBarPhysicalMoveOrigin::explicitUserAction);
    if (!move)
        co_return;
    bool done = co_await *move;
    if (done && moved)
        moved();
}

}  // namespace

void SecondMenuBarView::noteInteraction() {
    auto browse = SearchWindowController::shared();
    if (browse->currentMode == SearchWindowMode::secondMenuBar && browse->isWindowVisible())
        browse->schedulePanelIdleClose(SearchWindowMode::secondMenuBar);
}

std::optional<std::pair<RunningApp, BrowseAppZone>> SecondMenuBarView::locate(
    const std::string& identity) const {
    const std::pair<const std::vector<RunningApp>*, BrowseAppZone> rows[] = {
        {&visibleApps, BrowseAppZone::visible},
        {&apps, BrowseAppZone::hidden},
        {&alwaysHiddenApps, BrowseAppZone::alwaysHidden}};
    for (const auto& [list, zone] : rows)
        for (const RunningApp& app : *list)
            if (app.uniqueId() == identity)
                return std::pair{app, zone};
    return std::nullopt;
}

bool SecondMenuBarView::moveIcon(const RunningApp& app, BrowseAppZone from,
                                 BrowseAppZone to) const {
    const bool alwaysHiddenFlag = menuBarManager->settings.peek().alwaysHiddenSectionEnabled;
    auto request = BrowsePanelMoveContext::zoneMoveRequest(from, to, alwaysHiddenFlag);
    if (!request)
        return false;
    platform::spawn(rowMove, menuBarManager, app, *request, onIconMoved);
    return true;
}

ui::Node SecondMenuBarView::body(ui::Scope& s) const {
    s.observe(*menuBarManager);
    auto searchFieldFocused = s.state("searchFieldFocused", false);
    auto showingUsageHelp = s.state("showingUsageHelp", false);
    auto targetedEmptyZone = s.state("targetedEmptyZone", std::optional<BrowseAppZone>{});
    const TovelinSettings& settings = menuBarManager->settings.peek();
    auto activate = onActivate;

    const BrowseDuplicateMarkers markers = [&] {
        std::vector<RunningApp> all = visibleApps;
        all.insert(all.end(), apps.begin(), apps.end());
        all.insert(all.end(), alwaysHiddenApps.begin(), alwaysHiddenApps.end());
        return groupDuplicateIdentities(all);
    }();
    auto tile = [&](const RunningApp& app) {
        std::optional<BrowseDuplicateMarker> marker;
        if (auto m = markers.find(app.uniqueId()); m != markers.end())
            marker = m->second;
        const std::string title = duplicateDisplayName(app.name, marker);
        ui::Node image =
            app.icon ? ui::ImageView(app.icon).resizable().renderingMode(app.icon->isTemplate())
                     : ui::Symbol("app.fill");
        return ui::Button(std::move(image).frame(22, 22).padding(4),
                          [activate, app] {
                              noteInteraction();
                              if (activate)
                                  activate(app, false);
                          })
            .buttonStyle(ui::ButtonStyle::plain())
            .help(title)
            .accessibilityLabel(title)
            .contextMenu([activate, app]() {
                return std::vector<ui::Node>{ui::Button("Right-Click", [activate, app] {
                    noteInteraction();
                    if (activate)
                        activate(app, true);
                })};
            })
            .draggable([identity = app.uniqueId()] {
                noteInteraction();
                return std::vector<std::string>{identity};
            })
            .id(app.uniqueId());
    };
    const SecondMenuBarView self = *this;
    auto row = [&](const char* title, const std::vector<RunningApp>& list, BrowseAppZone zone) {
        std::vector<ui::Node> tiles;
        for (const auto& app : list)
            tiles.push_back(tile(app));
        const bool empty = list.empty();
        const bool targeted = empty && targetedEmptyZone.get() == zone;
        ui::Node node =
            ui::VStack(
                ui::Text(title)
                    .font(ui::Font::system(11, ui::Font::Weight::semibold))
                    .foreground(textMuted),
                ui::ScrollView(
                    ui::HStack(std::move(tiles)).spacing(4).frame(ui::mod::Frame{.minHeight = 30}),
                    ui::Axis::horizontal, false))
                .alignment(ui::Alignment::leading())
                .spacing(4)
                .padding(ui::EdgeInsets{4, 10, 4, 10})
                .maxWidthInfinity(ui::Alignment::leading());
        if (targeted)
            node.overlay(ui::RoundedRectangle(8, true).stroke(accentHighlight.opacity(0.6), 1.2));
        return std::move(node)
            .dropDestination(
                [self, zone](const std::vector<std::string>& items, ui::Point) {
                    noteInteraction();
                    if (items.empty())
                        return false;
                    auto located = self.locate(items.front());
                    return located && self.moveIcon(located->first, located->second, zone);
                },
                [targetedEmptyZone, zone, empty](bool isTargeted) {
                    if (isTargeted && empty)
                        targetedEmptyZone.set(zone);
                    else if (!isTargeted && targetedEmptyZone.get() == zone)
                        targetedEmptyZone.set(std::nullopt);
                })
            .testId(std::string("secondMenuBar.row.") + title);
    };

    auto dismiss = onDismiss;
    auto help = showingUsageHelp;
    ui::Node header = ui::HStack(
        ui::TextField("Search", searchText, "Search")
            .style("textField", "plain")
            .focused(searchFieldFocused.binding())
            .frame(160, std::nullopt),
        ui::Spacer(),
        ui::Button(ui::Symbol("gearshape").foreground(textSecondary),
                   [] { SettingsWindowPresenter::shared().open(std::nullopt); })
            .buttonStyle(ui::ButtonStyle::plain())
            .help("Settings"),
        ui::Button(ui::Symbol("questionmark.circle").foreground(textSecondary),
                   [help] { help.set(!help.get()); })
            .buttonStyle(ui::ButtonStyle::plain())
            .help("Help")
            .popover(help.binding(), ui::Edge::bottom,
                     [] {
                         return ui::Text(
                                    "Click an icon to open it. Drag it to another row to move it.")
                             .padding(12)
                             .frame(ui::mod::Frame{.width = 240});
                     }),
        ui::Button(ui::Symbol("xmark").foreground(textSecondary),
                   [dismiss] {
                       if (dismiss)
                           dismiss();
                   })
            .buttonStyle(ui::ButtonStyle::plain())
            .help("Close"));
    header.spacing(8).padding(ui::EdgeInsets{8, 10, 4, 10});

    ui::Node content;
    if (!hasAccessibility) {
        auto retry = onRetry;
        content = ui::HStack(ui::Text("Tovelin needs Accessibility access to list your icons.")
                                 .foreground(textSecondary),
                             ui::Button("Try Again",
                                        [retry] {
                                            if (retry)
                                                retry();
                                        }))
                      .spacing(8)
                      .padding(10);
    } else {
        content = ui::VStack(
                      ui::when(settings.secondMenuBarShowVisible,
                               [&] { return row("Visible", visibleApps, BrowseAppZone::visible); }),
                      row("Hidden", apps, BrowseAppZone::hidden),
                      ui::when(settings.alwaysHiddenSectionEnabled,
                               [&] {
                                   return row("Always Hidden", alwaysHiddenApps,
                                              BrowseAppZone::alwaysHidden);
                               }))
                      .spacing(2);
    }
    return ui::VStack(
               std::move(header), std::move(content),
               ui::when(isRefreshing,
                        [] { return ui::ProgressView().controlSize(ui::ControlSize::small); }))
        .alignment(ui::Alignment::leading())
        .spacing(2)
        .padding(ui::EdgeInsets{0, 0, 6, 0})
        .foreground(textPrimary)
        .background(ui::view(VellGlassRoundedBackground{
            {12, VellColors::deepNavy(), VellColors::cyan(), 0.16, 0.08, false, 0.2, 10, 4}}))
        .onHover([](bool) { noteInteraction(); });
}

}  // namespace tovelin
