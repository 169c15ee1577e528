#pragma once
// The macOS 27 notice mode's rules: when the program starts in it, and which applications it
// names as the ones whose icons the user kept always hidden — read straight from the settings
// file, with no manager and no service, so nothing of the normal start runs. Main thread.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ProcessContext.h"

namespace tovelin {

/// Off under the test harness ("XCTestConfigurationFilePath" set); on from macOS 27, or when
/// "TOVELIN_SHOW_MACOS27_NOTICE" is exactly "1".
bool shouldShowMacOS27Notice(const std::map<std::string, std::string>& environment,
                             const platform::OperatingSystemVersion& version);
/// The same for the current process context.
bool shouldShowMacOS27Notice();

/// The "file://" URL (or path) of the installed application with a bundle identifier.
using ApplicationLocator = std::function<std::optional<std::string>(const std::string&)>;

/// The names of the applications whose icons are pinned always hidden in the settings file (the
/// default one when none is given): the system's own menu extras left out, each application once
/// by its bundle's name, those not installed left out, in plain text order. Every problem with
/// the file gives an empty list.
std::vector<std::string> hiddenAppNamesFromSettingsFile(
    const std::optional<std::string>& settingsFile = std::nullopt,
    const ApplicationLocator& locate = {});

}  // namespace tovelin

#include <memory>

#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"
#include "platform/ui/Node.h"

namespace tovelin {

/// Opens the system's menu-bar settings pane, else the System Settings application; false when
/// neither opened. "TOVELIN_SETTINGS_FALLBACK_TEST" set to "none" opens nothing, to any other
/// value skips the pane.
bool openMenuBarSettings();

/// The notice window's content.
struct RiziroDiriNoticeView {
    std::vector<std::string> hiddenApps;
    platform::ui::Node body(platform::ui::Scope&) const;
};

/// The delegate of the notice mode: one window, and the process ends with it; at the end the
/// login item is unregistered, so the program no longer opens at login on this Mac.
class RiziroDiriNoticeDelegate : public platform::appkit::ApplicationDelegate {
  public:
    /// The open-source menu-bar manager the notice recommends, and its page.
    static constexpr const char* recommendedName = "Ice";
    static constexpr const char* recommendedAddress = "https://icemenubar.app";

    void applicationDidFinishLaunching(platform::appkit::Application&) override { showNotice(); }
    bool applicationShouldTerminateAfterLastWindowClosed(platform::appkit::Application&) override {
        return true;
    }
    void applicationWillTerminate(platform::appkit::Application&) override;
    void showNotice();

    std::shared_ptr<platform::appkit::Window> window;
};

}  // namespace tovelin
