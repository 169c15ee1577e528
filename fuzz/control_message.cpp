// Whatever another process writes into a control socket: fed to the reader in pieces of varying
// size, as the socket delivers it, then decoded as a reply and as the application's request.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/TovelinControlRequest.h"
#include "platform/control/ControlProtocol.h"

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
    if (reader.state() == MessageReader::State::complete) {
        if (auto message = decodeMessage(reader.text())) {
            (void)replyOutcome(*message);
            (void)tovelin::TovelinControlRequest::fromJson(*message);
            (void)encodeMessage(*message);
        }
    }
    return 0;
}
