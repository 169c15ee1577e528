// Other applications, the workspace and bundles.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/appkit/Bundle.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/system/Workspace.h"
#include "support/TestDesktop.h"

namespace tovelin::platform {
namespace {

using appkit::Bundle;
using appkit::RunningApplication;
using system::Workspace;
using test::ScenarioBuilder;
using test::TestDesktop;

// What a test keeps of one notification. The pid is empty when no application can be read from it,
// as with sleep and wake or a malformed payload.
struct Seen {
    std::string name;
    std::optional<int> pid;
};

// Records the workspace's notifications as the system would observe them (on the main queue).
struct WorkspaceRecorder {
    std::vector<Seen> seen;
    ObserverToken token;
    WorkspaceRecorder() {
        // Registered in the constructor body, when seen already exists. The callback holds this,
        // so a recorder is used where it was made and not copied. A recorder sees what is posted
        // after its construction, so tests create it after the desktop and before the change they
        // watch.
        token = Workspace::shared().notificationCenter().addObserver(
            "", nullptr, NotificationQueue::main, [this](const Notification& n) {
                auto app = Workspace::applicationFrom(n);
                seen.push_back(
                    {n.name, app ? std::optional<int>(app->processIdentifier()) : std::nullopt});
            });
    }
};

// Follows one application through launch, lookup and quit, and compares a fresh lookup by pid with
// a handle taken while it was still running.
TEST(Workspace, LaunchAndQuitWithTheirNotifications) {
    TestDesktop d(ScenarioBuilder().laptop());
    WorkspaceRecorder recorder;
    desktop::ApplicationSpec spec;
    spec.id = "com.example.late";
    spec.bundleIdentifier = "com.example.late";
    spec.name = "Late";
    desktop::StatusItemSpec icon;
    icon.identifier = "late.icon";
    icon.width = 22;
    int pid = d.desktop().launch(spec, {icon});
    d.runUntilIdle();
    // Exactly one: launching this way posts no activation beside the launch.
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].name, Workspace::didLaunchApplicationNotification);
    EXPECT_EQ(recorder.seen[0].pid, pid);

    auto app = RunningApplication::withProcessIdentifier(pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->localizedName(), "Late");
    // The list is in launch order, so the newest application is last.
    EXPECT_EQ(Workspace::shared().runningApplications().back(), *app);
    auto lateIcon = d.item("late.icon");
    EXPECT_TRUE(d.info(lateIcon).inMenuBar);
    auto iconBefore = app->icon();
    EXPECT_EQ(RunningApplication::withProcessIdentifier(pid)->icon(), iconBefore);  // one object

    EXPECT_TRUE(app->terminate());
    d.runUntilIdle();
    // Looks at the last notification only, so the test does not depend on whether the quit posts
    // others before it.
    EXPECT_EQ(recorder.seen.back().name, Workspace::didTerminateApplicationNotification);
    EXPECT_FALSE(RunningApplication::withProcessIdentifier(pid));  // lookup fails after a quit
    EXPECT_TRUE(app->isTerminated());
    EXPECT_EQ(app->localizedName(), "Late");  // the handle keeps what it knew
    EXPECT_FALSE(d.desktop().statusItem(lateIcon));
    // Activating through a handle whose process has quit reports failure.
    EXPECT_FALSE(app->activate());
}

// The result of terminate says that the request was delivered, not that the application quit;
// isTerminated tells that. A forced quit ignores the refusal. Both states are read without running
// the loop in between.
TEST(Workspace, PoliteTerminateMayBeRefused) {
    TestDesktop d(ScenarioBuilder().laptop().app("com.example.stubborn"));
    int pid = d.pid("com.example.stubborn");
    d.desktop().setRefusesToQuit(pid, true);
    auto app = RunningApplication::withProcessIdentifier(pid);
    EXPECT_TRUE(app->terminate());  // delivered
    EXPECT_FALSE(app->isTerminated());
    EXPECT_TRUE(app->forceTerminate());
    EXPECT_TRUE(app->isTerminated());
}

// Activating one application deactivates another: the old one's notification comes first, then the
// new one's, each with its own pid.
TEST(Workspace, ActivationAndTheFrontApplication) {
    TestDesktop d(ScenarioBuilder()
                      .laptop()
                      .app("com.example.editor")
                      .menus({"Editor", "File", "Edit"})
                      .front()
                      .app("com.example.other"));
    WorkspaceRecorder recorder;
    int editor = d.pid("com.example.editor"), other = d.pid("com.example.other");
    EXPECT_EQ(Workspace::shared().frontmostApplication()->processIdentifier(), editor);
    EXPECT_TRUE(RunningApplication::withProcessIdentifier(other)->activate(
        appkit::ApplicationActivationOptions::activateAllWindows));
    d.runUntilIdle();
    EXPECT_EQ(Workspace::shared().frontmostApplication()->processIdentifier(), other);
    EXPECT_FALSE(RunningApplication::withProcessIdentifier(editor)->isActive());
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[0].name, Workspace::didDeactivateApplicationNotification);
    EXPECT_EQ(recorder.seen[0].pid, editor);
    EXPECT_EQ(recorder.seen[1].name, Workspace::didActivateApplicationNotification);
    EXPECT_EQ(recorder.seen[1].pid, other);
    // The front application quits: the one before it comes back to the front.
    d.desktop().quit(other);
    // Read straight after the quit, with no run of the loop: the front application changes at
    // once, and only the notifications wait for delivery.
    EXPECT_EQ(Workspace::shared().frontmostApplication()->processIdentifier(), editor);
}

// Two processes may share a bundle identifier, so the lookup returns a list, here in the
// scenario's order. The copy gets its own id and pid to be a separate process.
TEST(Workspace, RunningApplicationsByBundleIdentifierInSystemOrder) {
    ScenarioBuilder b;
    b.laptop().app("com.example.helper", "Helper");
    desktop::Scenario scenario = b.build();
    desktop::ApplicationSpec second = scenario.applications.back();
    second.id = "helper-2";
    second.pid = 900;
    // No bundle identifier and no name are set, so both read as empty. That its executable lies
    // inside Helper.app does not lend it Helper's identity, and the lookup above finds two
    // helpers, not three.
    desktop::ApplicationSpec nameless;
    nameless.id = "daemon";
    nameless.executablePath = "/Applications/Helper.app/Contents/Library/daemon";
    scenario.applications.push_back(second);
    scenario.applications.push_back(nameless);
    TestDesktop d(scenario);
    auto helpers = RunningApplication::runningApplications("com.example.helper");
    ASSERT_EQ(helpers.size(), 2u);
    EXPECT_EQ(helpers[0].processIdentifier(), d.pid("com.example.helper"));
    EXPECT_EQ(helpers[1].processIdentifier(), 900);
    auto daemon = RunningApplication::withProcessIdentifier(d.pid("daemon"));
    EXPECT_FALSE(daemon->bundleIdentifier());
    EXPECT_FALSE(daemon->localizedName());
    EXPECT_EQ(daemon->executableURL(), "file:///Applications/Helper.app/Contents/Library/daemon");
    // Our own process is among them, with the main bundle's identifier.
    auto self = RunningApplication::current();
    EXPECT_EQ(self.bundleIdentifier(), "com.tovelin.app");
    EXPECT_EQ(self.processIdentifier(), d.desktop().selfPid());
}

// Covers three things in turn: opening a URL, finding an application's bundle by identifier, and
// opening an application with a completion handler that reports success or a chosen failure.
TEST(Workspace, OpeningURLsAndApplications) {
    TestDesktop d(ScenarioBuilder().laptop());
    const std::string privacy =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    EXPECT_TRUE(Workspace::shared().open(privacy));
    // The chosen result changes only what open returns. The URL is still recorded, so openedURLs
    // lists both.
    d.desktop().setOpenURLResult(false);
    EXPECT_FALSE(Workspace::shared().open("https://example.com"));
    EXPECT_EQ(d.desktop().openedURLs(), (std::vector<std::string>{privacy, "https://example.com"}));

    desktop::BundleSpec settings;
    settings.path = "/System/Applications/System Settings.app";
    settings.bundleIdentifier = "com.apple.systempreferences";
    settings.infoDictionary = {{"CFBundleName", "System Settings"}};
    d.desktop().addBundle(settings);
    // The result is a file URL with a closing slash, and the space in the name stays as it is.
    EXPECT_EQ(Workspace::shared().urlForApplication("com.apple.systempreferences"),
              "file:///System/Applications/System Settings.app/");
    // Two copies of one application: the first path in order, whichever was added first.
    desktop::BundleSpec copy = settings;
    // Sorts before the path under /System, so it becomes the answer although it was added second.
    copy.path = "/Applications/System Settings.app";
    d.desktop().addBundle(copy);
    EXPECT_EQ(Workspace::shared().urlForApplication("com.apple.systempreferences"),
              "file:///Applications/System Settings.app/");

    // The completion handler runs on another thread, so the flag is atomic. The plain variables
    // below need no lock because the handler writes them before it sets done, and the test reads
    // them only after it has seen done.
    std::atomic<bool> done{false};
    std::optional<RunningApplication> opened;
    std::optional<Error> error;
    std::thread::id completedOn;
    // The URL picks the copy under /System, though the lookup by identifier now prefers the other
    // one.
    Workspace::shared().openApplication(
        "file:///System/Applications/System Settings.app", {true, {"--vell-skip-app-move"}},
        [&](std::optional<RunningApplication> app, std::optional<Error> e) {
            opened = app;
            error = e;
            completedOn = std::this_thread::get_id();
            done = true;
        });
    // Stops the test if the handler never ran: the reads below would otherwise race with it.
    ASSERT_TRUE(d.runUntil([&] { return done.load(); }));
    ASSERT_TRUE(opened);
    EXPECT_FALSE(error);
    EXPECT_NE(completedOn, std::this_thread::get_id());
    EXPECT_EQ(opened->bundleIdentifier(), "com.apple.systempreferences");
    // The opened application has also come to the front.
    EXPECT_EQ(Workspace::shared().frontmostApplication(), opened);
    EXPECT_EQ(d.desktop().openApplicationRequests().back().arguments,
              (std::vector<std::string>{"--vell-skip-app-move"}));

    // Must be cleared before the second request; left true from the first, it would end the wait
    // at once.
    done = false;
    d.desktop().setOpenApplicationFailure(makeError("NSCocoaErrorDomain", 4, "chosen failure"));
    Workspace::shared().openApplication(settings.path, {}, [&](auto app, auto e) {
        opened = app;
        error = e;
        done = true;
    });
    ASSERT_TRUE(d.runUntil([&] { return done.load(); }));
    // Still held the first application until the handler overwrote it, so an empty value shows
    // that the failure passed no application.
    EXPECT_FALSE(opened);
    EXPECT_EQ(error->message, "chosen failure");
}

// Eight in all: six posted by name, one caused by the transparency setting and one malformed. They
// arrive in posting order, so index 6 is the setting's and index 7 the malformed one.
TEST(Workspace, SystemNotificationsOnDemand) {
    TestDesktop d(ScenarioBuilder().laptop());
    WorkspaceRecorder recorder;
    for (const char* name :
         {Workspace::willSleepNotification, Workspace::didWakeNotification,
          Workspace::screensDidSleepNotification, Workspace::screensDidWakeNotification,
          Workspace::activeSpaceDidChangeNotification,
          Workspace::sessionDidBecomeActiveNotification})
        d.desktop().postWorkspaceNotification(name);
    // Changing the setting posts its notification by itself; the test does not post it.
    d.desktop().setAccessibilityDisplayShouldReduceTransparency(true);
    // A malformed one: the application key holds no pid.
    d.desktop().postWorkspaceNotification(Workspace::didLaunchApplicationNotification,
                                          UserInfo{{Workspace::applicationKey, "nope"}});
    EXPECT_TRUE(recorder.seen.empty());  // they arrive on the loop, not inside the post
    d.runUntilIdle();
    ASSERT_EQ(recorder.seen.size(), 8u);
    EXPECT_EQ(recorder.seen[0].name, Workspace::willSleepNotification);
    EXPECT_EQ(recorder.seen[6].name, Workspace::accessibilityDisplayOptionsDidChangeNotification);
    EXPECT_TRUE(Workspace::shared().accessibilityDisplayShouldReduceTransparency());
    // A payload without a usable pid does not hold the notification back; it arrives with no
    // application.
    EXPECT_FALSE(recorder.seen[7].pid);
}

TEST(Workspace, BundlesAndTheirInformation) {
    desktop::Scenario scenario = desktop::Scenario::defaultDesktop();
    TestDesktop d(scenario);
    // A bundle opens by plain path, as here, or by file URL, as KeyVault does below.
    auto sync = Bundle::open("/Applications/DropSync.app");
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->bundleIdentifier(), "com.example.dropsync");
    EXPECT_EQ(sync->infoString("LSApplicationCategoryType"), "public.app-category.productivity");
    EXPECT_TRUE(sync->infoString("CFBundleVersion"));
    // Another type under a text key; a bundle that cannot be opened; no bundle at all.
    auto vault = Bundle::open("file:///Applications/KeyVault.app/");
    ASSERT_TRUE(vault);
    // The text reader gives nothing for a value of another type, while the general one returns the
    // number itself.
    EXPECT_FALSE(vault->infoString("LSApplicationCategoryType"));
    EXPECT_TRUE(vault->objectForInfoDictionaryKey("LSApplicationCategoryType")->is_number());
    EXPECT_FALSE(Bundle::open("/Applications/LegacyTray.app"));
    EXPECT_FALSE(Bundle::open("/Applications/Nothing.app"));
    EXPECT_EQ(Bundle::main().bundleIdentifier(), "com.tovelin.app");
}

// infoStringOfBundle must agree with opening the bundle and asking it for the key. Its answer has
// two levels: the outer optional is empty when the bundle cannot be opened, the inner one when it
// opens but has no text under the key.
TEST(Workspace, OneKeyOfABundleReadsAsTheOpenedBundleGivesIt) {
    desktop::Scenario scenario = desktop::Scenario::defaultDesktop();
    TestDesktop d(scenario);
    // A bundle replaced at its path, and one whose information dictionary is no object.
    desktop::BundleSpec replaced{"/Applications/Replaced.app", "com.example.replaced",
                                 nlohmann::json{{"CFBundleName", "Old"}, {"Old", "gone"}}};
    d.desktop().addBundle(replaced);
    replaced.infoDictionary = nlohmann::json{{"CFBundleName", "New"}, {"Count", 3}};
    // The second bundle at this path replaces the first and is not merged with it: CFBundleName
    // reads "New" and the key "Old" is gone.
    d.desktop().addBundle(replaced);
    d.desktop().addBundle({"/Applications/Listed.app", "com.example.listed",
                           nlohmann::json::array({"CFBundleName"})});
    struct Row {
        const char* path;
        const char* key;
    };
    // The rows cover text, a missing key, a number, a replaced bundle, a dictionary that is an
    // array, and paths that do not open. The key one letter short must not match the longer key it
    // begins.
    const Row rows[] = {
        {"/Applications/DropSync.app", "LSApplicationCategoryType"},
        {"file:///Applications/DropSync.app/", "CFBundleVersion"},
        {"/Applications/DropSync.app", "LSApplicationCategoryTyp"},  // a shorter key
        {"/Applications/DropSync.app", "NoSuchKey"},
        {"/Applications/KeyVault.app", "LSApplicationCategoryType"},  // a number
        {"/Applications/Replaced.app", "CFBundleName"},
        {"/Applications/Replaced.app", "Old"},
        {"/Applications/Replaced.app", "Count"},
        {"/Applications/Listed.app", "CFBundleName"},
        {"/Applications/LegacyTray.app", "CFBundleName"},  // cannot be opened
        {"/Applications/Nothing.app", "CFBundleName"},
        {"", "CFBundleName"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " " + row.key);
        // Stays empty when the bundle does not open, which keeps that case apart from an opened
        // bundle without the text.
        std::optional<std::optional<std::string>> opened;
        if (auto bundle = Bundle::open(row.path))
            opened = bundle->infoString(row.key);
        EXPECT_EQ(Bundle::infoStringOfBundle(row.path, row.key), opened);
    }
    // The loop only shows that both ways agree; this pins one answer to a known value.
    EXPECT_EQ(Bundle::infoStringOfBundle("/Applications/Replaced.app", "CFBundleName"),
              std::optional<std::optional<std::string>>("New"));
}

}  // namespace
}  // namespace tovelin::platform
