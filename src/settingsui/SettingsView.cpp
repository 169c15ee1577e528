#include "settingsui/SettingsView.h"

#include "settingsui/RulesSettingsView.h"

namespace tovelin {

namespace ui = platform::ui;

ui::Node SettingsView::body(ui::Scope& scope) const {
    // Until the window has its sidebar of tabs, a row of tab names switches what it shows: the
    // Rules tab's content, or the name of a tab still to come.
    auto shown = scope.state("shownTab", defaultTab);
    std::vector<ui::Node> tabs;
    for (const auto& [tab, name] : EnumTexts<SettingsTab>::cases) {
        tabs.push_back(ui::Button(std::string(name), [shown, tab = tab] { shown.set(tab); })
                           .buttonStyle(ui::ButtonStyle::borderless())
                           .id(std::string(name)));
    }
    ui::Node content = *shown == SettingsTab::rules ? ui::view(RulesSettingsView{}) : ui::Empty();
    return ui::VStack(ui::Text("Tovelin Settings"), ui::HStack(std::move(tabs)).spacing(12),
                      ui::Text(std::string(rawValue(*shown))).testId("settings.tab"),
                      std::move(content))
        .padding(24);
}

}  // namespace tovelin
