#pragma once
// The application picker: edits a bound list of bundle identifiers by letting the user pick among
// the applications that run. It shows the chosen ones as settings rows with a remove button (an
// application that is not running is named by the last part of its identifier) and offers a
// sheet with a searchable list of running applications, where a click adds or removes one and
// the sheet stays open until "Done" or Escape. It knows nothing of settings or saving: it only
// reads and writes the list it is bound to (once per change), never reorders it and appends new
// entries at the end. The Rules tab embeds it for the application-launch trigger. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Image.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

struct AppPickerView {
    /// One pickable application.
    struct AppInfo {
        std::string id;  // the bundle identifier
        std::string name;
        std::shared_ptr<const platform::Image> icon;
        bool operator==(const AppInfo&) const = default;  // icons compared as objects
    };

    platform::ui::Binding<std::vector<std::string>> selectedBundleIDs;
    std::string title;

    platform::ui::Node body(platform::ui::Scope& scope) const;

    /// The running applications with a bundle identifier whose policy is regular or accessory,
    /// one per identifier, by name in the locale's order (equal names keep the workspace's).
    static std::vector<AppInfo> loadAvailableApps();
    /// The entries whose name contains the search text (localized, case-insensitive); all of them
    /// while it is empty.
    static std::vector<AppInfo> filteredApps(const std::vector<AppInfo>& apps,
                                             const std::string& searchText);
    /// The first running application's name, else the last non-empty "."-separated part, else
    /// the identifier itself.
    static std::string appName(const std::string& bundleID);
    /// Removes every entry equal to the identifier when one is there, else appends it.
    void toggleApp(const std::string& bundleID) const;
    /// Removes every entry equal to the identifier.
    void removeApp(const std::string& bundleID) const;
};

}  // namespace tovelin
