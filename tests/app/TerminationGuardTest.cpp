/*
 * Covers how the app decides whether it may quit while automation drives it: detecting the mode,
 * judging a termination request, consuming the marker file that stands for an explicit request,
 * and leaving breadcrumbs in a log. The fixture gives each test its own process context, and the
 * calls that take no environment read that context. Setting the variable there therefore switches
 * the mode for the calls that follow. The marker and log files are placed at paths mapped through
 * the same context.
 */
#include "app/TerminationGuard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin {
namespace {

using platform::FileSystem;

class TerminationGuardTest : public ::testing::Test {
  protected:
    // Maps a system path into the temporary context, so the tests touch the same file as the code
    // under test and not the real system location.
    std::string tmp(const char* systemPath) { return context_.context().path(systemPath); }
    void enterAutomationMode() {
        context_.context().environment["ROVAVUDE_DISABLE_KEYCHAIN"] = "1";
    }

    platform::TemporaryProcessContext context_;
    std::unique_ptr<platform::MainLoop> loop_ = platform::MainLoop::makeVirtual();
};

TEST_F(TerminationGuardTest, AutomationModeComesFromTheVariableOrTheArgument) {
    using Environment = std::map<std::string, std::string>;
    EXPECT_TRUE(isNoKeychainAutomationMode(Environment{{"ROVAVUDE_DISABLE_KEYCHAIN", "1"}}, {}));
    EXPECT_TRUE(isNoKeychainAutomationMode({}, {"/path/Tovelin", "--vell-no-keychain"}));
    // Only the exact value 1 and the exact argument count: the word true, a value attached to the
    // argument, and capitals are refused.
    EXPECT_FALSE(isNoKeychainAutomationMode(Environment{{"ROVAVUDE_DISABLE_KEYCHAIN", "true"}},
                                            {"--vell-no-keychain=1", "--VELL-NO-KEYCHAIN"}));
    // Without arguments the check looks at the current process context, which has no such variable
    // until enterAutomationMode() sets it.
    EXPECT_FALSE(isNoKeychainAutomationMode());
    enterAutomationMode();
    EXPECT_TRUE(isNoKeychainAutomationMode());
}

TEST_F(TerminationGuardTest, OnlyAnExplicitRequestPassesInAutomationMode) {
    const std::string allowTrue = "applicationShouldTerminate allow explicit=true";
    const std::string allowFalse = "applicationShouldTerminate allow explicit=false";
    const std::string marker = "explicitTerminationRequested reason=automation-marker";
    const std::string cancel = "applicationShouldTerminate cancel unexpected";
    struct Row {
        bool matched, explicitRequested, automation;
        TerminationGuardDecision decision;
    };
    // The second row is the one that cancels: automation is on and nobody asked explicitly. A
    // matched marker counts as a request, so it logs the marker line first and then the allow line
    // with explicit=true. If the request was already explicit, the marker adds nothing.
    const Row rows[] = {
        {false, false, false, {false, false, {allowFalse}}},
        {false, false, true, {false, true, {cancel}}},
        {false, true, true, {false, false, {allowTrue}}},
        {true, false, true, {true, false, {marker, allowTrue}}},
        {true, true, true, {false, false, {allowTrue}}},
        {true, false, false, {true, false, {marker, allowTrue}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << row.matched << row.explicitRequested << row.automation);
        EXPECT_EQ(decideTermination(row.matched, row.explicitRequested, row.automation),
                  row.decision);
    }
}

TEST_F(TerminationGuardTest, TheQuitMarkerMatchesTrimmedTokensAndIsConsumed) {
    using Environment = std::map<std::string, std::string>;
    // Both sides are trimmed before comparing, so this token and the marker text below both become
    // abc. Case still matters.
    const Environment token{{"TOVELIN_AUTOMATION_QUIT_TOKEN", " abc\n"}};
    EXPECT_TRUE(automationQuitMarkerMatches(token, "\tabc \n"));
    EXPECT_FALSE(automationQuitMarkerMatches(token, "ABC"));
    // A token that is blank after trimming counts as no token. Otherwise a blank variable and a
    // blank file would agree and let a quit through.
    EXPECT_FALSE(
        automationQuitMarkerMatches(Environment{{"TOVELIN_AUTOMATION_QUIT_TOKEN", "  "}}, "  "));
    EXPECT_FALSE(automationQuitMarkerMatches({}, ""));
    EXPECT_FALSE(automationQuitMarkerMatches(token));  // no file

    const std::string file = tmp(kAutomationQuitTokenFile);
    // A marker with the wrong token stays on disk. A matching one is deleted as it is accepted, so
    // it cannot authorise a second quit.
    ASSERT_TRUE(FileSystem::current()->writeFile(file, "other"));
    EXPECT_FALSE(consumeAutomationQuitMarker(token));
    EXPECT_TRUE(FileSystem::current()->fileExists(file));
    ASSERT_TRUE(FileSystem::current()->writeFile(file, "abc\n"));
    EXPECT_TRUE(consumeAutomationQuitMarker(token));
    EXPECT_FALSE(FileSystem::current()->fileExists(file));
}

TEST_F(TerminationGuardTest, TheBreadcrumbAppendsToItsOwnFileOnlyAndOnlyInAutomationMode) {
    const std::string log = tmp(kLifecycleBreadcrumbLog);
    // 1704067200 seconds after the Unix epoch is the first midnight UTC of 2024. The line carries
    // its own newline, so entries can be appended without a separator.
    EXPECT_EQ(lifecycleBreadcrumbLine(platform::Date::fromUnix(1704067200.0), 42, "hello"),
              "2024-01-01T00:00:00Z pid=42 hello\n");

    // Outside the mode the log is not even created, which is why this runs before
    // enterAutomationMode().
    writeLifecycleBreadcrumb("outside the mode");
    EXPECT_FALSE(FileSystem::current()->fileExists(log));

    enterAutomationMode();
    writeLifecycleBreadcrumb("applicationDidFinishLaunching start");
    writeLifecycleBreadcrumb("applicationDidFinishLaunching complete");
    const std::string pid = std::to_string(context_.context().processIdentifier);
    // Both entries survive in call order, which shows that the second write appends instead of
    // replacing.
    EXPECT_EQ(*FileSystem::current()->readFile(log),
              "2024-01-01T00:00:00Z pid=" + pid + " applicationDidFinishLaunching start\n" +
                  "2024-01-01T00:00:00Z pid=" + pid + " applicationDidFinishLaunching complete\n");
    // Only the owner may read or write the log.
    EXPECT_EQ(FileSystem::current()->attributesOfItem(log)->permissions, 0600u);

    // What someone else put at the path gets nothing and stays as it was.
    ASSERT_TRUE(FileSystem::current()->removeItem(log));
    const std::string target = context_.root() + "/victim";
    // The target has content beforehand, so an append or a truncation through the link would show.
    ASSERT_TRUE(FileSystem::current()->writeFile(target, "mine"));
    ASSERT_EQ(::symlink(target.c_str(), log.c_str()), 0);
    writeLifecycleBreadcrumb("through a link");
    EXPECT_EQ(*FileSystem::current()->readFile(target), "mine");
    // The attributes describe the link itself, which shows that it was neither followed nor
    // replaced by a regular file.
    EXPECT_EQ(FileSystem::current()->attributesOfItem(log)->type, platform::FileType::symbolicLink);

    // The link has to go first, because mkfifo fails on a path that already exists.
    ASSERT_TRUE(FileSystem::current()->removeItem(log));
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    writeLifecycleBreadcrumb("into a FIFO without a reader");  // returns instead of blocking
    EXPECT_EQ(FileSystem::current()->attributesOfItem(log)->type, platform::FileType::other);
}

}  // namespace
}  // namespace tovelin
