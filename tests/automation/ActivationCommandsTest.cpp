// The icon activation commands as a script sends them: they check their identifier and the
// permission, click the icon through the search service (revealed first when hidden) and answer
// the diagnostics of what happened; the diagnostics commands read those blocks back.
#include <gtest/gtest.h>

#include "automation/ScriptCommandTestSupport.h"
#include "browse/SearchService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/Desktop.h"

namespace tovelin::test {
namespace {

const std::string kNoIdentifier = "error: Expected an icon identifier string.";
const std::string kNoPermission =
    "error: Accessibility permission is required. Grant Tovelin access in System Settings > "
    "Privacy & Security > Accessibility.";

// Returns the value of the first line of the form two spaces, key, colon, space. The 4 counts
// those extra characters, so for origin the value starts at 6 + 4 = 10. A missing key returns a
// text that names it, which makes a failed comparison readable.
std::string lineOf(const std::string& block, const std::string& key) {
    for (const auto& line : splitOn(block, '\n'))
        if (line.starts_with("  " + key + ": "))
            return line.substr(key.size() + 4);
    return "<missing " + key + ">";
}

// A click that takes half a minute to answer.
platform::Async<SearchClickAttemptResult> slowClick(SearchClickAttemptRequest, int) {
    // Thirty seconds outlasts the twenty that a command waits, so the command has to answer before
    // the click does.
    bool slept = co_await platform::sleep(platform::seconds(30));
    co_return SearchClickAttemptResult{slept, false, "verified (slow)"};
}

class ActivationCommandsTest : public ScriptCommandsTest {
  protected:
    /// A hidden icon with an Accessibility identifier of its own, by desktop name.
    std::string hiddenIcon() {
        auto icons = named(Section::hidden);
        // A fatal assertion cannot be used in a function that returns a value, so an empty list is
        // reported here and then guarded against before front() is called.
        EXPECT_FALSE(icons.empty());
        return icons.empty() ? std::string() : icons.front();
    }
    // Asks the simulated desktop, not the command's answer, so a click that is merely reported as
    // successful would be caught.
    bool menuOpen(const std::string& name) { return desktop.info(desktop.item(name)).menuOpen; }
};

TEST_F(ActivationCommandsTest, BeforeAnyActivationTheDiagnosticsAreTheInitialOnes) {
    launch();
    const std::string block = text(run({"activation diagnostics"}));
    // Comparing with a default-constructed value keeps this in step with the defaults, while the
    // lines below pin the ones a script would see.
    EXPECT_EQ(block, SearchServiceSupport::ActivationDiagnostics{}.reportText());
    EXPECT_TRUE(block.starts_with("lastActivation:\n  startedAt: never\n"));
    EXPECT_EQ(lineOf(block, "origin"), "direct");
    EXPECT_EQ(lineOf(block, "finalOutcome"), "not-run");
    const std::string browse = text(run({"browse panel diagnostics"}));
    EXPECT_TRUE(browse.starts_with("secondMenuBar:")) << browse;
}

TEST_F(ActivationCommandsTest, AHiddenIconIsRevealedAndClickedAndTheAnswerIsItsDiagnostics) {
    launch();
    const std::string icon = hiddenIcon();
    const std::string id = idOf(icon);
    ASSERT_FALSE(menuOpen(icon));

    // The padding around the identifier is deliberate: the command trims it before looking up the
    // icon.
    const std::string answer = text(run({"activate icon", "  " + id + "\n"}));
    // The answer is two blocks joined by a newline. The search text includes that newline, so the
    // first block ends before it and the second starts at split + 1.
    const auto split = answer.find("\nsecondMenuBar:");
    ASSERT_NE(split, std::string::npos) << answer;
    const std::string activation = answer.substr(0, split);
    EXPECT_TRUE(activation.starts_with("lastActivation:")) << answer;
    EXPECT_EQ(lineOf(activation, "origin"), "automation");
    EXPECT_EQ(lineOf(activation, "didReveal"), "true");
    EXPECT_EQ(lineOf(activation, "finalOutcome"), "click succeeded");
    EXPECT_NE(lineOf(activation, "requestedApp").find(id), std::string::npos);
    EXPECT_TRUE(menuOpen(icon));
    // The blocks read back as the diagnostics commands give them.
    EXPECT_EQ(activation, text(run({"activation diagnostics"})));
    EXPECT_EQ(answer.substr(split + 1), text(run({"browse panel diagnostics"})));

    // The same icon again at once: the activation gate declines, and the command still answers.
    const std::string declined = text(run({"right click browse icon", id}));
    EXPECT_TRUE(declined.starts_with("lastActivation:")) << declined;
    // The outcome is the last line of its block, which is why cutting at the second block lets the
    // check compare the ending.
    const std::string activationPart = declined.substr(0, declined.find("\nsecondMenuBar:"));
    EXPECT_TRUE(activationPart.ends_with(
        "finalOutcome: skipped (activation already in flight or debounced)"))
        << declined;
    // A declined request is recorded as well: the origin is now that of this command and no longer
    // automation.
    EXPECT_EQ(lineOf(activationPart, "origin"), "browsePanel");
}

TEST_F(ActivationCommandsTest, EachClickCommandPassesItsButtonAndOrigin) {
    launch();
    struct Row {
        const char* command;
        bool rightClick;
        const char* origin;
    };
    // Two buttons combined with two origins. Only the first row expects preferHardwareFirst to be
    // false.
    const Row rows[] = {{"activate icon", false, "automation"},
                        {"right click icon", true, "automation"},
                        {"activate browse icon", false, "browsePanel"},
                        {"right click browse icon", true, "browsePanel"}};
    const std::string id = idOf(named(Section::visible).front());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        // Closes whatever menu the previous row left open, so each click starts from the same
        // state.
        desktop.desktop().closeMenus();
        desktop.runFor(1);  // past the gate's pause between two clicks of one icon
        const std::string answer = text(run({row.command, id}));
        EXPECT_EQ(lineOf(answer, "origin"), row.origin) << answer;
        // Right clicks and browse-window clicks are synthesized first.
        EXPECT_EQ(lineOf(answer, "preferHardwareFirst"),
                  row.rightClick || std::string(row.origin) == "browsePanel" ? "true" : "false")
            << answer;
    }
}

TEST_F(ActivationCommandsTest, BadInputIsReportedBeforeAnythingIsLookedUp) {
    launch();
    auto accessibility = platform::desktop::AccessibilityWorld::of(desktop.desktopPointer());
    accessibility->setTrusted(false);
    // The order of checks is identifier, permission, lookup. A blank identifier is reported even
    // without permission, and an unknown one yields the permission error until access is granted.
    EXPECT_EQ(text(run({"activate icon", " \n "})), kNoIdentifier) << "before the permission";
    EXPECT_EQ(text(run({"activate icon"})), kNoIdentifier);
    EXPECT_EQ(text(run({"right click icon", "com.example.nothing"})), kNoPermission);
    accessibility->setTrusted(true);
    desktop.runFor(1);

    auto reply = run({"activate browse icon", "  com.example.nothing \n"});
    // An icon that is not found is a script error, with a number and no result value. The message
    // quotes the trimmed identifier.
    EXPECT_EQ(reply.errorNumber, -2700);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(reply.result));
    EXPECT_EQ(text(reply),
              "error: Icon 'com.example.nothing' not found. If this happened right after wake or "
              "a display change, wait a moment and try again. Otherwise use 'list icon zones' to "
              "see available identifiers.");
    // None of the rejected commands counted as an activation, so the diagnostics are still the
    // initial ones.
    EXPECT_EQ(lineOf(text(run({"activation diagnostics"})), "finalOutcome"), "not-run");
}

TEST_F(ActivationCommandsTest, AnActivationPastTwentySecondsTimesOutAndStillLeavesItsDiagnostics) {
    launch();
    // Only the click attempt is replaced, so finding the icon still takes the usual path before
    // the wait begins.
    SearchService::shared()->clickAttempt = slowClick;
    const std::string id = idOf(hiddenIcon());
    const auto start = platform::now();
    EXPECT_EQ(text(run({"activate icon", id})),
              "error: Operation timed out. Tovelin may be busy — try again.");
    // The time is read from the platform clock, which the test desktop drives. The tolerance
    // leaves room for small steps around the limit.
    EXPECT_NEAR((platform::now() - start).count(), 20, 0.2);
    // The timeout ends the wait, not the record. Twenty seconds plus these thirty make fifty,
    // enough for the thirty second click to finish and leave its outcome.
    desktop.runFor(30);
    const std::string late = text(run({"activation diagnostics"}));
    EXPECT_NE(lineOf(late, "requestedApp").find(id), std::string::npos) << late;
    EXPECT_NE(lineOf(late, "finalOutcome"), "not-run");
}

}  // namespace
}  // namespace tovelin::test
