// The state document for small desktops: screens and bars in event coordinates, every item's
// zone and face, other applications' windows back to front, open item menus, and the JSON shape
// the page reads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/appkit/StatusBar.h"
#include "platform/display/StateDocument.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Symbol.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::display {
namespace {

using test::ScenarioBuilder;
using test::TestDesktop;

// The result refers into `s`, so it is valid only as long as that state. A call on a temporary
// state must use or copy the result within the same expression.
const ItemView& itemWith(const DisplayState& s, desktop::ItemId id) {
    for (const auto& i : s.items)
        if (i.id == id)
            return i;
    // Static, so that the reference returned for a missing item stays valid. The failure is not
    // fatal, and the test goes on with a default view.
    static const ItemView none;
    ADD_FAILURE() << "no item " << id;
    return none;
}

TEST(StateDocument, ScreensBarsAndTheFrontApplicationsMenusInEventCoordinates) {
    // The builder measures y upwards from the laptop's bottom edge, while the state measures
    // downwards from its top. The second screen's top is at 200 + 1080 = 1280, and 982 - 1280
    // gives -298.
    TestDesktop d(ScenarioBuilder()
                      .laptop()
                      .screen({1512, 200, 1920, 1080})
                      .app("com.example.editor", "Editor")
                      .menus({"Editor", "File"})
                      .front());
    DisplayState s = readDesktop(d.desktop());
    ASSERT_EQ(s.screens.size(), 2u);
    const ScreenView& laptop = s.screens[0];
    EXPECT_EQ(laptop.frame, (Rect{0, 0, 1512, 982}));
    EXPECT_EQ(laptop.menuBar, (Rect{0, 0, 1512, 37}));
    EXPECT_TRUE(s.screens[1].menuBar.has_value());  // separate Spaces: a bar on every screen
    ASSERT_TRUE(laptop.housing.has_value());
    // The housing is centred in the bar: (1512 - 188) / 2 = 662.
    EXPECT_EQ(*laptop.housing, (Rect{662, 0, 188, 37}));
    EXPECT_TRUE(laptop.carriesItems);
    // The second screen is above the laptop's top edge by 298 points in event coordinates.
    EXPECT_EQ(s.screens[1].frame, (Rect{1512, -298, 1920, 1080}));
    // Both screens have a menu bar, but only the laptop's carries the status items here.
    EXPECT_FALSE(s.screens[1].carriesItems);

    EXPECT_EQ(s.frontName, "Editor");
    ASSERT_EQ(laptop.menus.size(), 3u);  // the system menu, then each title
    // The front application's menus are repeated on the second screen's bar.
    EXPECT_EQ(s.screens[1].menus.size(), 3u);
    EXPECT_EQ(laptop.menus[0].title, "");
    EXPECT_EQ(laptop.menus[1].title, "Editor");
    EXPECT_LE(laptop.menus[1].frame.maxX(), laptop.menus[2].frame.minX());
}

TEST(StateDocument, AFrontApplicationWithoutMenusLeavesTheSystemMenuAlone) {
    TestDesktop d(ScenarioBuilder().laptop().app("com.example.agent", "Agent").front());
    DisplayState s = readDesktop(d.desktop());
    ASSERT_EQ(s.screens.size(), 1u);
    ASSERT_EQ(s.screens[0].menus.size(), 1u);
    EXPECT_EQ(s.screens[0].menus[0].title, "");
    // The system menu is there whatever application is in front, and it takes the bar's full
    // height.
    EXPECT_EQ(s.screens[0].menus[0].frame, (Rect{12, 0, 30, 37}));
}

TEST(StateDocument, ItemsCarryTheirZoneAsTheDesktopSeesIt) {
    TestDesktop d(ScenarioBuilder()
                      .laptop()
                      .app("com.example.a", "Alpha")
                      .item("a.near", 30)
                      .app("com.example.w", "Wide")
                      .item("w.wide", 600)
                      .app("com.example.b", "Beta")
                      .item("b.far", 30)
                      .app("com.example.c", "Gamma")
                      .item("c.hidden", 30)
                      .hidden());
    // Items run leftwards from the bar's right end in the order they were added. Right of the
    // housing, from 850 to 1512, there are 662 points; the first two items take 630, so "b.far" no
    // longer fits clear of the housing.
    auto near = d.item("a.near"), far = d.item("b.far"), hidden = d.item("c.hidden");
    DisplayState before = readDesktop(d.desktop());
    EXPECT_EQ(itemWith(before, near).zone, ItemZone::onScreen);
    EXPECT_TRUE(itemWith(before, near).drawn);
    EXPECT_EQ(itemWith(before, far).zone, ItemZone::underHousing);
    // An item under the housing still has a view in the state; only `drawn` tells that it can't be
    // seen.
    EXPECT_FALSE(itemWith(before, far).drawn);
    EXPECT_EQ(itemWith(before, hidden).zone, ItemZone::hidden);

    // A separator-long item pushes everything left of it off the screen.
    d.desktop().setLength(near, 10000);
    // The desktop gets time to run after the length change, and the state is then read afresh.
    d.runFor(1);
    DisplayState after = readDesktop(d.desktop());
    EXPECT_EQ(itemWith(after, far).zone, ItemZone::pushedOff);
    EXPECT_FALSE(itemWith(after, far).drawn);
    // A right edge below 0 means the whole item is past the laptop's left edge, not just part of
    // it.
    EXPECT_LT(itemWith(after, far).frame.maxX(), 0);

    d.desktop().setSuppressed(near, true);
    // "a.near" is still 10000 points long here, yet it is reported as suppressed, and without
    // running the desktop in between.
    EXPECT_EQ(itemWith(readDesktop(d.desktop()), near).zone, ItemZone::suppressed);
}

TEST(StateDocument, OtherApplicationsItemsShowSymbolsTitlesOrTheStandIn) {
    desktop::StatusItemInfo wifi;
    wifi.identifier = "com.apple.menuextra.wifi";
    wifi.width = 28;
    desktop::StatusItemInfo temperature;
    temperature.title = "12°";
    temperature.width = 44;
    desktop::StatusItemInfo named;
    named.title = "DropSync";
    named.width = 26;
    desktop::StatusItemInfo blank;
    blank.width = 24;

    // The wifi item has no title; its identifier alone leads to the symbol.
    ItemFace f = faceOfOtherItem(wifi, "Control Center");
    EXPECT_EQ(f.kind, ItemFace::Kind::symbol);
    EXPECT_EQ(f.symbol, "wifi");
    f = faceOfOtherItem(temperature, "Weatherly");
    EXPECT_EQ(f.kind, ItemFace::Kind::text);
    EXPECT_EQ(f.text, "12°");
    f = faceOfOtherItem(named, "DropSync");
    // A title is not always shown as text: this one equals its application's name on an item 26
    // points wide, and only its first letter appears.
    EXPECT_EQ(f.kind, ItemFace::Kind::standIn);
    EXPECT_EQ(f.text, "D");
    // With neither title nor identifier, the letter comes from the owner's name and is
    // capitalised.
    EXPECT_EQ(faceOfOtherItem(blank, "keyvault").text, "K");
}

TEST(StateDocument, OurItemsShowWhatTheirButtonsShow) {
    TestDesktop d(ScenarioBuilder().laptop());
    auto item = appkit::StatusBar::system().statusItem(appkit::StatusItem::variableLength);
    auto button = item->button();
    button->setImage(SymbolRegistry::current()->image("eye.slash", "Hidden icons"));
    button->setTitle("3");
    button->setAlphaValue(0.5);
    DisplayState s = readDesktop(d.desktop());
    // The item was made through the shared status bar but is found on this test's desktop, under
    // the id that desktopItem() gives.
    const ItemView& ours = itemWith(s, item->desktopItem());
    EXPECT_TRUE(ours.ours);
    EXPECT_EQ(ours.face.kind, ItemFace::Kind::symbol);
    EXPECT_EQ(ours.face.symbol, "eye.slash");
    // The kind is symbol, yet the title is carried along, so a face can hold both a symbol and
    // text.
    EXPECT_EQ(ours.face.text, "3");
    EXPECT_EQ(ours.face.alpha, 0.5);

    // A bitmap image has no symbol name to report, so the face turns to kind image and carries the
    // pixels.
    button->setImage(Image(Bitmap::filled(18, 18, {0, 0, 0, 255})));
    button->setTitle("");
    // The face is copied out here because the state it belongs to is gone after this statement.
    ItemFace plain = itemWith(readDesktop(d.desktop()), item->desktopItem()).face;
    EXPECT_EQ(plain.kind, ItemFace::Kind::image);
    ASSERT_TRUE(plain.image);
    EXPECT_EQ(plain.image->bitmap().width, 18);
    button->setImage(std::nullopt);
    // With the image removed and the title already empty, nothing is left to show.
    EXPECT_EQ(itemWith(readDesktop(d.desktop()), item->desktopItem()).face.kind,
              ItemFace::Kind::none);
    // The status bar is shared, so the test takes its own item off again while the desktop still
    // exists.
    appkit::StatusBar::system().removeStatusItem(item);
}

TEST(StateDocument, WindowsBackToFrontItemMenusAndTheJsonThePageReads) {
    TestDesktop d(ScenarioBuilder()
                      .laptop()
                      .app("com.example.notes", "Notes")
                      .window({100, 100, 400, 300}, 0, "Back")
                      .window({150, 150, 400, 300}, 3, "Front")
                      .item("notes.menu", 26));
    auto item = d.item("notes.menu");
    // The click opens the item's menu, which the itemMenus checks below depend on.
    ASSERT_TRUE(d.desktop().clickStatusItem(item, {}));
    Logger{"com.tovelin.app", "Display"}.log(LogLevel::info, "hello %s", "there");

    DisplayState s = readDesktop(d.desktop());
    // The caller puts the log into the state, here at most the last five entries, with the newest
    // at the end.
    s.log = logTail(5);
    ASSERT_EQ(s.windows.size(), 2u);
    EXPECT_EQ(s.windows[0].title, "Back");
    EXPECT_EQ(s.windows[1].title, "Front");
    // The frame is flipped into event coordinates: 982 - (100 + 300) = 582.
    EXPECT_EQ(s.windows[0].frame, (Rect{100, 582, 400, 300}));
    EXPECT_TRUE(s.windows[0].titled);
    // Having a title does not make a window titled: "Front" has one and still reports false.
    EXPECT_FALSE(s.windows[1].titled);
    ASSERT_EQ(s.itemMenus.size(), 1u);
    EXPECT_EQ(s.itemMenus[0].item, item);

    ImageEncoder images;
    nlohmann::json j = toJson(s, images);
    // Keys are tested with contains() because indexing a missing key of a non-const json object
    // would add it as null.
    for (const char* key : {"desktop", "screens", "pointer", "front", "items", "itemMenus",
                            "windows", "modal", "log"})
        EXPECT_TRUE(j.contains(key)) << key;
    const auto& first = j["items"][0];
    for (const char* key : {"id", "owner", "ownerName", "ours", "title", "frame", "zone", "drawn",
                            "position", "face"})
        EXPECT_TRUE(first.contains(key)) << key;
    EXPECT_EQ(j["screens"][0]["menuBar"], nlohmann::json::array({0, 0, 1512, 37}));
    EXPECT_EQ(j["windows"][1]["title"], "Front");
    EXPECT_EQ(j["windows"][1]["ignoresMouse"], false);
    // Without a modal the key is still present and holds null.
    EXPECT_TRUE(j["modal"].is_null());
    ASSERT_FALSE(j["log"].empty());
    EXPECT_EQ(j["log"].back()["message"], "hello there");
}

TEST(DrawnKeyEquivalent, ReadsAsAMacsMenuDrawsIt) {
    struct Row {
        const char* given;
        const char* drawn;
    };
    // A capital letter stands for Shift, so "⌘Q" is drawn "⇧⌘Q" while "⌘q" is drawn "⌘Q".
    // Modifiers are put in a fixed order whatever order they came in, as "⌘⌃f" shows. Return,
    // escape and delete characters become their signs, a space becomes a word, and digits,
    // punctuation and the empty string stay as they are.
    const Row rows[] = {
        {"⌘q", "⌘Q"},    {"⌘,", "⌘,"},     {"⌘Q", "⇧⌘Q"}, {"⌥⌘i", "⌥⌘I"},
        {"⇧⌘a", "⇧⌘A"},  {"⌘⌃f", "⌃⌘F"},   {"⌘\r", "⌘↩"}, {"⌘\x1b", "⌘⎋"},
        {"⌘\x7f", "⌘⌫"}, {"⌃ ", "⌃Space"}, {"⌘1", "⌘1"},  {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        EXPECT_EQ(drawnKeyEquivalent(row.given), row.drawn);
    }
}

}  // namespace
}  // namespace tovelin::platform::display
