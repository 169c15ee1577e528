#pragma once
// What the status-item tests share: a desktop whose status bar keeps positions where AppKit does
// (our application's defaults and the per-host global preferences), a private log store, and
// readers and writers of the two domains by autosave name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "menubar/statusitems/StatusBarController.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestDesktop.h"

namespace tovelin::test {

/// The built-in notched laptop screen (1512 × 982) with Control Center's items.
inline platform::desktop::Scenario notchedLaptop() {
    return ScenarioBuilder().laptop().build();
}

/// A 1920 × 1080 external screen without a housing, with Control Center's items.
inline platform::desktop::Scenario plainScreen(double width = 1920, double height = 1080) {
    return ScenarioBuilder().screen(platform::Rect{0, 0, width, height}).systemItems().build();
}

class StatusItemsTest : public ::testing::Test {
  protected:
    using Controller = StatusBarController;

    explicit StatusItemsTest(platform::desktop::Scenario scenario = notchedLaptop())
        : desktop(std::move(scenario)),
          logs(std::make_shared<platform::LogStore>()),
          previousLogs(platform::LogStore::install(logs)) {
        logs->setEchoesToStandardError(false);
    }
    ~StatusItemsTest() override { platform::LogStore::install(previousLogs); }

    static std::string positionKey(const std::string& name) {
        return "NSStatusItem Preferred Position " + name;
    }
    static void setApplication(const std::string& key, platform::PropertyList value) {
        ASSERT_TRUE(platform::UserDefaults::standard().set(key, std::move(value)));
    }
    static void setHost(const std::string& key, std::optional<platform::PropertyList> value) {
        ASSERT_TRUE(platform::Preferences::current()->setValue(
            key, std::move(value), platform::Preferences::kAnyApplication,
            platform::Preferences::Host::current));
    }
    static std::optional<platform::PropertyList> application(const std::string& key) {
        return platform::UserDefaults::standard().object(key);
    }
    static std::optional<platform::PropertyList> host(const std::string& key) {
        return platform::Preferences::current()->copyValue(
            key, platform::Preferences::kAnyApplication, platform::Preferences::Host::current);
    }
    /// The stored position of an autosave name in the application domain and in the host domain.
    static std::optional<double> applicationPosition(const std::string& name) {
        return Controller::positionValue(application(positionKey(name)));
    }
    static std::optional<double> hostPosition(const std::string& name) {
        return Controller::positionValue(host(positionKey(Controller::hostPreferenceName(name))));
    }
    /// Stores a main/separator pair under the current names in the application domain only.
    static void storeApplicationPair(double main, double separator) {
        setApplication(positionKey(Controller::mainAutosaveName()), platform::PropertyList(main));
        setApplication(positionKey(Controller::separatorAutosaveName()),
                       platform::PropertyList(separator));
    }
    static std::pair<std::optional<double>, std::optional<double>> currentPair() {
        return {Controller::storedPosition(Controller::mainAutosaveName()),
                Controller::storedPosition(Controller::separatorAutosaveName())};
    }
    static std::optional<platform::appkit::Screen> screen(std::size_t index = 0) {
        auto screens = platform::appkit::Screen::screens();
        if (index >= screens.size())
            return std::nullopt;
        return screens[index];
    }

    /// Whether a line of the category begins with `prefix`.
    bool logged(const std::string& category, const std::string& prefix) const {
        auto lines = logs->messages(category);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.starts_with(prefix); });
    }
    std::size_t count(const std::string& category, const std::string& prefix) const {
        auto lines = logs->messages(category);
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.starts_with(prefix); }));
    }

    TestDesktop desktop;
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previousLogs;
};

}  // namespace tovelin::test
