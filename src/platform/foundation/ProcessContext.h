#pragma once
// Where the process lives: its home, its temporary folders, the simulated desktop's root folder,
// its environment and arguments, its main bundle, the operating-system version, the locale and time
// zone, and whether it runs under a test host. Everything of the system that would ask the
// operating system for one of these asks `ProcessContext::current()` instead.
//
// The application installs a context built from the real process (real HOME, real "/tmp"). A test
// installs its own through `TemporaryProcessContext`: a private home, a private "/tmp" and a
// private desktop root inside one fresh folder, en_US and UTC. Nothing ever calls setenv: a test
// that needs an environment variable sets it in its context.
//
// `current()` may be called from any thread; install a context before starting work that reads it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/JsonBox.h"
#include "platform/foundation/Result.h"

namespace tovelin::platform {

struct OperatingSystemVersion {
    int majorVersion = 15;
    int minorVersion = 0;
    int patchVersion = 0;

    /// "15.0.0"
    std::string text() const;
    bool isAtLeast(int major, int minor = 0, int patch = 0) const;
};

/// The application's own bundle: its identifier, where it is installed and its information
/// dictionary ("CFBundleShortVersionString", "CFBundleVersion" and whatever else the scenario puts
/// there, of any JSON type).
struct MainBundle {
    std::string bundleIdentifier = "com.tovelin.app";
    std::string bundlePath = "/Applications/Tovelin.app";
    JsonBox infoDictionary;

    /// The information-dictionary value under `key` when it is text; nullopt when missing or of
    /// another type.
    std::optional<std::string> infoString(std::string_view key) const;
    /// The dictionary value under `key` of any type, or nullptr when missing.
    const nlohmann::json* infoValue(std::string_view key) const;
};

struct ProcessContext {
    std::string home;                // HOME, no trailing slash
    std::string temporaryDirectory;  // the per-user temporary folder (NSTemporaryDirectory)
    std::string tmp;                 // the folder that stands for "/tmp"
    std::string desktopRoot;       // the simulated desktop's root ("/Applications" lives below it)
    std::string currentDirectory;  // what a relative path is relative to
    std::map<std::string, std::string> environment;
    std::vector<std::string> arguments;  // arguments[0] is the program path when known
    std::string processName = "Tovelin";
    int processIdentifier = 0;
    /// The user the process runs as (its effective uid): whose files are its own.
    std::uint32_t userIdentifier = 0;
    MainBundle mainBundle;
    OperatingSystemVersion operatingSystemVersion;
    std::string localeIdentifier = "en_US";
    std::string timeZoneIdentifier = "UTC";
    bool isRunningUnderTestHost = false;

    /// The value of an environment variable, or nullopt when it is not set.
    std::optional<std::string> environmentValue(std::string_view name) const;
    bool hasArgument(std::string_view argument) const;

    /// Maps a path as the system writes it onto this process's folders: "~" and "~/…" go below
    /// `home`, "/tmp" and "/tmp/…" below `tmp`. Other paths are returned unchanged. Apply it once:
    /// a mapped path may itself lie below the real "/tmp".
    std::string path(std::string_view systemPath) const;
    /// A path outside HOME that the system names ("/Applications/…") below the desktop root.
    std::string desktopPath(std::string_view absolutePath) const;
    /// The folder that trashed items go to: ".Trash" below the desktop root.
    std::string trashDirectory() const;
    /// "~/Library", "~/Library/Application Support", "~/Library/Preferences".
    std::string libraryDirectory() const;
    std::string applicationSupportDirectory() const;
    std::string preferencesDirectory() const;

    /// The context of the real process: HOME (or the password database), TMPDIR (else "/tmp"),
    /// the real "/tmp", the real environment, the working folder and these arguments. The desktop
    /// root defaults to
    /// "~/.tovelin/desktop" until the scenario sets one.
    static ProcessContext fromRealProcess(const std::vector<std::string>& arguments = {});

    /// The installed context. Before anything is installed, a context of the real process.
    static std::shared_ptr<const ProcessContext> current();
    /// Installs `context` as the current one and returns the one it replaces.
    static std::shared_ptr<const ProcessContext> install(
        std::shared_ptr<const ProcessContext> context);
};

/// A test's context: a fresh folder below the real temporary folder holding "home", "tmp",
/// "TemporaryItems" and "desktop", all created, the home as the working folder; en_US, UTC, an
/// environment of HOME and TMPDIR only, the test-host flag set. It is installed on construction;
/// the destructor puts the previous context back and removes the folder. Change `context()` before
/// work starts, then `reinstall()` if it was copied.
class TemporaryProcessContext {
  public:
    TemporaryProcessContext();
    ~TemporaryProcessContext();
    TemporaryProcessContext(const TemporaryProcessContext&) = delete;
    TemporaryProcessContext& operator=(const TemporaryProcessContext&) = delete;

    /// The installed context; edits are seen by later readers of `ProcessContext::current()`.
    ProcessContext& context() { return *context_; }
    const std::string& root() const { return root_; }

  private:
    std::string root_;
    std::shared_ptr<ProcessContext> context_;
    std::shared_ptr<const ProcessContext> previous_;
};

}  // namespace tovelin::platform
