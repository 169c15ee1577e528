// Whatever another process writes into a control socket: fed to the reader in pieces of varying
// size, as the socket delivers it, then decoded as a reply and handed, as the server hands it, to
// the application's own handler on a simulated desktop (the loop then runs what the request
// started), which must answer every request and never throw.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/TovelinControlRequest.h"
#include "app/TovelinControlService.h"
#include "platform/control/ControlProtocol.h"
#include "platform/control/ControlServer.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/start/DesktopStart.h"

namespace {

using namespace tovelin::platform;

// One desktop for the whole run, in a private home: the handler reaches the manager and the
// application as in the running program. Never torn down: the fuzzer ends the process.
struct World {
    TemporaryProcessContext context;
    std::unique_ptr<MainLoop> loop = MainLoop::makeVirtual();
    World() { (void)start::startDesktop(std::nullopt); }
};

World& world() {
    static World* made = new World();
    return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovelin::platform::control;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MessageReader reader;
    std::size_t piece = 1;
    while (!bytes.empty() && reader.state() == MessageReader::State::incomplete) {
        const std::size_t take = std::min(piece, bytes.size());
        reader.feed(bytes.substr(0, take));
        bytes.remove_prefix(take);
        piece = piece * 3 + 1;
    }
    if (reader.state() != MessageReader::State::complete)
        return 0;
    auto message = decodeMessage(reader.text());
    if (!message)
        return 0;
    (void)replyOutcome(*message);
    (void)tovelin::TovelinControlRequest::fromJson(*message);
    (void)encodeMessage(*message);
    // What the server does with every request it does not answer itself.
    const auto command = message->find("command");
    if (command == message->end() || !command->is_string() || *command == "identify")
        return 0;
    auto& w = world();
    tovelin::TovelinControlService::handle(*message, ControlResponder({}, 0));
    w.loop->runFor(seconds(0.2));
    return 0;
}
