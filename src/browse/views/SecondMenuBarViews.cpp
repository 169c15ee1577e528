/*
 * Turns the host's lists, search text and callbacks into a SecondMenuBarView value, then draws it
 * as a header over rows of icon buttons. A drop looks the dragged identity up in the view's lists,
 * asks for a move request between the two zones and spawns rowMove, which waits for the move queue
 * while the drop handler has already returned. Icon clicks, the right-click entry, drops and
 * hovering restart the idle close through keepOpen. Settings are read while the body is built, so
 * handlers work with the values of that render.
 */
#include "browse/views/SecondMenuBarViews.h"

#include "app/MenuBarManager.h"
#include "app/SettingsWindowPresenter.h"
#include "browse/BrowseDuplicates.h"
#include "browse/BrowsePanelModel.h"
#include "browse/SearchWindowController.h"
#include "platform/foundation/Text.h"
#include "platform/ui/State.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellColors.h"

namespace tovelin {

namespace ui = platform::ui;

namespace {

/// Every interaction with the strip keeps it open for another idle period.
void keepOpen() {
    // The mode and visibility checks keep a late handler from starting an idle close for a window
    // that is hidden or has switched to another mode.
    auto browse = SearchWindowController::shared();
    if (browse->currentMode == SearchWindowMode::secondMenuBar && browse->isWindowVisible())
        browse->schedulePanelIdleClose(SearchWindowMode::secondMenuBar);
}

// The parameters are taken by value so that they live in the coroutine's frame; the strip may be
// rebuilt and its closures destroyed while the move is still waiting.
platform::Async<void> rowMove(std::shared_ptr<MenuBarManager> manager, RunningApp app,
                              MenuBarZoneMoveRequest request, std::function<void()> moved) {
    // Two waits follow one another: the first for the queue's answer to the request, the second
    // for the outcome of the move itself.
    std::optional<platform::Task<bool>> move =
        co_await manager->moveQueueWorkflow().enqueueZoneMove(
            app, request, MenuBarPhysicalMoveOrigin::explicitUserAction);
    // No task means the queue did not take the request, so there is no result to wait for and
    // moved is not called.
    if (!move)
        co_return;
    bool done = co_await *move;
    // Reports success only: a move that ends with false finishes silently, as does one for which
    // no callback was set.
    if (done && moved)
        moved();
}

}  // namespace

// Narrows a list by name and keeps its order. The match ignores case and may lie anywhere in the
// name: with "clo", both "Clock" and "Enclosure" stay, while "Battery" goes.
std::vector<RunningApp> BrowseSecondMenuBarPanelView::filtered(const std::vector<RunningApp>& apps,
                                                               const std::string& searchText) {
    // Without a search text the list is returned whole, so no comparison has to define what an
    // empty text matches.
    if (searchText.empty())
        return apps;
    std::vector<RunningApp> out;
    for (const auto& app : apps)
        if (platform::localizedCaseInsensitiveContains(app.name, searchText))
            out.push_back(app);
    return out;
}

// Copies the host's inputs into a fresh view value, so a change of input needs a new call to reach
// the strip.
ui::Node BrowseSecondMenuBarPanelView::body(ui::Scope&) const {
    SecondMenuBarView rows;
    rows.visibleApps = filtered(visibleApps, searchText);
    rows.apps = hiddenApps;
    rows.alwaysHiddenApps = filtered(alwaysHiddenApps, searchText);
    rows.hasAccessibility = hasAccessibility;
    rows.isRefreshing = isRefreshing;
    rows.onDismiss = onDismiss;
    rows.onActivate = onActivate;
    rows.onRetry = onRetry;
    // The search text is used twice: the plain string narrows lists for this render, and the
    // binding lets the field write edits back to the host.
    rows.searchText = searchTextBinding;
    // The view reads its settings through this pointer as soon as its body runs, so it has to be
    // set before the view is handed over.
    rows.menuBarManager = MenuBarManager::shared();
    // The text colours are fixed whites that step down in opacity from 1 to 0.92 to 0.82,
    // independent of the light or dark scheme.
    rows.textPrimary = ui::Color::white();
    rows.textSecondary = ui::Color::white().opacity(0.92);
    rows.textMuted = ui::Color::white().opacity(0.82);
    rows.accentStart = VellColors::accentBlue();
    rows.accentHighlight = VellColors::lightBlue();
    return ui::view(std::move(rows));
}

// Prepares the helpers first (tile, identity lookup, row), then the header and the content. Locals
// such as activate, moved and dismiss are copies of members, so the handlers own what they call
// later.
ui::Node SecondMenuBarView::body(ui::Scope& s) const {
    auto showingUsageHelp = s.state("showingUsageHelp", false);
    auto manager = menuBarManager;
    const TovelinSettings& settings = manager->settings.peek();
    // Copied out of the settings because the drop handler keeps it. A drop is therefore judged by
    // the setting as it was when the row was drawn.
    const bool alwaysHiddenFlag = settings.alwaysHiddenSectionEnabled;
    auto activate = onActivate;

    auto tile = [&](const RunningApp& app, const BrowseDuplicateMarkers& markers) {
        std::optional<BrowseDuplicateMarker> marker;
        // Only icons with an entry get a marker; the others are titled with a marker that is
        // empty.
        if (auto m = markers.find(app.uniqueId()); m != markers.end())
            marker = m->second;
        // The tooltip and the accessibility label share this title, so twins are told apart in the
        // same way by both.
        const std::string title = duplicateDisplayName(app.name, marker);
        // An icon that is a template image is rendered as one, so it can take the text colour; an
        // app without an icon gets a generic symbol.
        ui::Node image =
            app.icon ? ui::ImageView(app.icon).resizable().renderingMode(app.icon->isTemplate())
                     : ui::Symbol("app.fill");
        return ui::Button(std::move(image).frame(22, 22).padding(4),
                          [activate, app] {
                              keepOpen();
                              if (activate)
                                  activate(app, false);
                          })
            .buttonStyle(ui::ButtonStyle::plain())
            .help(title)
            .accessibilityLabel(title)
            .contextMenu([activate, app]() {
                // The same activation callback serves both clicks, with true standing for the
                // right click and false for the plain one.
                return std::vector<ui::Node>{ui::Button("Right-Click", [activate, app] {
                    keepOpen();
                    if (activate)
                        activate(app, true);
                })};
            })
            .draggable(app.uniqueId())
            .id(app.uniqueId());
    };
    // Always Hidden icons are included whether or not their row is drawn, so switching that row
    // does not renumber the twins in the others.
    const std::vector<RunningApp> everything = [&] {
        std::vector<RunningApp> all = visibleApps;
        all.insert(all.end(), apps.begin(), apps.end());
        all.insert(all.end(), alwaysHiddenApps.begin(), alwaysHiddenApps.end());
        return all;
    }();
    const BrowseDuplicateMarkers markers = groupDuplicateIdentities(everything);
    // Maps a dragged identity back to its icon and the zone it came from, since the drag carries
    // only the string.
    auto zoneOfIdentity =
        [everything,
         this](const std::string& id) -> std::optional<std::pair<RunningApp, BrowseAppZone>> {
        // The lists are searched in the order Visible, Hidden, Always Hidden, and the first match
        // wins should an identity occur in more than one.
        for (const auto& a : visibleApps)
            if (a.uniqueId() == id)
                return std::pair{a, BrowseAppZone::visible};
        for (const auto& a : apps)
            if (a.uniqueId() == id)
                return std::pair{a, BrowseAppZone::hidden};
        for (const auto& a : alwaysHiddenApps)
            if (a.uniqueId() == id)
                return std::pair{a, BrowseAppZone::alwaysHidden};
        // Text dragged in from elsewhere matches no icon and ends here, which makes the drop
        // handler refuse it.
        return std::nullopt;
    };
    auto moved = onIconMoved;
    auto row = [&](const char* title, const std::vector<RunningApp>& list, BrowseAppZone zone) {
        std::vector<ui::Node> tiles;
        for (const auto& app : list)
            tiles.push_back(tile(app, markers));
        return ui::VStack(ui::Text(title)
                              .font(ui::Font::system(11, ui::Font::Weight::semibold))
                              .foreground(textMuted),
                          ui::ScrollView(ui::HStack(std::move(tiles)).spacing(4),
                                         ui::Axis::horizontal, false))
            .alignment(ui::Alignment::leading())
            .spacing(4)
            .padding(ui::EdgeInsets{4, 10, 4, 10})
            .maxWidthInfinity(ui::Alignment::leading())
            .dropDestination([zoneOfIdentity, zone, alwaysHiddenFlag, manager, moved](
                                 const std::vector<std::string>& items, ui::Point) {
                // Comes before the checks, so even a refused drop counts as use of the strip.
                keepOpen();
                if (items.empty())
                    return false;
                // Only the first item counts; a drag with several moves one icon.
                auto located = zoneOfIdentity(items.front());
                if (!located)
                    return false;
                // The source zone comes from the lookup and the target from the row. An icon found
                // in Hidden and dropped on the Visible row asks for hidden to visible; when no
                // request comes back, the drop is refused.
                auto request = BrowsePanelMoveContext::zoneMoveRequest(located->second, zone,
                                                                       alwaysHiddenFlag);
                if (!request)
                    return false;
                // True means that the move was started, not that it succeeded; the outcome reaches
                // the host later through moved.
                platform::spawn(rowMove, manager, located->first, *request, moved);
                return true;
            })
            .testId(std::string("secondMenuBar.row.") + title);
    };

    auto dismiss = onDismiss;
    auto help = showingUsageHelp;
    ui::Node header = ui::HStack(
        ui::TextField("Search", searchText, "Search")
            .style("textField", "plain")
            .frame(160, std::nullopt),
        ui::Spacer(),
        ui::Button(ui::Symbol("gearshape"),
                   [] { SettingsWindowPresenter::shared().open(std::nullopt); })
            .buttonStyle(ui::ButtonStyle::plain())
            .help("Settings"),
        ui::Button(ui::Symbol("questionmark.circle"), [help] { help.set(!help.get()); })
            .buttonStyle(ui::ButtonStyle::plain())
            .help("Help")
            .popover(help.binding(), ui::Edge::bottom,
                     [] {
                         return ui::Text(
                                    "Click an icon to open it. Drag it to another row to move it.")
                             .padding(12)
                             .frame(ui::mod::Frame{.width = 240});
                     }),
        ui::Button(ui::Symbol("xmark"),
                   [dismiss] {
                       // The button stays in place without a dismiss callback and then does
                       // nothing.
                       if (dismiss)
                           dismiss();
                   })
            .buttonStyle(ui::ButtonStyle::plain())
            .help("Close"));
    header.spacing(8).padding(ui::EdgeInsets{8, 10, 4, 10});

    ui::Node content;
    // Without the permission the rows are left out altogether, and so are their drop targets.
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
        // The Hidden row is unconditional, the other two follow their settings. With
        // secondMenuBarShowVisible false and Always Hidden enabled, the strip shows Hidden and
        // then Always Hidden.
        content = ui::VStack(
                      ui::when(settings.secondMenuBarShowVisible,
                               [&] { return row("Visible", visibleApps, BrowseAppZone::visible); }),
                      row("Hidden", apps, BrowseAppZone::hidden),
                      ui::when(alwaysHiddenFlag,
                               [&] {
                                   return row("Always Hidden", alwaysHiddenApps,
                                              BrowseAppZone::alwaysHidden);
                               }))
                      .spacing(2);
    }
    // The spinner is added below the content and does not replace it, so the rows remain usable
    // during a refresh.
    return ui::VStack(
               std::move(header), std::move(content),
               ui::when(isRefreshing,
                        [] { return ui::ProgressView().controlSize(ui::ControlSize::small); }))
        .alignment(ui::Alignment::leading())
        .spacing(2)
        .padding(ui::EdgeInsets{0, 0, 6, 0})
        .background(ui::view(VellGlassRoundedBackground{
            {12, VellColors::deepNavy(), VellColors::cyan(), 0.16, 0.08, false, 0.2, 10, 4}}))
        .onHover([](bool) { keepOpen(); });
}

}  // namespace tovelin
