#pragma once
// The names a persisted record's header declares its JSON coding with: the JSON value, the date
// convention and the text writer, declared only. The reader and writer themselves (settings/
// JsonFields.h, with <nlohmann/json.hpp>) are included by the records' sources.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "platform/foundation/DateFormats.h"
#include "platform/foundation/Result.h"

namespace tovelin {

using Json = nlohmann::json;
using platform::Error;
using platform::Result;

/// Binary data as the records carry it (a PNG image, a keychain value).
using Data = std::vector<std::uint8_t>;

/// How the carrying file writes dates: a JSON number of seconds since 2001-01-01 00:00:00 UTC
/// (`secondsSinceReferenceDate`: the settings and profile files) or ISO-8601 text with a "Z"
/// offset and whole seconds (`iso8601`: the export archive and every imported file).
using platform::DateStyle;

class JsonTextWriter;

}  // namespace tovelin
