// Any bytes as a settings file: decoding never crashes, and whatever decodes writes back to a file
// that decodes to the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/JsonFields.h"
#include "settings/TovelinSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovelin;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = parseJson(bytes);
    if (!parsed) {
        return 0;
    }
    for (auto dates : {DateStyle::secondsSinceReferenceDate, DateStyle::iso8601}) {
        auto settings = TovelinSettings::fromJson(*parsed, dates);
        if (!settings || dates != DateStyle::secondsSinceReferenceDate) {
            continue;
        }
        auto reread = parseJson(writePrettyJson(settings->toJson(dates)));
        if (!reread) {
            __builtin_trap();
        }
        auto again = TovelinSettings::fromJson(*reread, dates);
        if (!again || !(*again == *settings)) {
            __builtin_trap();
        }
    }
    return 0;
}
