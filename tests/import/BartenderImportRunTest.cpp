// The Bartender import run on the desktop: the profile's icons end in the zones it names (judged
// by where the desktop packs them), one Command-drag at a time, the section hidden again when it
// was hidden; its errors come before any icon moved; an icon the scan does not report is dragged
// by its status-item window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "app/MenuBarManager.h"
#include "import/BartenderImportService.h"
#include "import/ImportTestSupport.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/foundation/FileSystem.h"
#include "settings/PersistenceService.h"

namespace tovelin::test {
namespace {

using platform::events::EventType;
using Failure = BartenderImportService::Failure;
using Outcome = platform::Result<BartenderImportService::ImportSummary, Failure>;

constexpr const char* kDropSync = "com.example.dropsync.status";
constexpr const char* kQuickNote = "com.example.quicknote.menu";
constexpr const char* kWeatherly = "com.example.weatherly.temp";
constexpr const char* kSafeTunnel = "com.example.safetunnel.vpn";

platform::Async<Outcome> importRun(std::shared_ptr<MenuBarManager> manager, std::string path) {
    Outcome outcome = co_await BartenderImportService::importSettings(std::move(path), *manager);
    co_return outcome;
}

/// The default desktop without its top-bar host (its icons stand in its own bar, where no
/// Command-drag reaches them), with a few more facts a test may set.
platform::desktop::Scenario importDesktop() {
    platform::desktop::Scenario s = platform::desktop::Scenario::defaultDesktop();
    std::erase_if(s.applications, [](const auto& a) { return a.topBarHost; });
    return s;
}

/// The always-hidden section on, as a user with an always-hidden layout has it.
TovelinSettings importSettings() {
    TovelinSettings s = MoveScenarioTest::storedSettings();
    s.alwaysHiddenSectionEnabled = true;
    return s;
}

/// The summary with these moves, nothing failed or skipped, and the hover delay imported.
std::string summaryText(int hidden, int alwaysHidden, int visible) {
    BartenderImportService::ImportSummary s;
    s.movedHidden = hidden;
    s.movedAlwaysHidden = alwaysHidden;
    s.movedVisible = visible;
    s.behavioralSettings = {"Hover delay: 0.5s"};
    return s.summaryText();
}

class BartenderImportRunTest : public MoveScenarioTest {
  protected:
    explicit BartenderImportRunTest(platform::desktop::Scenario s = importDesktop(),
                                    TovelinSettings stored = importSettings())
        : MoveScenarioTest(std::move(s), stored) {}

    std::string writeProfile(PList::Dictionary active, PList::Dictionary extras = {}) {
        const std::string path = desktop.context().path("~/Downloads/com.surteesstudios.plist");
        auto files = platform::FileSystem::current();
        (void)files->createDirectory(desktop.context().path("~/Downloads"));
        EXPECT_TRUE(files->writeFile(
            path, plistBytes(PList(profileFile(std::move(active), std::move(extras))))));
        return path;
    }

    Outcome run(const std::string& path, double timeout = 240) {
        auto task = platform::spawn(importRun, manager, path);
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, timeout)) << "never ended";
        desktop.runFor(1);
        return task.result().value_or(Outcome(platform::fail(Failure(platform::Error{}))));
    }

    std::string zone(const std::string& identifier) { return zoneName(desktopZone(identifier)); }

    /// No Command press before the previous drag was released.
    void expectDragsOneAtATime() {
        int open = 0;
        for (const auto& p : input->postedEvents()) {
            if (p.event.type == EventType::leftMouseDown &&
                (p.event.flags & platform::events::flag::command)) {
                EXPECT_EQ(open, 0) << "two drags at once";
                ++open;
            }
            if (p.event.type == EventType::leftMouseUp)
                open = 0;
        }
    }
};

// The default layout holds every third-party icon left of our separator: two go to Visible, one
// into Always Hidden, and one already Hidden stays there.
TEST_F(BartenderImportRunTest, EachIconEndsInItsZoneAndTheSectionIsHiddenAgain) {
    start();
    ASSERT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    for (const char* id : {kDropSync, kQuickNote, kWeatherly, kSafeTunnel})
        ASSERT_EQ(zone(id), "hidden") << id;
    Outcome outcome = run(writeProfile({{"Show", PList(strings({"com.example.dropsync",
                                                                 "com.example.quicknote"}))},
                                        {"Hide", PList(strings({"com.example.safetunnel"}))},
                                        {"AlwaysHide", PList(strings({"com.example.weatherly"}))}},
                                       {{"MouseExitDelay", 0.5}}));
    ASSERT_TRUE(outcome.has_value()) << BartenderImportService::description(outcome.error());
    EXPECT_EQ(zone(kDropSync), "visible");
    EXPECT_EQ(zone(kQuickNote), "visible");
    EXPECT_EQ(zone(kSafeTunnel), "hidden");
    EXPECT_EQ(zone(kWeatherly), "alwaysHidden");
    EXPECT_EQ(outcome->summaryText(), summaryText(1, 1, 2));
    EXPECT_EQ(manager->settings.peek().hoverDelay, 0.5);
    EXPECT_FALSE(manager->settings.peek().hideAllOtherMenuBarItems);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    expectHiddenZoneOffScreen("after the import");
    expectDragsOneAtATime();
    EXPECT_TRUE(logged("BartenderImport", "🍸 Bartender import complete. 4 moved. Not running: 0"));
}

}  // namespace
}  // namespace tovelin::test
