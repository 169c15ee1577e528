// A tile's click as a person makes it in the browse window, judged by the desktop: the press
// lands on the tile's own icon and opens its menu, on whichever display the icons stand; a tile
// whose icon no click can reach (its application quit, it sits under the camera housing) says so
// at once and presses nothing; one the front application's menus cover is reached once the menus
// have left the bar.
#include <gtest/gtest.h>

#include "BrowseDesktop.h"
#include "PanelFakes.h"
#include "browse/SearchService.h"
#include "browse/SearchWindowController.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/desktop/InputWorld.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/Inspector.h"

namespace tovelin::test {
namespace {

namespace ui = platform::ui;
namespace by = ui::by;
using platform::desktop::InputWorld;
using platform::desktop::ItemId;
using platform::events::EventType;

class TileClickTest : public BrowseDesktopTest {
  protected:
    explicit TileClickTest(platform::desktop::Scenario s = browseOwners().build())
        : BrowseDesktopTest(std::move(s)) {
        standInForMoves(services, moves);
    }
    std::shared_ptr<InputWorld> input() { return InputWorld::of(desktop.desktopPointer()); }
    /// What the synthesized presses posted since the last clear landed on (0: nothing there).
    std::vector<ItemId> presses() {
        std::vector<ItemId> out;
        for (const auto& posted : input()->postedEvents()) {
            const EventType type = posted.event.type;
            if (type == EventType::leftMouseDown || type == EventType::rightMouseDown)
                out.push_back(desktop.desktop().statusItemAt(posted.event.location).value_or(0));
        }
        return out;
    }
    /// The Icon Panel on its Hidden tab, with nothing posted yet.
    void openHiddenTab() {
        openBrowseWindow(SearchWindowMode::findIcon);
        click(browseView().find(by::id("browse.mode.hidden")));
        desktop.runFor(0.5);
        input()->clearPostedEvents();
    }
    ui::NodeRef panelTile(const std::string& label) {
        return browseView().find(
            by::label(label).withKind(ui::NodeKind::button).within(by::type("BrowseAppGridView")));
    }
    /// Clicks the tile and waits until the activation it started has ended.
    void clickTile(const std::string& label) {
        const auto before = SearchService::shared()->lastActivationDiagnostics;
        click(panelTile(label));
        EXPECT_TRUE(desktop.runUntil(
            [&] { return SearchService::shared()->lastActivationDiagnostics != before; }, 10));
    }
    std::string noticeText() {
        auto text = browseView().find(by::id("browse.tileNotice.text"));
        return text.exists() ? text.text() : "";
    }

    std::shared_ptr<RecordedMoves> moves = std::make_shared<RecordedMoves>();
};

// ---- Two displays -------------------------------------------------------------------------------

struct Arrangement {
    const char* name;
    platform::Rect second;  // the AppKit frame of the display beside the laptop
};

class TwoDisplaysTest : public TileClickTest, public ::testing::WithParamInterface<Arrangement> {
  protected:
    TwoDisplaysTest() : TileClickTest(withSecondDisplay(GetParam().second)) {}
    static platform::desktop::Scenario withSecondDisplay(platform::Rect frame) {
        ScenarioBuilder b = browseOwners();
        b.screen(frame, 2);
        return b.build();
    }
};

// Whichever display carries the icons, a tile's click presses its own icon there, opens its menu
// and leaves the icons on that display.
TEST_P(TwoDisplaysTest, EachDisplaysTileOpensItsOwnIconsMenu) {
    launch();
    for (std::uint32_t display : {2u, 1u}) {
        SCOPED_TRACE("icons on display " + std::to_string(display));
        // The person works on that display: its window is the key one, its menu bar the active.
        desktop.desktop().setMainScreen(display);
        desktop.runFor(2);
        hideIcons();
        ASSERT_FALSE(onScreen("menu.status"));
        ASSERT_FALSE(item("menu.status").menuOpen);
        openHiddenTab();

        clickTile("MenuOwner");
        EXPECT_TRUE(item("menu.status").menuOpen);
        const auto pressed = presses();
        EXPECT_FALSE(pressed.empty());
        for (ItemId id : pressed)
            EXPECT_EQ(id, item("menu.status").id);
        EXPECT_EQ(desktop.desktop().statusItemScreen()->spec.displayID, display);
        EXPECT_FALSE(item("window.status").menuOpen);
        desktop.desktop().closeMenus();
        SearchWindowController::shared()->close(true);
        desktop.runFor(16);
    }
}

INSTANTIATE_TEST_SUITE_P(Arrangements, TwoDisplaysTest,
                         ::testing::Values(Arrangement{"above", {36, 982, 1440, 900}},
                                           Arrangement{"below", {-204, -1080, 1920, 1080}},
                                           Arrangement{"left", {-1920, 0, 1920, 1080}},
                                           Arrangement{"right", {1512, 0, 1920, 1200}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Icons no click reaches ---------------------------------------------------------------------

// The application quit after its tile was drawn: its neighbour has moved into its place, and the
// tile presses nothing there, says the application is not running and offers no move; the item
// cache has let go of the application's icon.
TEST_F(TileClickTest, AQuitApplicationsTileClicksNothingAndSaysSo) {
    launch();
    openHiddenTab();
    const ui::NodeRef tile = panelTile("MenuOwner");
    ASSERT_TRUE(tile.exists());
    ASSERT_TRUE(desktop.desktop().quit(desktop.pid("com.example.menu")));
    clickTile("MenuOwner");
    EXPECT_TRUE(presses().empty());
    EXPECT_FALSE(item("window.status").menuOpen);
    EXPECT_EQ(noticeText(), "MenuOwner is not running, so there is no icon to click.");
    EXPECT_FALSE(browseView().find(by::text("Move to Visible")).exists());
    EXPECT_EQ(state(), HidingState::hidden);  // nothing was revealed for it
    for (const auto& cached : AccessibilityService::shared()->menuBarItemCache)
        EXPECT_NE(cached.app.bundleId, "com.example.menu");
}

class UnderTheHousingTileTest : public TileClickTest {
  protected:
    UnderTheHousingTileTest()
        : TileClickTest(ScenarioBuilder()
                            .laptop()
                            .app("com.example.menu", "MenuOwner")
                            .item("menu.status", 30)
                            .app("com.example.wide", "Wide")
                            .item("wide.status", 420)
                            .build()) {}
};

// Revealed, the icon stands under the camera housing: the tile presses nothing and says why
// within a second, and its offer asks the move queue to bring the icon to Visible.
TEST_F(UnderTheHousingTileTest, ItsTileSaysWhyAtOnceAndOffersTheMoveToVisible) {
    launch();
    openHiddenTab();
    const platform::Instant clicked = platform::mainLoop().now();
    click(panelTile("Wide"));
    ASSERT_TRUE(desktop.runUntil([&] { return !noticeText().empty(); }, 5));
    EXPECT_LT(platform::mainLoop().now() - clicked, platform::seconds(1));
    EXPECT_TRUE(item("wide.status").occluded);
    EXPECT_TRUE(presses().empty());
    EXPECT_EQ(noticeText(),
              "Wide sits under the camera housing, where the menu bar shows nothing and no click "
              "reaches it. Move it to Visible to keep it in sight.");
    click(browseView().find(by::text("Move to Visible")));
    ASSERT_EQ(moves->zoneMoves.size(), 1u);
    EXPECT_EQ(moves->zoneMoves[0].identity, "com.example.wide::axid:wide.status");
    EXPECT_EQ(moves->zoneMoves[0].request, MenuBarZoneMoveRequest::hiddenToVisible);
    EXPECT_TRUE(noticeText().empty());
}

// On a narrow bar the front application's menus reach over the icons next to ours: a script's
// click of one sends the menus away first, as a reveal in the menu bar itself does, and reaches it.
class UnderTheMenusTest : public TileClickTest {
  protected:
    UnderTheMenusTest()
        : TileClickTest(browseOwners(ScenarioBuilder().screen({0, 0, 700, 600}).systemItems())
                            .app("com.example.editor", "Editor")
                            .menus({"File", "Edit", "View", "History", "Bookmarks", "Develop",
                                    "Window", "Help"})
                            .front()
                            .build()) {}
};

TEST_F(UnderTheMenusTest, AnIconUnderTheFrontApplicationsMenusIsClickedOnceTheyLeave) {
    launch();
    showIcons();
    ASSERT_TRUE(item("menu.status").occluded);
    const RunningApp menu = listed("menu.status");
    hideIcons();
    input()->clearPostedEvents();
    activate(menu, false, SearchServiceSupport::ActivationOrigin::automation);
    EXPECT_EQ(SearchService::shared()->lastActivationDiagnostics.finalOutcome, "click succeeded");
    EXPECT_TRUE(item("menu.status").menuOpen);
    EXPECT_TRUE(
        logged("MenuBarVisibilityWorkflow", "Temporarily hid application menus due to overlap"));
    for (ItemId id : presses())
        EXPECT_EQ(id, item("menu.status").id);
}

}  // namespace
}  // namespace tovelin::test
