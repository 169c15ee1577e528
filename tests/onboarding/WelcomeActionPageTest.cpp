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

// Drives the page against preference files in the fixture's private home: a test writes a file,
// shows the page, presses the import button, lets the work finish and reads the result line. The
// file has to be there before the press, since the card appears only for a detected one. The Ice
// tests import real property list bytes, while most Bartender tests put a coroutine from below
// into the page's importBartenderLayout to get a slow, partial or refused run. The last test goes
// through the controller's window instead, because it needs the pager's Next and Back buttons.
constexpr const char* kTryAgain = "Import available in Settings → Control → Data";

class WelcomeActionPageTest : public test::OnboardingTest {
  protected:
    // Settling after the first render lets work started by that render finish and draws its
    // outcome, so callers see the page at rest. The page comes in as a parameter so that a test
    // can replace its import function beforehand.
    Inspector& showPage(WelcomeActionPage page = {}) {
        show(view(std::move(page)));
        settle();
        return ui();
    }
    // Searches only inside the import card, and anew on each call, so the reference belongs to the
    // latest render.
    NodeRef importButton() {
        return ui().find(by::kind(NodeKind::button).within(by::id("welcome-import-card")));
    }
    std::string result() { return ui().find(by::id("welcome-import-result")).text(); }
    /// The result shows as a success (green check) or as a warning.
    bool resultIsSuccess() {
        const bool check = ui().exists(
            by::symbol("checkmark.circle.fill").within(by::id("welcome-import-result")));
        const bool warning = ui().exists(
            by::symbol("exclamationmark.triangle.fill").within(by::id("welcome-import-result")));
        // Exactly one of the two symbols may show. Both or neither fails the test here, whatever
        // the caller then expects of the returned value.
        EXPECT_NE(check, warning);
        return check;
    }
};

/// A Bartender import that takes a second and then moves five icons.
platform::Async<BartenderLayoutImportResult> slowImport(std::string path) {
    // The path is taken by value because the coroutine suspends here: its frame then owns the
    // string, whereas a reference could outlive the caller's. The test passes this second in two
    // steps, to look at the page in between.
    co_await platform::sleep(platform::seconds(1));
    // Fails the run unless the page hands over the path of the file it detected.
    if (path.find("Bartender") == std::string::npos)
        co_return tl::unexpected(std::string("wrong file"));
    BartenderImportService::ImportSummary summary;
    // Visible and hidden moves are added up in the banner: 3 and 2 give "5 icons moved".
    summary.movedVisible = 3;
    summary.movedHidden = 2;
    co_return summary;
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
    // Where several files exist, the winner is written last, after the files it must beat. Taking
    // the first file written would therefore fail, and only a fixed order of names passes.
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
        // Removes all four candidates first, so a file from the previous case cannot decide this
        // one. The result is ignored because a file may well be absent.
        for (const auto& f : {setapp, four, plain, ice})
            (void)files->removeItem(folder + f);
        for (const auto& f : c.files)
            writePreferences(f);
        auto found = WelcomeActionPage::detectCompetitor();
        std::optional<std::string> got;
        if (found) {
            // The folder is checked and then cut off, so the table can hold short entries such as
            // "Ice:" followed by the file name.
            EXPECT_EQ(found->path.substr(0, folder.size()), folder);
            got = found->name + ":" + found->path.substr(folder.size());
        }
        EXPECT_EQ(got, c.detected);
        showPage();
        EXPECT_EQ(ui().exists(by::id("welcome-import-card")), c.detected.has_value());
        if (c.detected) {
            // The button's wording depends on which manager was found: settings for Ice, a layout
            // for Bartender.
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
    // Holds only the y position and the height, as the width may change with the text.
    const auto hintFrame = hintBox();
    EXPECT_EQ(hintFrame.second, 18);
    EXPECT_EQ(hint().text(), "Tip : ⌘ + drag icons in your menu bar to rearrange");
    EXPECT_EQ(icons().modifier<mod::Opacity>()->value, 1);
    EXPECT_EQ(ui().find("/").modifier<mod::Opacity>()->value, 1);

    ASSERT_TRUE(ui().find(by::id("welcome-mock-main-icon")).press());
    settle();
    EXPECT_EQ(host->lastRenderAnimation(), Animation::easeInOut(0.3));
    EXPECT_EQ(hint().text(), "Hidden! Click again to reveal.");
    // The hidden icons stay in the tree at opacity 0 instead of being removed, which is why they
    // can still be found here.
    EXPECT_EQ(icons().modifier<mod::Opacity>()->value, 0);
    EXPECT_EQ(ui().find("/").modifier<mod::Opacity>()->value, 0);
    EXPECT_EQ(hintBox(), hintFrame);
    // A null modifier means that no opacity is applied to this symbol at all, so hiding the icons
    // cannot fade it.
    EXPECT_TRUE(ui().find(by::symbol("switch.2")).modifier<mod::Opacity>() == nullptr);

    ASSERT_TRUE(ui().find(by::id("welcome-mock-main-icon")).press());
    settle();
    EXPECT_EQ(icons().modifier<mod::Opacity>()->value, 1);
    EXPECT_EQ(hint().text(), "Tip : ⌘ + drag icons in your menu bar to rearrange");
    EXPECT_EQ(hintBox(), hintFrame);
}

TEST_F(WelcomeActionPageTest, IceImportReportsTheAppliedSettingsOrWhyItFailed) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string line;
        bool success;
    };
    // The file's name picks the Ice import, but its content can still be refused, as the third
    // case shows. A file without known keys counts as a success with 0 settings; a refusal gives
    // the reason, a line break and the hint on where to try again.
    const std::vector<Case> cases = {
        {"two known keys",
         test::plistBytes(
             PropertyList(PropertyList::Dictionary{{"ShowOnHover", true}, {"AutoRehide", false}})),
         "Imported 2 settings from Ice", true},
        {"no known key", test::plistBytes(PropertyList(PropertyList::Dictionary{{"Other", 1}})),
         "Imported 0 settings from Ice", true},
        {"a Bartender profile under Ice's name",
         test::plistBytes(
             PropertyList(test::profileFile({{"Show", PropertyList(PropertyList::Array{})}}))),
         "This is a Bartender preferences file, not an Ice one. Import it with Import Bartender... "
         "instead.\n" +
             std::string(kTryAgain),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writePreferences(WelcomeActionPage::icePreferencesFile, c.bytes);
        // Every case needs a fresh page, because the card is gone once an import has reported its
        // result.
        showPage();
        ASSERT_TRUE(importButton().press());
        settle();
        EXPECT_FALSE(ui().exists(by::id("welcome-import-card")));
        EXPECT_EQ(result(), c.line);
        EXPECT_EQ(resultIsSuccess(), c.success);
    }
    // Checked after all three cases, so neither the file without known keys nor the refused one
    // may undo what the first import set.
    EXPECT_TRUE(manager->settings.get().showOnHover);
}

TEST_F(WelcomeActionPageTest, BartenderImportRunsAsATaskAndShowsTheMovedIcons) {
    // The file is left empty: detection goes by its name, and the replaced import never opens it.
    writePreferences("com.surteesstudios.Bartender-4.plist");
    int runs = 0;
    WelcomeActionPage page;
    page.importBartenderLayout = [&runs](std::string path) {
        // Counts the starts, since a second run would end in the same banner and could not be told
        // apart by the text.
        ++runs;
        return slowImport(std::move(path));
    };
    showPage(page);
    ASSERT_TRUE(importButton().press());
    // Half a second in, the one-second import is still waiting. The settle(1) below brings the
    // total to 1.5 seconds, enough for it to finish.
    settle(0.5);
    EXPECT_TRUE(ui().exists(by::id("welcome-import-card")));  // unchanged while it runs
    ASSERT_TRUE(importButton().press());                      // ignored while it runs
    settle(1);
    EXPECT_EQ(result(), "Imported Bartender layout (5 icons moved)");
    EXPECT_TRUE(resultIsSuccess());
    EXPECT_EQ(runs, 1);
}

/// A run that placed two icons and could not place two others.
platform::Async<BartenderLayoutImportResult> partialImport(std::string) {
    BartenderImportService::ImportSummary summary;
    summary.movedVisible = 2;
    summary.failedMoves = 2;
    // The banner takes only the names from these entries and joins them with "and"; the reasons do
    // not appear in it.
    summary.notPlaced = {{"DayPeek", "Visible", "the camera housing covers it"},
                         {"KeyVault", "Visible", "the move did not take"}};
    co_return summary;
}

platform::Async<BartenderLayoutImportResult> refusedImport(std::string) {
    co_return tl::unexpected(std::string("Authentication was required to reveal hidden icons."));
}

// A layout placed in part, or not at all, is no green success: the banner names the icons left
// out, or the reason and where to try again.
TEST_F(WelcomeActionPageTest, BartenderImportShowsWhatItCouldNotDo) {
    writePreferences("com.surteesstudios.Bartender.plist");
    struct Case {
        const char* name;
        BartenderLayoutImport run;
        std::string line;
    };
    // Only the refused run adds the hint on where to try again. The partial one reports its 2
    // moved icons and the names left out, yet it still counts as a warning.
    const Case cases[] = {
        {"placed in part", partialImport,
         "Imported Bartender layout in part (2 icons moved; not placed: DayPeek and KeyVault)"},
        {"refused", refusedImport,
         "Authentication was required to reveal hidden icons.\n" + std::string(kTryAgain)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WelcomeActionPage page;
        page.importBartenderLayout = c.run;
        // Showing the page again replaces the host, so the second case starts with its card and
        // without the first banner.
        showPage(page);
        ASSERT_TRUE(importButton().press());
        settle();
        EXPECT_EQ(result(), c.line);
        EXPECT_FALSE(resultIsSuccess());
    }
}

TEST_F(WelcomeActionPageTest, BartenderImportWithoutTheRealRunSaysWhy) {
    writePreferences("com.surteesstudios.Bartender.plist");
    showPage();
    ASSERT_TRUE(importButton().press());
    settle();
    // The import function keeps its default here and the wording of its error is left open. The
    // result must end with the hint on a line of its own, and the length check makes sure that
    // some reason stands before it.
    EXPECT_TRUE(result().ends_with(std::string("\n") + kTryAgain)) << result();
    EXPECT_GT(result().size(), std::string(kTryAgain).size() + 1);
    EXPECT_FALSE(resultIsSuccess());
}

TEST_F(WelcomeActionPageTest, ComingBackToThePageShowsTheCardAgain) {
    writePreferences(
        WelcomeActionPage::icePreferencesFile,
        test::plistBytes(PropertyList(PropertyList::Dictionary{{"ShowOnHover", true}})));
    controller->show();
    desktop.runUntilIdle();
    // This local inspector looks into the controller's window and hides the fixture's ui(), whose
    // inspector only show() creates. For the same reason the test runs the desktop and flushes by
    // itself instead of calling settle().
    auto ui = inspect(*controller->window()).value();
    ui.flush();
    ASSERT_TRUE(ui.find(by::kind(NodeKind::button).within(by::id("welcome-import-card"))).press());
    desktop.runUntilIdle();
    ui.flush();
    EXPECT_EQ(ui.find(by::id("welcome-import-result")).text(), "Imported 1 settings from Ice");
    ASSERT_TRUE(ui.find(by::text("Next").withKind(NodeKind::button)).press());
    ui.flush();
    ASSERT_TRUE(ui.find(by::text("Back").withKind(NodeKind::button)).press());
    desktop.runUntilIdle();
    ui.flush();
    // The result lasts for one visit: after Next and Back the card is offered again, even though
    // the import had succeeded.
    EXPECT_TRUE(ui.exists(by::id("welcome-import-card")));
    EXPECT_FALSE(ui.exists(by::id("welcome-import-result")));
}

}  // namespace
}  // namespace tovelin
