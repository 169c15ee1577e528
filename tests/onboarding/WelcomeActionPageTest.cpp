// The welcome pager's first page: the other managers' preference files it finds, the mock menu
// bar, and the one-click imports with their one result line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OnboardingTestSupport.h"
#include "import/ImportTestSupport.h"
#include "onboarding/OnboardingController.h"
#include "onboarding/WelcomeActionPage.h"
#include "platform/runtime/Task.h"
#include "platform/ui/HostingView.h"

namespace tovelin {
namespace {

using namespace platform::ui;
using platform::PropertyList;

constexpr const char* kFailure = "Import available in Settings → General → Data";

class WelcomeActionPageTest : public test::OnboardingTest {
  protected:
    Inspector& showPage(WelcomeActionPage page = {}) {
        show(view(std::move(page)));
        settle();
        return ui();
    }
    NodeRef importButton() {
        return ui().find(by::kind(NodeKind::button).within(by::id("welcome-import-card")));
    }
    std::string result() { return ui().find(by::id("welcome-import-result")).text(); }
};

/// A Bartender import that takes a second and then moves `moved` icons.
platform::Async<BartenderLayoutImportResult> slowImport(std::string path) {
    co_await platform::sleep(platform::seconds(1));
    if (path.find("Bartender") == std::string::npos)
        co_return tl::unexpected(std::string("wrong file"));
    co_return BartenderLayoutImportResult(5);
}

TEST_F(WelcomeActionPageTest, DetectsTheFirstFileInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::optional<std::string> detected;  // "<name>:<file>"
    };
    const std::string setapp = "com.surteesstudios.Bartender-setapp.plist";
    const std::string four = "com.surteesstudios.Bartender-4.plist";
    const std::string plain = "com.surteesstudios.Bartender.plist";
    const std::string ice = WelcomeActionPage::icePreferencesFile;
    const std::vector<Case> cases = {
        {"nothing", {}, std::nullopt},
        {"only Ice", {ice}, "Ice:" + ice},
        {"Bartender wins over Ice", {ice, plain}, "Bartender:" + plain},
        {"4 wins over the plain name", {plain, four}, "Bartender:" + four},
        {"setapp wins over both", {plain, four, setapp}, "Bartender:" + setapp},
    };
    auto files = platform::FileSystem::current();
    const std::string folder = desktop.context().path("~/Library/Preferences/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& f : {setapp, four, plain, ice})
            (void)files->removeItem(folder + f);
        for (const auto& f : c.files)
            writePreferences(f);
        auto found = WelcomeActionPage::detectCompetitor();
        std::optional<std::string> got;
        if (found) {
            EXPECT_EQ(found->path.substr(0, folder.size()), folder);
            got = found->name + ":" + found->path.substr(folder.size());
        }
        EXPECT_EQ(got, c.detected);
        showPage();
        EXPECT_EQ(ui().exists(by::id("welcome-import-card")), c.detected.has_value());
        if (c.detected) {
            EXPECT_EQ(importButton().text(),
                      c.detected->starts_with("Ice") ? "Import Settings" : "Import Layout");
        }
    }
}

TEST_F(WelcomeActionPageTest, MockMenuBarHidesAndRevealsWithoutMovingTheLayout) {
    showPage();
    auto icons = [&] { return ui().find(by::id("welcome-mock-icons")); };
    auto hint = [&] { return ui().find(by::id("welcome-hint")); };
    // The hint swaps its text in a box of fixed height: nothing below it moves.
    auto hintBox = [&] { return std::pair(hint().frame().origin.y, hint().frame().size.height); };
    const auto hintFrame = hintBox();
    EXPECT_EQ(hintFrame.second, 18);
    EXPECT_EQ(hint().text(), "Tip : ⌘ + drag icons in your menu bar to rearrange");
    EXPECT_EQ(icons().modifier<mod::Opacity>()->value, 1);
    EXPECT_EQ(ui().find("/").modifier<mod::Opacity>()->value, 1);

    ASSERT_TRUE(ui().find(by::id("welcome-mock-main-icon")).press());
    settle();
    EXPECT_EQ(host->lastRenderAnimation(), Animation::easeInOut(0.3));
    EXPECT_EQ(hint().text(), "Hidden! Click again to reveal.");
    EXPECT_EQ(icons().modifier<mod::Opacity>()->value, 0);
    EXPECT_EQ(ui().find("/").modifier<mod::Opacity>()->value, 0);
    EXPECT_EQ(hintBox(), hintFrame);
    EXPECT_TRUE(ui().find(by::symbol("switch.2")).modifier<mod::Opacity>() == nullptr);

    ASSERT_TRUE(ui().find(by::id("welcome-mock-main-icon")).press());
    settle();
    EXPECT_EQ(icons().modifier<mod::Opacity>()->value, 1);
    EXPECT_EQ(hint().text(), "Tip : ⌘ + drag icons in your menu bar to rearrange");
    EXPECT_EQ(hintBox(), hintFrame);
}

TEST_F(WelcomeActionPageTest, IceImportReportsTheAppliedSettingsOrTheFailureLine) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"two known keys",
         test::plistBytes(
             PropertyList(PropertyList::Dictionary{{"ShowOnHover", true}, {"AutoRehide", false}})),
         "Imported 2 settings from Ice"},
        {"no known key", test::plistBytes(PropertyList(PropertyList::Dictionary{{"Other", 1}})),
         "Imported 0 settings from Ice"},
        {"not a property list", "garbage", kFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writePreferences(WelcomeActionPage::icePreferencesFile, c.bytes);
        showPage();
        ASSERT_TRUE(importButton().press());
        settle();
        EXPECT_FALSE(ui().exists(by::id("welcome-import-card")));
        EXPECT_EQ(result(), c.line);
        EXPECT_TRUE(ui().find(by::symbol("checkmark.circle.fill")));
    }
    EXPECT_TRUE(manager->settings.get().showOnHover);
}

TEST_F(WelcomeActionPageTest, BartenderImportRunsAsATaskAndShowsTheMovedIcons) {
    writePreferences("com.surteesstudios.Bartender-4.plist");
    int runs = 0;
    WelcomeActionPage page;
    page.importBartenderLayout = [&runs](std::string path) {
        ++runs;
        return slowImport(std::move(path));
    };
    showPage(page);
    ASSERT_TRUE(importButton().press());
    settle(0.5);
    EXPECT_TRUE(ui().exists(by::id("welcome-import-card")));  // unchanged while it runs
    ASSERT_TRUE(importButton().press());                      // ignored while it runs
    settle(1);
    EXPECT_EQ(result(), "Imported Bartender layout (5 icons moved)");
    EXPECT_EQ(runs, 1);
}

TEST_F(WelcomeActionPageTest, BartenderImportWithoutTheRealRunShowsTheFailureLine) {
    writePreferences("com.surteesstudios.Bartender.plist");
    showPage();
    ASSERT_TRUE(importButton().press());
    settle();
    EXPECT_EQ(result(), kFailure);
}

TEST_F(WelcomeActionPageTest, ComingBackToThePageShowsTheCardAgain) {
    writePreferences(
        WelcomeActionPage::icePreferencesFile,
        test::plistBytes(PropertyList(PropertyList::Dictionary{{"ShowOnHover", true}})));
    controller->show();
    desktop.runUntilIdle();
    auto ui = inspect(*controller->window()).value();
    ui.flush();
    ASSERT_TRUE(ui.find(by::kind(NodeKind::button).within(by::id("welcome-import-card"))).press());
    ui.flush();
    EXPECT_EQ(ui.find(by::id("welcome-import-result")).text(), "Imported 1 settings from Ice");
    ASSERT_TRUE(ui.find(by::text("Next").withKind(NodeKind::button)).press());
    ui.flush();
    ASSERT_TRUE(ui.find(by::text("Back").withKind(NodeKind::button)).press());
    desktop.runUntilIdle();
    ui.flush();
    EXPECT_TRUE(ui.exists(by::id("welcome-import-card")));
    EXPECT_FALSE(ui.exists(by::id("welcome-import-result")));
}

}  // namespace
}  // namespace tovelin
