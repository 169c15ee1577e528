/*
 * Draws the strip from the lists, colours and flags the view value carries, and routes input back
 * into its SecondMenuBarRows part. Handlers hold a shared const copy of that part, so a click or
 * drop acts on the lists that were on screen and not on a later set. The row under a drag is state
 * created in body and handed to rowsView, which reads it to light an empty row and writes it from
 * the rows' drop targets. Permission is decided first, then whether some row has an icon; rowsView
 * runs only when both hold.
 */
#include "browse/views/SecondMenuBarView.h"

#include "app/MenuBarManager.h"
#include "app/SettingsWindowPresenter.h"
#include "platform/foundation/Text.h"
#include "platform/ui/State.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellColors.h"

namespace tovelin {

namespace ui = platform::ui;

namespace {

// How a row presents itself: its zone, which drops and tile menus use, plus a symbol and a title.
// The title also ends the row's test id, so renaming one changes the other.
struct RowLook {
    IconZone zone;
    const char* symbol;
    const char* title;
};
// rowsView picks entries by index (0 Visible, 1 Hidden, 2 Always Hidden), so the order here must
// stay in step with it.
constexpr RowLook kRows[] = {
    {IconZone::visible, "eye", "Visible"},
    {IconZone::hidden, "eye.slash", "Hidden"},
    {IconZone::alwaysHidden, "lock", "Always Hidden"},
};

/// One of the header's three round buttons.
ui::Node circleButton(const char* symbol, double size, ui::Color colour, const char* tooltip,
                      std::function<void()> action) {
    // The frame is 20 by 20 whatever the symbol's size, so the Close symbol at 12 and the others
    // at 11 still give circles of one diameter.
    return ui::Button(ui::Symbol(symbol)
                          .font(ui::Font::system(size))
                          .foreground(std::move(colour))
                          .frame(20, 20)
                          .background(ui::Circle().fill(VellColors::surfaceDark()))
                          .overlay(ui::Circle().stroke(VellColors::white20(), 1)),
                      std::move(action))
        .buttonStyle(ui::ButtonStyle::plain())
        .help(tooltip);
}

// Glass behind a chip. Both sets of values are given by position, so they have to follow the order
// of VellGlassParameters, and a change to that type affects both returns.
VellGlassParameters chipGlass(bool on) {
    if (on)
        return {0, VellColors::cyan(), VellColors::lightBlue(), 0.62, 0.22, true, 0.18, 8, 3};
    return {0, VellColors::deepNavy(), VellColors::cyan(), 0.10, 0.06, true, 0.12, 6, 3};
}

}  // namespace

// The three state slots are asked for up front, before the permission check, so they exist
// whichever content is drawn below.
ui::Node SecondMenuBarView::body(ui::Scope& s) const {
    auto showingUsageHelp = s.state("showingUsageHelp", false);
    // Empty while no drag is over a row. It is kept here and not in rowsView so that it belongs to
    // the whole strip's scope.
    auto targetedEmptyZone = s.state("targetedEmptyZone", std::optional<IconZone>{});
    auto isSearchFocused = s.state("isSearchFocused", false);
    const bool dark = s.environment().colorScheme == ui::ColorScheme::dark;
    // One copy of the lists for every closure of this render.
    const auto rows = std::make_shared<const SecondMenuBarRows>(*this);
    // Takes just the colour part of the view, which the empty state and the prompt store by value.
    const SecondMenuBarPalette palette = *this;

    // ---- Header: search field, Settings, Help, Close.
    const ui::Binding<std::string> text = searchText;
    ui::Node search =
        ui::HStack(ui::Symbol("magnifyingglass").font(ui::Font::system(10)).foreground(textMuted),
                   ui::TextField("Search", text, "Search")
                       .style("textField", "plain")
                       .font(ui::Font::system(11))
                       .foreground(textPrimary)
                       .focused(isSearchFocused.binding()),
                   ui::when(!text.get().empty(),
                            [&] {
                                // Present only while there is text to clear. It writes through the
                                // same binding as the field, so the host learns of the cleared
                                // text as it does of typed text.
                                return ui::Button(ui::Symbol("xmark.circle.fill")
                                                      .font(ui::Font::system(10))
                                                      .foreground(textMuted),
                                                  [text] { text.set(""); })
                                    .buttonStyle(ui::ButtonStyle::plain())
                                    .accessibilityLabel("Clear search");
                            }))
            .spacing(4)
            .padding(ui::EdgeInsets::symmetric(6, 3))
            .background(ui::RoundedRectangle(5, true).fill(VellColors::surfaceDark()));
    const auto dismiss = onDismiss;
    // Used by both the Close button and the exit command at the end, so the two ways of closing
    // cannot drift apart. An empty onDismiss makes both do nothing.
    auto close = [dismiss] {
        if (dismiss)
            dismiss();
    };
    // The help button flips the same state its popover is bound to, so a second press closes the
    // popover and a dismissal by the popover itself leaves the state in step.
    ui::Node header =
        ui::HStack(
            std::move(search),
            circleButton("gearshape", 11, textPrimary, "Settings",
                         [] { SettingsWindowPresenter::shared().open(std::nullopt); }),
            circleButton("questionmark.circle.fill", 11, accentHighlight, "How Browse Icons works",
                         [showingUsageHelp] { showingUsageHelp.set(!*showingUsageHelp); })
                .popover(showingUsageHelp.binding(), ui::Edge::top,
                         [] { return ui::view(SecondMenuBarUsageHelp{}); }),
            circleButton("xmark.circle.fill", 12, textPrimary, "Close (Esc)", close))
            .spacing(6)
            .padding(ui::EdgeInsets::symmetric(8, 5));

    // ---- Chips, then the rows, the empty state or the prompt.
    auto chip = [&](const char* title, bool on, const char* tooltip, const char* label,
                    void (SecondMenuBarRows::*action)() const) {
        // The label stays the same in both states, and the On or Off goes into the accessibility
        // value, so a screen reader announces one control whose value changes. The action is a
        // pointer to a const member of SecondMenuBarRows, which lets one lambda build both chips.
        return ui::Button(ui::HStack(ui::Text(title)
                                         .font(ui::Font::system(10, ui::Font::Weight::semibold))
                                         .foreground(textPrimary),
                                     ui::Text(on ? "On" : "Off")
                                         .font(ui::Font::system(9, ui::Font::Weight::bold))
                                         .foreground(on ? accentHighlight : textSecondary))
                              .spacing(4)
                              .padding(ui::EdgeInsets::symmetric(8, 4))
                              .background(ui::view(VellGlassCapsuleBackground{chipGlass(on)})),
                          [rows, action] {
                              // The idle close is restarted before the toggle, so the strip is
                              // already held open when the settings change takes effect.
                              rows->noteInteraction();
                              ((*rows).*action)();
                          })
            .buttonStyle(VellPressablePlainStyle())
            .help(tooltip)
            .accessibilityLabel(label)
            .accessibilityValue(on ? "On" : "Off");
    };

    ui::Node content;
    // Without the permission neither chips nor rows are built, so nothing can be toggled or
    // dropped until the host passes hasAccessibility as true.
    if (hasAccessibility) {
        ui::Node chips =
            ui::HStack(
                chip("Visible", showsVisibleRow(), "Show or hide the Visible row", "Visible row",
                     &SecondMenuBarRows::toggleVisibleRow),
                chip("Always Hidden", showsAlwaysHiddenRow(), "Show or hide the Always Hidden row",
                     "Always Hidden row", &SecondMenuBarRows::toggleAlwaysHiddenRow))
                .spacing(6)
                .padding(ui::Edges::vertical, 1);
        ui::Node below;
        // Rows take precedence over a running scan: with icons present and isRefreshing true the
        // rows stay, and the spinner appears only when there is nothing to show. An empty strip
        // has no drop targets, since those belong to the rows.
        if (hasRowApps()) {
            below = rowsView(targetedEmptyZone, dark).padding(ui::EdgeInsets::symmetric(6, 4));
        } else {
            below = ui::view(SecondMenuBarEmptyState{isRefreshing, palette})
                        .maxWidthInfinity()
                        .padding(ui::EdgeInsets::symmetric(10, 14));
        }
        // A horizontal scroll view is as tall as what it holds.
        content = ui::VStack(ui::ScrollView(std::move(chips), ui::Axis::horizontal, false)
                                 .fixedSize(false, true)
                                 .padding(ui::EdgeInsets{0, 8, 4, 8}),
                             std::move(below))
                      .spacing(0);
    } else {
        // The prompt replaces chips and rows but not the header, so Settings, Help and Close still
        // work without the permission.
        content = ui::view(SecondMenuBarAccessibilityPrompt{onRetry, palette}).padding(10);
    }

    // The light border is derived from the host's accent colour, while the dark one is a fixed
    // white tint.
    const ui::Color border = dark ? VellColors::white12() : accentStart.opacity(0.18);
    // The background is clipped to the same radius of 10 that the border is drawn with; changing
    // one radius alone would leave the corners mismatched. Edits to the search text count as
    // interaction, so the strip does not idle out while someone types.
    return ui::VStack(std::move(header), std::move(content))
        .spacing(0)
        .frame(ui::mod::Frame{.minWidth = 180})
        .background(ui::view(VellGradientBackground{VellGradientBackgroundStyle::panel,
                                                    VellGradientBackgroundMotion::static_, true}))
        .clipShape(ui::Shape::roundedRectangle(10, true))
        .overlay(ui::RoundedRectangle(10, true).stroke(border, 1).testId("secondMenuBar.border"))
        .onExitCommand(close)
        .onChange(text.get(), [rows](const std::string&) { rows->noteInteraction(); });
}

// Builds the rows from local helpers: tile for an icon, emptyTarget for a row without icons, row
// to wrap either with a heading and a drop target, and divider. The manager must be set, because
// the settings are read through it.
ui::Node SecondMenuBarView::rowsView(ui::State<std::optional<IconZone>> targetedEmptyZone,
                                     bool dark) const {
    // A snapshot for drawing this render. The drop handlers further down read the state itself,
    // because the value may have changed since.
    const std::optional<IconZone> targeted = targetedEmptyZone.get();
    // One copy of the lists for every closure of this render.
    const auto rows = std::make_shared<const SecondMenuBarRows>(*this);
    const BrowseDuplicateMarkers markers = duplicateMarkers();
    const ui::ColorScheme scheme = dark ? ui::ColorScheme::dark : ui::ColorScheme::light;
    // Decides only whether tiles offer a move to Always Hidden; whether that row is drawn is asked
    // separately through showsAlwaysHiddenRow.
    const bool alwaysHiddenEnabled = menuBarManager->settings.peek().alwaysHiddenSectionEnabled;

    auto tile = [&](const RunningApp& app, IconZone zone) {
        PanelIconTile t;
        t.app = app;
        t.zone = zone;
        t.colorScheme = scheme;
        // An icon without an entry keeps its default marker.
        if (auto m = markers.find(app.uniqueId()); m != markers.end())
            t.duplicateMarker = m->second;
        t.onInteraction = [rows] { rows->noteInteraction(); };
        t.onActivate = [rows, app](bool right) { rows->activate(app, right); };
        // Binds the icon and its present zone now and returns a handler for the destination, so
        // each menu entry below needs only the zone it moves to.
        auto move = [rows, app, zone](IconZone to) {
            return [rows, app, zone, to] { (void)rows->requestZoneMove(app, zone, to); };
        };
        // A tile offers no move into the zone it is already in. With Always Hidden enabled, a
        // Hidden tile offers Visible and Always Hidden; with it disabled, only Visible. A callback
        // left unset here stands for a move that is not offered.
        if (zone != IconZone::visible)
            t.onMoveToVisible = move(IconZone::visible);
        if (zone != IconZone::hidden)
            t.onMoveToHidden = move(IconZone::hidden);
        if (zone != IconZone::alwaysHidden && alwaysHiddenEnabled)
            t.onMoveToAlwaysHidden = move(IconZone::alwaysHidden);
        t.tileSize = 32;
        // One string serves as the notice key, the drag payload and the node's id. The drop
        // handlers look the payload up by it, so all three have to remain the same value.
        const std::string identity = app.uniqueId();
        ui::Node shown = ui::view(std::move(t));
        // The notice names its icon by identity, so it attaches to the matching tile and to none
        // if that icon is no longer in a shown row.
        if (notice && notice->identity == identity)
            attachTileNotice(shown, *notice, onDismissNotice, onMoveNoticedToVisible);
        return std::move(shown)
            .draggable(identity)
            .dropDestination([rows, app, zone](const std::vector<std::string>& items, ui::Point) {
                // The tile under the drop is passed along with its zone, which is what lets a drop
                // within one row become a reorder; the row's own handler knows only the zone.
                return rows->handleTileDrop(items, app, zone);
            })
            .id(identity);
    };

    auto emptyTarget = [&](IconZone zone) {
        // An empty optional compares unequal to every zone, so nothing is lit while no drag is
        // over a row.
        const bool lit = targeted == zone;
        return ui::HStack(ui::Symbol(lit ? "arrow.down.circle.fill" : "tray")
                              .font(ui::Font::system(11, ui::Font::Weight::semibold)),
                          ui::Text("Drag icons here")
                              .font(ui::Font::system(10, ui::Font::Weight::semibold)))
            .spacing(6)
            .foreground(lit ? textPrimary : textMuted)
            .frame(ui::mod::Frame{.minWidth = 148, .minHeight = 28})
            .padding(ui::Edges::horizontal, 10)
            .background(ui::RoundedRectangle(8, true).fill(lit ? VellColors::glow()
                                                               : VellColors::surfaceDark()))
            .overlay(ui::RoundedRectangle(8, true).stroke(
                lit ? accentHighlight.opacity(0.54) : VellColors::white20(), 1))
            .shadow(lit ? accentHighlight.opacity(0.18) : ui::Color::clear(), 6, 0, 2)
            .animation(ui::Animation::easeOut(0.12), lit)
            .testId("secondMenuBar.emptyRow")
            .padding(ui::Edges::leading, 2);
    };

    // The count comes in separately from the list, so the heading states the size of the filtered
    // zone list while the tiles come from the row's list.
    auto row = [&](const RowLook& look, const std::vector<RunningApp>& list, std::size_t count) {
        std::vector<ui::Node> tiles;
        for (const RunningApp& app : list)
            tiles.push_back(tile(app, look.zone));
        // An empty row still gets a visible placeholder, so there is something to aim at when
        // dragging an icon into it.
        if (tiles.empty())
            tiles.push_back(emptyTarget(look.zone));
        const IconZone zone = look.zone;
        return ui::VStack(
                   ui::HStack(
                       ui::Symbol(look.symbol).font(ui::Font::system(9)),
                       ui::Text(look.title).font(ui::Font::system(10, ui::Font::Weight::semibold)),
                       ui::Text(std::to_string(count))
                           .font(ui::Font::system(9, ui::Font::Weight::medium))
                           .foreground(textMuted))
                       .spacing(3)
                       .foreground(textPrimary)
                       .padding(ui::Edges::leading, 2),
                   ui::ScrollView(ui::HStack(std::move(tiles)).spacing(1), ui::Axis::horizontal,
                                  true)
                       .fixedSize(false, true)
                       .onHover([rows](bool inside) {
                           // Entering the row restarts the idle close; leaving does not, so the
                           // countdown is not extended by the pointer moving away.
                           if (inside)
                               rows->noteInteraction();
                       }))
            .alignment(ui::Alignment::leading())
            .spacing(2)
            .padding(ui::Edges::vertical, 2)
            .maxWidthInfinity(ui::Alignment::leading())
            .dropDestination([rows, zone](const std::vector<std::string>& items,
                                          ui::Point) { return rows->handleRowDrop(items, zone); },
                             [targetedEmptyZone, zone](bool isTargeted) {
                                 // Works on the state's current value, not on the snapshot.
                                 // Dragging from Visible to Hidden may report Hidden's enter
                                 // first: the state becomes hidden, and Visible's late leave then
                                 // finds another row named and leaves it alone.
                                 targetedEmptyZone.set(SecondMenuBarRows::updateDropTarget(
                                     targetedEmptyZone.get(), isTargeted, zone));
                             })
            .testId(std::string("secondMenuBar.row.") + look.title);
    };
    auto divider = [&] {
        return ui::Rectangle()
            .fill(dark ? ui::Color::white().opacity(0.08) : accentStart.opacity(0.12))
            .frame(std::nullopt, 1)
            .padding(ui::EdgeInsets::all(2));
    };

    // Asked once, so a row and its divider cannot disagree within one render.
    const bool visibleShown = showsVisibleRow(), alwaysHiddenShown = showsAlwaysHiddenRow();
    const std::vector<RunningApp> hidden = filteredHiddenApps();
    // Each divider shares its condition with the optional row next to it. With Visible off and
    // Always Hidden on, the order is Hidden, divider, Always Hidden, with no stray line on top.
    // The Hidden row has no condition and is drawn even when empty.
    return ui::VStack(
               ui::when(
                   visibleShown,
                   [&] { return row(kRows[0], visibleRowApps(), filteredVisibleApps().size()); }),
               ui::when(visibleShown, [&] { return divider(); }),
               row(kRows[1], hidden, hidden.size()),
               ui::when(alwaysHiddenShown, [&] { return divider(); }),
               ui::when(alwaysHiddenShown,
                        [&] {
                            return row(kRows[2], alwaysHiddenRowApps(),
                                       filteredAlwaysHiddenApps().size());
                        }))
        .alignment(ui::Alignment::leading())
        .spacing(0);
}

}  // namespace tovelin
