// The script commands of the real `tovelin` as a login script meets them (TovelinProcess.h): what
// the first listing says is what the menu bar settles on, and a "true" to a move is where the icon
// stands and what a kill -9 right after the answer leaves stored.
#include <fstream>

#include "TovelinProcess.h"
#include "settings/TovelinProfile.h"

namespace tovelin {
namespace {

using test::TovelinProcessTest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kDropSync = "com.example.dropsync::axid:com.example.dropsync.status";

class ScriptAnswerTest : public TovelinProcessTest {
  protected:
    ScriptAnswerTest() { skipTheWelcome(); }

    /// A saved profile of the ordinary settings, the one a script applies.
    void saveProfile(const std::string& name) {
        TovelinProfile profile;
        profile.name = name;
        profile.settings.hasCompletedOnboarding = true;
        profile.settings.hasCompletedHealthWizard = true;
        fs::create_directories(support() / "profiles");
        std::ofstream(support() / "profiles" / (profile.id.uuidString() + ".json"))
            << profile.toJson(DateStyle::secondsSinceReferenceDate).dump();
    }
};

// From the first listing the socket gives, every answer is the arrangement the start-up settles
// on, one a person made before (an icon moved out to Visible): an answer before that is "not
// ready" (exit 4), never a picture of the bar before the separators stood.
TEST_F(ScriptAnswerTest, EveryListingFromTheFirstIsTheSettledArrangement) {
    auto first = startTovelin();
    ASSERT_TRUE(waitUntilHidden()) << logOf(0);
    auto moved = run("tovelinctl", {"run", "move icon to visible", kDropSync});
    ASSERT_EQ(moved.output, "true\n") << logOf(0);
    first->terminate();
    first->waitUntilExit();

    startTovelin();
    struct Answer {
        double at;
        std::map<std::string, std::string> zones;
    };
    std::vector<Answer> answers;
    const auto started = Clock::now();
    std::optional<Clock::time_point> hiddenAt;
    while (Clock::now() - started < test::within(40) &&
           (!hiddenAt || Clock::now() - *hiddenAt < test::within(3))) {
        int exitCode = -1;
        auto listed = zones(&exitCode);
        const double at = std::chrono::duration<double>(Clock::now() - started).count();
        // 3: no program answers yet; 4: it answers, still starting up.
        ASSERT_TRUE(exitCode == 0 || exitCode == 3 || exitCode == 4)
            << "exit " << exitCode << " at " << at << " s\n"
            << logOf(1);
        if (listed)
            answers.push_back({at, *listed});
        if (!hiddenAt) {
            auto s = status();
            if (s && (*s)["hidden"].get<bool>())
                hiddenAt = Clock::now();
        }
    }
    ASSERT_TRUE(hiddenAt) << logOf(1);
    auto settled = zones();
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->at(kDropSync), "visible");
    EXPECT_EQ(settled->at("com.example.clipkeep::statusItem:0"), "hidden");
    ASSERT_FALSE(answers.empty());
    for (const auto& answer : answers) {
        SCOPED_TRACE("listed " + std::to_string(answer.at) + " s after the start");
        EXPECT_EQ(answer.zones, *settled);
    }
}

// Right after a toggle and a profile apply, a move to Hidden answers "true" only once the icon
// stands there and its arrangement is stored: the program killed the moment the answer comes
// starts again with the icon Hidden, and it stays there.
TEST_F(ScriptAnswerTest, ATrueMoveRightAfterAToggleAndAProfileOutlivesAKill) {
    saveProfile("Work");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::size_t log = processes.size();
        auto tovelin = startTovelin();
        ASSERT_TRUE(waitUntilHidden()) << logOf(log);
        auto out = run("tovelinctl", {"run", "move icon to visible", kDropSync});
        ASSERT_EQ(out.output, "true\n") << logOf(log);
        ASSERT_EQ(zoneOf(kDropSync), "visible");

        EXPECT_EQ(run("tovelinctl", {"open", "tovelin://toggle"}).exitCode, 0);
        auto applied = run("tovelinctl", {"intent", "ApplyTovelinProfileIntent", "Work"});
        EXPECT_EQ(applied.exitCode, 0) << applied.output;
        auto hidden = run("tovelinctl", {"run", "move icon to hidden", kDropSync});
        tovelin->kill();
        tovelin->waitUntilExit();
        ASSERT_EQ(hidden.output, "true\n") << logOf(log);

        startTovelin();
        ASSERT_TRUE(waitUntilHidden()) << logOf(log + 1);
        EXPECT_EQ(zoneOf(kDropSync), "hidden") << logOf(log + 1);
        // Not only at the first look: the start-up's later checks leave it there too.
        std::this_thread::sleep_for(test::within(2));
        EXPECT_EQ(zoneOf(kDropSync), "hidden") << logOf(log + 1);
        processes.back()->terminate();
        processes.back()->waitUntilExit();
    }
}

}  // namespace
}  // namespace tovelin
