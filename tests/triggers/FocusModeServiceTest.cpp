// The Focus-mode trigger over the desktop's Do Not Disturb service: the active Focus read from
// each shape of the two database files, and the transitions a notification may bring.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TriggerTestSupport.h"
#include "platform/desktop/FocusWorld.h"
#include "platform/foundation/FileSystem.h"

namespace tovelin::test {
namespace {

using platform::desktop::FocusWorld;

// The service under test is the one the trigger manager owns, so makeTriggerManager() has to run
// before focus() is called. The world knows two modes, Work and Personal, which gives the tests
// one Focus to list as a trigger and another to leave out.
class FocusModeServiceTest : public TriggerTest {
  protected:
    FocusModeServiceTest() {
        makeTriggerManager();
        world = FocusWorld::current();
        world->setModes(
            {{"com.apple.focus.work", "Work"}, {"com.apple.focus.personal", "Personal"}});
    }
    FocusModeService& focus() { return *manager->focusModeService; }
    // A failed ASSERT returns from this helper only, not from the test that called it: the failure
    // is recorded and the test goes on without the file's text.
    void write(const std::string& path, const std::string& text) {
        ASSERT_TRUE(platform::FileSystem::current()->writeFile(path, text));
    }

    std::shared_ptr<FocusWorld> world;
};

TEST_F(FocusModeServiceTest, TheActiveFocusOfEachFileShape) {
    // The name sits under the identifier's "mode" entry. "odd" has a number there, so its lookup
    // finds an entry but no usable name.
    const std::string configurations =
        R"({"com.apple.focus.work": {"mode": {"name": "Work"}}, "odd": {"mode": {"name": 3}}})";
    struct Row {
        const char* name;
        std::optional<std::string> assertions;  // none: the file is missing
        std::optional<std::string> configurations;
        std::optional<std::string> expected;
    };
    // The rows fall into two groups. Once the first record yields a text identifier there is
    // always an answer: the configured name, or else the identifier itself, so "com.example.gym"
    // comes back unchanged. When no identifier can be read, the answer is none, however good the
    // configurations are.
    const Row rows[] = {
        {"named by the configurations",
         R"([{"assertionDetails": {"assertionDetailsModeIdentifier": "com.apple.focus.work"}}])",
         configurations, "Work"},
        {"only the first record counts",
         R"([{"assertionDetails": {"assertionDetailsModeIdentifier": "com.apple.focus.work"}},
             {"assertionDetails": {"assertionDetailsModeIdentifier": "other"}}])",
         configurations, "Work"},
        {"an identifier without a configuration stands for itself",
         R"([{"assertionDetails": {"assertionDetailsModeIdentifier": "com.example.gym"}}])",
         configurations, "com.example.gym"},
        {"a name that is no text",
         R"([{"assertionDetails": {"assertionDetailsModeIdentifier": "odd"}}])", configurations,
         "odd"},
        {"a missing configurations file",
         R"([{"assertionDetails": {"assertionDetailsModeIdentifier": "com.apple.focus.work"}}])",
         std::nullopt, "com.apple.focus.work"},
        {"a damaged configurations file",
         R"([{"assertionDetails": {"assertionDetailsModeIdentifier": "com.apple.focus.work"}}])",
         "{oops", "com.apple.focus.work"},
        {"no Focus on", "[]", configurations, std::nullopt},
        {"an object instead of an array",
         R"({"assertionDetails": {"assertionDetailsModeIdentifier": "com.apple.focus.work"}})",
         configurations, std::nullopt},
        {"an identifier that is no text",
         R"([{"assertionDetails": {"assertionDetailsModeIdentifier": 7}}])", configurations,
         std::nullopt},
        {"details missing", R"([{"other": 1}])", configurations, std::nullopt},
        {"a damaged assertions file", "[{", configurations, std::nullopt},
        {"a missing assertions file", std::nullopt, configurations, std::nullopt},
    };
    auto files = platform::FileSystem::current();
    for (const Row& row : rows) {
        // Both files go before each row, since a row without a text writes nothing and would
        // otherwise read what the previous row left. The row with a missing configurations file
        // would then find the old one and answer "Work" instead of the identifier. The results are
        // ignored because a file may already be absent.
        SCOPED_TRACE(row.name);
        (void)files->removeItem(focus().assertionsPath);
        (void)files->removeItem(focus().configurationsPath);
        if (row.assertions)
            write(focus().assertionsPath, *row.assertions);
        if (row.configurations)
            write(focus().configurationsPath, *row.configurations);
        EXPECT_EQ(focus().currentFocusModeName(), row.expected);
    }
    // Looked for once after the whole table: the rows that fall back to the identifier are the
    // ones that can leave this line, and it shows the identifier masked.
    EXPECT_TRUE(logged("FocusMode", "Found Focus identifier but couldn't resolve name: <private>"));
}

TEST_F(FocusModeServiceTest, ChangesIntoAListedFocusFireAndNothingIsUndone) {
    struct Step {
        const char* name;
        std::function<void(FocusWorld&)> change;
        std::vector<std::string> listed;
        std::optional<std::string> reason;  // none: nothing fires
        const char* line;                   // the log line it leaves, if one is checked
    };
    // The order matters, as every step starts from the Focus the one before it left. "The same
    // Focus again" needs Work still on, and "still none" needs the switch-off before it. The
    // lower-case step goes from none to Work, a real change, so only the spelling of the listed
    // "work" keeps it silent. It also leaves Work on for the last step to turn off.
    const Step steps[] = {
        {"Work on, listed",
         [](auto& w) { w.activate("com.apple.focus.work"); },
         {"Work"},
         "focus:Work",
         "Focus '<private>' is in trigger list"},
        {"the same Focus again",
         [](auto& w) { w.postStateChanged(); },
         {"Work"},
         std::nullopt,
         "Focus notification received but mode unchanged"},
        {"switching to an unlisted one",
         [](auto& w) { w.activate("com.apple.focus.personal"); },
         {"Work"},
         std::nullopt,
         "Focus '<private>' not in trigger list: <private>"},
        {"off without the off entry",
         [](auto& w) { w.activate(std::nullopt); },
         {"Work"},
         std::nullopt,
         "Focus Mode changed: <private> → <private>"},
        {"still none",
         [](auto& w) { w.removeFiles(); },
         {"Work"},
         std::nullopt,
         "Focus notification received but mode unchanged"},
        {"lower case does not match",
         [](auto& w) { w.activate("com.apple.focus.work"); },
         {"work"},
         std::nullopt,
         nullptr},
        {"off with the off entry",
         [](auto& w) { w.activate(std::nullopt); },
         {"Work", "(Focus Off)"},
         "focus-off",
         "Focus turned off and '(Focus Off)' is in trigger list"},
    };
    changeSettings([](TovelinSettings& s) { s.showOnFocusModeChange = true; });
    // Monitoring starts before any step has turned a Focus on, so the first step counts as a
    // change from none to Work.
    focus().startMonitoring();
    EXPECT_TRUE(logged("FocusMode", "Started Focus Mode monitoring. Current mode: <private>"));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The list is changed before the trace is emptied and the log lines are counted, so that
        // nothing the settings change itself causes is credited to the step.
        changeSettings([&](TovelinSettings& s) { s.triggerFocusModes = step.listed; });
        fakes.trace->take();
        std::size_t linesBefore = logLines("FocusMode").size();
        step.change(*world);
        desktop.runUntilIdle();
        EXPECT_EQ(shows(), step.reason ? 1 : 0);
        auto lines = logLines("FocusMode");
        // Only the lines this step added are searched. Two steps expect the same "mode unchanged"
        // line, and the copy left by the earlier one would satisfy the later one.
        std::vector<std::string> added(lines.begin() + static_cast<long>(linesBefore), lines.end());
        if (step.line) {
            EXPECT_THAT(added, ::testing::Contains(std::string(step.line)));
        }
    }
}

TEST_F(FocusModeServiceTest, MonitoringAndTheReasonThatReachesTheProfileWorkflow) {
    TovelinProfile quiet = saveProfile("Quiet");
    changeSettings([&](TovelinSettings& s) {
        s.showOnFocusModeChange = true;
        s.triggerFocusModes = {"Work"};
        s.focusTriggerAction = TovelinSettings::TriggerAction::applyProfile;
        s.focusTriggerProfileId = quiet.id;
    });
    world->activate("com.apple.focus.work");
    desktop.runUntilIdle();
    focus().startMonitoring();  // Work is already on: no firing
    // Starting a second time must not fire either; the count of 0 further down covers both calls.
    focus().startMonitoring();
    desktop.runUntilIdle();
    EXPECT_EQ(focus().lastKnownFocusMode, "Work");
    // Each notification is a fresh reading of the files: two changes read together are one.
    world->activate(std::nullopt);
    world->activate("com.apple.focus.work");
    desktop.runUntilIdle();
    // The loop did not run between the two changes, so by the time a notification is handled the
    // files say Work again. That equals the remembered mode, and nothing is applied.
    EXPECT_EQ(applications("Quiet", "focus:Work"), 0);
    world->activate(std::nullopt);
    // Running the loop here lets the service read and remember none, so the next activation is a
    // change into Work and applies the profile once. The switch-off applies nothing itself,
    // because "(Focus Off)" is not in the list.
    desktop.runUntilIdle();
    world->activate("com.apple.focus.work");
    desktop.runUntilIdle();
    EXPECT_EQ(applications("Quiet", "focus:Work"), 1);

    // Stopped: the listener is gone and the notifications go unheard.
    focus().stopMonitoring();
    EXPECT_FALSE(focus().isMonitoring);
    world->activate(std::nullopt);
    desktop.runUntilIdle();
    // The Focus is off by now, yet the memory still says Work: it is the last mode read before
    // monitoring stopped.
    EXPECT_EQ(focus().lastKnownFocusMode, "Work");

    // Off in the settings: notifications are read but nothing changes, not even the memory.
    focus().startMonitoring();
    changeSettings([](TovelinSettings& s) { s.showOnFocusModeChange = false; });
    world->activate("com.apple.focus.personal");
    desktop.runUntilIdle();
    // None is what the new start read, as the Focus had been turned off while nothing listened.
    // Had the later notification been remembered, this would be "Personal".
    EXPECT_EQ(focus().lastKnownFocusMode, std::nullopt);
}

}  // namespace
}  // namespace tovelin::test
