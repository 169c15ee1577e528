#pragma once
// The system's record of an application's App Shortcuts (what the Shortcuts application,
// Spotlight and Siri offer): the provider hands its list over with `updateAppShortcutParameters`
// at launch, and the system keeps the last list with the phrases spelled out for the
// application's name. Tests read what was handed over and how often. Any thread.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovelin::platform::intents {

/// Stands in a phrase for the application's name, as the platform's phrase token does.
inline constexpr const char* applicationNameToken = "${applicationName}";

struct AppShortcut {
    std::string intent;                // the intent type's name
    std::vector<std::string> phrases;  // with `applicationNameToken` where the name goes
    std::string shortTitle;
    std::string systemImageName;
    bool operator==(const AppShortcut&) const = default;
};

class AppShortcutsCenter {
  public:
    /// The process's centre; a test may install its own.
    static std::shared_ptr<AppShortcutsCenter> current();
    static std::shared_ptr<AppShortcutsCenter> install(std::shared_ptr<AppShortcutsCenter> center);

    /// Takes the provider's shortcuts and tile colour, replacing the last ones.
    void updateAppShortcutParameters(std::vector<AppShortcut> shortcuts, std::string tileColor);

    std::vector<AppShortcut> shortcuts() const;
    std::string tileColor() const;
    int updateCount() const;
    /// The phrases as the user says them: the token replaced by `applicationName`.
    std::vector<std::string> spokenPhrases(const std::string& applicationName) const;

  private:
    mutable std::mutex mutex_;
    std::vector<AppShortcut> shortcuts_;
    std::string tileColor_;
    int updates_ = 0;
};

}  // namespace tovelin::platform::intents
