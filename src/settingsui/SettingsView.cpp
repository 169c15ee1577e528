#include "settingsui/SettingsView.h"

namespace tovelin {

namespace ui = platform::ui;

ui::Node SettingsView::body(ui::Scope&) const {
    return ui::VStack(ui::Text("Tovelin Settings"),
                      ui::Text(std::string(rawValue(defaultTab))).testId("settings.tab"))
        .padding(24);
}

}  // namespace tovelin
