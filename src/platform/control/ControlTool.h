#pragma once
// `tovelinctl`: the command a user or a script runs to reach the running Tovelin, as `open` and
// script commands do on a Mac. It finds the running instance through the control folder, sends
// it one request, prints the reply's "output" text (or its error) and answers an exit status:
//
//   tovelinctl open URL            hand a "tovelin:" URL to Tovelin
//   tovelinctl intent NAME [TEXT]  run one of Tovelin's intents (TEXT fills its parameter)
//   tovelinctl status              whether Tovelin runs: its pid, build and the icons' state
//   tovelinctl run COMMAND [VALUE] [NAME VALUE…]
//                                  run a script command: its word or class name, its direct
//                                  parameter, then named arguments ("target icon" ID)
//   tovelinctl --help
//
// Exit status: 0 done, 1 refused or failed (the error on standard error; also when a Tovelin runs
// but stays too busy to take the request), 2 a usage error, 3 no Tovelin runs, 4 Tovelin is still
// starting up and did nothing (try again). Blocks for at most the time-out; any thread.
#include <chrono>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "platform/control/ControlServer.h"

namespace tovelin::platform::control {

namespace ControlToolExit {
inline constexpr int success = 0;
inline constexpr int failure = 1;
inline constexpr int usage = 2;
inline constexpr int notRunning = 3;
inline constexpr int notReady = 4;
}  // namespace ControlToolExit

struct ControlToolOptions {
    std::chrono::milliseconds timeout{35000};          // for the reply
    std::chrono::milliseconds discoveryTimeout{2000};  // for each instance to identify itself
    std::chrono::milliseconds busyRetry{3000};         // asking a busy instance again
    PeerUserCheck peerUser = peerUserOfSocket;
};

/// The usage text `--help` prints.
std::string controlToolUsage();

/// The request the arguments (the program's name not included, help aside) ask for, or what is
/// wrong with them: the usage error's text.
std::variant<nlohmann::json, std::string> controlToolRequest(
    const std::vector<std::string>& arguments);

/// Runs the tool on its arguments (the program's name not included).
int runControlTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   const ControlToolOptions& options = {});

}  // namespace tovelin::platform::control
