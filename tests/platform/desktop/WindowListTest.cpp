// The window server's list, as the system reads it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/appkit/StatusBar.h"
#include "platform/system/WindowList.h"
#include "support/TestDesktop.h"

namespace tovelin::platform {
namespace {

using system::copyWindowInfo;
namespace WindowKey = system::WindowKey;
using desktop::ItemId;
namespace Option = system::WindowListOption;
using test::TestDesktop;

const PropertyList* entryOf(const PropertyList& list, int number) {
    for (const auto& e : *list.ifArray())
        if (e.find(WindowKey::number)->asInt() == number)
            return &e;
    return nullptr;
}

Rect boundsOf(const PropertyList& entry) {
    const PropertyList& b = *entry.find(WindowKey::bounds);
    return {*b.find("X")->asDouble(), *b.find("Y")->asDouble(), *b.find("Width")->asDouble(),
            *b.find("Height")->asDouble()};
}

TEST(WindowList, DefaultDesktopEntriesOfEveryKind) {
    TestDesktop d(desktop::Scenario::defaultDesktop());
    auto all = copyWindowInfo(Option::all);
    ASSERT_TRUE(all && all->ifArray());
    auto items = d.desktop().statusItems();
    // Every menu-bar item has a layer-25 window with its bounds in top-left coordinates; the
    // window-only icon is there like the others.
    ItemId legacy = 0;
    for (const auto& i : items)
        if (i.title == "LegacyTray")
            legacy = i.id;
    ASSERT_NE(legacy, 0u);
    auto legacyInfo = d.info(legacy);
    const PropertyList* entry = entryOf(*all, static_cast<int>(legacyInfo.windowNumber));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->find(WindowKey::layer)->asInt(), 25);
    EXPECT_EQ(entry->find(WindowKey::ownerName)->asString(), "LegacyTray");
    EXPECT_EQ(boundsOf(*entry), d.desktop().toEventRect(legacyInfo.frame));
    EXPECT_LE(boundsOf(*entry).width(), 500);

    // The top-bar host's bar: full width, at the top, 20 to 40 high.
    bool foundBar = false;
    for (const auto& e : *all->ifArray()) {
        if (e.find(WindowKey::ownerName)->asString() != "TopBar")
            continue;
        Rect b = boundsOf(e);
        foundBar = b.width() == 1512 && b.minY() <= 1 && b.height() >= 20 && b.height() <= 40;
    }
    EXPECT_TRUE(foundBar);

    // Front to back: the status windows come before the Dock, the Dock before ordinary windows.
    std::vector<std::int64_t> layers;
    for (const auto& e : *all->ifArray())
        layers.push_back(*e.find(WindowKey::layer)->asInt());
    EXPECT_TRUE(std::is_sorted(layers.rbegin(), layers.rend()));
    // The desktop picture is a desktop element.
    auto withoutDesktop = copyWindowInfo(Option::excludeDesktopElements);
    EXPECT_EQ(withoutDesktop->ifArray()->size() + 1, all->ifArray()->size());
}

TEST(WindowList, OccludedItemsAreOffScreenButKeepTheirBounds) {
    // One icon under the camera housing (662..850), one behind the front application's menus
    // (up to x 358), one clear; wide icons between them fill the bar, which packs without holes.
    TestDesktop d(test::ScenarioBuilder()
                      .laptop()
                      .app("com.example.editor")
                      .menus({"Editor", "File", "Edit", "View", "Window", "Help"})
                      .front()
                      .app("com.example.a")
                      .item("clear", 24)    // 1324..1348
                      .item("filler", 528)  // 788..1316
                      .app("com.example.b")
                      .item("housing", 24)   // 756..780
                      .item("filler2", 540)  // 208..748
                      .app("com.example.c")
                      .item("menus", 24));  // 176..200
    struct Row {
        const char* identifier;
        bool onScreen;
    } rows[] = {{"clear", true}, {"housing", false}, {"menus", false}};
    auto onScreen = copyWindowInfo(Option::onScreenOnly | Option::excludeDesktopElements);
    auto all = copyWindowInfo(Option::all);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.identifier);
        auto info = d.info(d.item(row.identifier));
        EXPECT_EQ(info.occluded, !row.onScreen);
        int number = static_cast<int>(info.windowNumber);
        EXPECT_EQ(entryOf(*onScreen, number) != nullptr, row.onScreen);
        ASSERT_TRUE(entryOf(*all, number));
        EXPECT_EQ(boundsOf(*entryOf(*all, number)).width(), 24);
        EXPECT_EQ(boundsOf(*entryOf(*all, number)).minY(), 0);
        // Hit-testing and clicks pass it by.
        Point centre = d.desktop().toEventPoint(info.frame.center());
        EXPECT_EQ(d.desktop().statusItemAt(centre).has_value(), row.onScreen);
        EXPECT_EQ(d.desktop().clickStatusItem(info.id, {}), row.onScreen);
    }
}

TEST(WindowList, TheSystemMenuCutsOffAStretchedItemWhenTheFrontApplicationHasNoMenus) {
    // A display without a housing, the front application without menus of its own (an
    // accessory): an item stretched past the left edge, as a hiding separator is, still meets the
    // system menu there, so it is off-screen and the empty bar left of the icons is nobody's item.
    TestDesktop d(test::ScenarioBuilder()
                      .screen({0, 0, 1920, 1080})
                      .app("com.example.accessory")
                      .front()
                      .app("com.example.wide")
                      .item("stretched", 10000)
                      .app("com.example.clear")
                      .item("clear", 24));
    const desktop::Pid front = d.pid("com.example.accessory");
    ASSERT_EQ(d.desktop().frontmostPid(), front);
    ASSERT_TRUE(d.desktop().process(front)->menus.empty());
    auto stretched = d.info(d.item("stretched"));
    EXPECT_TRUE(stretched.occluded);
    EXPECT_FALSE(stretched.onScreen);
    EXPECT_FALSE(d.desktop().statusItemAt({300, 6}).has_value());
    EXPECT_FALSE(d.info(d.item("clear")).occluded);
}

TEST(WindowList, FaultsOnDemand) {
    TestDesktop d(test::ScenarioBuilder().laptop());
    auto item = appkit::StatusBar::system().statusItem(20);
    int number = item->button()->window()->windowNumber();
    d.desktop().setWindowInfoOverride(number, WindowKey::ownerPID, PropertyList("not a pid"));
    d.desktop().setWindowInfoOverride(number, WindowKey::layer, std::nullopt);
    auto list = copyWindowInfo(Option::onScreenOnly);
    const PropertyList* entry = entryOf(*list, number);
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->find(WindowKey::ownerPID)->asInt());
    EXPECT_FALSE(entry->find(WindowKey::layer));

    d.desktop().setWindowListFault(desktop::WindowListFault::fails);
    EXPECT_FALSE(copyWindowInfo(Option::all));
    d.desktop().setWindowListFault(desktop::WindowListFault::notAList);
    auto odd = copyWindowInfo(Option::all);
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->ifArray());
}

// The entries a scan reads are what the dictionaries read: for every window of the default desktop,
// under each option, and for a window whose keys were replaced, removed or mistyped.
TEST(WindowList, EntriesReadAsTheDictionariesRead) {
    TestDesktop d(desktop::Scenario::defaultDesktop());
    auto item = appkit::StatusBar::system().statusItem(20);
    int number = item->button()->window()->windowNumber();
    d.desktop().setWindowInfoOverride(number, WindowKey::ownerPID, PropertyList("not a pid"));
    d.desktop().setWindowInfoOverride(number, WindowKey::layer, PropertyList(24.5));
    d.desktop().setWindowInfoOverride(number, WindowKey::alpha, std::nullopt);
    d.desktop().setWindowInfoOverride(
        number, WindowKey::bounds,
        PropertyList(PropertyList::Dictionary{{"X", PropertyList(3.0)}, {"Y", PropertyList("0")}}));
    auto same = [](const system::WindowListEntry& a, const system::WindowListEntry& b) {
        return a.ownerPID == b.ownerPID && a.layer == b.layer && a.alpha == b.alpha && a.x == b.x &&
               a.y == b.y && a.width == b.width && a.height == b.height;
    };
    for (std::uint32_t options :
         {Option::all, Option::onScreenOnly, Option::excludeDesktopElements}) {
        SCOPED_TRACE(options);
        auto list = copyWindowInfo(options);
        auto entries = system::copyWindowListEntries(options);
        ASSERT_TRUE(list && list->ifArray() && entries);
        ASSERT_EQ(entries->size(), list->ifArray()->size());
        for (std::size_t i = 0; i < entries->size(); ++i)
            EXPECT_TRUE(same((*entries)[i], system::windowListEntry((*list->ifArray())[i]))) << i;
    }
    auto entries = system::copyWindowListEntries(Option::all);
    auto replaced = std::find_if(entries->begin(), entries->end(),
                                 [](const auto& e) { return !e.ownerPID && e.x == 3.0; });
    ASSERT_NE(replaced, entries->end());
    EXPECT_FALSE(replaced->layer);
    EXPECT_FALSE(replaced->alpha);
    EXPECT_FALSE(replaced->y);

    for (auto fault : {desktop::WindowListFault::fails, desktop::WindowListFault::notAList}) {
        d.desktop().setWindowListFault(fault);
        EXPECT_FALSE(system::copyWindowListEntries(Option::all));
    }
}

TEST(WindowList, ListsRelativeToAWindow) {
    TestDesktop d(test::ScenarioBuilder()
                      .laptop()
                      .app("com.example.w")
                      .window({100, 100, 400, 300}, 0, "back")
                      .window({120, 120, 400, 300}, 3, "front"));
    auto all = copyWindowInfo(Option::onScreenOnly);
    ASSERT_GE(all->ifArray()->size(), 4u);
    int front = 0;
    for (const auto& e : *all->ifArray())
        if (e.find(WindowKey::name) && e.find(WindowKey::name)->asString() == "front")
            front = static_cast<int>(*e.find(WindowKey::number)->asInt());
    auto below = copyWindowInfo(Option::onScreenBelowWindow, static_cast<std::uint32_t>(front));
    ASSERT_EQ(below->ifArray()->size(), 1u);
    EXPECT_EQ(below->ifArray()->front().find(WindowKey::name)->asString(), "back");
    auto including = copyWindowInfo(Option::includingWindow, static_cast<std::uint32_t>(front));
    EXPECT_EQ(including->ifArray()->size(), 1u);
}

}  // namespace
}  // namespace tovelin::platform
