// How the menu bar changes as a Mac's does: every layout change settles over the scenario's settle
// time, the bar stays packed, items carry AppKit's default autosave names, and what the status
// bar stores under them (positions, visibility) outlives an item, its application and a restart.
#include <gtest/gtest.h>

#include "TwoAppsLaptop.h"
#include "platform/appkit/StatusBar.h"
#include "platform/ax/Element.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestDesktop.h"

namespace tovelin::platform {
namespace {

using appkit::StatusBar;
using appkit::StatusItem;
using desktop::ApplicationSpec;
using desktop::ItemId;
using desktop::StatusItemSpec;
using test::ScenarioBuilder;
using test::TestDesktop;

ApplicationSpec syncApplication() {
    ApplicationSpec app;
    app.id = "com.example.sync";
    app.bundleIdentifier = "com.example.sync";
    app.name = "sync";
    return app;
}

StatusItemSpec syncIcon() {
    StatusItemSpec icon;
    icon.identifier = "sync.status";
    icon.width = 26;
    return icon;
}

TEST(LayoutChanges, EveryChangeSettlesOverTheScenariosSettleTime) {
    using Kept = std::shared_ptr<StatusItem>;  // an item a change makes, kept while it settles
    struct Row {
        const char* name;
        std::function<Kept(TestDesktop&, StatusItem& separator)> change;
    } rows[] = {
        {"a length",
         [](TestDesktop&, StatusItem& s) {
             s.setLength(100);
             return Kept{};
         }},
        {"content that widens a variable-length item",
         [](TestDesktop&, StatusItem& s) {
             s.setLength(StatusItem::variableLength);
             s.button()->setTitle("a longer title");
             return Kept{};
         }},
        {"an item hidden",
         [](TestDesktop&, StatusItem& s) {
             s.setVisible(false);
             return Kept{};
         }},
        {"an item suppressed by the system",
         [](TestDesktop& d, StatusItem& s) {
             d.desktop().setSuppressed(s.desktopItem(), true);
             return Kept{};
         }},
        {"an application quitting",
         [](TestDesktop& d, StatusItem&) {
             d.desktop().quit(d.pid("com.example.sync"));
             return Kept{};
         }},
        {"an application launching",
         [](TestDesktop& d, StatusItem&) {
             ApplicationSpec app;
             app.id = "com.example.new";
             app.bundleIdentifier = "com.example.new";
             StatusItemSpec icon;
             icon.width = 40;
             d.desktop().launch(app, {icon});
             return Kept{};
         }},
        {"a recreation, a little wider",
         [](TestDesktop& d, StatusItem& s) {
             d.desktop().removeStatusItem(s.desktopItem());
             auto again = StatusBar::system().statusItem(60);
             again->setAutosaveName(kSeparatorName);
             return again;
         }},
        {"a screen change",
         [](TestDesktop& d, StatusItem&) {
             d.desktop().setScreenFrame(1, {0, 0, 1728, 1117});
             return Kept{};
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestDesktop d(laptopWithTwoApps(0.2));
        auto separator = StatusBar::system().statusItem(20);
        separator->setAutosaveName(kSeparatorName);
        d.runFor(0.2);
        ItemId note = d.item("note.menu");
        Rect before = d.info(note).frame;
        auto info = d.info(note);
        ax::Element element(ax::Element::Kind::statusItem, info.owner, note);

        Kept kept = row.change(d, *separator);
        Rect target = d.info(note).targetFrame;
        ASSERT_NE(target, before);
        EXPECT_EQ(d.info(note).frame, before);  // nothing has moved yet
        d.runFor(0.1);
        Rect halfway = d.info(note).frame;
        EXPECT_TRUE(d.info(note).isSettling);
        EXPECT_DOUBLE_EQ(halfway.minX(), (before.minX() + target.minX()) / 2);
        // The window list and Accessibility see the same frame in motion.
        EXPECT_EQ(*element.copyAttributeValue("AXPosition")->asPoint(),
                  d.desktop().toEventRect(halfway).origin);
        for (const auto& w : d.desktop().windowList(false, true)) {
            if (w.statusItem == note) {
                EXPECT_EQ(w.bounds, d.desktop().toEventRect(halfway));
            }
        }
        d.runFor(0.1);
        EXPECT_EQ(d.info(note).frame, target);
        EXPECT_FALSE(d.info(note).isSettling);
    }
}

TEST(LayoutChanges, NeighboursCloseRanksAfterADrag) {
    TestDesktop d(laptopWithTwoApps());
    auto separator = StatusBar::system().statusItem(20);
    separator->setAutosaveName(kSeparatorName);
    d.runFor(0.04);
    ItemId sync = d.item("sync.status"), note = d.item("note.menu");
    // Our separator dropped left of the note icon: sync, note, separator.
    Rect noteSlot = d.info(note).frame;
    ASSERT_TRUE(d.desktop()
                    .dropStatusItem(separator->desktopItem(),
                                    d.desktop().toEventPoint({noteSlot.minX() - 4, 970}))
                    .moved);
    d.runFor(0.04);
    Rect separatorFrame = separator->button()->window()->frame();
    // The stored position is the distance from the right edge when it was written.
    EXPECT_EQ(UserDefaults::standard().doubleValue(std::string("NSStatusItem Preferred Position ") +
                                                   kSeparatorName),
              1512 - separatorFrame.maxX());

    // Sync quits: the icons to its left move right by its width and a gap, leaving no hole.
    Rect noteBefore = d.info(note).frame;
    d.desktop().quit(d.pid("com.example.sync"));
    d.runFor(0.04);
    EXPECT_FALSE(d.desktop().statusItem(sync));
    EXPECT_EQ(d.info(note).frame.maxX(), noteBefore.maxX() + 26 + 8);
    EXPECT_EQ(separator->button()->window()->frame().maxX(), separatorFrame.maxX() + 26 + 8);
    // The note icon shrinks: the separator moves right by what it freed.
    Rect separatorBefore = separator->button()->window()->frame();
    d.desktop().setLength(note, 20);
    d.runFor(0.04);
    EXPECT_EQ(separator->button()->window()->frame().maxX(), separatorBefore.maxX() + 10);
}

TEST(DefaultNames, ItemsWithoutANameGetTheirOwnersDefaultOnes) {
    TestDesktop d(ScenarioBuilder()
                      .laptop()
                      .app("com.example.pair")
                      .item("pair.first", 24)
                      .item("pair.second", 24)
                      .autosave("PairSecond"));
    auto first = d.info(d.item("pair.first")), second = d.info(d.item("pair.second"));
    EXPECT_EQ(first.autosaveName, "Item-0");
    EXPECT_TRUE(first.hasDefaultAutosaveName);
    EXPECT_EQ(second.autosaveName, "PairSecond");
    EXPECT_FALSE(second.hasDefaultAutosaveName);
    // Ours count on their own: the process's first item, then its second.
    auto one = StatusBar::system().statusItem(20);
    auto two = StatusBar::system().statusItem(20);
    EXPECT_EQ(one->autosaveName(), "Item-0");
    EXPECT_EQ(two->autosaveName(), "Item-1");
    two->setAutosaveName(std::string("Named"));
    EXPECT_EQ(two->autosaveName(), "Named");
    // The scenario's arrangement sits in the owner's domain under those names.
    EXPECT_TRUE(d.desktop().preferences()->applicationValue(
        "com.example.pair", "NSStatusItem Preferred Position Item-0"));
}

TEST(DefaultNames, ARelaunchWhileIconsAreHiddenBringsTheIconBackWhereItWas) {
    TestDesktop d(laptopWithTwoApps());
    // Our separator right of both icons, made long: the icons stand off the screen.
    (void)UserDefaults::standard().set(
        std::string("NSStatusItem Preferred Position ") + kSeparatorName, 1.0);
    auto separator = StatusBar::system().statusItem(20);
    separator->setAutosaveName(kSeparatorName);
    separator->setLength(10000);
    d.runFor(0.04);
    ASSERT_LT(d.info(d.item("sync.status")).frame.maxX(), 0);

    // Sync quits and comes back with the same icon, nameless as before: under its default name
    // it takes its stored place again, left of the separator, still hidden.
    d.desktop().quit(d.pid("com.example.sync"));
    d.desktop().launch(syncApplication(), {syncIcon()});
    d.runFor(0.04);
    auto back = d.info(d.item("sync.status"));
    EXPECT_EQ(back.autosaveName, "Item-0");
    EXPECT_LT(back.frame.maxX(), 0);
    EXPECT_LT(back.frame.maxX(), separator->button()->window()->frame().minX());
}

TEST(Visibility, HidingAndShowingWriteUnderTheAutosaveName) {
    TestDesktop d(laptopWithTwoApps());
    UserDefaults defaults = UserDefaults::standard();
    const std::string visible = std::string("NSStatusItem Visible ") + kSeparatorName;
    const std::string visibleCC = std::string("NSStatusItem VisibleCC ") + kSeparatorName;
    auto separator = StatusBar::system().statusItem(20);
    separator->setAutosaveName(kSeparatorName);

    separator->setVisible(false);
    EXPECT_EQ(defaults.boolean(visible), false);
    EXPECT_EQ(defaults.boolean(visibleCC), false);
    ASSERT_TRUE(defaults.object(visible));
    // A new item under that name starts hidden.
    auto again = StatusBar::system().statusItem(20);
    again->setAutosaveName(kSeparatorName);
    EXPECT_FALSE(again->isVisible());
    // Showing it takes the keys away.
    again->setVisible(true);
    EXPECT_FALSE(defaults.object(visible));
    EXPECT_FALSE(defaults.object(visibleCC));

    // Another application's item writes its own domain, under its default name.
    ItemId note = d.item("note.menu");
    d.desktop().setVisible(note, false);
    auto stored = d.desktop().preferences()->applicationValue("com.example.note",
                                                              "NSStatusItem Visible Item-0");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->asBoolAllowingText(), false);
}

TEST(Persistence, OtherApplicationsDomainsOutliveARestartInTheDesktopsFolder) {
    TestDesktop d;
    const std::string folder = d.context().desktopRoot + "/Library/Preferences";
    auto scenario = laptopWithTwoApps().build();
    Rect dropped;
    {
        auto first =
            desktop::Desktop::make(scenario, {desktop::makeSystemStatusItemPreferences(folder)});
        ItemId sync = *first->findStatusItem("sync.status");
        ItemId note = *first->findStatusItem("note.menu");
        // The sync icon goes left of the note icon; the note icon is hidden.
        Rect noteSlot = first->statusItem(note)->frame;
        ASSERT_TRUE(
            first->dropStatusItem(sync, first->toEventPoint({noteSlot.minX() - 4, 970})).moved);
        dropped = first->statusItem(sync)->targetFrame;
        first->setVisible(note, false);
    }
    EXPECT_TRUE(FileSystem::current()->fileExists(folder + "/com.example.sync.plist"));
    auto second =
        desktop::Desktop::make(scenario, {desktop::makeSystemStatusItemPreferences(folder)});
    auto sync = second->statusItem(*second->findStatusItem("sync.status"));
    auto note = second->statusItem(*second->findStatusItem("note.menu"));
    EXPECT_FALSE(note->visible);
    // With the note icon hidden the sync icon closes up, in the order it was dropped in.
    EXPECT_EQ(*sync->sortKey, 1512 - dropped.maxX());
    EXPECT_FALSE(sync->isSettling);  // a desktop starts settled

    // Kept in memory, nothing outlives the desktop.
    auto fresh = desktop::Desktop::make(scenario, {desktop::makeSystemStatusItemPreferences()});
    EXPECT_TRUE(fresh->statusItem(*fresh->findStatusItem("note.menu"))->visible);
}

}  // namespace
}  // namespace tovelin::platform
