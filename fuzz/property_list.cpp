// Property-list files come from other programs (imported layouts, other applications' preferences):
// whatever they hold, parsing must fail cleanly, and what parses must write back out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovelin::platform;
    auto parsed = parsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed) {
        (void)serialize(*parsed, PropertyListFormat::binary);
        (void)serialize(*parsed, PropertyListFormat::xml);
        (void)toJson(*parsed);
    }
    return 0;
}
