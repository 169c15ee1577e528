// Any bytes as an imported file: decoding never crashes, an archive is recognised exactly when
// the decoder treats it as one, and a plan can be built for whatever decodes.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "settings/TovelinImportPreviewPlan.h"
#include "settings/TovelinSettingsArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovelin;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool looksLikeArchive = TovelinSettingsImportPayload::looksLikeArchive(bytes);
    auto payload = TovelinSettingsImportPayload::decode(bytes, DateStyle::iso8601);
    if (!payload) {
        const bool archiveError =
            payload.error().kind == TovelinSettingsImportError::Kind::invalidArchive;
        if (archiveError != looksLikeArchive || payload.error().description().empty()) {
            __builtin_trap();
        }
        return 0;
    }
    if (payload->isArchive() != looksLikeArchive) {
        __builtin_trap();
    }
    const TovelinImportPreviewPlan plan(*payload, "fuzz.json");
    if (payload->isArchive() &&
        plan.savedProfileCount !=
            static_cast<std::int64_t>(payload->archive()->savedProfiles.size())) {
        __builtin_trap();
    }
    if (const auto* archive = payload->archive()) {
        // Whatever was imported can be exported again.
        (void)archive->encodedFile();
    }
    return 0;
}
