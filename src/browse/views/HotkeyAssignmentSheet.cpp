/*
 * Lays out a small form with one application's icon, name and shortcut recorder, and passes what
 * the recorder reports on to the settings. The recorder's callback runs on a copy of the sheet and
 * calls `saveHotkey`, which edits the settings, saves them and registers the hotkeys from them, in
 * that order.
 */
#include "browse/views/HotkeyAssignmentSheet.h"

#include "app/MenuBarManager.h"
#include "platform/system/ShortcutRecorder.h"
#include "platform/ui/State.h"
#include "triggers/IconHotkeysService.h"

namespace tovelin {

namespace ui = platform::ui;
using platform::system::KeyCombination;

void HotkeyAssignmentSheet::saveHotkey(const std::optional<KeyCombination>& shortcut) const {
    // The manager is used without a null check, so the sheet has to be made with one.
    auto manager = menuBarManager;
    manager->settings.modify([&](TovelinSettings& settings) {
        // No combination means the recorder was cleared; erasing an entry that does not exist does
        // nothing. A new combination replaces the old one, since the map is keyed by bundle
        // identifier.
        if (!shortcut)
            settings.iconHotkeys.erase(app.bundleId);
        else
            settings.iconHotkeys[app.bundleId] = KeyboardShortcutData{
                static_cast<std::uint16_t>(shortcut->keyCode), shortcut->modifiers};
    });
    manager->saveSettings();
    // Registration reads the settings, so it has to follow the edit above or the service would be
    // given the previous shortcut.
    IconHotkeysService::shared()->registerHotkeys(manager->settings.peek());
}

ui::Node HotkeyAssignmentSheet::body(ui::Scope&) const {
    const std::string name = IconHotkeysService::shortcutName(app.bundleId);
    // The recorder's callback can run long after this call, so it gets its own copy, which also
    // keeps the manager alive through its shared pointer.
    const HotkeyAssignmentSheet sheet = *this;
    ui::Node icon;
    if (app.icon) {
        // A template image carries just a shape and is tinted white at 60 %; other images get an
        // empty paint and keep their own colours.
        const bool tmpl = app.icon->isTemplate();
        icon = ui::ImageView(app.icon)
                   .resizable()
                   .renderingMode(tmpl)
                   .foreground(tmpl ? ui::Paint(ui::Color::white().opacity(0.6)) : ui::Paint())
                   .frame(28, 28);
    } else {
        icon = ui::Symbol("app.fill").foreground(ui::Color::white().opacity(0.9)).frame(28, 28);
    }
    return ui::VStack(
               ui::HStack(
                   ui::Text("Set hotkey").font(ui::Font::headline()), ui::Spacer(),
                   ui::Button("Done", onDone).keyboardShortcut(ui::Shortcut::defaultAction())),
               ui::HStack(std::move(icon), ui::Text(app.name).font(ui::Font::body()).lineLimit(1),
                          ui::Spacer())
                   .spacing(10),
               ui::HStack(ui::Text("Hotkey:").foreground(ui::Color::white().opacity(0.92)),
                          ui::view(platform::system::ShortcutRecorder{
                              name,
                              [sheet](std::optional<KeyCombination> shortcut) {
                                  sheet.saveHotkey(shortcut);
                              }}),
                          ui::Spacer())
                   .spacing(8))
        .spacing(14)
        .padding(16)
        .frame(ui::mod::Frame{.width = 360});
}

}  // namespace tovelin
