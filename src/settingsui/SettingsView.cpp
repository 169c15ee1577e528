/*
 * Gives each settings tab its title, symbol, colour and page, and lays the resize grip over the
 * shell that shows them. The shell receives the starting tab and a callback; when it needs a page
 * it calls `content`, which picks that tab's builder and attaches the title. The switches have no
 * default case, so a new tab needs a case in each of them, besides its row in EnumTexts.
 */
#include "settingsui/SettingsView.h"

#include "app/MenuBarManager.h"
#include "automation/HealthSettingsView.h"
#include "settingsui/AboutSettingsView.h"
#include "settingsui/AppearanceSettingsView.h"
#include "settingsui/GeneralSettingsView.h"
#include "settingsui/RulesSettingsView.h"
#include "settingsui/ShortcutsSettingsView.h"
#include "uikit/VellColors.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"
#include "uikit/settings/VellSettingsWindow.h"

namespace tovelin {

namespace ui = platform::ui;
using Tab = SettingsView::SettingsTab;

namespace {

// Where each tab's content view is made: one function per tab, each building the tab view afresh
// with its own initializer.

ui::Node controlTabContent() {
    return ui::view(GeneralSettingsView{});
}

ui::Node rulesTabContent() {
    return ui::view(RulesSettingsView{});
}

// The one page that is handed the shared manager here; the others are built from empty braces.
ui::Node appearanceTabContent() {
    return ui::view(AppearanceSettingsView{MenuBarManager::shared()});
}

ui::Node shortcutsTabContent() {
    return ui::view(ShortcutsSettingsView{});
}

ui::Node healthTabContent() {
    return ui::view(HealthSettingsView{});
}

ui::Node aboutTabContent() {
    return ui::view(AboutSettingsView{});
}

}  // namespace

// Copies the text out of the EnumTexts table, so `rules` gives "Rules". Changing a title there
// therefore changes the tab's sidebar identity too.
std::string SettingsView::title(SettingsTab tab) {
    return std::string(rawValue(tab));
}

std::string SettingsView::icon(SettingsTab tab) {
    switch (tab) {
        case Tab::control:
            return "switch.2";
        case Tab::rules:
            return "wand.and.stars";
        case Tab::appearance:
            return "paintpalette";
        case Tab::shortcuts:
            return "keyboard";
        case Tab::health:
            return "stethoscope";
        case Tab::about:
            return "questionmark.circle";
    }
    // Only a value outside the six tabs gets here, and it has no symbol.
    return {};
}

ui::Color SettingsView::iconColor(SettingsTab tab) {
    switch (tab) {
        case Tab::control:
            return color(VellSettingsIconSemantic::general);
        case Tab::rules:
            return color(VellSettingsIconSemantic::rules);
        case Tab::appearance:
            return color(VellSettingsIconSemantic::appearance);
        case Tab::shortcuts:
            return color(VellSettingsIconSemantic::shortcuts);
        // Health takes a plain system colour, while the other five go through the shared icon
        // palette.
        case Tab::health:
            return ui::Color::green();
        case Tab::about:
            return color(VellSettingsIconSemantic::about);
    }
    return ui::Color::white();
}

ui::Node SettingsView::content(SettingsTab tab) {
    // Starts as an empty node, which is what a value outside the six tabs would show.
    ui::Node page;
    switch (tab) {
        case Tab::control:
            page = controlTabContent();
            break;
        case Tab::rules:
            page = rulesTabContent();
            break;
        case Tab::appearance:
            page = appearanceTabContent();
            break;
        case Tab::shortcuts:
            page = shortcutsTabContent();
            break;
        case Tab::health:
            page = healthTabContent();
            break;
        case Tab::about:
            page = aboutTabContent();
            break;
    }
    // Every tab's navigation title is its title.
    return std::move(page).attribute("navigationTitle", title(tab));
}

ui::Node SettingsView::body(ui::Scope&) const {
    // The padding goes around the 22 by 22 frame, not into it, so it moves the grip in from the
    // corner without shrinking it. The help is attached before the padding and so belongs to the
    // grip itself.
    ui::Node grip = vellHelp(ui::view(VellSettingsResizeGrip{}).frame(22, 22), kResizeHint)
                        .padding(ui::EdgeInsets{0, 0, 7, 7})
                        .testId("settings.resizeGrip");
    // No outside selection is passed, which leaves the choice of tab to the shell once it has
    // started at `defaultTab`. The detail callback captures nothing, as `content` is static, so it
    // does not depend on this view's lifetime.
    return ui::view(VellSettingsContainer<SettingsTab>{
                        .defaultTab = defaultTab,
                        .externalSelection = std::nullopt,
                        .windowSizing = VellSettingsWindowSizingBehavior::embedded,
                        .detail = [](const SettingsTab& tab) { return content(tab); },
                    })
        .overlay(std::move(grip), ui::Alignment::bottomTrailing());
}

}  // namespace tovelin
