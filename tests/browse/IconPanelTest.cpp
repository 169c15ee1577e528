// The Icon Panel as a person uses it: opened on the desktop by the browse window's controller,
// read through its window and driven by clicks, drags and keys at points of the window, with the
// desktop's truth (which icons are hidden, which menu opened) to judge it. Its moves go to a
// move queue and a reorder workflow that record what they were asked; the tests where an icon
// really moves use the move engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "BrowseDesktop.h"
#include "PanelFakes.h"
#include "browse/BrowseCrowdedHint.h"
#include "browse/SearchGridSizing.h"
#include "browse/SearchWindowController.h"
#include "browse/views/MenuBarSearchModel.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/events/Event.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Registry.h"
#include "platform/system/ShortcutRegistry.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/Inspector.h"
#include "settings/PersistenceService.h"
#include "support/DesktopTruth.h"
#include "triggers/IconHotkeysService.h"

namespace tovelin::test {
namespace {

namespace ui = platform::ui;
namespace by = ui::by;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::ModifierFlags;
using Request = MenuBarZoneMoveRequest;

/// The owners' item identifiers and their names in the panel; the last two stand right of ours.
const std::vector<std::pair<std::string, std::string>> kOwners = {
    {"menu.status", "MenuOwner"}, {"window.status", "WindowOwner"},
    {"noax.status", "NoActions"}, {"slow.status", "SlowOwner"},
    {"hung.status", "HungOwner"}, {"twin.a", "Twin"},
    {"twin.b", "Twin"},           {"noextras.status", "NoExtras"},
    {"deep.status", "Deep"},      {"sync.a", "Sync"},
    {"sync.b", "Sync"},
};
const std::string kDeep = "com.example.deep::axid:deep.status";
const std::string kMenu = "com.example.menu::axid:menu.status";

/// The browse owners and one with two icons right of ours, in the visible part of the bar.
ScenarioBuilder panelOwners() {
    ScenarioBuilder b = browseOwners();
    b.app("com.example.sync", "Sync")
        .item("sync.a", 28)
        .position(0.5)
        .item("sync.b", 28)
        .position(1);
    return b;
}

/// Those owners, and the battery and Wi-Fi extras of Control Center beside the clock.
platform::desktop::Scenario withSystemExtras() {
    platform::desktop::Scenario s = panelOwners().build();
    auto extra = [](std::string identifier, std::string description, double position) {
        platform::desktop::StatusItemSpec spec;
        spec.position = position;
        spec.owner = "com.apple.controlcenter";
        spec.identifier = std::move(identifier);
        spec.description = std::move(description);
        spec.width = 30;
        spec.menu = {"Settings\u2026"};
        return spec;
    };
    // Right to left: the clock and Control Center come first; the two stand right of ours.
    s.menuBar.insert(s.menuBar.begin() + 2, extra("com.apple.menuextra.battery", "Battery", 0.2));
    s.menuBar.insert(s.menuBar.begin() + 3, extra("com.apple.menuextra.wifi", "Wi-Fi", 0.3));
    return s;
}

class IconPanelTest : public BrowseDesktopTest {
  protected:
    explicit IconPanelTest(platform::desktop::Scenario s = panelOwners().build(),
                           bool recordMoves = true)
        : BrowseDesktopTest(std::move(s)) {
        if (recordMoves)
            standInForMoves(services, moves);
    }
    ~IconPanelTest() override { platform::Registry::install<IconHotkeysService>(nullptr); }

    void openPanel() { openBrowseWindow(SearchWindowMode::findIcon); }
    ui::Inspector panel() { return browseView(); }
    ui::NodeRef find(const ui::Query& q) { return panel().find(q); }
    ui::NodeRef tab(const std::string& raw) { return find(by::id("browse.mode." + raw)); }
    /// The tile showing `label` (its name, with its duplicate marker).
    ui::NodeRef tile(const std::string& label) {
        return find(
            by::label(label).withKind(ui::NodeKind::button).within(by::type("BrowseAppGridView")));
    }
    /// The tiles' labels in the grid's order.
    std::vector<std::string> tiles() {
        std::vector<std::string> out;
        for (const auto& t : panel().findAll(by::type("MenuBarAppTile")))
            out.push_back(t.find(by::kind(ui::NodeKind::button)).label());
        return out;
    }
    std::string footer() { return find(by::id("browse.footer.count")).text(); }
    static bool isSelected(const ui::NodeRef& n) {
        if (!n.exists())
            return false;
        for (const auto& m : n.node().modifiers)
            if (auto* a = std::get_if<ui::mod::Accessibility>(&m))
                if (std::find(a->traits.begin(), a->traits.end(), "selected") != a->traits.end())
                    return true;
        return false;
    }
    std::string selectedTile() {
        for (const auto& t : panel().findAll(by::type("MenuBarAppTile"))) {
            auto b = t.find(by::kind(ui::NodeKind::button));
            if (isSelected(b))
                return b.label();
        }
        return "";
    }

    /// Presses on `from` and moves past the drag threshold.
    void beginDrag(const ui::NodeRef& from) {
        ASSERT_TRUE(from.exists());
        const platform::Point a = centre(from);
        window()->mouseDown(a);
        window()->mouseDragged({a.x + 6, a.y + 6});
        desktop.runFor(0.02);
    }
    /// Moves across to `to` and lets go there.
    void endDrag(const ui::NodeRef& to) {
        ASSERT_TRUE(to.exists());
        const platform::Point b = centre(to);
        window()->mouseDragged({b.x - 3, b.y - 3});
        window()->mouseDragged(b);
        window()->mouseUp(b);
        desktop.runFor(0.05);
    }
    void drag(const ui::NodeRef& from, const ui::NodeRef& to) {
        beginDrag(from);
        endDrag(to);
    }
    bool key(int code, std::string characters, ModifierFlags flags = ModifierFlags::none) {
        const bool taken =
            window()->keyDown(Event::key(EventType::keyDown, code, std::move(characters), flags));
        desktop.runFor(0.01);
        return taken;
    }
    void typeText(const std::string& text, double gap) {
        for (char c : text) {
            key(0, std::string(1, c));
            desktop.runFor(gap);
        }
    }
    /// The owners' names the desktop shows or hides now.
    std::multiset<std::string> owners(bool shown) {
        std::multiset<std::string> out;
        for (const auto& [identifier, name] : kOwners)
            if (onScreen(identifier) == shown)
                out.insert(name);
        return out;
    }
    /// The owners' names in a section, by the desktop's own truth.
    std::multiset<std::string> ownersIn(Section section) {
        const auto sections = readMenuBar(desktop.desktop()).sections();
        std::multiset<std::string> out;
        for (const auto& [identifier, name] : kOwners)
            if (auto it = sections.find(identifier); it != sections.end() && it->second == section)
                out.insert(name);
        return out;
    }
    /// The tiles' names without their duplicate markers.
    std::multiset<std::string> tileNames() {
        std::multiset<std::string> out;
        for (const std::string& label : tiles()) {
            const auto of = label.find(" of ");
            out.insert(of == std::string::npos ? label : label.substr(0, label.rfind(' ', of - 1)));
        }
        return out;
    }
    std::optional<std::string> storedMode() {
        return platform::UserDefaults::standard().string(MenuBarSearchModel::kStoredModeKey);
    }
    platform::appkit::ModalAnswers& modals() {
        return platform::appkit::Application::shared()->modals();
    }

    std::shared_ptr<RecordedMoves> moves = std::make_shared<RecordedMoves>();
};

// ---- Modes, tabs, footer ------------------------------------------------------------------------

TEST_F(IconPanelTest, TabsShowEachZoneOfTheDesktopAndTheFooterCountsThem) {
    // The Always Hidden section on from the launch, its separator right of the left-most icon.
    stored.alwaysHiddenSectionEnabled = true;
    launch();
    ASSERT_EQ(owners(true), (std::multiset<std::string>{"Sync", "Sync"}));
    openPanel();
    const auto hiddenOnDesktop = ownersIn(Section::hidden);
    const auto visibleOnDesktop = ownersIn(Section::visible);
    const auto alwaysHiddenOnDesktop = ownersIn(Section::alwaysHidden);
    ASSERT_EQ(visibleOnDesktop, (std::multiset<std::string>{"Sync", "Sync"}));
    ASSERT_EQ(alwaysHiddenOnDesktop, std::multiset<std::string>{"Deep"});
    // A fresh install opens on All: every owner's icon, the clock and Control Center left out.
    EXPECT_FALSE(storedMode());
    EXPECT_TRUE(isSelected(tab("all")));
    EXPECT_EQ(tiles().size(), kOwners.size());
    EXPECT_EQ(footer(), std::to_string(kOwners.size()) + " icons");
    // The grid sizes its tiles to the space it has, less its 8-point margins.
    const platform::Rect area = find(by::type("BrowseAppGridView")).frame();
    const SearchGridSizing sizing =
        gridLayout(static_cast<int>(kOwners.size()), area.width() - 16, area.height() - 16);
    const auto cells = panel().findAll(by::type("MenuBarAppTile"));
    EXPECT_DOUBLE_EQ(cells.front().frame().width(), sizing.tileSize);
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(),
                            [&](const ui::NodeRef& c) {
                                return c.frame().minY() == cells.front().frame().minY();
                            }),
              sizing.columns);

    struct Row {
        std::string tab;
        std::multiset<std::string> names;
        std::string footer;
        std::string empty;  // the empty state's title
    };
    const std::vector<Row> rows = {
        {"hidden", hiddenOnDesktop, "8 hidden", ""},
        {"visible", visibleOnDesktop, "2 visible", ""},
        {"alwaysHidden", alwaysHiddenOnDesktop, "1 always hidden", ""},
        {"all",
         [&] {
             auto all = hiddenOnDesktop;
             all.insert(visibleOnDesktop.begin(), visibleOnDesktop.end());
             all.insert(alwaysHiddenOnDesktop.begin(), alwaysHiddenOnDesktop.end());
             return all;
         }(),
         "11 icons", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tab);
        click(tab(r.tab));
        desktop.runFor(0.5);
        EXPECT_TRUE(isSelected(tab(r.tab)));
        EXPECT_EQ(storedMode(), r.tab);
        EXPECT_EQ(tileNames(), r.names);
        EXPECT_EQ(footer(), r.footer);
        if (!r.empty.empty()) {
            EXPECT_TRUE(find(by::text(r.empty)));
        }
    }
}

TEST_F(IconPanelTest, TheAlwaysHiddenTabWaitsForItsSeparator) {
    ASSERT_TRUE(platform::UserDefaults::standard().set(MenuBarSearchModel::kStoredModeKey,
                                                       std::string("alwaysHidden")));
    stored.alwaysHiddenSectionEnabled = true;
    launch();
    openPanel();
    // The stored mode holds.
    ASSERT_NE(manager->alwaysHiddenSeparatorItem(), nullptr);
    EXPECT_TRUE(isSelected(tab("alwaysHidden")));
    EXPECT_EQ(footer(), "1 always hidden");  // Deep, left of the separator

    // Without its separator the tab shows a lock, the panel shows All, and a click changes
    // nothing; with the separator back the stored mode shows again, nothing chosen anew.
    manager->settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = false; });
    desktop.runFor(1);
    ASSERT_EQ(manager->alwaysHiddenSeparatorItem(), nullptr);
    EXPECT_TRUE(find(by::symbol("lock.fill").within(by::id("browse.mode.alwaysHidden"))));
    EXPECT_TRUE(isSelected(tab("all")));
    EXPECT_EQ(footer(), "11 icons");
    click(tab("alwaysHidden"));
    EXPECT_TRUE(isSelected(tab("all")));
    EXPECT_EQ(storedMode(), "alwaysHidden");

    manager->settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
    desktop.runFor(1);
    ASSERT_NE(manager->alwaysHiddenSeparatorItem(), nullptr);
    EXPECT_FALSE(find(by::symbol("lock.fill").within(by::id("browse.mode.alwaysHidden"))));
    EXPECT_TRUE(isSelected(tab("alwaysHidden")));
}

// ---- Search
// --------------------------------------------------------------------------------------

TEST_F(IconPanelTest, TypingFiltersByNameOnceAfterTheLastKey) {
    launch();
    openPanel();
    ASSERT_TRUE(find(by::id("browse.search")).isFocused());
    // Three keys 0.04 s apart: the list stays whole until 0.1 s after the third.
    typeText("TWI", 0.03);
    EXPECT_EQ(find(by::id("browse.search")).textValue(), "TWI");
    EXPECT_EQ(tiles().size(), kOwners.size());
    desktop.runFor(0.05);
    EXPECT_EQ(tiles().size(), kOwners.size());
    desktop.runFor(0.03);
    // Capitals find the lower-case name; the markers are those of the list shown.
    EXPECT_EQ(tiles(), (std::vector<std::string>{"Twin 1 of 2", "Twin 2 of 2"}));
    EXPECT_EQ(footer(), "2 icons");

    // The bundle identifier is never searched.
    ASSERT_TRUE(find(by::id("browse.search")).replaceText("example"));
    desktop.runFor(0.2);
    EXPECT_TRUE(tiles().empty());
    EXPECT_TRUE(find(by::text("No matches for example")));
    EXPECT_EQ(footer(), "0 icons");

    // The clear button shows while there is text and empties the field, the focus kept.
    click(find(by::label("Clear filter")));
    desktop.runFor(0.2);
    EXPECT_EQ(find(by::id("browse.search")).textValue(), "");
    EXPECT_FALSE(find(by::label("Clear filter")));
    EXPECT_TRUE(find(by::id("browse.search")).isFocused());
    EXPECT_EQ(tiles().size(), kOwners.size());

    // A search text sent to the window filters at once.
    platform::NotificationCenter::defaultCenter().post(
        SearchWindowController::setSearchTextNotification, nullptr, {{"searchText", "deep"}});
    desktop.runFor(0.01);
    EXPECT_EQ(tiles(), std::vector<std::string>{"Deep"});
    EXPECT_EQ(find(by::id("browse.search")).textValue(), "deep");
}

// ---- Keys
// ------------------------------------------------------------------------------------------

TEST_F(IconPanelTest, KeysMoveTheSelectionAndReturnClicksTheIcon) {
    launch();
    openPanel();
    const auto names = tiles();
    ASSERT_EQ(names.size(), kOwners.size());
    // From the search field, down takes the focus to the grid with the first icon selected.
    ASSERT_TRUE(find(by::id("browse.search")).isFocused());
    EXPECT_TRUE(key(125, ""));
    EXPECT_FALSE(find(by::id("browse.search")).isFocused());
    EXPECT_EQ(selectedTile(), names[0]);
    struct Row {
        const char* name;
        int code;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"right", 124, names[1]}, {"left", 123, names[0]}, {"up stays", 126, names[0]},
        {"down", 125, names[1]},  {"down", 125, names[2]},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(key(r.code, ""));
        EXPECT_EQ(selectedTile(), r.expected);
    }
    // A letter brings back the search field's focus 0.05 s later, without typing itself.
    EXPECT_FALSE(key(0, "q"));
    EXPECT_FALSE(find(by::id("browse.search")).isFocused());
    desktop.runFor(0.05);
    EXPECT_TRUE(find(by::id("browse.search")).isFocused());
    EXPECT_EQ(find(by::id("browse.search")).textValue(), "");

    // A new length of the list drops the selection.
    EXPECT_TRUE(key(125, ""));
    ASSERT_EQ(selectedTile(), names[0]);
    platform::NotificationCenter::defaultCenter().post(
        SearchWindowController::setSearchTextNotification, nullptr, {{"searchText", "owner"}});
    desktop.runFor(0.05);
    EXPECT_EQ(selectedTile(), "");

    // Up from the field selects the last icon; Return clicks it: its menu opens in the menu bar.
    ASSERT_TRUE(find(by::id("browse.search")).isFocused());
    EXPECT_TRUE(key(126, ""));
    ASSERT_EQ(selectedTile(), "MenuOwner");
    EXPECT_TRUE(key(36, "\r"));
    EXPECT_TRUE(desktop.runUntil([&] { return item("menu.status").menuOpen; }, 10));
}

TEST_F(IconPanelTest, EscapeEndsADragAndClosesThePanel) {
    launch();
    openPanel();
    beginDrag(tile("Deep"));
    EXPECT_EQ(tab("visible").tooltip(), "Drop on Visible");
    // Another key changes nothing; Escape ends the drag through the monitor and goes on to close.
    key(12, "q");
    EXPECT_EQ(tab("visible").tooltip(), "Drop on Visible");
    EXPECT_TRUE(key(53, "\x1b"));
    desktop.runFor(0.5);
    EXPECT_FALSE(window() && window()->isVisible());
    EXPECT_TRUE(desktop.desktop().applicationWindows(desktop.desktop().selfPid(), true).empty());
    EXPECT_TRUE(moves->zoneMoves.empty());
}

// ---- Drags
// -------------------------------------------------------------------------------------------

TEST_F(IconPanelTest, ATileDraggedOntoATabAsksTheMoveQueueAndShowsHowItEnds) {
    launch();
    openPanel();
    click(tab("hidden"));
    desktop.runFor(0.5);

    // During the drag the own zone's tab is no target; the others glow and take the drop.
    beginDrag(tile("MenuOwner"));
    EXPECT_EQ(tab("hidden").tooltip(), "Hidden");
    EXPECT_EQ(tab("visible").tooltip(), "Drop on Visible");
    EXPECT_EQ(tab("alwaysHidden").tooltip(), "Drop on Always Hidden");
    EXPECT_EQ(tab("all").tooltip(), "All");
    endDrag(tab("hidden"));
    EXPECT_TRUE(moves->zoneMoves.empty());
    EXPECT_EQ(tab("visible").tooltip(), "Visible");  // the drag ended

    // Onto Visible: the queue is asked; the tile shows a spinner until the move ends.
    moves->moves = false;
    drag(tile("MenuOwner"), tab("visible"));
    ASSERT_EQ(moves->zoneMoves.size(), 1u);
    EXPECT_EQ(moves->zoneMoves[0].identity, kMenu);
    EXPECT_EQ(moves->zoneMoves[0].request, Request::hiddenToVisible);
    EXPECT_EQ(moves->zoneMoves[0].origin, MenuBarPhysicalMoveOrigin::explicitUserAction);
    EXPECT_TRUE(find(by::kind(ui::NodeKind::progress).within(by::explicitId(kMenu))));
    desktop.runFor(0.6);
    // It did not move: no spinner, the failure mark instead.
    EXPECT_FALSE(find(by::kind(ui::NodeKind::progress).within(by::type("BrowseAppGridView"))));
    EXPECT_EQ(tile("MenuOwner").accessibilityValue(), "Move failed");

    // A refused move marks its icon failed at once; the next started move clears the mark.
    moves->refuses = true;
    drag(tile("HungOwner"), tab("alwaysHidden"));
    ASSERT_EQ(moves->zoneMoves.size(), 2u);
    EXPECT_EQ(moves->zoneMoves[1].request, Request::hiddenToAlwaysHidden);
    EXPECT_EQ(tile("HungOwner").accessibilityValue(), "Move failed");
    EXPECT_FALSE(tile("MenuOwner").accessibilityValue());
    moves->refuses = false;
    moves->moves = true;
    drag(tile("SlowOwner"), tab("visible"));
    EXPECT_FALSE(tile("HungOwner").accessibilityValue());
    EXPECT_EQ(moves->zoneMoves.size(), 3u);
}

// The hidden icons are shown while the panel is open, and the drop comes before the bar is read
// again: what was read in the hidden bar, where every hidden icon stands far left (where the
// shown bar keeps only Always Hidden), no longer tells a tile's zone, and a tile from the Hidden
// tab dropped on the Always Hidden tab is asked to move from Hidden.
TEST_F(IconPanelTest, ATileDroppedJustAsTheBarIsShownMovesFromTheTabItWasDraggedFrom) {
    launch();
    openPanel();
    click(tab("hidden"));
    desktop.runFor(0.5);
    ASSERT_EQ(state(), HidingState::hidden);
    ASSERT_TRUE(tile("MenuOwner"));
    platform::spawn([](std::shared_ptr<MenuBarManager> m) { return m->hidingService->show(); },
                    manager);
    desktop.runFor(0.05);
    ASSERT_EQ(state(), HidingState::expanded);
    drag(tile("MenuOwner"), tab("alwaysHidden"));
    ASSERT_EQ(moves->zoneMoves.size(), 1u);
    EXPECT_EQ(moves->zoneMoves[0].identity, kMenu);
    EXPECT_EQ(moves->zoneMoves[0].request, Request::hiddenToAlwaysHidden);
}

TEST_F(IconPanelTest, ATileDroppedOnAnotherReordersNextToIt) {
    launch();
    openPanel();
    const auto names = tiles();  // left to right in the menu bar
    ASSERT_GE(names.size(), 3u);
    drag(tile(names[0]), tile(names[0]));  // onto itself: refused
    EXPECT_TRUE(moves->reorders.empty());
    EXPECT_TRUE(window()->isVisible());

    struct Row {
        std::string source, target;
        bool after;
    };
    const std::vector<Row> rows = {
        {names[0], names[1], true},   // onto its right neighbour: after it
        {names[2], names[1], false},  // onto its left neighbour: before it
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source + " onto " + r.target);
        moves->reorders.clear();
        drag(tile(r.source), tile(r.target));
        ASSERT_EQ(moves->reorders.size(), 1u);
        EXPECT_EQ(moves->reorders[0].placeAfterTarget, r.after);
        EXPECT_EQ(moves->reorders[0].physicalMoveOrigin,
                  MenuBarPhysicalMoveOrigin::explicitUserAction);
        desktop.runFor(0.6);
    }
}

// ---- The tile's menu
// -----------------------------------------------------------------------------

TEST_F(IconPanelTest, TheTileMenuOffersTheMovesOfItsZone) {
    stored.alwaysHiddenPinnedItemIds = {kDeep};
    launch();
    openPanel();
    const std::vector<std::string> common = {"Left-Click (Open)", "Right-Click", "\u2014",
                                             "Set Hotkey\u2026",  "\u2014",      "Copy Icon ID"};
    auto with = [&](std::vector<std::string> more) {
        auto v = common;
        for (auto& m : more) {
            v.push_back("\u2014");
            v.push_back(m);
        }
        return v;
    };
    struct Row {
        std::string tab, tile;
        std::vector<std::string> items;
        std::string chosen;
        Request request;
    };
    const std::vector<Row> rows = {
        {"hidden", "NoExtras", with({"Move to Visible", "Move to Always Hidden"}),
         "Move to Always Hidden", Request::hiddenToAlwaysHidden},
        {"visible", "Sync 1 of 2", with({"Move to Hidden", "Move to Always Hidden"}),
         "Move to Hidden", Request::visibleToHidden},
        {"alwaysHidden", "Deep", with({"Move to Visible", "Move to Hidden"}), "Move to Hidden",
         Request::alwaysHiddenToHidden},
        // On All each icon by its own zone: the pinned one back to Visible.
        {"all", "Deep", with({"Move to Visible", "Move to Hidden"}), "Move to Visible",
         Request::alwaysHiddenToVisible},
        {"all", "NoExtras", with({"Move to Visible", "Move to Always Hidden"}), "Move to Visible",
         Request::hiddenToVisible},
        {"all", "Sync 2 of 2", with({"Move to Hidden", "Move to Always Hidden"}),
         "Move to Always Hidden", Request::visibleToAlwaysHidden},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tab + " " + r.tile);
        click(tab(r.tab));
        desktop.runFor(0.5);
        auto items = tile(r.tile).contextMenuItems();
        ASSERT_TRUE(items);
        EXPECT_EQ(*items, r.items);
        panel().host().closeMenus();
        moves->zoneMoves.clear();
        ASSERT_TRUE(tile(r.tile).chooseFromContextMenu(r.chosen));
        desktop.runFor(0.6);
        ASSERT_EQ(moves->zoneMoves.size(), 1u);
        EXPECT_EQ(moves->zoneMoves[0].request, r.request);
    }

    // Copy Icon ID puts the identity string on the pasteboard, a system item's unchanged.
    ASSERT_TRUE(tile("Deep").chooseFromContextMenu("Copy Icon ID"));
    EXPECT_EQ(platform::appkit::Pasteboard::general()->string(), kDeep);
    // Right-Click clicks the icon with the right button: its menu opens too.
    ASSERT_TRUE(tile("MenuOwner").chooseFromContextMenu("Right-Click"));
    EXPECT_TRUE(desktop.runUntil([&] { return item("menu.status").menuOpen; }, 10));
}

// ---- Groups
// ---------------------------------------------------------------------------------------

class IconPanelGroupsTest : public IconPanelTest {
  protected:
    IconPanelGroupsTest() : IconPanelTest(withSystemExtras()) {}
    const TovelinSettings::IconGroup* group(const std::string& name) {
        for (const auto& g : manager->settings.peek().iconGroups)
            if (g.name == name)
                return &g;
        return nullptr;
    }
    ui::NodeRef groupTab(const std::string& name) {
        return find(
            by::label(name).withKind(ui::NodeKind::button).within(by::type("BrowseGroupTabsView")));
    }
};

TEST_F(IconPanelGroupsTest, DroppedIconsAndSystemItemsJoinAGroupAndLeaveIt) {
    TovelinSettings::IconGroup work;
    work.name = "Work";
    stored.iconGroups = {work};
    launch();
    openPanel();
    ASSERT_TRUE(tile("Battery"));
    // The battery joins by its menu-extra identifier, an owner's icon by the owner.
    drag(tile("Battery"), groupTab("Work"));
    drag(tile("Deep"), groupTab("Work"));
    drag(tile("Deep"), groupTab("Work"));  // again: one entry
    ASSERT_TRUE(group("Work"));
    EXPECT_EQ(group("Work")->appBundleIds,
              (std::vector<std::string>{"com.apple.menuextra.battery", "com.example.deep"}));
    EXPECT_TRUE(moves->zoneMoves.empty());
    EXPECT_TRUE(moves->reorders.empty());

    // The group shows exactly its members, the battery among them; Wi-Fi of the same owner not.
    click(groupTab("Work"));
    desktop.runFor(0.2);
    EXPECT_TRUE(isSelected(groupTab("Work")));
    EXPECT_EQ(tileNames(), (std::multiset<std::string>{"Battery", "Deep"}));
    // In a group every tile's menu ends with its removal, which takes the same key out.
    auto items = tile("Battery").contextMenuItems();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->back(), "Remove from Group");
    panel().host().closeMenus();
    ASSERT_TRUE(tile("Battery").chooseFromContextMenu("Remove from Group"));
    desktop.runFor(0.1);
    EXPECT_EQ(group("Work")->appBundleIds, std::vector<std::string>{"com.example.deep"});
    EXPECT_EQ(tileNames(), std::multiset<std::string>{"Deep"});

    // A category while a group is chosen: the group wins; back to All, no menu entry.
    click(groupTab("All"));
    desktop.runFor(0.2);
    EXPECT_EQ(tiles().size(), kOwners.size() + 2);
    items = tile("Deep").contextMenuItems();
    ASSERT_TRUE(items);
    EXPECT_NE(items->back(), "Remove from Group");
    panel().host().closeMenus();
}

TEST_F(IconPanelGroupsTest, GroupsAreMadeTrimmedAndDeletedFromTheirTabs) {
    launch();
    openPanel();
    EXPECT_FALSE(find(by::kind(ui::NodeKind::divider).within(by::type("BrowseGroupTabsView"))));
    // "+ Custom" asks for a name; a blank one makes nothing, a padded one is trimmed.
    modals().push(platform::appkit::ModalAnswer::button("Create", "   "));
    click(find(by::text("+ Custom")));
    EXPECT_TRUE(manager->settings.peek().iconGroups.empty());
    modals().push(platform::appkit::ModalAnswer::button("Create", "  My  Tools "));
    click(find(by::text("+ Custom")));
    desktop.runFor(0.1);
    ASSERT_TRUE(group("My  Tools"));
    // The new group is chosen (and empty), after a divider.
    EXPECT_TRUE(find(by::kind(ui::NodeKind::divider).within(by::type("BrowseGroupTabsView"))));
    EXPECT_TRUE(isSelected(groupTab("My  Tools")));
    EXPECT_TRUE(tiles().empty());

    modals().push(platform::appkit::ModalAnswer::button("Create", "Errands"));
    click(find(by::text("+ Custom")));
    desktop.runFor(0.1);
    ASSERT_EQ(manager->settings.peek().iconGroups.size(), 2u);
    // Deleting the chosen group clears the choice; deleting another keeps it.
    ASSERT_TRUE(isSelected(groupTab("Errands")));
    ASSERT_TRUE(groupTab("My  Tools").chooseFromContextMenu("Delete Group"));
    desktop.runFor(0.1);
    EXPECT_FALSE(group("My  Tools"));
    EXPECT_TRUE(isSelected(groupTab("Errands")));
    ASSERT_TRUE(groupTab("Errands").chooseFromContextMenu("Delete Group"));
    desktop.runFor(0.1);
    EXPECT_TRUE(manager->settings.peek().iconGroups.empty());
    EXPECT_TRUE(isSelected(groupTab("All")));
    EXPECT_EQ(tiles().size(), kOwners.size() + 2);
}

TEST_F(IconPanelGroupsTest, TheFiftiethGroupIsTheLast) {
    for (int i = 0; i < 49; ++i) {
        TovelinSettings::IconGroup g;
        g.name = "Group " + std::to_string(i);
        stored.iconGroups.push_back(g);
    }
    launch();
    openPanel();
    modals().push(platform::appkit::ModalAnswer::button("Create", "Fiftieth"));
    click(find(by::text("+ Custom")));
    EXPECT_EQ(manager->settings.peek().iconGroups.size(), 50u);
    modals().push(platform::appkit::ModalAnswer::button("Create", "Fifty-first"));
    click(find(by::text("+ Custom")));
    EXPECT_EQ(manager->settings.peek().iconGroups.size(), 50u);
    EXPECT_FALSE(group("Fifty-first"));
}

// ---- The per-icon hotkey
// ----------------------------------------------------------------------------

TEST_F(IconPanelTest, TheHotkeySheetRecordsSavesAndRegistersTheApplicationsShortcut) {
    launch();
    openPanel();
    const std::string name = "iconHotkey-com.example.sync";
    auto recorder = [&] { return find(by::id("shortcutRecorder." + name)); };
    ASSERT_TRUE(tile("Sync 1 of 2").chooseFromContextMenu("Set Hotkey\u2026"));
    desktop.runFor(0.1);
    ASSERT_TRUE(find(by::text("Set hotkey")));
    EXPECT_EQ(recorder().text(), "Record Shortcut");
    // Keys go to the sheet, not to the panel's selection.
    EXPECT_EQ(selectedTile(), "");
    click(recorder());
    EXPECT_EQ(recorder().text(), "Press shortcut\u2026");
    key(40, "k", ModifierFlags::command | ModifierFlags::shift);
    EXPECT_EQ(recorder().text(), "\u21e7\u2318K");
    const auto& hotkeys = manager->settings.peek().iconHotkeys;
    ASSERT_TRUE(hotkeys.contains("com.example.sync"));
    EXPECT_EQ(hotkeys.at("com.example.sync").keyCode, 40);
    EXPECT_EQ(hotkeys.at("com.example.sync").modifiers,
              static_cast<std::uint32_t>(ModifierFlags::command | ModifierFlags::shift));
    EXPECT_EQ(IconHotkeysService::shared()->registeredShortcuts,
              std::set<std::string>{"com.example.sync"});
    EXPECT_TRUE(platform::system::ShortcutRegistry::current()->isRegistered(name));
    EXPECT_EQ(PersistenceService::shared()->loadSettings().value().iconHotkeys.size(), 1u);
    click(find(by::text("Done")));
    EXPECT_FALSE(find(by::text("Set hotkey")));

    // The other icon of the application shows the same shortcut; clearing it there clears both.
    ASSERT_TRUE(tile("Sync 2 of 2").chooseFromContextMenu("Set Hotkey\u2026"));
    desktop.runFor(0.1);
    EXPECT_EQ(recorder().text(), "\u21e7\u2318K");
    click(find(by::tooltip("Clear shortcut")));
    EXPECT_FALSE(manager->settings.peek().iconHotkeys.contains("com.example.sync"));
    EXPECT_TRUE(IconHotkeysService::shared()->registeredShortcuts.empty());
    EXPECT_FALSE(platform::system::ShortcutRegistry::current()->isRegistered(name));
    EXPECT_EQ(recorder().text(), "Record Shortcut");
    EXPECT_TRUE(key(36, "\r"));  // Return is Done
    desktop.runFor(0.1);
    EXPECT_FALSE(find(by::text("Set hotkey")));
}

// ---- The crowded lane
// ------------------------------------------------------------------------------

TEST_F(IconPanelTest, ACrowdedLaneOffersTheSecondMenuBarOncePerVersion) {
    launch();
    openPanel();
    const std::string toast = "The menu bar is getting crowded.";
    auto announce = [&](std::string extra) {
        // The two Sync icons (32 points with their gaps) in a lane of 50: crowded.
        platform::NotificationCenter::defaultCenter().post(
            MenuBarVisibilityWorkflow::kVisibleLaneCrowdingNotification, nullptr,
            {{"bundleID", "com.example.sync"},
             {"menuExtraID", std::move(extra)},
             {"separatorRightEdgeX", 100.0},
             {"visibleBoundaryX", 150.0}});
    };
    // A second announcement within 0.7 s replaces the first; the toast comes 0.7 s after it.
    announce("no-such-icon");
    desktop.runFor(0.4);
    announce("sync.a");
    desktop.runFor(0.6);
    EXPECT_FALSE(find(by::text(toast)));
    desktop.runFor(0.15);
    ASSERT_TRUE(find(by::text(toast)));
    // It goes by itself after 8 s, and this version never shows it again.
    desktop.runFor(8);
    EXPECT_FALSE(find(by::text(toast)));
    announce("sync.a");
    desktop.runFor(1);
    EXPECT_FALSE(find(by::text(toast)));

    // After an update: OK only dismisses; Enable turns the second menu bar on.
    ASSERT_TRUE(platform::UserDefaults::standard().set(kCrowdedVisibleHintVersionKey,
                                                       std::string("0.9-1")));
    announce("sync.b");
    desktop.runFor(0.8);
    ASSERT_TRUE(find(by::text(toast)));
    click(find(by::text("OK")));
    EXPECT_FALSE(find(by::text(toast)));
    EXPECT_FALSE(manager->settings.peek().useSecondMenuBar);
    ASSERT_TRUE(platform::UserDefaults::standard().set(kCrowdedVisibleHintVersionKey,
                                                       std::string("0.9-1")));
    manager->settings.modify([](TovelinSettings& s) { s.secondMenuBarShowVisible = false; });
    announce("sync.b");
    desktop.runFor(0.8);
    click(find(by::text("Enable")));
    desktop.runFor(0.5);
    EXPECT_TRUE(manager->settings.peek().useSecondMenuBar);
    EXPECT_TRUE(manager->settings.peek().secondMenuBarShowVisible);
    EXPECT_EQ(SearchWindowController::shared()->currentMode, SearchWindowMode::secondMenuBar);
    EXPECT_FALSE(find(by::text(toast)));
}

// ---- Permission
// ------------------------------------------------------------------------------------

TEST_F(IconPanelTest, LosingAccessibilityShowsThePromptAndRegainingItTheIcons) {
    launch();
    openPanel();
    auto world = platform::desktop::AccessibilityWorld::of(desktop.desktopPointer());
    world->setTrusted(false);
    desktop.runFor(3);
    EXPECT_TRUE(find(by::text("Grant Access")));
    EXPECT_TRUE(tiles().empty());
    EXPECT_EQ(footer(), "0 icons");
    // Becoming active without the permission changes nothing.
    platform::NotificationCenter::defaultCenter().post(
        platform::appkit::Application::didBecomeActiveNotification);
    desktop.runFor(0.5);
    EXPECT_TRUE(find(by::text("Grant Access")));

    world->setTrusted(true);
    desktop.runFor(3);
    EXPECT_FALSE(find(by::text("Grant Access")));
    EXPECT_EQ(tiles().size(), kOwners.size());

    // Try Again asks again and loads the icons the moment it is granted.
    world->setTrusted(false);
    desktop.runFor(3);
    ASSERT_TRUE(find(by::text("Try Again")));
    world->setTrusted(true);
    click(find(by::text("Try Again")));
    EXPECT_FALSE(find(by::text("Grant Access")));
    desktop.runFor(1);
    EXPECT_EQ(tiles().size(), kOwners.size());
}

// ---- Lifecycle
// ---------------------------------------------------------------------------------------

class IconPanelLifecycleTest : public IconPanelTest {
  protected:
    explicit IconPanelLifecycleTest(platform::desktop::Scenario s = panelOwners().build())
        : IconPanelTest(std::move(s)) {
        platform::Registry::install<SearchService>(counting);
    }
    void post(const char* name) { platform::NotificationCenter::defaultCenter().post(name); }
    std::shared_ptr<CountingSearchService> counting = std::make_shared<CountingSearchService>();
};

TEST_F(IconPanelLifecycleTest, MovesRefreshTheListsAndAFollowUpComesLater) {
    launch();
    openPanel();
    click(tab("hidden"));
    desktop.runFor(0.5);
    struct Row {
        const char* name;
        std::function<void()> act;
        double wait;
        int refreshes;
    };
    const std::vector<Row> rows = {
        {"a move finished", [&] { post(SearchWindowController::iconMoveDidFinishNotification); },
         0.3, 1},
        {"the icons changed",
         [&] { post(AccessibilityService::menuBarIconsDidChangeNotification); }, 0.3, 1},
        {"0.32 s after it, the follow-up", [] {}, 0.05, 1},
        {"the next mode change refreshes", [&] { click(tab("visible")); }, 0.5, 1},
        {"the one after reads the cache", [&] { click(tab("hidden")); }, 0.5, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int before = counting->refreshes;
        r.act();
        desktop.runFor(r.wait);
        EXPECT_EQ(counting->refreshes - before, r.refreshes);
    }
}

TEST_F(IconPanelLifecycleTest, OnlyTheLatestRefreshWritesTheList) {
    launch();
    openPanel();
    counting->lateExtra = RunningApp{};
    counting->lateExtra->bundleId = "com.example.gone";
    counting->lateExtra->name = "Gone";
    counting->delays = {0.5, 0};
    const int before = counting->refreshes;
    click(find(by::tooltip("Refresh")));
    click(find(by::tooltip("Refresh")));
    desktop.runFor(1);
    EXPECT_EQ(counting->refreshes - before, 2);
    EXPECT_EQ(tiles().size(), kOwners.size());
    EXPECT_FALSE(tile("Gone"));
}

TEST_F(IconPanelLifecycleTest, ATabChosenWhileARefreshRunsStillShowsItsIcons) {
    launch();
    openPanel();
    const auto hiddenOnDesktop = ownersIn(Section::hidden);
    ASSERT_TRUE(isSelected(tab("all")));
    // A rescan of the whole list, slow to answer; the Hidden tab is chosen before it does.
    counting->delays = {1};
    const int before = counting->refreshes;
    click(find(by::tooltip("Refresh")));
    click(tab("hidden"));
    EXPECT_EQ(tileNames(), hiddenOnDesktop);
    desktop.runFor(2);
    // Its answer holds no Hidden list: the tab keeps its icons, and they are read again.
    EXPECT_EQ(counting->refreshes - before, 2);
    EXPECT_EQ(tileNames(), hiddenOnDesktop);
    EXPECT_EQ(footer(), std::to_string(hiddenOnDesktop.size()) + " hidden");
}

TEST_F(IconPanelLifecycleTest, AMovingMarkerLastsFiveSecondsUnlessAnotherMoveStarts) {
    launch();
    openPanel();
    moves->moveTime = 60;  // no move ends by itself here
    auto spinner = [&](const std::string& identity) {
        return find(by::kind(ui::NodeKind::progress).within(by::explicitId(identity))).exists();
    };
    drag(tile("Deep"), tab("visible"));
    ASSERT_TRUE(spinner(kDeep));
    desktop.runFor(4.9);
    EXPECT_TRUE(spinner(kDeep));
    desktop.runFor(0.2);
    EXPECT_FALSE(spinner(kDeep));

    // A second move within the first one's 5 s keeps its own marker past them.
    drag(tile("Deep"), tab("visible"));
    desktop.runFor(4);
    drag(tile("NoExtras"), tab("visible"));
    desktop.runFor(1.5);
    EXPECT_TRUE(spinner("com.example.noextras"));
    // A move notification clears it at once.
    post(SearchWindowController::iconMoveDidFinishNotification);
    desktop.runFor(0.05);
    EXPECT_FALSE(spinner("com.example.noextras"));
}

/// Nothing stands in the visible part of the bar but the clock and Control Center.
class IconPanelStatesTest : public IconPanelLifecycleTest {
  protected:
    IconPanelStatesTest() : IconPanelLifecycleTest(browseOwners().build()) {}
};

TEST_F(IconPanelStatesTest, TheStatesComeInTheirOrder) {
    ASSERT_TRUE(platform::UserDefaults::standard().set(MenuBarSearchModel::kStoredModeKey,
                                                       std::string("visible")));
    auto world = platform::desktop::AccessibilityWorld::of(desktop.desktopPointer());
    stored.alwaysHiddenSectionEnabled = true;
    launch();
    // Without the permission the prompt comes first, even while a scan would run.
    world->setTrusted(false);
    desktop.runFor(1);
    counting->delays = {1, 1, 1};
    openPanel();
    EXPECT_TRUE(find(by::text("Grant Access")));
    EXPECT_EQ(footer(), "0 visible");

    // With it, and no icon to show, the scan shows until it ends with the empty state.
    world->setTrusted(true);
    desktop.runFor(0.6);
    EXPECT_TRUE(find(by::text("Scanning menu bar icons\u2026")));
    desktop.runFor(3);
    EXPECT_FALSE(find(by::text("Scanning menu bar icons\u2026")));
    EXPECT_TRUE(find(by::text("No visible icons")));
    EXPECT_EQ(footer(), "0 visible");

    // Icons that a filter does not match: the no-match state, then the grid.
    click(tab("hidden"));
    desktop.runFor(0.5);
    ASSERT_TRUE(find(by::id("browse.search")).replaceText("zzz"));
    desktop.runFor(0.2);
    EXPECT_TRUE(find(by::text("No matches for zzz")));
    EXPECT_EQ(footer(), "0 hidden");
    ASSERT_TRUE(find(by::id("browse.search")).replaceText(""));
    desktop.runFor(0.2);
    // Deep stands left of the always-hidden separator: not in this tab.
    EXPECT_EQ(tiles().size(), 8u);
    EXPECT_EQ(footer(), "8 hidden");
}

// ---- The second menu bar
// -----------------------------------------------------------------------------

TEST_F(IconPanelGroupsTest, TheSecondMenuBarsRowsAreNarrowedByTheSearch) {
    launch();
    SearchWindowController::shared()->show(SearchWindowMode::secondMenuBar, std::nullopt);
    desktop.runFor(1);
    auto row = [&](const std::string& title) {
        std::multiset<std::string> out;
        for (const auto& b : panel().findAll(
                 by::kind(ui::NodeKind::button).within(by::id("secondMenuBar.row." + title))))
            out.insert(b.label());
        return out;
    };
    // The Visible row shows every visible icon but the clock and Control Center.
    const std::multiset<std::string> visible = {"Battery", "Wi-Fi", "Sync 1 of 2", "Sync 2 of 2"};
    EXPECT_EQ(row("Visible"), visible);
    EXPECT_EQ(row("Hidden").size(), 9u);
    struct Row {
        std::string text;
        std::multiset<std::string> visible;
    };
    const std::vector<Row> rows = {{"wi", {"Wi-Fi"}}, {"WI", {"Wi-Fi"}}, {"", visible}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_TRUE(find(by::kind(ui::NodeKind::textField)).replaceText(r.text));
        desktop.runFor(0.2);
        EXPECT_EQ(row("Visible"), r.visible);
    }
}

// ---- Moves through the move engine
// --------------------------------------------------------------------

/// The panel's moves go to the real move queue and reorder workflow, which drag the icons in the
/// desktop's menu bar.
class IconPanelMoveTest : public IconPanelTest {
  protected:
    IconPanelMoveTest() : IconPanelTest(panelOwners().build(), false) {}

    /// Until the move the panel asked for has started and ended.
    void waitForMove() {
        auto& moves = manager->moveTaskCoordinator();
        ASSERT_TRUE(desktop.runUntil([&] { return moves.isMoveRunning(); }, 2));
        ASSERT_TRUE(desktop.runUntil([&] { return !moves.isMoveRunning(); }, 30));
    }
    /// The owners' items right of the always-hidden separator, left to right, as the desktop
    /// shows them.
    std::vector<std::string> shownOrder() {
        std::vector<std::pair<double, std::string>> at;
        for (const auto& [identifier, name] : kOwners)
            if (identifier != "deep.status" && onScreen(identifier))
                at.emplace_back(item(identifier).frame.minX(), identifier);
        std::sort(at.begin(), at.end());
        std::vector<std::string> out;
        for (const auto& [x, identifier] : at)
            out.push_back(identifier);
        return out;
    }
};

TEST_F(IconPanelMoveTest, ATileDraggedFromTheHiddenTabToTheVisibleTabComesIntoTheMenuBar) {
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    ASSERT_FALSE(onScreen("menu.status"));
    openPanel();
    click(tab("hidden"));
    desktop.runFor(0.5);
    ASSERT_TRUE(tile("MenuOwner"));

    drag(tile("MenuOwner"), tab("visible"));
    EXPECT_TRUE(find(by::kind(ui::NodeKind::progress).within(by::explicitId(kMenu))));
    waitForMove();

    // The move ended and the lists are read again: the tile leaves the Hidden tab with no marks
    // once the rescan (which waits out the hung owner) has answered.
    EXPECT_TRUE(desktop.runUntil([&] { return !tile("MenuOwner"); }, 15));
    EXPECT_FALSE(find(by::kind(ui::NodeKind::progress).within(by::type("BrowseAppGridView"))));
    click(tab("visible"));
    EXPECT_TRUE(desktop.runUntil([&] { return tile("MenuOwner").exists(); }, 15));
    EXPECT_FALSE(tile("MenuOwner").accessibilityValue());
    // On the desktop it stands right of the separator: shown while the others stay hidden.
    hideIcons();
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_TRUE(onScreen("menu.status"));
    EXPECT_FALSE(onScreen("window.status"));
}

TEST_F(IconPanelMoveTest, ATileDroppedOnItsNeighbourTradesPlacesWithItInTheMenuBar) {
    stored.autoRehide = false;
    launch();
    showIcons();
    desktop.runFor(1);
    auto rank = [&](const std::vector<std::string>& order, const std::string& identifier) {
        return std::find(order.begin(), order.end(), identifier) - order.begin();
    };
    const std::vector<std::string> before = shownOrder();
    ASSERT_EQ(rank(before, "menu.status"), rank(before, "window.status") + 1);
    openPanel();
    click(tab("hidden"));
    desktop.runFor(0.5);

    // WindowOwner, dropped on its right neighbour MenuOwner, goes after it.
    drag(tile("WindowOwner"), tile("MenuOwner"));
    waitForMove();
    desktop.runFor(1);
    std::vector<std::string> expected = before;
    std::swap(expected[rank(before, "window.status")], expected[rank(before, "menu.status")]);
    EXPECT_EQ(shownOrder(), expected);
    // The panel read the menu bar again: its tiles follow the new order.
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            const auto t = tiles();
            return rank(t, "MenuOwner") + 1 == rank(t, "WindowOwner");
        },
        15));
}

}  // namespace
}  // namespace tovelin::test
