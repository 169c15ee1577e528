/*
 * Converts a saved profile to and from JSON and picks a name for a new one. Both output forms go
 * through the one field list in writeFields, and fromJson reads the same keys, so a field added to
 * the struct has to be named in both places or it is lost between saving and loading.
 */
#include "settings/TovelinProfile.h"

#include <algorithm>
#include <unordered_set>

#include "settings/JsonFields.h"

namespace tovelin {

Result<TovelinProfile> TovelinProfile::fromJson(const Json& json, DateStyle dates) {
    auto reader = JsonFieldReader::open(json, dates);
    if (!reader) {
        return platform::fail(reader.error());
    }
    TovelinProfile profile;
    reader->require("id", profile.id);
    reader->require("name", profile.name);
    reader->require("settings", profile.settings);
    reader->read("layoutSnapshot", profile.layoutSnapshot);
    reader->read("customIconSnapshot", profile.customIconSnapshot);
    reader->require("createdAt", profile.createdAt);
    reader->require("modifiedAt", profile.modifiedAt);
    // The calls above are not tested one by one; a missing or malformed key surfaces here, before
    // the half-filled profile could be returned.
    if (auto done = reader->finish(); !done) {
        return platform::fail(done.error());
    }
    return profile;
}

template <class Writer>
void TovelinProfile::writeFields(Writer& w) const {
    w.write("id", id);
    w.write("name", name);
    w.write("settings", settings);
    w.write("layoutSnapshot", layoutSnapshot);
    w.write("customIconSnapshot", customIconSnapshot);
    w.write("createdAt", createdAt);
    w.write("modifiedAt", modifiedAt);
}

Json TovelinProfile::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    writeFields(w);
    return w.take();
}

void TovelinProfile::writeJson(JsonTextWriter& w) const {
    writeFields(w);
}

// Gaps are filled first: with "Profile 1" and "Profile 3" taken the result is "Profile 2", and
// with no names at all it is "Profile 1".
std::string TovelinProfile::nextDefaultName(const std::vector<std::string>& existingNames) {
    const std::unordered_set<std::string> taken(existingNames.begin(), existingNames.end());
    // At most existingNames.size() numbers can be taken, so this ends by then.
    for (std::size_t n = 1;; ++n) {
        std::string candidate = "Profile " + std::to_string(n);
        if (!taken.contains(candidate)) {
            return candidate;
        }
    }
}

}  // namespace tovelin
