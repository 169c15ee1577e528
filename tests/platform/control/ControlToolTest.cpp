/*
 * Runs the tool's entry point with argument lists and checks the exit status, both text streams
 * and the JSON requests that reach a server in the same process. Each call goes through run, which
 * blocks on a background thread while the main thread's loop lets the server answer. The handler
 * stores what it receives, so the stored requests follow call order.
 */
#include "platform/control/ControlTool.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "ControlTestSupport.h"
#include "platform/control/ControlProtocol.h"

namespace tovelin::platform::control::testing {
namespace {

class ControlToolTest : public ControlTest {
  protected:
    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    Run run(std::vector<std::string> arguments) {
        return offMain([arguments] {
            std::ostringstream out, err;
            int status = runControlTool(arguments, out, err);
            return Run{status, out.str(), err.str()};
        });
    }

    std::vector<nlohmann::json> requests_;
};

TEST_F(ControlToolTest, UsageErrorsAndHelpNeedNoRunningInstance) {
    struct Row {
        std::vector<std::string> arguments;
        int status;
    };
    // No server is started in this test, so the status shows how far a call got: {"open", "a",
    // "b"} ends as usage, while a well-formed {"status"} goes on to look for an instance and ends
    // as notRunning.
    const Row rows[] = {
        {{}, ControlToolExit::usage},
        {{"--help"}, ControlToolExit::success},
        {{"bogus"}, ControlToolExit::usage},
        {{"open"}, ControlToolExit::usage},
        {{"open", "a", "b"}, ControlToolExit::usage},
        {{"intent"}, ControlToolExit::usage},
        {{"intent", "A", "b", "c"}, ControlToolExit::usage},
        {{"status", "now"}, ControlToolExit::usage},
        {{"run"}, ControlToolExit::usage},
        {{"status"}, ControlToolExit::notRunning},
        {{"open", "tovelin://toggle"}, ControlToolExit::notRunning},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.arguments));
        auto result = run(row.arguments);
        EXPECT_EQ(result.status, row.status) << result.err;
    }
    EXPECT_EQ(run({"--help"}).out, controlToolUsage());
    EXPECT_EQ(run({"status"}).err, "tovelinctl: Tovelin is not running.\n");
}

TEST_F(ControlToolTest, SendsTheRequestAndReportsTheReply) {
    auto server = startServer(kDeadPid, [&](const nlohmann::json& request, ControlResponder reply) {
        requests_.push_back(request);
        if (request.value("url", "") == "tovelin://bogus") {
            reply(errorReply("Unknown URL command: bogus"));
        } else {
            reply(okReply({{"output", "done"}}));
        }
    });

    auto opened = run({"open", "tovelin://toggle"});
    EXPECT_EQ(opened.status, ControlToolExit::success);
    EXPECT_EQ(opened.out, "done\n");

    auto refused = run({"open", "tovelin://bogus"});
    EXPECT_EQ(refused.status, ControlToolExit::failure);
    EXPECT_EQ(refused.err, "tovelinctl: Unknown URL command: bogus\n");

    run({"intent", "QuickSearchTovelinIntent", "wifi"});
    run({"intent", "ToggleHiddenItemsIntent"});
    run({"run", "list", "icons"});
    // Two opens, two intents and one run make five; the assertion ends the test before the
    // indexing below could go past the end.
    ASSERT_EQ(requests_.size(), 5u);
    EXPECT_EQ(requests_[2],
              (nlohmann::json{
                  {"command", "intent"}, {"name", "QuickSearchTovelinIntent"}, {"text", "wifi"}}));
    // Without a third argument the text key is absent, not an empty string.
    EXPECT_EQ(requests_[3],
              (nlohmann::json{{"command", "intent"}, {"name", "ToggleHiddenItemsIntent"}}));
    EXPECT_EQ(requests_[4], (nlohmann::json{{"command", "run"}, {"arguments", {"list", "icons"}}}));

    // The server object still exists after this call, so it is stop, not destruction, that makes
    // the tool report notRunning.
    server->stop();
    EXPECT_EQ(run({"status"}).status, ControlToolExit::notRunning);
}

}  // namespace
}  // namespace tovelin::platform::control::testing
