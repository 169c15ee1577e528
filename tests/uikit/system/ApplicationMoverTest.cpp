// The move into Applications: when it is offered, the install transaction with its failures and
// rollback (made with the file system's faults), the relaunch of the installed copy and the
// outcome alerts.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "../UikitTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "uikit/system/VellApplicationMover.h"
#include "uikit/system/VellInstallLocation.h"

namespace tovelin {
namespace {

using platform::FileFault;
using platform::FileOperation;
using platform::FileSystem;
using test::UikitTest;
namespace appkit = platform::appkit;

const VellApplicationMover::Prompt prompt{
    "Move to Applications?",
    "{appName} works best from your Applications folder. Move it there now? You may be asked for "
    "your password.",
    "Move to Applications", "Not Now"};

class ApplicationMoverTest : public UikitTest {
  protected:
    void SetUp() override {
        previousFs = FileSystem::install(std::make_shared<FileSystem>());
        ASSERT_TRUE(fs().createDirectory(disk("/Applications")));
        source = desktop.context().home + "/Downloads/Tovelin.app";
        writeBundle(source, "new");
        desktop.context().mainBundle.bundlePath = source;
        desktop.desktop().addBundle({"/Applications/Tovelin.app", "com.tovelin.app", {}, true});
        appkit::Application::shared()->setTerminationHandler([this] { terminated = true; });
        appkit::Application::shared()->modals().setHandler([this](appkit::ModalSession& s) {
            alerts.push_back(*s.alert());
            EXPECT_TRUE(s.clickButton(std::size_t{0}));  // the first button: move, or OK
        });
    }
    void TearDown() override {
        UikitTest::TearDown();
        FileSystem::install(previousFs);
    }

    FileSystem& fs() { return *FileSystem::current(); }
    static std::string disk(const std::string& path) { return VellInstallLocation::diskPath(path); }
    void writeBundle(const std::string& path, const std::string& marker) {
        ASSERT_TRUE(fs().createDirectory(disk(path) + "/Contents/MacOS"));
        ASSERT_TRUE(fs().writeFile(disk(path) + "/Contents/MacOS/Tovelin", marker));
    }
    std::string marker(const std::string& path) {
        return fs().readFile(disk(path) + "/Contents/MacOS/Tovelin").value_or("<none>");
    }
    std::vector<std::string> hiddenItems(const std::string& folder) {
        std::vector<std::string> hidden;
        for (auto& name :
             fs().contentsOfDirectory(disk(folder)).value_or(std::vector<std::string>{}))
            if (name.front() == '.')
                hidden.push_back(name);
        return hidden;
    }

    std::shared_ptr<FileSystem> previousFs;
    std::string source;
    bool terminated = false;
    std::vector<appkit::AlertContent> alerts;
};

TEST_F(ApplicationMoverTest, SkipControlsAndInstallLocations) {
    using M = VellApplicationMover;
    EXPECT_TRUE(M::isSkipRequested({{"ROVAVUDE_SKIP_MOVE_TO_APPLICATIONS", "1"}}, {}));
    EXPECT_FALSE(M::isSkipRequested({{"ROVAVUDE_SKIP_MOVE_TO_APPLICATIONS", "0"}}, {}));
    EXPECT_FALSE(M::isSkipRequested({{"ROVAVUDE_SKIP_MOVE_TO_APPLICATIONS", "true"}}, {}));
    EXPECT_TRUE(M::isSkipRequested({}, {"/x/Tovelin", "--a", "--vell-skip-app-move", "--b"}));

    const std::string home = "/Users/ada";
    struct Row {
        const char* path;
        bool installed;
    };
    const std::vector<Row> rows = {
        {"/Applications/Tovelin.app", true},
        {"/Applications/Utilities/Tovelin.app", true},
        {"/Users/ada/Applications/Tovelin.app", true},
        {"/Applications/../Applications/Tovelin.app/", true},
        {"/ApplicationsBackup/Tovelin.app", false},
        {"/applications/Tovelin.app", false},
        {"/Users/ada/Downloads/Tovelin.app", false},
        {"/Volumes/Tovelin/Tovelin.app", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(VellInstallLocation::isInstalledInApplications(r.path, home), r.installed);
    }
    auto candidates = M::destinationCandidates("Tovelin.app", home);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], (M::DestinationCandidate{"file:///Applications/Tovelin.app/", false}));
    EXPECT_EQ(candidates[1].path(), "/Users/ada/Applications/Tovelin.app");
    EXPECT_TRUE(candidates[1].isUserApplicationsFolder);
}

TEST_F(ApplicationMoverTest, NoOfferWhenInstalledOrSkippedAndNothingCopiedWhenDeclined) {
    desktop.context().mainBundle.bundlePath = "/Applications/Tovelin.app";
    EXPECT_FALSE(VellApplicationMover::moveToApplicationsIfNeeded(prompt));
    desktop.context().mainBundle.bundlePath = source;
    desktop.context().arguments = {"--vell-skip-app-move"};
    EXPECT_FALSE(VellApplicationMover::moveToApplicationsIfNeeded(prompt));
    EXPECT_TRUE(alerts.empty());

    desktop.context().arguments.clear();
    appkit::Application::shared()->modals().setHandler([this](appkit::ModalSession& s) {
        alerts.push_back(*s.alert());
        EXPECT_TRUE(s.clickButton("Not Now"));
    });
    EXPECT_FALSE(VellApplicationMover::moveToApplicationsIfNeeded(prompt));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Move to Applications?");
    EXPECT_EQ(alerts[0].informativeText,
              "Tovelin.app works best from your Applications folder. Move it there now? You may be "
              "asked for your password.");
    EXPECT_EQ(alerts[0].style, "informational");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Move to Applications", "Not Now"}));
    EXPECT_FALSE(fs().fileExists(disk("/Applications/Tovelin.app")));
}

TEST_F(ApplicationMoverTest, InstallsReplacesTheOlderCopyAndRelaunchesTheNewOne) {
    writeBundle("/Applications/Tovelin.app", "old");
    EXPECT_TRUE(VellApplicationMover::moveToApplicationsIfNeeded(prompt));
    EXPECT_TRUE(appkit::Application::shared()->isActive());  // brought forward for the offer
    EXPECT_EQ(marker("/Applications/Tovelin.app"), "new");
    EXPECT_EQ(marker(source), "new");  // a copy: the started bundle stays
    EXPECT_TRUE(hiddenItems("/Applications").empty());
    auto trashed = fs().contentsOfDirectory(desktop.context().trashDirectory())
                       .value_or(std::vector<std::string>{});
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].rfind(".Tovelin.app.previous-", 0), 0u);

    auto requests = desktop.desktop().openApplicationRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/Applications/Tovelin.app");
    EXPECT_EQ(requests[0].arguments, (std::vector<std::string>{"--vell-skip-app-move"}));
    EXPECT_TRUE(requests[0].activates);
    EXPECT_FALSE(terminated);  // only once the opening has completed
    desktop.runUntil([this] { return terminated; }, 1);
    EXPECT_TRUE(terminated);
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(ApplicationMoverTest, AFailedCopyIntoTheSystemFolderFallsBackToTheUsersOwn) {
    fs().injectFault({disk("/Applications"), FileOperation::copy, EACCES, -1});
    EXPECT_TRUE(VellApplicationMover::moveToApplicationsIfNeeded(prompt));
    EXPECT_EQ(marker("~/Applications/Tovelin.app"), "new");  // the folder was created
    EXPECT_FALSE(fs().fileExists(disk("/Applications/Tovelin.app")));
    EXPECT_TRUE(hiddenItems("/Applications").empty());
    EXPECT_EQ(desktop.desktop().openApplicationRequests().at(0).path,
              desktop.context().home + "/Applications/Tovelin.app");
}

TEST_F(ApplicationMoverTest, AFailedFinalMovePutsThePreviousCopyBack) {
    writeBundle("/Applications/Tovelin.app", "old");
    fs().injectFault(
        {disk("/Applications/.Tovelin.app.installing-"), FileOperation::move, EIO, -1});
    auto installed =
        VellApplicationMover::install(source, "/Applications/Tovelin.app", "Tovelin.app", fs());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().code, EIO);
    EXPECT_EQ(marker("/Applications/Tovelin.app"), "old");
    EXPECT_TRUE(hiddenItems("/Applications").empty());  // no staging or previous copy left

    // The same failure with no earlier copy leaves the destination empty, without leftovers.
    ASSERT_TRUE(fs().removeItem(disk("/Applications/Tovelin.app")));
    EXPECT_FALSE(
        VellApplicationMover::install(source, "/Applications/Tovelin.app", "Tovelin.app", fs()));
    EXPECT_FALSE(fs().fileExists(disk("/Applications/Tovelin.app")));
    EXPECT_TRUE(hiddenItems("/Applications").empty());
}

TEST_F(ApplicationMoverTest, SettingTheOldCopyAsideOrTrashingItMayFail) {
    writeBundle("/Applications/Tovelin.app", "old");
    fs().injectFault(
        {disk("/Applications/.Tovelin.app.previous-"), FileOperation::move, EACCES, 1});
    EXPECT_FALSE(
        VellApplicationMover::install(source, "/Applications/Tovelin.app", "Tovelin.app", fs()));
    EXPECT_EQ(marker("/Applications/Tovelin.app"), "old");
    EXPECT_TRUE(hiddenItems("/Applications").empty());

    // A failed trash still counts as installed: the hidden previous copy stays beside it.
    fs().injectFault({disk("/Applications/.Tovelin.app.previous-"), FileOperation::trash, EIO, -1});
    ASSERT_TRUE(
        VellApplicationMover::install(source, "/Applications/Tovelin.app", "Tovelin.app", fs()));
    EXPECT_EQ(marker("/Applications/Tovelin.app"), "new");
    auto hidden = hiddenItems("/Applications");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].rfind(".Tovelin.app.previous-", 0), 0u);
}

TEST_F(ApplicationMoverTest, OutcomeAlertsWhenEverythingFailsOrTheCopyDoesNotOpen) {
    fs().injectFault({disk("/Applications"), FileOperation::copy, EACCES, -1});
    fs().injectFault(
        {desktop.context().home + "/Applications", FileOperation::createDirectory, EACCES, -1});
    EXPECT_FALSE(VellApplicationMover::moveToApplicationsIfNeeded(prompt));
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].messageText, "Could Not Move Tovelin.app");
    EXPECT_EQ(alerts[1].informativeText,
              "Move Tovelin.app to your Applications folder manually, then open it from there "
              "before checking for updates.");
    EXPECT_EQ(alerts[1].style, "warning");
    EXPECT_EQ(alerts[1].buttons, (std::vector<std::string>{"OK"}));

    fs().clearFaults();
    alerts.clear();
    desktop.desktop().setOpenApplicationFailure(
        platform::makeError("NSCocoaErrorDomain", 260, "could not be opened"));
    EXPECT_TRUE(VellApplicationMover::moveToApplicationsIfNeeded(prompt));
    desktop.runFor(1);
    EXPECT_FALSE(terminated);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].messageText, "Tovelin.app Was Moved");
    EXPECT_EQ(alerts[1].informativeText,
              "Open /Applications/Tovelin.app before checking for updates.");
    EXPECT_EQ(alerts[1].style, "informational");
}

}  // namespace
}  // namespace tovelin
