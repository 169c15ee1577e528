/*
 * Converts the layout snapshot, its per-display backups and the custom icon snapshot to and from
 * JSON. Each `fromJson` opens a reader, pulls the fields into a local record and returns it only
 * once `finish` succeeds. In the other direction, one `writeFields` per type lists the keys for
 * both `toJson`, which builds a value, and `writeJson`, which feeds a text writer. The key names
 * must stay the same on both sides for a record to survive the round trip.
 */
#include "settings/TovelinLayoutSnapshot.h"

#include "settings/JsonFields.h"

namespace tovelin {

Result<TovelinLayoutSnapshot::DisplayBackup> TovelinLayoutSnapshot::DisplayBackup::fromJson(
    const Json& json, DateStyle dates) {
    auto reader = JsonFieldReader::open(json, dates);
    if (!reader) {
        return platform::fail(reader.error());
    }
    DisplayBackup backup;
    // The field calls return nothing that is checked here, so a problem with a field has to
    // surface in `finish` below. Without that check a partly filled backup could be returned as if
    // it were complete.
    reader->require("widthBucket", backup.widthBucket);
    reader->read("mainPosition", backup.mainPosition);
    reader->read("separatorPosition", backup.separatorPosition);
    if (auto done = reader->finish(); !done) {
        return platform::fail(done.error());
    }
    return backup;
}

// The template body lives in this source file, so it can be instantiated implicitly only here, by
// `toJson` and `writeJson` below. A field added once here reaches both outputs, but `fromJson`
// needs it added separately.
template <class Writer>
void TovelinLayoutSnapshot::DisplayBackup::writeFields(Writer& w) const {
    w.write("widthBucket", widthBucket);
    w.write("mainPosition", mainPosition);
    w.write("separatorPosition", separatorPosition);
}

Json TovelinLayoutSnapshot::DisplayBackup::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    writeFields(w);
    return w.take();
}

// Takes no date style, unlike `toJson`, because the writer is created by the caller.
void TovelinLayoutSnapshot::DisplayBackup::writeJson(JsonTextWriter& w) const {
    writeFields(w);
}

Result<TovelinLayoutSnapshot> TovelinLayoutSnapshot::fromJson(const Json& json, DateStyle dates) {
    auto reader = JsonFieldReader::open(json, dates);
    if (!reader) {
        return platform::fail(reader.error());
    }
    TovelinLayoutSnapshot snapshot;
    reader->read("mainPosition", snapshot.mainPosition);
    reader->read("separatorPosition", snapshot.separatorPosition);
    reader->read("alwaysHiddenSeparatorPosition", snapshot.alwaysHiddenSeparatorPosition);
    // The two collections, this one and `displayBackups`, go through `require`, while the single
    // values go through `read`.
    reader->require("spacerPositions", snapshot.spacerPositions);
    reader->read("calibratedScreenWidth", snapshot.calibratedScreenWidth);
    reader->require("displayBackups", snapshot.displayBackups);
    if (auto done = reader->finish(); !done) {
        return platform::fail(done.error());
    }
    return snapshot;
}

// `displayBackups` is passed whole, like the other fields, so the keys inside each backup are
// listed only in `DisplayBackup::writeFields`.
template <class Writer>
void TovelinLayoutSnapshot::writeFields(Writer& w) const {
    w.write("mainPosition", mainPosition);
    w.write("separatorPosition", separatorPosition);
    w.write("alwaysHiddenSeparatorPosition", alwaysHiddenSeparatorPosition);
    w.write("spacerPositions", spacerPositions);
    w.write("calibratedScreenWidth", calibratedScreenWidth);
    w.write("displayBackups", displayBackups);
}

Json TovelinLayoutSnapshot::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    writeFields(w);
    // `take` ends the use of the writer, so every field must be written before it.
    return w.take();
}

void TovelinLayoutSnapshot::writeJson(JsonTextWriter& w) const {
    writeFields(w);
}

Result<TovelinCustomIconSnapshot> TovelinCustomIconSnapshot::fromJson(const Json& json,
                                                                      DateStyle dates) {
    auto reader = JsonFieldReader::open(json, dates);
    if (!reader) {
        return platform::fail(reader.error());
    }
    TovelinCustomIconSnapshot snapshot;
    // Goes through `read`, not `require`; the import preview tests for the data before it
    // announces an icon.
    reader->read("pngData", snapshot.pngData);
    if (auto done = reader->finish(); !done) {
        return platform::fail(done.error());
    }
    return snapshot;
}

// Same arrangement as the layout types: one key list serves both writers, and its key must match
// the one read above.
template <class Writer>
void TovelinCustomIconSnapshot::writeFields(Writer& w) const {
    w.write("pngData", pngData);
}

Json TovelinCustomIconSnapshot::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    writeFields(w);
    return w.take();
}

void TovelinCustomIconSnapshot::writeJson(JsonTextWriter& w) const {
    writeFields(w);
}

}  // namespace tovelin
