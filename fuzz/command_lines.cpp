// The two command lines a person or a script types: `tovelin`'s options and `tovelinctl`'s
// commands. The bytes after the first are the arguments, split at NUL bytes; the first byte's
// lowest bit picks the program. `tovelin`'s line is read whole, and what it accepts is in range;
// `tovelinctl`'s request, whenever the arguments make one, crosses the socket's encoding intact
// and is read by the application as a request of the same kind, a script command's operands
// name a command the application can make, and the tool itself (no Tovelin runs here) answers
// one of its statuses, saying why on standard error.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "app/TovelinCommandLine.h"
#include "app/TovelinControlRequest.h"
#include "automation/TovelinScriptDefinition.h"
#include "platform/control/ControlProtocol.h"
#include "platform/control/ControlTool.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/URL.h"

namespace {

using namespace tovelin;
using tovelin::fuzz::check;

std::vector<std::string> argumentsOf(std::string_view bytes) {
    std::vector<std::string> arguments;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        arguments.emplace_back(bytes.substr(0, end));
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
    }
    return arguments;
}

void tovelinLine(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tovelin");
    auto parsed = TovelinCommandLine::parse(arguments);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        check(!problem->empty());
        return;
    }
    const auto& line = std::get<TovelinCommandLine>(parsed);
    if (line.displayPort)
        check(*line.displayPort >= 0 && *line.displayPort <= 65535);
    if (line.scenarioPath)
        check(!line.scenarioPath->empty());
    for (const auto& url : line.urls)
        check(url.starts_with("tovelin:"));
}

void controlToolLine(const std::vector<std::string>& arguments) {
    using namespace platform::control;
    auto request = controlToolRequest(arguments);
    if (const auto* json = std::get_if<nlohmann::json>(&request)) {
        const std::string wire = encodeMessage(*json);
        if (wire.size() > maximumMessageLength)
            return;  // refused whole by the socket, which its tests cover
        auto decoded = decodeMessage(std::string_view(wire).substr(0, wire.size() - 1));
        check(decoded.has_value());
        bool utf8 = true;
        for (const auto& argument : arguments)
            utf8 = utf8 && platform::isValidUTF8(argument);
        if (utf8)
            check(*decoded == *json);
        auto read = TovelinControlRequest::fromJson(*decoded);
        check(read.has_value());
        if (read->kind == TovelinControlRequest::Kind::run) {
            if (auto command = scriptCommandFromOperands(read->arguments))
                check(makeTovelinScriptCommand(*command) != nullptr);
        }
    }
    std::ostringstream out, err;
    const int status = runControlTool(arguments, out, err);
    check(status == ControlToolExit::success || status == ControlToolExit::usage ||
          status == ControlToolExit::notRunning);
    if (status == ControlToolExit::success)
        check(err.str().empty() && out.str() == controlToolUsage());
    else
        check(!err.str().empty() && out.str().empty());
    check((status == ControlToolExit::notRunning) ==
          std::holds_alternative<nlohmann::json>(request));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A home of its own, where no Tovelin runs.
    static tovelin::platform::TemporaryProcessContext context;
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto arguments = argumentsOf(bytes.substr(1));
    if (bytes.front() & 1)
        controlToolLine(arguments);
    else
        tovelinLine(std::move(arguments));
    return 0;
}
