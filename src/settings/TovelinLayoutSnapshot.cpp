#include "settings/TovelinLayoutSnapshot.h"

namespace tovelin {

Result<TovelinLayoutSnapshot::DisplayBackup> TovelinLayoutSnapshot::DisplayBackup::fromJson(
    const Json& json, DateStyle dates) {
    auto reader = JsonFieldReader::open(json, dates);
    if (!reader) {
        return platform::fail(reader.error());
    }
    DisplayBackup backup;
    reader->require("widthBucket", backup.widthBucket);
    reader->read("mainPosition", backup.mainPosition);
    reader->read("separatorPosition", backup.separatorPosition);
    if (auto done = reader->finish(); !done) {
        return platform::fail(done.error());
    }
    return backup;
}

Json TovelinLayoutSnapshot::DisplayBackup::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    w.write("widthBucket", widthBucket);
    w.write("mainPosition", mainPosition);
    w.write("separatorPosition", separatorPosition);
    return w.take();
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
    reader->require("spacerPositions", snapshot.spacerPositions);
    reader->read("calibratedScreenWidth", snapshot.calibratedScreenWidth);
    reader->require("displayBackups", snapshot.displayBackups);
    if (auto done = reader->finish(); !done) {
        return platform::fail(done.error());
    }
    return snapshot;
}

Json TovelinLayoutSnapshot::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    w.write("mainPosition", mainPosition);
    w.write("separatorPosition", separatorPosition);
    w.write("alwaysHiddenSeparatorPosition", alwaysHiddenSeparatorPosition);
    w.write("spacerPositions", spacerPositions);
    w.write("calibratedScreenWidth", calibratedScreenWidth);
    w.write("displayBackups", displayBackups);
    return w.take();
}

Result<TovelinCustomIconSnapshot> TovelinCustomIconSnapshot::fromJson(const Json& json,
                                                                      DateStyle dates) {
    auto reader = JsonFieldReader::open(json, dates);
    if (!reader) {
        return platform::fail(reader.error());
    }
    TovelinCustomIconSnapshot snapshot;
    reader->read("pngData", snapshot.pngData);
    if (auto done = reader->finish(); !done) {
        return platform::fail(done.error());
    }
    return snapshot;
}

Json TovelinCustomIconSnapshot::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    w.write("pngData", pngData);
    return w.take();
}

}  // namespace tovelin
