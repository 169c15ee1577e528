// Preference values come from files that other programs and the user write: the application's own
// defaults, the per-host global domain where AppKit keeps status-item positions, and other
// applications' domains on the simulated desktop. The input is used twice:
//
// - as one stored text: the position AppKit reads from it and the position the system reads from
//   it agree wherever both read one, both are finite, and the flag forms read as their texts;
// - as the bytes of each of those files: loading never crashes, every typed getter answers only
//   what its type allows, the system's position and version reads run over it, and a write after
//   the load succeeds and keeps every value that was read (a damaged file is kept beside it).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "FuzzSupport.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/TovelinLayoutSnapshot.h"

namespace {

using namespace tovelin;
using namespace tovelin::platform;
using Host = Preferences::Host;
using fuzz::check;
using fuzz::same;

constexpr std::string_view kSuite = "com.fuzz.defaults";
constexpr std::string_view kOtherBundle = "com.fuzz.other";
constexpr std::string_view kWrittenKey = "fuzz.written";

// ---- one stored text ----------------------------------------------------------------------

void checkStoredText(std::string_view text) {
    const PropertyList value{std::string(text)};
    const auto appKit = desktop::storedNumber(value);
    const auto system = StatusBarController::positionValue(value);
    if (appKit)
        check(std::isfinite(*appKit));
    if (appKit && system)
        check(*appKit == *system);
    // What the system writes back is its shortest form, which reads as the same number.
    if (system && std::isfinite(*system)) {
        const auto reread =
            StatusBarController::positionValue(PropertyList(fmt::format("{}", *system)));
        check(reread && *reread == *system);
    }
    check(StatusBarController::preferenceBool(value) ==
          PropertyList::boolFromText(trimmed(text, TrimSet::whitespaceAndNewlines)));
}

// ---- one domain file -----------------------------------------------------------------------

// What each typed getter may answer for a stored value.
void checkTypedGetters(const UserDefaults& defaults, const std::string& key,
                       const PropertyList& stored) {
    auto object = defaults.object(key);
    check(object && same(*object, stored));
    const auto kind = stored.kind();
    check(defaults.string(key).has_value() == (kind == PropertyList::Kind::string));
    const auto number = defaults.doubleValue(key);
    check(number.has_value() == stored.isNumber());
    const auto integer = defaults.integer(key);
    check(integer.has_value() || kind != PropertyList::Kind::int64);
    if (integer) {
        check(kind == PropertyList::Kind::int64 || kind == PropertyList::Kind::real);
        check(kind == PropertyList::Kind::int64 || static_cast<double>(*integer) == *number);
    }
    const auto flag = defaults.boolean(key);
    check(flag.has_value() || kind != PropertyList::Kind::boolean);
    if (flag)
        check(kind == PropertyList::Kind::boolean || (number && *number == (*flag ? 1.0 : 0.0)));
    if (auto position = StatusBarController::positionValue(stored); position && number)
        check(same(PropertyList(*position), PropertyList(*number)));
    if (const std::string* text = stored.ifString())
        checkStoredText(*text);
    (void)desktop::storedNumber(stored);
    (void)StatusBarController::preferenceBool(stored);
}

// The same values, read by a store that starts from the files alone.
void checkWrittenBack(const std::string& domain, Host host, const PropertyList::Dictionary& read) {
    Preferences fresh;
    auto values = fresh.copyDomain(domain, host);
    check(values.size() == read.size() + (read.contains(std::string(kWrittenKey)) ? 0 : 1));
    check(values[std::string(kWrittenKey)] == PropertyList(1.5));
    for (const auto& [key, value] : read) {
        auto it = values.find(key);
        check(it != values.end() && (key == kWrittenKey || same(it->second, value)));
    }
}

void checkSuite(const std::string& path, bool parsesAsDictionary) {
    auto store = std::make_shared<Preferences>();
    UserDefaults defaults{std::string(kSuite), store};
    check(defaults.loadError().has_value() != parsesAsDictionary);
    const auto read = defaults.dictionaryRepresentation();
    for (const auto& [key, value] : read)
        checkTypedGetters(defaults, key, value);
    (void)defaults.keys();
    check(defaults.set(kWrittenKey, PropertyList(1.5)).has_value());
    check(FileSystem::current()->fileExists(path + ".damaged") != parsesAsDictionary);
    checkWrittenBack(std::string(kSuite), Host::any, read);
}

// The system's own reads over its domain and the per-host global domain. The layout they make up
// is what a profile keeps, so it must come back from the profile's JSON as it was captured.
void checkSystemReads(const PropertyList::Dictionary& values) {
    auto previous = Preferences::install(std::make_shared<Preferences>());
    (void)StatusBarController::autosaveVersion();
    (void)StatusBarController::persistedMainPixelPosition();
    (void)StatusBarController::visibilityOverrideSnapshots();
    (void)StatusBarController::spansDisplaysPreference();
    const std::string_view prefix = StatusBarController::kPreferredPositionPrefix;
    for (const auto& [key, value] : values) {
        if (key.starts_with(prefix))
            (void)StatusBarController::storedPosition(std::string_view(key).substr(prefix.size()));
    }
    const TovelinLayoutSnapshot snapshot = StatusBarController::captureLayoutSnapshot();
    for (const auto dates : {DateStyle::secondsSinceReferenceDate, DateStyle::iso8601}) {
        auto reread = TovelinLayoutSnapshot::fromJson(snapshot.toJson(dates), dates);
        check(reread && *reread == snapshot);
    }
    Preferences::install(previous);
}

// Another application's domain as the desktop keeps it in its folder.
void checkOtherApplication(const std::string& folder, const PropertyList::Dictionary& values) {
    const std::string bundle(kOtherBundle);
    {
        auto preferences = desktop::makeSystemStatusItemPreferences(folder);
        for (const auto& [key, value] : values) {
            auto read = preferences->applicationValue(bundle, key);
            check(read && same(*read, value));
            (void)desktop::storedNumber(read);
        }
        preferences->setApplicationValue(bundle, std::string(kWrittenKey), PropertyList(1.5));
    }
    auto reread = desktop::makeSystemStatusItemPreferences(folder);
    check(reread->applicationValue(bundle, std::string(kWrittenKey)) == PropertyList(1.5));
    for (const auto& [key, value] : values) {
        auto read = reread->applicationValue(bundle, key);
        check(read && (key == kWrittenKey || same(*read, value)));
    }
}

struct Files {
    TemporaryProcessContext context;
    std::shared_ptr<FileSystem> files = FileSystem::current();
    std::string preferences = context.context().home + "/Library/Preferences";
    std::string others = context.context().desktopRoot + "/Library/Preferences";
    Files() {
        // The system's reads below install a store of their own and put this one back.
        Preferences::install(std::make_shared<Preferences>());
        check(files->createDirectory(preferences + "/ByHost").has_value());
        check(files->createDirectory(others).has_value());
    }
    // Every file of the run, and what a write keeps beside a damaged one, gone.
    void clear() {
        for (const auto& folder : {preferences, preferences + "/ByHost", others})
            if (auto names = files->contentsOfDirectory(folder))
                for (const auto& name : *names)
                    if (name != "ByHost")
                        (void)files->removeItem(folder + "/" + name);
    }
    void put(const std::string& path, std::string_view bytes) {
        check(files->writeFile(path, bytes, {.atomically = false}).has_value());
    }
};

void checkFiles(std::string_view bytes) {
    static Files files;
    files.clear();
    auto parsed = parsePropertyList(bytes);
    const PropertyList::Dictionary* dictionary = parsed ? parsed->ifDictionary() : nullptr;
    const PropertyList::Dictionary values = dictionary ? *dictionary : PropertyList::Dictionary{};

    Preferences probe;
    const std::string suite = *probe.filePath(kSuite, Host::any);
    files.put(suite, bytes);
    checkSuite(suite, dictionary != nullptr);

    files.put(*probe.filePath(ProcessContext::current()->mainBundle.bundleIdentifier, Host::any),
              bytes);
    files.put(*probe.filePath(Preferences::kAnyApplication, Host::current), bytes);
    checkSystemReads(values);

    files.put(files.others + "/" + std::string(kOtherBundle) + ".plist", bytes);
    checkOtherApplication(files.others, values);
    // Each run leaves the process as it found it.
    files.files->clearCallLog();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkStoredText(bytes);
    checkFiles(bytes);
    return 0;
}
