#pragma once
// A ready-made card that explains a macOS permission and sends the user to the right pane of
// System Settings: a title with a symbol, a message, an optional numbered list of steps and up to
// two buttons. `VellSystemSettingsDestination` is the table of panes, `VellPermissionAction` one
// button, `VellPermissionGuidanceView` the card. Opening a destination hands its URL to the
// workspace; the card does not watch whether the permission was then granted. Main thread.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Uuid.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;

enum class VellSystemSettingsDestination {
    accessibility,
    automation,
    screenRecording,
    microphone,
    camera,
    photos,
    filesAndFolders,
    fullDiskAccess,
    loginItems,
};
/// Every case in declaration order.
const std::vector<VellSystemSettingsDestination>& allDestinations();
/// The case name.
std::string rawValue(VellSystemSettingsDestination destination);
/// The System Settings URL of the pane (and its privacy anchor).
std::string url(VellSystemSettingsDestination destination);
/// Asks the workspace to open the pane; the result is not examined.
void open(VellSystemSettingsDestination destination);

struct VellPermissionAction {
    platform::Uuid id;
    std::string title;
    std::string systemImage;
    std::string url;
    std::string help;
    bool prominent = false;

    /// An omitted help becomes "Open " + title + "."; every action gets a fresh id.
    static VellPermissionAction make(std::string title, std::string systemImage,
                                     VellSystemSettingsDestination destination,
                                     std::optional<std::string> help = std::nullopt,
                                     bool prominent = false);
    static VellPermissionAction make(std::string title, std::string systemImage, std::string url,
                                     std::optional<std::string> help = std::nullopt,
                                     bool prominent = false);
    /// Asks the workspace to open `url`; the result is not examined.
    void perform() const;
};

struct VellPermissionGuidanceView {
    std::string title;
    std::string message;
    std::vector<std::string> steps;
    std::string icon;
    ui::Color iconColor;
    std::optional<VellPermissionAction> primaryAction;
    std::optional<VellPermissionAction> secondaryAction;
    ui::Node body(ui::Scope&) const;
};

}  // namespace tovelin
