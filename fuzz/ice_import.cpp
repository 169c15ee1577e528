// Another menu-bar manager's behaviour settings file: read as a property list, its known values
// written into a settings record and described line by line. Nothing throws; a value out of its
// range is never applied; applying the same file twice changes nothing more; and the record it
// leaves is one the settings file stores and reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "import/IceImportService.h"
#include "platform/foundation/PropertyList.h"
#include "settings/JsonFields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovelin;
    using tovelin::fuzz::check;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto decoded = platform::parsePropertyList(bytes);
    if (!decoded)
        return 0;
    const auto* topLevel = decoded->ifDictionary();
    if (topLevel == nullptr)
        return 0;
    const auto keys = IceImportService::readKnownKeys(*topLevel);
    TovelinSettings settings;
    const auto lines = IceImportService::applyKnownKeys(settings, keys, *topLevel);
    for (const auto* part : {&lines.applied, &lines.skipped})
        for (const auto& line : *part)
            check(!line.empty());
    check(lines.applied.size() <= 10 && lines.skipped.size() <= 3);
    const TovelinSettings defaults;
    check(settings.rehideDelay == defaults.rehideDelay ||
          (settings.rehideDelay >= 1 && settings.rehideDelay <= 60));
    check(settings.hoverDelay == defaults.hoverDelay ||
          (settings.hoverDelay >= 0.05 && settings.hoverDelay <= 1.0));
    check(!settings.menuBarSpacing ||
          (*settings.menuBarSpacing >= 1 && *settings.menuBarSpacing <= 10));

    TovelinSettings again = settings;
    check(IceImportService::applyKnownKeys(again, keys, *topLevel) == lines);
    check(again == settings);

    auto stored = parseJson(writePrettyJson(settings.toJson(DateStyle::iso8601)));
    check(stored.has_value());
    auto reread = TovelinSettings::fromJson(*stored, DateStyle::iso8601);
    check(reread.has_value() && *reread == settings);

    const std::string summary = IceImportService::summaryText(lines.applied, lines.skipped);
    check(summary.find("No matching settings found") == std::string::npos || lines.applied.empty());
    return 0;
}
