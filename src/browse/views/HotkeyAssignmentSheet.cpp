#include "browse/views/HotkeyAssignmentSheet.h"

#include "app/MenuBarManager.h"
#include "platform/appkit/Event.h"
#include "platform/ui/State.h"
#include "triggers/IconHotkeysService.h"

namespace tovelin {

namespace ui = platform::ui;
using Shortcut = platform::system::KeyCombination;
using platform::system::ShortcutRegistry;

namespace {

constexpr std::uint32_t kModifierMask = 0xffff0000u;
/// Delete and Forward Delete clear the recorder.
constexpr int kDeleteKeyCode = 51;
constexpr int kForwardDeleteKeyCode = 117;

bool hasShortcutModifier(ui::KeyModifiers m) {
    const auto bits = static_cast<std::uint32_t>(m);
    return (bits & (static_cast<std::uint32_t>(ui::KeyModifiers::command) |
                    static_cast<std::uint32_t>(ui::KeyModifiers::option) |
                    static_cast<std::uint32_t>(ui::KeyModifiers::control))) != 0;
}

}  // namespace

std::string KeyboardShortcutRecorder::keyLabel(std::uint32_t keyCode) {
    // The keys of a US keyboard by their virtual key codes, as a shortcut names them.
    static constexpr std::pair<std::uint32_t, const char*> kLabels[] = {
        {0, "A"},        {1, "S"},        {2, "D"},        {3, "F"},        {4, "H"},
        {5, "G"},        {6, "Z"},        {7, "X"},        {8, "C"},        {9, "V"},
        {11, "B"},       {12, "Q"},       {13, "W"},       {14, "E"},       {15, "R"},
        {16, "Y"},       {17, "T"},       {18, "1"},       {19, "2"},       {20, "3"},
        {21, "4"},       {22, "6"},       {23, "5"},       {24, "="},       {25, "9"},
        {26, "7"},       {27, "-"},       {28, "8"},       {29, "0"},       {30, "]"},
        {31, "O"},       {32, "U"},       {33, "["},       {34, "I"},       {35, "P"},
        {36, "\u21a9"},  {37, "L"},       {38, "J"},       {39, "'"},       {40, "K"},
        {41, ";"},       {42, "\\"},      {43, ","},       {44, "/"},       {45, "N"},
        {46, "M"},       {47, "."},       {48, "\u21e5"},  {49, "Space"},   {50, "`"},
        {51, "\u232b"},  {53, "\u238b"},  {96, "F5"},      {97, "F6"},      {98, "F7"},
        {99, "F3"},      {100, "F8"},     {101, "F9"},     {103, "F11"},    {109, "F10"},
        {111, "F12"},    {115, "\u2196"}, {116, "\u21de"}, {117, "\u2326"}, {118, "F4"},
        {119, "\u2198"}, {120, "F2"},     {121, "\u21df"}, {122, "F1"},     {123, "\u2190"},
        {124, "\u2192"}, {125, "\u2193"}, {126, "\u2191"},
    };
    for (const auto& [code, label] : kLabels)
        if (code == keyCode)
            return label;
    return "Key " + std::to_string(keyCode);
}

std::string KeyboardShortcutRecorder::describe(const Shortcut& shortcut) {
    return platform::appkit::describeModifierFlags(
               static_cast<platform::appkit::ModifierFlags>(shortcut.modifiers & kModifierMask)) +
           keyLabel(shortcut.keyCode);
}

ui::Node KeyboardShortcutRecorder::body(ui::Scope& s) const {
    auto stored = s.state("stored", ShortcutRegistry::current()->shortcut(name));
    auto focused = s.state("focused", false);
    const std::string key = name;
    const auto changed = onChange;
    auto store = [key, changed, stored](std::optional<Shortcut> value) {
        if (value == stored.get())
            return;
        ShortcutRegistry::current()->setShortcut(value, key);
        stored.set(value);
        if (changed)
            changed(value);
    };
    const std::string shown = stored.get()
                                  ? describe(*stored.get())
                                  : std::string(*focused ? "Type Shortcut" : "Record Shortcut");
    return ui::HStack(ui::Text(shown)
                          .foreground(ui::Color::white().opacity(0.92))
                          .testId("hotkey.recorder.value"),
                      ui::when(stored.get().has_value(),
                               [store] {
                                   return ui::Button(ui::Symbol("xmark.circle.fill"),
                                                     [store] { store(std::nullopt); })
                                       .buttonStyle(ui::ButtonStyle::plain())
                                       .accessibilityLabel("Clear shortcut");
                               }))
        .spacing(6)
        .padding(ui::EdgeInsets{4, 8, 4, 8})
        .background(ui::RoundedRectangle(6, true).fill(ui::Color::white().opacity(0.08)))
        .focusable()
        .focused(focused.binding())
        .onKeyPress([store](const ui::KeyPress& press) {
            if (press.phase != ui::KeyPhase::down)
                return ui::KeyPressResult::ignored;
            const int code = press.key.keyCode();
            if (code == kDeleteKeyCode || code == kForwardDeleteKeyCode) {
                store(std::nullopt);
                return ui::KeyPressResult::handled;
            }
            if (code < 0 || !hasShortcutModifier(press.modifiers))
                return ui::KeyPressResult::ignored;
            store(Shortcut{static_cast<std::uint32_t>(code),
                           static_cast<std::uint32_t>(press.modifiers) & kModifierMask});
            return ui::KeyPressResult::handled;
        })
        .accessibilityLabel("Hotkey recorder")
        .testId("hotkey.recorder");
}

void HotkeyAssignmentSheet::saveHotkey(const std::optional<Shortcut>& shortcut) const {
    auto manager = menuBarManager;
    manager->settings.modify([&](TovelinSettings& settings) {
        if (!shortcut)
            settings.iconHotkeys.erase(app.bundleId);
        else
            settings.iconHotkeys[app.bundleId] = KeyboardShortcutData{
                static_cast<std::uint16_t>(shortcut->keyCode), shortcut->modifiers};
    });
    manager->saveSettings();
    IconHotkeysService::shared()->registerHotkeys(manager->settings.peek());
}

ui::Node HotkeyAssignmentSheet::body(ui::Scope&) const {
    ui::Node icon;
    if (app.icon) {
        const bool tmpl = app.icon->isTemplate();
        icon = ui::ImageView(app.icon)
                   .resizable()
                   .renderingMode(tmpl)
                   .foreground(tmpl ? ui::Paint(ui::Color::white().opacity(0.6)) : ui::Paint())
                   .frame(28, 28);
    } else {
        icon = ui::Symbol("app.fill").foreground(ui::Color::white().opacity(0.9)).frame(28, 28);
    }
    const HotkeyAssignmentSheet sheet = *this;
    return ui::VStack(
               ui::HStack(
                   ui::Text("Set hotkey").font(ui::Font::headline()), ui::Spacer(),
                   ui::Button("Done", onDone).keyboardShortcut(ui::Shortcut::defaultAction())),
               ui::HStack(std::move(icon), ui::Text(app.name).font(ui::Font::body()).lineLimit(1),
                          ui::Spacer())
                   .spacing(10),
               ui::HStack(ui::Text("Hotkey:").foreground(ui::Color::white().opacity(0.92)),
                          ui::view(KeyboardShortcutRecorder{
                              shortcutName(app.bundleId),
                              [sheet](std::optional<Shortcut> s) { sheet.saveHotkey(s); }}),
                          ui::Spacer())
                   .spacing(8))
        .spacing(14)
        .padding(16)
        .frame(ui::mod::Frame{.width = 360});
}

}  // namespace tovelin
