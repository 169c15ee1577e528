/*
 * Builds, holds and hands out the description of the process that path and environment lookups
 * rely on. `current` returns the installed context, building one from the real process on first
 * use if there is none, and `install` swaps it. `TemporaryProcessContext` uses that swap to put a
 * private folder tree in place for its own lifetime and then restores what was there.
 */
#include "platform/foundation/ProcessContext.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <tuple>

extern char** environ;

namespace tovelin::platform {

namespace {

// Guards the installed pointer, not the fields of the context behind it. Readers share ownership,
// so a context that has been replaced lives until its last reader lets go.
std::mutex contextMutex;
std::shared_ptr<const ProcessContext> installedContext;

std::string withoutTrailingSlash(std::string path) {
    // Stops at one character, so "/" stays "/" while "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// "/tmp" stands for itself and for anything below it, but not for "/tmpfoo".
std::optional<std::string_view> remainderBelow(std::string_view path, std::string_view prefix) {
    // With the prefix "/tmp", "/tmp/a" gives "/a" and "/tmp" gives an empty remainder, which is
    // still a match; nullopt means no match.
    if (path.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    auto rest = path.substr(prefix.size());
    if (!rest.empty() && rest.front() != '/') {
        return std::nullopt;
    }
    return rest;
}

std::string realHome(const std::map<std::string, std::string>& environment) {
    // An empty HOME counts as unset and falls through to the password database, then to "/".
    if (auto it = environment.find("HOME"); it != environment.end() && !it->second.empty()) {
        return withoutTrailingSlash(it->second);
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return withoutTrailingSlash(entry->pw_dir);
    }
    return "/";
}

}  // namespace

std::string OperatingSystemVersion::text() const {
    return std::to_string(majorVersion) + "." + std::to_string(minorVersion) + "." +
           std::to_string(patchVersion);
}

bool OperatingSystemVersion::isAtLeast(int major, int minor, int patch) const {
    // Tuples compare from the left, so a later part matters only when the earlier ones are equal:
    // 15.0.0 is at least 14.5.0, but not 15.0.1.
    return std::tie(majorVersion, minorVersion, patchVersion) >= std::tie(major, minor, patch);
}

// The pointer leads into the dictionary, so it holds only while the dictionary is alive and
// unchanged. A key stored with JSON null gives a pointer to that null, not nullptr.
const nlohmann::json* MainBundle::infoValue(std::string_view key) const {
    if (!infoDictionary->is_object()) {
        return nullptr;
    }
    auto it = infoDictionary->find(key);
    return it == infoDictionary->end() ? nullptr : &*it;
}

std::optional<std::string> MainBundle::infoString(std::string_view key) const {
    const nlohmann::json* value = infoValue(key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::string> ProcessContext::environmentValue(std::string_view name) const {
    auto it = environment.find(std::string(name));
    if (it == environment.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Compares whole arguments: "--flag" does not match "--flag=1".
bool ProcessContext::hasArgument(std::string_view argument) const {
    for (const auto& each : arguments) {
        if (each == argument) {
            return true;
        }
    }
    return false;
}

// With a home of "/Users/me", "~/a" becomes "/Users/me/a", while "~other/a" comes back unchanged
// because the remainder has to be empty or start with "/".
std::string ProcessContext::path(std::string_view systemPath) const {
    if (auto rest = remainderBelow(systemPath, "~")) {
        return home + std::string(*rest);
    }
    if (auto rest = remainderBelow(systemPath, "/tmp")) {
        return tmp + std::string(*rest);
    }
    return std::string(systemPath);
}

// Adds the slash a relative path lacks, so "Applications" and "/Applications" name the same place
// below the root.
std::string ProcessContext::desktopPath(std::string_view absolutePath) const {
    if (absolutePath.empty() || absolutePath.front() != '/') {
        return desktopRoot + "/" + std::string(absolutePath);
    }
    return desktopRoot + std::string(absolutePath);
}

std::string ProcessContext::trashDirectory() const {
    return desktopRoot + "/.Trash";
}
std::string ProcessContext::libraryDirectory() const {
    return home + "/Library";
}
std::string ProcessContext::applicationSupportDirectory() const {
    return libraryDirectory() + "/Application Support";
}
std::string ProcessContext::preferencesDirectory() const {
    return libraryDirectory() + "/Preferences";
}

ProcessContext ProcessContext::fromRealProcess(const std::vector<std::string>& arguments) {
    ProcessContext context;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        // Splits at the first "=", so "A=b=c" sets A to "b=c"; entries without one are skipped.
        // `emplace` keeps the first of two entries with the same name.
        auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        context.environment.emplace(std::string(text.substr(0, equals)),
                                    std::string(text.substr(equals + 1)));
    }
    context.arguments = arguments;
    // Needs the environment filled in above, as the home is looked up there first; the desktop
    // root below in turn needs the home.
    context.home = realHome(context.environment);
    auto tmpdir = context.environmentValue("TMPDIR");
    context.temporaryDirectory =
        tmpdir && !tmpdir->empty() ? withoutTrailingSlash(*tmpdir) : std::string("/tmp");
    context.tmp = "/tmp";
    context.desktopRoot = context.home + "/.tovelin/desktop";
    std::error_code cwdError;
    // The error-code form does not throw when the working folder cannot be determined, for example
    // because it was deleted; "/" then takes its place.
    context.currentDirectory = std::filesystem::current_path(cwdError).string();
    if (cwdError) {
        context.currentDirectory = "/";
    }
    context.processIdentifier = static_cast<int>(getpid());
    context.userIdentifier = static_cast<std::uint32_t>(geteuid());
    if (!arguments.empty()) {
        context.processName = std::filesystem::path(arguments.front()).filename().string();
    }
    context.mainBundle.infoDictionary = {{"CFBundleIdentifier", "com.tovelin.app"},
                                         {"CFBundleName", "Tovelin"},
                                         {"CFBundleShortVersionString", "1.0.0"},
                                         {"CFBundleVersion", "1"}};
    return context;
}

std::shared_ptr<const ProcessContext> ProcessContext::current() {
    std::lock_guard lock(contextMutex);
    if (!installedContext) {
        // Runs with the mutex held, so `fromRealProcess` must not call `current` or `install`: the
        // mutex is not recursive. The result is kept, so later changes to the real environment are
        // not picked up.
        installedContext = std::make_shared<const ProcessContext>(fromRealProcess());
    }
    return installedContext;
}

// Returns null when nothing was installed before. Installing null is allowed too: the next
// `current` then builds a context from the real process again.
std::shared_ptr<const ProcessContext> ProcessContext::install(
    std::shared_ptr<const ProcessContext> context) {
    std::lock_guard lock(contextMutex);
    auto previous = std::move(installedContext);
    installedContext = std::move(context);
    return previous;
}

TemporaryProcessContext::TemporaryProcessContext() : context_(std::make_shared<ProcessContext>()) {
    std::error_code error;
    auto base = std::filesystem::temp_directory_path(error);
    if (error) {
        base = "/tmp";
    }
    std::string pattern = (base / "tovelin-test-XXXXXX").string();
    // `mkdtemp` creates the folder and writes its unique name over the X's in `pattern`. If that
    // fails, the process id forms the name instead, and `create_directories` below makes the
    // folder along with its children.
    if (mkdtemp(pattern.data()) == nullptr) {
        pattern = (base / ("tovelin-test-" + std::to_string(getpid()))).string();
    }
    root_ = pattern;
    auto& c = *context_;
    c.home = root_ + "/home";
    c.tmp = root_ + "/tmp";
    c.temporaryDirectory = root_ + "/TemporaryItems";
    c.desktopRoot = root_ + "/desktop";
    c.currentDirectory = c.home;
    for (const auto* folder : {&c.home, &c.tmp, &c.temporaryDirectory, &c.desktopRoot}) {
        std::filesystem::create_directories(*folder, error);
    }
    c.environment = {{"HOME", c.home}, {"TMPDIR", c.temporaryDirectory}};
    c.arguments = {"/Applications/Tovelin.app/Contents/MacOS/Tovelin"};
    c.processIdentifier = static_cast<int>(getpid());
    c.userIdentifier = static_cast<std::uint32_t>(geteuid());
    c.isRunningUnderTestHost = true;
    c.mainBundle.infoDictionary = {{"CFBundleIdentifier", "com.tovelin.app"},
                                   {"CFBundleName", "Tovelin"},
                                   {"CFBundleShortVersionString", "1.0.0"},
                                   {"CFBundleVersion", "1"}};
    // Comes last, so other threads do not see a half-filled context. The installed pointer shares
    // the object with `context_`, which is how edits through `context()` reach readers.
    previous_ = ProcessContext::install(context_);
}

TemporaryProcessContext::~TemporaryProcessContext() {
    // The previous context returns before the folder goes, so new readers are not handed paths
    // that are being deleted. Nested instances must end in reverse order, as each puts back the
    // one it replaced.
    ProcessContext::install(previous_);
    std::error_code error;
    // A failed removal is reported in `error` and ignored, rather than thrown from a destructor.
    std::filesystem::remove_all(root_, error);
}

}  // namespace tovelin::platform
