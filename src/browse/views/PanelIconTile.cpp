/*
 * Draws one icon tile with its click, hover and context menu, and holds the helpers that relate a
 * tile to its row. Rendering copies the owner's closures into locals and wraps them, so that a
 * click or an enabled menu entry reports an interaction first and then runs its own action. The
 * only state is the hover flag, which picks the background colour. The identity string offered by
 * the menu is the same one by which a dropped tile is found again in the three lists.
 */
#include "browse/views/PanelIconTile.h"

#include "browse/views/MenuBarAppTile.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/ui/State.h"
#include "uikit/VellColors.h"

namespace tovelin {

namespace ui = platform::ui;

namespace {

// Used for both the background and the clip of the tile; the two shapes have to agree or the image
// would show past the background's corners.
constexpr double kCornerRadius = 7;

}  // namespace

// Maps by name and not by casting, so the two enums need not list their zones in the same order.
BrowseAppZone browseAppZone(IconZone zone) {
    switch (zone) {
        case IconZone::visible:
            return BrowseAppZone::visible;
        case IconZone::hidden:
            return BrowseAppZone::hidden;
        case IconZone::alwaysHidden:
            return BrowseAppZone::alwaysHidden;
    }
    // Reached only by a value outside the enumerators.
    return BrowseAppZone::hidden;
}

std::optional<std::pair<RunningApp, IconZone>> locateDraggedIcon(
    const std::string& key, const std::vector<RunningApp>& visible,
    const std::vector<RunningApp>& hidden, const std::vector<RunningApp>& alwaysHidden) {
    // Pointers keep the lists from being copied for the search. The order decides ties: a key
    // present in both the visible and the hidden list is reported as visible.
    const std::pair<const std::vector<RunningApp>*, IconZone> lists[] = {
        {&visible, IconZone::visible},
        {&hidden, IconZone::hidden},
        {&alwaysHidden, IconZone::alwaysHidden},
    };
    // The icon is returned as a copy, so the result stays valid when the caller passed temporary
    // lists.
    for (const auto& [list, zone] : lists)
        for (const RunningApp& app : *list)
            if (app.uniqueId() == key)
                return std::pair{app, zone};
    return std::nullopt;
}

std::string PanelIconTile::displayName() const {
    return duplicateDisplayName(app.name, duplicateMarker);
}

std::string PanelIconTile::currentZoneTitle(IconZone zone) {
    switch (zone) {
        case IconZone::visible:
            return "Currently: Visible";
        case IconZone::hidden:
            return "Currently: Hidden";
        case IconZone::alwaysHidden:
            return "Currently: Always Hidden";
    }
    return {};
}

ui::Node PanelIconTile::body(ui::Scope& s) const {
    auto isHovering = s.state("isHovering", false);
    const std::string name = displayName();
    // The closures below capture these copies and not the tile itself, so they do not depend on
    // this tile value still existing when the user clicks.
    const auto interaction = onInteraction;
    const auto activate = onActivate;
    // Every action of the tile first reports the interaction.
    auto then = [interaction](std::function<void()> action) {
        // Both functions are tested because calling an empty `std::function` throws; a tile
        // without an owner's action still reports the interaction.
        return [interaction, action] {
            if (interaction)
                interaction();
            if (action)
                action();
        };
    };
    // Binds which button is meant and gives back a closure without arguments, the form `then`
    // expects.
    auto click = [activate](bool right) {
        return [activate, right] {
            if (activate)
                activate(right);
        };
    };

    ui::Color resting = colorScheme == ui::ColorScheme::dark ? VellColors::surfaceDark()
                                                             : ui::Color::white().opacity(0.8);
    ui::Node image;
    // A template image carries only a shape, so it is tinted, and it is drawn smaller than the
    // tile: at the default size of 32 it measures 20.8.
    if (app.icon && app.icon->isTemplate()) {
        image = ui::ImageView(app.icon)
                    .resizable()
                    .aspectRatio(std::nullopt)
                    .renderingMode(true)
                    .foreground(ui::Color::white().opacity(0.95))
                    .frame(0.65 * tileSize, 0.65 * tileSize);
    } else if (app.icon) {
        // A full-colour image keeps its own colours and is drawn larger than the tile, 36.8 at the
        // default size; the clip below trims the overhang.
        image = ui::ImageView(app.icon)
                    .resizable()
                    .aspectRatio(std::nullopt)
                    .renderingMode(false)
                    .foreground(ui::Color::white())
                    .frame(1.15 * tileSize, 1.15 * tileSize);
    } else {
        image = ui::Symbol("app.fill")
                    .resizable()
                    .aspectRatio(std::nullopt)
                    .foreground(ui::Color::white().opacity(0.9))
                    .frame(1.15 * tileSize, 1.15 * tileSize);
    }
    // The frame has to come before the clip: it brings the stack back to the tile's size, and the
    // rounded shape then cuts at that size and not at the larger image's.
    ui::Node label = ui::ZStack(ui::RoundedRectangle(kCornerRadius, true)
                                    .fill(*isHovering ? VellColors::highlight() : resting),
                                std::move(image))
                         .frame(tileSize, tileSize)
                         .clipShape(ui::Shape::roundedRectangle(kCornerRadius, true));

    ui::Node tile = ui::Button(std::move(label), then(click(false)))
                        .buttonStyle(ui::ButtonStyle::plain())
                        .padding(1);
    // Laid over the finished button and not inside the label, so the label's rounded clip cannot
    // cut the badge.
    if (duplicateMarker) {
        tile.overlay(ui::view(BrowseDuplicateBadge{*duplicateMarker, true})
                         .padding(ui::EdgeInsets{1, 0, 0, 1}),
                     ui::Alignment::topTrailing());
    }

    // Locals for the menu closure, whose `[=]` copies them. Naming a member there instead would
    // capture `this`, a pointer to the tile value.
    const std::string identity = app.uniqueId();
    const IconZone current = zone;
    const auto toVisible = onMoveToVisible, toHidden = onMoveToHidden,
               toAlwaysHidden = onMoveToAlwaysHidden;
    return std::move(tile)
        .onHover([isHovering, interaction](bool hovering) {
            // Entering the tile counts as an interaction, leaving it only resets the colour.
            isHovering.set(hovering);
            if (hovering && interaction)
                interaction();
        })
        .help(name)
        .contextMenu([=]() {
            std::vector<ui::Node> items;
            items.push_back(ui::Button("Left-Click (Open)", then(click(false))));
            items.push_back(ui::Button("Right-Click", then(click(true))));
            items.push_back(ui::Divider());
            items.push_back(ui::Button("Copy Icon ID", then([identity] {
                                           auto pasteboard =
                                               platform::appkit::Pasteboard::general();
                                           // The pasteboard must be cleared before a string is
                                           // written, or the old contents would still own it.
                                           pasteboard->clearContents();
                                           pasteboard->setString(identity);
                                       })));
            items.push_back(ui::Divider());
            // Indexed by the numeric value of `IconZone`, so hidden (1) gives "eye.slash".
            // Reordering the enum would mislabel the zones, and a new enumerator without an entry
            // here would read past the end.
            static constexpr const char* kSymbols[] = {"eye", "eye.slash", "lock"};
            // Shown for information only: it is disabled, and its empty action is not wrapped in
            // the interaction report.
            items.push_back(
                ui::Button(currentZoneTitle(current), kSymbols[static_cast<int>(current)], [] {
                }).disabled());
            items.push_back(ui::Divider());
            if (toVisible)
                items.push_back(ui::Button("Move to Visible", "eye", then(toVisible)));
            if (toHidden)
                items.push_back(ui::Button("Move to Hidden", "eye.slash", then(toHidden)));
            if (toAlwaysHidden)
                items.push_back(ui::Button("Move to Always Hidden", "lock", then(toAlwaysHidden)));
            return items;
        })
        .accessibilityLabel(name);
}

}  // namespace tovelin
