#pragma once
// The Mac's Focus modes as the Do Not Disturb service keeps them: the modes the user set up
// (identifier and display name), the one that is active (or none), and the two database files
// the service writes below the user's home whenever that changes —
// "Library/DoNotDisturb/DB/Assertions.json" (an array whose first record names the active mode:
// [{"assertionDetails": {"assertionDetailsModeIdentifier": …}}], empty while no Focus is on) and
// "Library/DoNotDisturb/DB/ModeConfigurations.json" (an object keyed by mode identifier, each
// {"mode": {"name": …, "modeIdentifier": …}}). After each write it posts the distributed
// notification "com.apple.donotdisturb.stateChanged" (sender "com.apple.donotdisturb"), whose
// contents say nothing: a reader looks at the files.
//
// The service is another process: it writes the files directly (not through the system's file
// facade, so the system's file faults and call log are its own), atomically, in the process
// context's home at the moment of the write. Tests and the scenario (docs/scenario.md, "focus")
// switch modes, write a damaged file or remove them, or post the notification with nothing
// changed. Nothing is written until a scenario or a test sets the modes up. Any thread.
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/foundation/Result.h"

namespace tovelin::platform::desktop {

struct FocusMode {
    std::string identifier;
    std::string name;
    bool operator==(const FocusMode&) const = default;
};

class FocusWorld {
  public:
    static constexpr const char* kStateChangedNotification = "com.apple.donotdisturb.stateChanged";
    static constexpr const char* kSender = "com.apple.donotdisturb";

    static std::shared_ptr<FocusWorld> of(const std::shared_ptr<Desktop>& desktop);
    static std::shared_ptr<FocusWorld> current();

    explicit FocusWorld(const std::shared_ptr<Desktop>& desktop);
    FocusWorld(const FocusWorld&) = delete;
    FocusWorld& operator=(const FocusWorld&) = delete;

    /// The scenario's "focus": {"modes": [{"identifier", "name"}], "active": identifier or null,
    /// "changes": [{"after": seconds, "active": identifier or null} | {"after", "assertionsText":
    /// text} | {"after", "configurationsText": text} | {"after", "removeFiles": true} | {"after",
    /// "notify": true}]}. Writes the files (without a notification: nothing changed for anyone
    /// yet). Nothing changes when it is malformed.
    Result<void> loadFromJson(const nlohmann::json& focus);
    std::vector<std::pair<double, nlohmann::json>> scheduledChanges() const;
    bool perform(const nlohmann::json& change);

    std::vector<FocusMode> modes() const;
    std::optional<std::string> activeIdentifier() const;

    /// Sets the modes up and writes the files (no notification).
    void setModes(std::vector<FocusMode> modes);
    /// The user turns a Focus on (its identifier) or off (none): the files, then the notification.
    void activate(std::optional<std::string> identifier);
    /// A damaged or otherwise shaped file, written as it stands, then the notification.
    void writeAssertionsText(const std::string& text);
    void writeConfigurationsText(const std::string& text);
    /// Both files gone, then the notification.
    void removeFiles();
    /// The notification alone, as the service posts it for changes that are not a mode's.
    void postStateChanged();

    /// Where the files are for the current process context.
    static std::string assertionsPath();
    static std::string configurationsPath();

  private:
    void writeFiles();

    mutable std::mutex mutex_;
    std::vector<FocusMode> modes_;
    std::optional<std::string> active_;
    std::vector<std::pair<double, nlohmann::json>> changes_;
};

}  // namespace tovelin::platform::desktop
