// The Do Not Disturb service of the simulated Mac: the two database files in their shapes below
// the home, rewritten on every change, each change announced by the distributed notification, and
// the damaged and missing shapes a reader must survive.
#include "platform/desktop/FocusWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/FileSystem.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/NotificationCenter.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::desktop {
namespace {

using test::TestDesktop;

// An unreadable file gives JSON null and malformed text gives a discarded value, because the last
// argument turns parse exceptions off. Either way an equality check against the expected content
// fails instead of throwing.
nlohmann::json fileJson(const std::string& path) {
    auto bytes = FileSystem::current()->readFile(path);
    return bytes ? nlohmann::json::parse(*bytes, nullptr, false) : nlohmann::json();
}

// Each comparison adds 0 or 1, so the result is a running total of matching notes, not the number
// since the last call.
std::size_t announcements() {
    std::size_t count = 0;
    for (const auto& note : DistributedNotificationCenter::defaultCenter().posted())
        count += note.name == FocusWorld::kStateChangedNotification;
    return count;
}

TEST(FocusWorldTest, TheFilesFollowTheActiveModeAndEachChangeIsAnnounced) {
    auto desktop = TestDesktop::fromJson(R"({"system": {"focus": {
        "modes": [{"identifier": "com.apple.focus.work", "name": "Work"},
                  {"identifier": "com.apple.focus.personal", "name": "Personal"}],
        "active": "com.apple.focus.work"}}})");
    EXPECT_EQ(FocusWorld::assertionsPath(),
              desktop->context().home + "/Library/DoNotDisturb/DB/Assertions.json");
    EXPECT_EQ(fileJson(FocusWorld::assertionsPath()), nlohmann::json::parse(R"([{"assertionDetails":
                  {"assertionDetailsModeIdentifier": "com.apple.focus.work"}}])"));
    EXPECT_EQ(
        fileJson(FocusWorld::configurationsPath())["com.apple.focus.personal"]["mode"]["name"],
        "Personal");
    // Pending work has to run before the count, or an announcement still queued at startup would
    // go unnoticed.
    desktop->runUntilIdle();
    EXPECT_EQ(announcements(), 0u);  // what the Mac started with is no change

    auto focus = FocusWorld::current();
    // Ending the active mode keeps the assertions file and leaves an empty array in it.
    focus->activate(std::nullopt);
    EXPECT_EQ(fileJson(FocusWorld::assertionsPath()), nlohmann::json::array());
    // The text lands in the file unchanged, so the check compares raw bytes; fileJson could not
    // tell one malformed text from another.
    focus->writeAssertionsText("{not json");
    EXPECT_EQ(*FileSystem::current()->readFile(FocusWorld::assertionsPath()), "{not json");
    focus->removeFiles();
    EXPECT_FALSE(FileSystem::current()->fileExists(FocusWorld::configurationsPath()));
    focus->postStateChanged();
    desktop->runUntilIdle();
    // One each for activate, writeAssertionsText, removeFiles and postStateChanged; the last
    // announces without touching the files.
    EXPECT_EQ(announcements(), 4u);
}

TEST(FocusWorldTest, TimedChangesAndMalformedScenarios) {
    auto desktop = TestDesktop::fromJson(R"({"system": {"focus": {
        "modes": [{"identifier": "w", "name": "Work"}],
        "changes": [{"after": 5, "active": "w"}, {"after": 9, "assertionsText": "[]"}]}}})");
    // At 6 the change due after 5 has happened and the one due after 9 has not; the next 4 bring
    // the time to 10, past both.
    desktop->runFor(6);
    EXPECT_EQ(FocusWorld::current()->activeIdentifier(), "w");
    desktop->runFor(4);
    EXPECT_EQ(fileJson(FocusWorld::assertionsPath()), nlohmann::json::array());

    auto scratch = Desktop::make(Scenario::minimal());
    auto world = FocusWorld::of(scratch);
    // Three refusals: a mode without a name, an active value that is a number, and a change whose
    // removeFiles is false.
    EXPECT_FALSE(world->loadFromJson({{"modes", {{{"identifier", "w"}}}}}));
    EXPECT_FALSE(world->loadFromJson({{"active", 3}}));
    EXPECT_FALSE(world->loadFromJson({{"changes", {{{"after", 1}, {"removeFiles", false}}}}}));
}

TEST(FocusWorldTest, NothingIsWrittenWithoutFocusSetUp) {
    // With no modes, active mode or changes given, the file must be absent altogether, unlike the
    // empty array left when a mode ends.
    auto desktop = TestDesktop::fromJson(R"({"system": {"focus": {}}})");
    EXPECT_FALSE(FileSystem::current()->fileExists(FocusWorld::assertionsPath()));
}

}  // namespace
}  // namespace tovelin::platform::desktop
