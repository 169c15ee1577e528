// Base64 data and ISO-8601 dates arrive inside imported archives and payloads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/Base64.h"
#include "platform/foundation/DateFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovelin::platform;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto bytes = base64Decode(text)) {
        (void)base64Encode(*bytes);
    }
    if (auto date = parseIso8601(text)) {
        (void)iso8601String(*date);
    }
    return 0;
}
