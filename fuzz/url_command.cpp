// URLs reach the program from other applications (`open`, `tovelinctl open`, a second launch).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/TovelinURLCommand.h"
#include "platform/foundation/URL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovelin;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto url = platform::URL::parse(text)) {
        (void)url->host();
        (void)url->path();
        (void)url->queryItems();
    }
    if (auto command = TovelinURLCommand::from(text)) {
        (void)command->kind();
    }
    return 0;
}
