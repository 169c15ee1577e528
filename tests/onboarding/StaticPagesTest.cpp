// The walkthrough, promise and permission pages: what they show, how their cards share the
// width, and the permission page following the system's trust while it is on screen.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "OnboardingTestSupport.h"
#include "menubar/scan/AccessibilityService.h"
#include "onboarding/ApplicationImages.h"
#include "onboarding/PermissionPage.h"
#include "onboarding/VellPromisePage.h"
#include "onboarding/WalkthroughPages.h"

namespace tovelin {
namespace {

using namespace platform::ui;

// Renders each page on its own and checks both its texts and the frames that layout gave them. The
// narrow-page test passes its own size to show(), while the others use the fixture's default. The
// permission tests change the trust in the simulated world and then let simulated time run,
// because the page is given the shared AccessibilityService and not the world itself.
class StaticPagesTest : public test::OnboardingTest {};

TEST_F(StaticPagesTest, ZoneRowsAreToldApartByPositionAndWrapWithoutTruncating) {
    const std::string longDetail(300, 'x');
    std::string wrapped = longDetail;
    // Puts a space at indexes 7, 15, 23 and so on, which leaves words of seven letters that a line
    // can break between.
    for (std::size_t i = 7; i < wrapped.size(); i += 8)
        wrapped[i] = ' ';
    // Both rows have the same title, symbol and colour, so rows identified by title would collide.
    // Finding two shows that each position gets its own row.
    ZoneGuidePage twins{{{"Hidden", "One.", "eye.slash.fill", Color::yellow()},
                         {"Hidden", wrapped, "eye.slash.fill", Color::yellow()}}};
    show(view(twins));
    auto rows = ui().findAll(by::text("Hidden"));
    ASSERT_EQ(rows.size(), 2u);
    auto detail = ui().find(by::text(wrapped));
    // The bound is 43.2 points. Together with the full label below, it shows that the long text
    // grew in height instead of being cut off.
    EXPECT_GT(detail.frame().size.height, 3 * 12 * 1.2);
    EXPECT_EQ(detail.label(), wrapped);
    EXPECT_EQ(ui().find(by::type("ZoneGuidePage")).find(by::text("Zones")).exists(), true);

    // An explicitly empty zone list is not the same as a default page: the heading stays but no
    // rows appear, while the default page further down brings its three zones.
    show(view(ZoneGuidePage{{}}));
    EXPECT_TRUE(ui().find("Zones"));
    EXPECT_FALSE(ui().exists(by::text("Visible")));

    show(view(ZoneGuidePage{}));
    for (const char* title : {"Visible", "Hidden", "Always Hidden"})
        EXPECT_TRUE(ui().find(title)) << title;
}

TEST_F(StaticPagesTest, NarrowPagesKeepCardWidthsAndPictureBounds) {
    addApplicationImages();  // as the launch does
    for (double width : {700.0, 480.0}) {
        SCOPED_TRACE(width);
        show(view(BrowseIconsPage{}), platform::Size{width, 460});
        auto cards = ui().findAll(by::id("layout-card"));
        ASSERT_EQ(cards.size(), 2u);
        // The two cards split what is left after 48 and 18 points: 317 points each at a width of
        // 700, and 207 each at 480.
        const double cardWidth = (width - 48 - 18) / 2;
        for (const auto& card : cards) {
            EXPECT_NEAR(card.frame().size.width, cardWidth, 0.5);
            auto image = card.find(by::kind(NodeKind::image));
            EXPECT_TRUE(image.node().image) << "no picture " << image.node().imageName;
            EXPECT_LE(image.frame().size.width, cardWidth + 0.5);
            // The picture must keep its 1.6 ratio when it shrinks, so one that is 200 points wide
            // is 125 high.
            EXPECT_NEAR(image.frame().size.width / image.frame().size.height, 640.0 / 400, 0.01);
        }

        show(view(ZoneGuidePage{}), platform::Size{width, 460});
        auto zones = ui().find("Zones");
        ASSERT_TRUE(zones);
        auto picture = ui().find(by::kind(NodeKind::image));
        EXPECT_LE(picture.frame().size.height, 142.0 + 0.5);
        // The zones card keeps 222 points (its content inside the 10-point inset).
        auto zoneRow = ui().find(by::explicitId("zone-0"));
        // The same 202 points are expected at both page widths, so the zones card must not give
        // way when the page narrows.
        EXPECT_NEAR(zoneRow.frame().size.width, 222 - 20, 0.5);
    }
}

TEST_F(StaticPagesTest, PromiseCardsShareTheRowEqually) {
    show(view(VellPromisePage{}));
    auto cards = ui().findAll(by::type("PillarCard"));
    ASSERT_EQ(cards.size(), 3u);
    for (const char* title : {"Power", "Love", "Sound Mind"})
        EXPECT_TRUE(ui().find(title)) << title;
    // Comparing neighbours is enough: with half a point allowed per pair, the first and third
    // cards can differ by one point at most.
    EXPECT_NEAR(cards[0].frame().size.width, cards[1].frame().size.width, 0.5);
    EXPECT_NEAR(cards[1].frame().size.width, cards[2].frame().size.width, 0.5);
    for (const auto& pillar : VellPromisePage::pillars()) {
        // The set drops repeated lines, so the two sizes agree only if no line occurs twice within
        // a pillar.
        std::set<std::string> distinct(pillar.lines.begin(), pillar.lines.end());
        EXPECT_EQ(distinct.size(), pillar.lines.size()) << pillar.title;
    }
    EXPECT_TRUE(ui().find("— 2 Timothy 1:7"));
    EXPECT_TRUE(ui().find("\"For God has not given us a spirit of fear,"));
}

TEST_F(StaticPagesTest, PermissionPageFollowsTheTrustBothWaysWhileShown) {
    world->setTrusted(false);
    desktop.runFor(1);
    auto service = AccessibilityService::shared();
    // The page must start from a service that already reports no trust; otherwise the later change
    // to granted would prove nothing.
    ASSERT_FALSE(service->isGranted.get());
    show(view(PermissionPage{service}));
    // Searches anew on each call, because the button leaves the tree when trust arrives and comes
    // back when it is withdrawn.
    auto button = [&] { return ui().find(by::kind(NodeKind::button)); };
    ASSERT_TRUE(button());
    EXPECT_EQ(button().text(), "Open Accessibility Settings");
    EXPECT_TRUE(button().find(by::symbol("lock.open.fill")));
    EXPECT_TRUE(ui().find("Toggle Tovelin on in the list that appears"));
    EXPECT_FALSE(ui().exists(by::text("Permission granted — you're all set!")));

    ASSERT_TRUE(button().press());
    ASSERT_TRUE(button().press());
    settle();
    const std::string pane =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    // Each press opens the settings pane again, and the button stays, since opening the pane does
    // not change the trust.
    EXPECT_EQ(desktop.desktop().openedURLs(), (std::vector<std::string>{pane, pane}));
    EXPECT_TRUE(button());

    world->setTrusted(true);
    settle(1);
    EXPECT_TRUE(ui().find("Permission granted — you're all set!"));
    EXPECT_FALSE(ui().exists(by::kind(NodeKind::button)));
    EXPECT_FALSE(ui().exists(by::text("Toggle Tovelin on in the list that appears")));

    world->setTrusted(false);
    settle(1);
    EXPECT_TRUE(button());
}

TEST_F(StaticPagesTest, PermissionGrantedBeforeThePageShowsOnlyTheConfirmation) {
    world->setTrusted(true);
    desktop.runFor(1);
    // The page is built after the trust is in place, so this covers its first render and not a
    // change while it is shown.
    show(view(PermissionPage{AccessibilityService::shared()}));
    EXPECT_TRUE(ui().find("Permission granted — you're all set!"));
    EXPECT_FALSE(ui().exists(by::kind(NodeKind::button)));
}

}  // namespace
}  // namespace tovelin
