// Property-list files come from other programs (imported layouts, other applications' preferences):
// whatever they hold, parsing must fail cleanly, and what parses must write back out. The binary
// form is what preference files are rewritten in: it carries every value that parses, and reads
// back as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovelin::platform;
    auto parsed = parsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed) {
        auto binary = serialize(*parsed, PropertyListFormat::binary);
        if (!binary) {
            std::fprintf(stderr, "not written: %s\n", binary.error().message.c_str());
            std::abort();
        }
        auto reread = parsePropertyList(*binary);
        if (!reread || !tovelin::fuzz::same(*reread, *parsed)) {
            std::fprintf(stderr, "read back otherwise\n");
            std::abort();
        }
        (void)serialize(*parsed, PropertyListFormat::xml);
        (void)toJson(*parsed);
    }
    return 0;
}
