/*
 * Draws a control that shows a named shortcut and records a new one. The recording state picks
 * between two views: a focused button that takes key presses, and a button showing the current
 * combination with an optional clear button. Edits go through change, which writes to the
 * registry, and the registry's notification invalidates the view.
 */
#include "platform/system/ShortcutRecorder.h"

#include "platform/system/ShortcutRegistry.h"

namespace tovelin::platform::system {

using namespace ui;

namespace {

// The modifiers a stored combination may contain; others held during the press are masked out.
constexpr KeyModifiers kRecorded =
    KeyModifiers::command | KeyModifiers::control | KeyModifiers::option | KeyModifiers::shift;

}  // namespace

Node ShortcutRecorder::body(Scope& scope) const {
    auto registry = ShortcutRegistry::current();
    // The handlers hold the registry weakly, so they do not keep it alive and do nothing to it
    // once it is gone.
    std::weak_ptr<ShortcutRegistry> weak = registry;
    scope.keepOnce("shortcutChanged", [&] {
        auto invalidate = scope.invalidator();
        // The changed name is ignored, so a change to another shortcut redraws this control as
        // well.
        return std::make_shared<Subscription>(registry->shortcutChanged().subscribe(
            [invalidate](const std::string&) { invalidate(); }));
    });
    auto recording = scope.state("recording", false);
    std::string shortcutName = name;
    auto changed = onChange;
    // What the person did here: stored, then told (a combination it already had is no change).
    auto change = [weak, shortcutName, changed](std::optional<KeyCombination> combination) {
        auto r = weak.lock();
        // Clearing a shortcut that is already empty also ends here, without a call to onChange.
        if (!r || r->shortcut(shortcutName) == combination)
            return;
        r->setShortcut(combination, shortcutName);
        if (changed)
            changed(combination);
    };
    // May run more than once for one recording, for instance on Escape and again when the button
    // disappears; it only sets both flags to false.
    auto stop = [weak, recording] {
        if (auto r = weak.lock())
            r->setRecording(false);
        recording.set(false);
    };

    if (*recording) {
        auto onKey = [weak, change, stop](const KeyPress& press) {
            if (weak.expired())
                return KeyPressResult::ignored;
            if (press.key == KeyEquivalent::escape()) {
                stop();
            } else if (press.key == KeyEquivalent::deleteKey()) {
                // Recording ends before the change is made, so onChange already finds it switched
                // off.
                stop();
                // Shift alone does not qualify: Shift+K is swallowed and recording goes on, while
                // Command+Shift+K is stored with both modifiers.
                change(std::nullopt);
            } else if (has(press.modifiers, KeyModifiers::command) ||
                       has(press.modifiers, KeyModifiers::control) ||
                       has(press.modifiers, KeyModifiers::option)) {
                int code = press.key.keyCode();
                // A key without a key code cannot be stored; the press is consumed and recording
                // continues.
                if (code < 0)
                    return KeyPressResult::handled;
                auto modifiers = static_cast<std::uint32_t>(press.modifiers & kRecorded);
                stop();
                change(KeyCombination{static_cast<std::uint32_t>(code), modifiers});
            }
            return KeyPressResult::handled;  // a bare key is not a shortcut: nothing happens
        };
        // It holds the focus while it records, so the keys come here; losing it stops recording.
        Binding<bool> focus([recording] { return *recording; },
                            [stop](bool focused) {
                                if (!focused)
                                    stop();
                            });
        // Pressing the button while it records cancels and keeps the old shortcut.
        return Button("Press shortcut…", stop)
            .focusable()
            .focused(focus)
            .onKeyPress(std::move(onKey))
            .onDisappear(stop)
            .accessibilityLabel("Recording " + name)
            .testId("shortcutRecorder." + name);
    }

    auto combination = registry->shortcut(name);
    Node record =
        Button(combination ? combination->description() : "Record Shortcut", [weak, recording] {
            if (auto r = weak.lock())
                r->setRecording(true);
            recording.set(true);
        }).testId("shortcutRecorder." + name);
    // The clear button exists only while there is a combination to remove.
    Node clear = when(combination.has_value(), [&] {
        return Button(Symbol("xmark.circle.fill"), [change] { change(std::nullopt); })
            .buttonStyle(ButtonStyle::plain())
            .help("Clear shortcut");
    });
    return HStack(std::move(record), std::move(clear)).spacing(4).alignment(Alignment::center());
}

}  // namespace tovelin::platform::system
