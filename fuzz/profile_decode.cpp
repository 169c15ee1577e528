// Any bytes as a profile file: decoding never crashes, and a decoded profile writes back to a file
// that decodes to the same profile.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/JsonFields.h"
#include "settings/TovelinProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovelin;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = parseJson(bytes);
    if (!parsed) {
        return 0;
    }
    constexpr auto dates = DateStyle::secondsSinceReferenceDate;
    auto profile = TovelinProfile::fromJson(*parsed, dates);
    if (!profile) {
        return 0;
    }
    auto reread = parseJson(writePrettyJson(profile->toJson(dates)));
    if (!reread) {
        __builtin_trap();
    }
    auto again = TovelinProfile::fromJson(*reread, dates);
    if (!again || again->id != profile->id || again->name != profile->name ||
        !(again->settings == profile->settings) ||
        again->layoutSnapshot != profile->layoutSnapshot ||
        again->customIconSnapshot != profile->customIconSnapshot ||
        again->createdAt != profile->createdAt || again->modifiedAt != profile->modifiedAt) {
        __builtin_trap();
    }
    return 0;
}
