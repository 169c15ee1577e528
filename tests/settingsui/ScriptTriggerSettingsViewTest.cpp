// The script block of the Rules tab with real tiny scripts: the path field and the status of the
// file it names, "Browse…", the interval, and "Run Now" — its result texts, its time limit, and
// the latest run winning over an earlier one still pending.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SettingsUiTestSupport.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/FileSystem.h"
#include "settingsui/RulesSettingsView.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
namespace appkit = platform::appkit;

// Each test starts with the tab on screen and the script block already switched on, since the path
// field and "Run Now" belong to that block.
class ScriptTriggerSettingsViewTest : public SettingsViewTest {
  protected:
    ScriptTriggerSettingsViewTest() {
        show(view(RulesSettingsView{}));
        EXPECT_OK(ui().find(by::kind(NodeKind::toggle).withLabel("Let a script control visibility"))
                      .toggle());
        settle();
    }
    // Writes the script into the test's own temporary folder and returns its full path. The
    // default mode lets everyone run the file but only its owner change it; the status rows depend
    // on both.
    std::string file(const std::string& name, const std::string& body, unsigned mode = 0755) {
        std::string path = desktop.context().tmp + "/" + name;
        auto files = platform::FileSystem::current();
        EXPECT_TRUE(files->writeFile(path, body));
        EXPECT_TRUE(files->setPermissions(path, mode));
        return path;
    }
    // Replaces the whole text, so nothing of an earlier path is left in the field.
    void typePath(const std::string& path) {
        EXPECT_OK(ui().find(by::kind(NodeKind::textField)).replaceText(path));
        settle();
    }
    NodeRef runNow() { return ui().find(by::kind(NodeKind::button).withLabel("Run Now")); }
    /// The result text shown beside "Run Now", if any.
    std::optional<std::string> result() {
        // Picks the result out of all the texts on the page by how it begins. The help line begins
        // with "Exit " as well and has to be skipped first, or it would be taken for a result.
        for (const auto& text : ui().texts()) {
            if (text.starts_with("Exit code"))  // the help line
                continue;
            if (text.starts_with("Exit ") || text.starts_with("Error: ") ||
                text.starts_with("Running...") || text.starts_with("Timed out"))
                return text;
        }
        return std::nullopt;
    }
    /// Runs the loop until the result is no longer "Running...".
    std::optional<std::string> finishedResult(double seconds = 10) {
        desktop.runUntil(
            [&] {
                // Draws before reading, so that after a press "Running..." has replaced an older
                // result. Otherwise the old text could end the wait at once.
                inspector->flush();
                auto shown = result();
                return shown && *shown != "Running...";
            },
            seconds);
        // Read again after the wait: if the time ran out, this is whatever still shows, and the
        // caller's comparison fails on it.
        return result();
    }
};

TEST_F(ScriptTriggerSettingsViewTest, TheStatusOfTheFileThePathNames) {
    struct Row {
        const char* name;
        std::string path;
        const char* symbol;  // "" for none
        const char* tooltip;
        bool runnable;
    };
    // The files are written while this table is built, before the first path is typed. The modes
    // make the difference: 0644 lacks the right to run, and 0777 lets others write.
    const Row rows[] = {
        {"no path", "", "", "", false},
        {"nothing there", desktop.context().tmp + "/absent.sh", "xmark.circle.fill",
         "File not found", false},
        {"not executable", file("plain.sh", "#!/bin/sh\nexit 0\n", 0644),
         "exclamationmark.triangle.fill", "File exists but is not executable (run: chmod +x)",
         false},
        {"a relative path", "scripts/run.sh", "exclamationmark.triangle.fill",
         "Enter the script's full path, starting with /", false},
        {"a folder", desktop.context().tmp, "xmark.circle.fill", "This is not a script file",
         false},
        {"anyone may change it", file("open.sh", "#!/bin/sh\nexit 0\n", 0777),
         "exclamationmark.triangle.fill", "Other users can change this file (run: chmod go-w)",
         false},
        {"ready, typed with a trailing space", file("ok.sh", "#!/bin/sh\nexit 0\n") + " ",
         "checkmark.circle.fill", "Script found and executable", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        typePath(row.path);
        // The last row's trailing space is stored too, yet its file is found, so the space is left
        // out only when looking for the file.
        EXPECT_EQ(settings().scriptTriggerPath, row.path);  // stored as typed
        for (const char* symbol :
             {"xmark.circle.fill", "exclamationmark.triangle.fill", "checkmark.circle.fill"}) {
            auto icon = ui().find(by::symbol(symbol));
            // Comparing all three symbols with the row's own also proves that no second icon
            // shows. For the row without a path, none of them may exist.
            EXPECT_EQ(icon.exists(), std::string(row.symbol) == symbol);
            if (icon.exists()) {
                EXPECT_EQ(icon.tooltip(), row.tooltip);
            }
        }
        // Only the last row can be run. A warning disables the button just as a missing file does.
        EXPECT_EQ(runNow().isEnabled(), row.runnable);
    }
    EXPECT_TRUE(ui().exists(by::text("Exit code 0 = show hidden icons, non-zero = hide.")));
}

TEST_F(ScriptTriggerSettingsViewTest, RunNowShowsWhatTheTriggerWouldDo) {
    typePath(file("zero.sh", "#!/bin/sh\necho hello\nexit 0\n"));
    EXPECT_OK(runNow().press());
    inspector->flush();
    // The press returns without waiting for the script, and the page says so at once.
    EXPECT_EQ(result(), "Running...");
    EXPECT_EQ(finishedResult(), "Exit 0 — would show icons");
    // The colour goes with the outcome: green for showing the icons, orange for hiding them. The
    // script's output "hello" is no part of the text.
    EXPECT_EQ(ui().find("Exit 0 — would show icons").foreground()->color, Color::green());

    typePath(file("one.sh", "#!/bin/sh\nexit 1\n"));
    EXPECT_OK(runNow().press());
    EXPECT_EQ(finishedResult(), "Exit 1 — would hide icons");
    EXPECT_EQ(ui().find("Exit 1 — would hide icons").foreground()->color, Color::orange());

    // Without a #! line the file cannot be started as a program, although it is executable. That
    // must read as an error and not as an exit code, and only the beginning of the message is
    // fixed here.
    typePath(file("noshebang.sh", "exit 0\n"));
    EXPECT_OK(runNow().press());
    auto error = finishedResult();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with("Error: ")) << *error;

    // Switching the block off and on drops the result.
    auto block = by::kind(NodeKind::toggle).withLabel("Let a script control visibility");
    EXPECT_OK(ui().find(block).toggle());
    settle();
    EXPECT_OK(ui().find(block).toggle());
    settle();
    EXPECT_EQ(result(), std::nullopt);
}

TEST_F(ScriptTriggerSettingsViewTest, RunNowIsBoundedAndTheLatestRunWins) {
    // The slower first run ends after the second: its text never replaces the second's.
    typePath(file("slow.sh", "#!/bin/sh\nsleep 1\nexit 3\n"));
    EXPECT_OK(runNow().press());
    // The first run is still asleep when the path changes and the second run starts, so two runs
    // are pending at once.
    settle();
    typePath(file("fast.sh", "#!/bin/sh\nexit 0\n"));
    EXPECT_OK(runNow().press());
    EXPECT_EQ(finishedResult(), "Exit 0 — would show icons");
    // Two seconds are enough for the slow script to end after its one second of sleep. Its "Exit
    // 3" must not appear even then.
    desktop.runFor(2);
    inspector->flush();
    EXPECT_EQ(result(), "Exit 0 — would show icons");

    // A script that never ends is stopped at the trigger's limit.
    typePath(file("forever.sh", "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n"));
    // The script ignores TERM and loops for ever, so waiting for it to leave by itself would never
    // bring a result. The 15 seconds of waiting leave ten beyond the limit of 5.
    EXPECT_OK(runNow().press());
    EXPECT_EQ(finishedResult(15), "Timed out after 5s — the trigger would ignore it");
}

TEST_F(ScriptTriggerSettingsViewTest, BrowseAndTheInterval) {
    std::vector<appkit::PanelContent> panels;
    std::string chosen = file("chosen.sh", "#!/bin/sh\nexit 0\n");
    bool confirm = false;
    // One handler serves both presses: it records the panel, then cancels or chooses depending on
    // the flag, which the test changes in between. It refers to local variables, so they must live
    // as long as panels can open.
    appkit::Application::shared()->modals().setHandler([&](appkit::ModalSession& session) {
        panels.push_back(*session.panel());
        if (confirm)
            EXPECT_TRUE(session.choose({chosen}).has_value());
        else
            session.dismiss();
    });
    typePath("/kept.sh");
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Browse…")).press());
    settle();
    // Cancelling the panel leaves the typed path as it was, even though it names no file that the
    // test has made.
    EXPECT_EQ(settings().scriptTriggerPath, "/kept.sh");
    confirm = true;
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Browse…")).press());
    settle();
    EXPECT_EQ(settings().scriptTriggerPath, chosen);
    // Stops the test before the indexing below if a press opened no panel.
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].message, "Select a script (must be executable)");
    EXPECT_THAT(panels[0].allowedContentTypes,
                ::testing::ElementsAre("public.unix-executable", "public.shell-script",
                                       "public.script", "public.plain-text"));
    EXPECT_FALSE(panels[0].canChooseDirectories);
    EXPECT_FALSE(panels[0].allowsMultipleSelection);

    EXPECT_TRUE(ui().exists(by::text("10s")));
    // One step is one second, from the default of 10 to 11.
    EXPECT_OK(ui().find(by::kind(NodeKind::stepper)).increment());
    settle();
    EXPECT_EQ(settings().scriptTriggerInterval, 11);
    // The fraction is cut off for display, not rounded: 2.9 reads as "2s", where rounding would
    // give 3.
    changeSettings([](TovelinSettings& s) { s.scriptTriggerInterval = 2.9; });
    settle();
    EXPECT_TRUE(ui().exists(by::text("2s")));
}

}  // namespace
}  // namespace tovelin::test
