/*
 * Builds one grid cell in layers: image and progress in a square, the name below, then a button
 * around both with badge, notice, drag, drop and menu attached. The cell changes nothing itself:
 * its actions go through a weak pointer to the panel's model and do nothing once that is gone.
 * Drag and drop work on the list snapshot the tile was made from, so a list replaced meanwhile
 * does not shift what an index means. The comparison at the top decides whether a tile is
 * evaluated again.
 */
#include "browse/views/MenuBarAppTile.h"

#include <algorithm>

#include "browse/BrowsePanelGroupEditor.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/ui/State.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellColors.h"

namespace tovelin {

namespace ui = platform::ui;

// The number is hidden from accessibility because the tile's own label is already made from the
// same marker.
ui::Node BrowseDuplicateBadge::body(ui::Scope&) const {
    const double h = compact ? 4 : 5;
    const double v = compact ? 1.5 : 2.5;
    return ui::Text(std::to_string(marker.ordinal))
        .font(ui::Font::system(compact ? 8 : 9, ui::Font::Weight::bold))
        .foreground(ui::Color::white().opacity(0.96))
        .padding(ui::EdgeInsets{v, h, v, h})
        .background(ui::Capsule(true).fill(ui::Color::black().opacity(0.58)))
        .overlay(ui::Capsule(true).stroke(ui::Color::white().opacity(0.18), 1))
        .accessibilityHidden();
}

// The list is compared by pointer, so a new snapshot makes the tiles differ even when the icons
// are the same. The models count as equal when neither weak pointer orders before the other, which
// means the same owner and needs no lock, even after the model is gone. A field added to the tile
// has to be added here too, or a change to it will not be drawn.
bool MenuBarAppTile::operator==(const MenuBarAppTile& o) const {
    return list == o.list && index == o.index && iconSize == o.iconSize && tileSize == o.tileSize &&
           isHidden == o.isHidden && zone == o.zone && offersToggleHidden == o.offersToggleHidden &&
           offersMoveToAlwaysHidden == o.offersMoveToAlwaysHidden &&
           offersMoveToHidden == o.offersMoveToHidden && removeFromGroup == o.removeFromGroup &&
           showName == o.showName && isMoving == o.isMoving && moveFailed == o.moveFailed &&
           isSelected == o.isSelected && duplicateMarker == o.duplicateMarker &&
           notice == o.notice && !model.owner_before(o.model) && !o.model.owner_before(model);
}

ui::Node MenuBarAppTile::body(ui::Scope&) const {
    const RunningApp& icon = app();
    const std::weak_ptr<MenuBarSearchModel> owner = model;
    const RunningApp shown = icon;
    // Wraps an action for use as a callback. It holds the model weakly, so a tile still on screen
    // does not keep the panel alive, and its own copy of the icon, so the action still names this
    // icon if the list has changed by the time it runs.
    auto act = [owner, shown](auto perform) {
        return [owner, shown, perform] {
            if (auto m = owner.lock())
                perform(*m, shown);
        };
    };

    // The image, fitted into 70 % of the square; a template one drawn as the menu bar draws it.
    const double imageSide = 0.7 * iconSize;
    ui::Node image = icon.icon ? ui::ImageView(icon.icon)
                                     .resizable()
                                     .aspectRatio(std::nullopt)
                                     .renderingMode(icon.icon->isTemplate())
                                     .foreground(icon.icon->isTemplate()
                                                     ? ui::Paint(ui::Color::white().opacity(0.6))
                                                     : ui::Paint())
                               : ui::Symbol("app.fill").foreground(ui::Color::white().opacity(0.9));
    image.frame(imageSide, imageSide).opacity(isMoving ? 0.4 : 1);
    // The corner radius grows with the icon but does not fall below 8: size 52 gives 9.36, size 40
    // would give 7.2 and gets 8. The progress circle is laid over the image, which is dimmed to 40
    // % while the icon moves.
    ui::Node square =
        ui::ZStack(ui::RoundedRectangle(std::max(0.18 * iconSize, 8.0), true)
                       .fill(ui::Color::controlBackground().opacity(0.6)),
                   std::move(image),
                   ui::when(isMoving,
                            [] { return ui::ProgressView().controlSize(ui::ControlSize::small); }))
            .frame(iconSize, iconSize);
    if (moveFailed) {
        square.overlay(ui::Symbol("exclamationmark.triangle.fill")
                           .font(ui::Font::system(std::max(0.22 * iconSize, 10.0)))
                           .foreground(ui::Color::orange())
                           .accessibilityLabel("Move failed"),
                       ui::Alignment::bottomTrailing());
    }

    // With the default tile size of 84, the name gets a width of 80 and the tile a height of 100;
    // without the name the tile stays 84 high. The name is cut to one line, so a long one does not
    // widen the cell.
    ui::Node label =
        ui::VStack(std::move(square),
                   ui::when(showName,
                            [&] {
                                return ui::Text(icon.name)
                                    .font(ui::Font::system(std::max(0.18 * iconSize, 9.0)))
                                    .foreground(ui::Color::white())
                                    .lineLimit(1)
                                    .truncationMode(ui::TruncationMode::tail)
                                    .frame(tileSize - 4, std::nullopt);
                            }))
            .spacing(4)
            .frame(tileSize, showName ? tileSize + 16 : tileSize);
    if (isSelected) {
        label.background(ui::view(VellGlassRoundedBackground{
            {8, VellColors::accentBlue(), std::nullopt, 0.34, 0.08, true, 0.18, 7, 3}}));
    }

    // Made from name and marker, so icons with the same name can be told apart in the tooltip and
    // by a screen reader.
    const std::string title = duplicateDisplayName(icon.name, duplicateMarker);
    ui::Node tile =
        ui::Button(std::move(label),
                   act([](MenuBarSearchModel& m, const RunningApp& a) { m.activateApp(a, false); }))
            .buttonStyle(ui::ButtonStyle::plain())
            .help(moveFailed ? title + " \u2014 the last move failed" : title)
            .accessibilityLabel(title);
    if (moveFailed)
        tile.accessibilityValue("Move failed");
    if (isSelected)
        tile.accessibilityTrait("selected");
    if (duplicateMarker) {
        tile.overlay(ui::view(BrowseDuplicateBadge{*duplicateMarker, false})
                         .padding(ui::EdgeInsets{2, 0, 0, 2}),
                     ui::Alignment::topTrailing());
    }

    // Neither callback uses this tile's icon: the model keeps the notice and acts on the icon
    // stored in it.
    if (notice) {
        attachTileNotice(
            tile, *notice,
            act([](MenuBarSearchModel& m, const RunningApp&) { m.dismissTileNotice(); }),
            act([](MenuBarSearchModel& m, const RunningApp&) { m.moveNoticedIconToVisible(); }));
    }

    // This is a reference into the snapshot, but the closures below capture it by value and so
    // hold their own string.
    const std::string& identity = list->identities[index];
    const BrowseAppZone dragZone = zone;
    // The source zone is reported before the payload is handed over, so the mode strip knows which
    // tab to leave out while the drag runs.
    tile.draggable([owner, identity, dragZone] {
        if (auto m = owner.lock())
            m->noteDragStarted(dragZone);
        return std::vector<std::string>{identity};
    });
    // A tile dropped here is placed next to this one; whatever the answer, the drag is over.
    const auto snapshot = list;
    // The snapshot and the index are captured together: the index has a meaning only in the list
    // it was taken from.
    const std::size_t at = index;
    tile.dropDestination([owner, snapshot, at](const std::vector<std::string>& items, ui::Point) {
        auto m = owner.lock();
        if (!m)
            return false;
        const bool accepted = m->handleGridDrop(items, snapshot->filteredApps[at]);
        m->clearModeStripDragState();
        return accepted;
    });

    // The menu is built when it opens.
    const bool hidden = isHidden, toggle = offersToggleHidden, toHidden = offersMoveToHidden,
               toAlwaysHidden = offersMoveToAlwaysHidden;
    const std::optional<platform::Uuid> group = removeFromGroup;
    // The flags are captured as they were at this render; the entries offered are those of the
    // tile on screen.
    tile.contextMenu([=]() {
        std::vector<ui::Node> items;
        items.push_back(ui::Button(
            "Left-Click (Open)",
            act([](MenuBarSearchModel& m, const RunningApp& a) { m.activateApp(a, false); })));
        items.push_back(ui::Button(
            "Right-Click",
            act([](MenuBarSearchModel& m, const RunningApp& a) { m.activateApp(a, true); })));
        items.push_back(ui::Divider());
        items.push_back(
            ui::Button("Set Hotkey\u2026",
                       act([](MenuBarSearchModel& m, const RunningApp& a) { m.setHotkey(a); })));
        items.push_back(ui::Divider());
        items.push_back(ui::Button("Copy Icon ID", [identity] {
            auto pasteboard = platform::appkit::Pasteboard::general();
            pasteboard->clearContents();
            pasteboard->setString(identity);
        }));
        // `isHidden` picks the wording only. `toggleHidden` works out the direction itself, from
        // the panel's mode and, in the All tab, from the icon's zone.
        if (toggle) {
            items.push_back(ui::Divider());
            items.push_back(ui::Button(
                hidden ? "Move to Visible" : "Move to Hidden",
                act([](MenuBarSearchModel& m, const RunningApp& a) { m.toggleHidden(a); })));
        }
        if (toHidden) {
            items.push_back(ui::Divider());
            items.push_back(ui::Button(
                "Move to Hidden",
                act([](MenuBarSearchModel& m, const RunningApp& a) { m.moveToHidden(a); })));
        }
        if (toAlwaysHidden) {
            items.push_back(ui::Divider());
            items.push_back(ui::Button(
                "Move to Always Hidden",
                act([](MenuBarSearchModel& m, const RunningApp& a) { m.moveToAlwaysHidden(a); })));
        }
        if (group) {
            items.push_back(ui::Divider());
            // The identifier is copied out, so the entry edits the group shown when the tile was
            // made, even if another is selected since.
            const platform::Uuid id = *group;
            items.push_back(ui::Button("Remove from Group",
                                       act([id](MenuBarSearchModel& m, const RunningApp& a) {
                                           // The key a drop of this icon added: the system's own
                                           // items by their menu-extra identifier, the others by
                                           // their owner.
                                           m.removeAppFromGroup(BrowsePanelGroupEditor::memberOf(a),
                                                                id);
                                       }))
                                .role(ui::ButtonRole::destructive));
        }
        return items;
    });
    return tile;
}

}  // namespace tovelin
